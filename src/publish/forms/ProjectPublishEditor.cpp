/*
 * Shows the registered publish targets as a list beside a stack of pages. Row, page and FItems
 * entry share one index: BuildTargetTabs adds all three together on the first show that finds
 * targets, and EnsureTargetForm puts the real form into a page when it is first selected. The tab
 * owns its workspace context, which the forms use by plain pointer, so they must be destroyed
 * before it. Pages opened over the list go through the base's navigation, after which
 * showCurrentForm raises the current one.
 */
#include "publish/forms/ProjectPublishEditor.h"

#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/AppLang.h"
#include "app/GlobalDataModule.h"
#include "app/PublishTargetGlobalsU.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "publish/forms/BasePublishForm.h"
#include "ui/QzUiUtils.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
const QString kWhere = QStringLiteral("publish tab");

QIcon StandardIcon(int aIndex)
{
    TdmGlobal* dm = TdmGlobal::Instance();
    if (!dm)
        return QIcon();
    QPixmap pm;
    if (!pm.loadFromData(dm->OnGetImageHandlerForHtmlCompLib(QStringLiteral("/ImageList/Standard/%1").arg(aIndex))))
        return QIcon();
    return QIcon(pm);
}
} // namespace

TfrmProjectPublishEditor::TfrmProjectPublishEditor(QObject* AOwner, TAppContext* aAppCtx,
                                                   std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                   TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseVirtualFileEditor(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmProjectPublishEditor"));
    // The tab works on a copy of the project's context of its own, so it outlives nothing it uses.
    if (aWorkspaceCtx) {
        // Without a context passed in, FOwnCtx stays empty until OpenFile makes it from the
        // project folder.
        FOwnCtx = std::make_unique<TWorkSpaceContext>(aWorkspaceCtx->ProjectFolder(),
                                                      aAppCtx ? aAppCtx->ProjectDbMgr.get() : nullptr);
        SetWorkspaceCtx(FOwnCtx.get());
    }
    // The target list and the pages the targets open over it (a target's settings) share the tab's
    // whole area: an opened page covers the list, which stays underneath for the page's Back.
    auto* outer = new QStackedLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // StackAll keeps the covered widgets visible, so the one to show has to be raised above them.
    outer->setStackingMode(QStackedLayout::StackAll);
    pnlMain = new QWidget(this);
    outer->addWidget(pnlMain);
    auto* v = new QVBoxLayout(pnlMain);
    auto* toolbar = new QHBoxLayout();
    btnGoBack = new QPushButton(QStringLiteral("&Back"), pnlMain);
    btnGoBack->setToolTip(QStringLiteral("Go back"));
    btnGoBack->setVisible(false);
    lblProjectCaption = new QLabel(QStringLiteral("Project:"), pnlMain);
    lblProjectName = new QLabel(pnlMain);
    lblProjectName->setTextFormat(Qt::PlainText);
    toolbar->addWidget(btnGoBack);
    toolbar->addWidget(lblProjectCaption);
    toolbar->addWidget(lblProjectName, 1);
    v->addLayout(toolbar);

    pnlTopbar = new QWidget(pnlMain);
    auto* tb = new QHBoxLayout(pnlTopbar);
    tb->setContentsMargins(4, 0, 4, 0);
    lblPickPublishTarget = new QLabel(QStringLiteral("Pick a Publish Target"), pnlTopbar);
    tb->addWidget(lblPickPublishTarget);
    tb->addStretch(1);
    v->addWidget(pnlTopbar);

    auto* body = new QHBoxLayout();
    pcTargets = new QListWidget(pnlMain);
    pcTargets->setObjectName(QStringLiteral("pcTargets"));
    pcTargets->setIconSize(QSize(20, 20));
    pcTargets->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FitTargetListWidth();
    pages = new QStackedWidget(pnlMain);
    body->addWidget(pcTargets);
    body->addWidget(pages, 1);
    v->addLayout(body, 1);
    PerformUserCustomScale(9, 1.0f, 9);

    connect(btnGoBack, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(kWhere, [this] { TryNavigateToPreviousFormInHistory(); }));
}

TfrmProjectPublishEditor::~TfrmProjectPublishEditor()
{
    // The pages refer to the context copy: they go first (a page opened over the list too, such as a
    // target's settings left open when the tab closes), then the tab leaves the bus.
    const QList<QWidget*> opened = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // pnlMain is left out because it holds `pages`, deleted next; direct children outside the
    // stack are left to the usual parent clean-up.
    for (QWidget* page : opened)
        if (page != pnlMain && layout() && layout()->indexOf(page) >= 0)
            delete page;
    delete pages;
    pages = nullptr;
    // The entries point at forms that were just destroyed with `pages`, so they go before
    // FormClose runs more code.
    FItems.clear();
    // An exception leaving a destructor would end the program, so it is reported here.
    try {
        FormClose();
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), kWhere, true);
    }
    // FOwnCtx is destroyed before the base class's destructor runs; clearing the pointer keeps the
    // base from reaching a dead context.
    if (FOwnCtx)
        SetWorkspaceCtx(nullptr);
}

void TfrmProjectPublishEditor::NavigateToNewForm(QWidget* aNewForm, const QString& aNewFormParam)
{
    if (!aNewForm)
        return;
    // The target list is where the first page's Back returns to.
    if (!GetCurrentActiveNavigatableForm() && aNewForm != pnlMain)
        TfrmBaseVirtualFileEditor::NavigateToNewForm(pnlMain, QString());
    TfrmBaseVirtualFileEditor::NavigateToNewForm(aNewForm, aNewFormParam);
    showCurrentForm();
}

void TfrmProjectPublishEditor::TryNavigateToPreviousFormInHistory()
{
    TfrmBaseVirtualFileEditor::TryNavigateToPreviousFormInHistory();
    showCurrentForm();
}

// Puts the form the base reports as current on top. Does nothing when there is none, or when it is
// not a direct child of this tab.
void TfrmProjectPublishEditor::showCurrentForm()
{
    auto* stack = qobject_cast<QStackedLayout*>(layout());
    QWidget* current = GetCurrentActiveNavigatableForm();
    if (!stack || !current || current->parentWidget() != this)
        return;
    // A page joins the stack the first time it is shown; this membership is also how the
    // destructor finds it.
    if (stack->indexOf(current) < 0)
        stack->addWidget(current);
    stack->setCurrentWidget(current);
    current->show();
    current->raise();
}

void TfrmProjectPublishEditor::FormCreate()
{
    TfrmBaseVirtualFileEditor::FormCreate();
    // The row is -1 when the list has no current item; the handler ignores it.
    connect(pcTargets, &QListWidget::currentRowChanged, this,
            QzCallbackGuard::Guard(kWhere, [this](int i) { pcTargetsChangePage(i); }));
}

void TfrmProjectPublishEditor::showEvent(QShowEvent* e)
{
    TfrmBaseVirtualFileEditor::showEvent(e);
    // Called on every show: it returns at once when the tabs exist, and tries again when no
    // targets were registered the last time.
    BuildTargetTabs();
}

void TfrmProjectPublishEditor::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmBaseVirtualFileEditor::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    pcTargets->setStyleSheet(
        QStringLiteral("QListWidget::item { height: %1px; padding-left: 6px; }").arg(ScaleControlSize(50)));
    pnlTopbar->setFixedHeight(ScaleControlSize(41));
    QFont f = lblPickPublishTarget->font();
    f.setPointSize(ScaleFontSize(aBaseFontSize) + 1);
    lblPickPublishTarget->setFont(f);
    FitTargetListWidth();
    for (const TItem& item : FItems)
        if (item.Form)
            item.Form->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
}

void TfrmProjectPublishEditor::FitTargetListWidth()
{
    // The list's designed width, widened to the longest target's name in the font at hand (the
    // designed width was measured with another system's fonts), up to its designed maximum.
    const int names = pcTargets->count() ? pcTargets->sizeHintForColumn(0) + 2 * pcTargets->frameWidth() + 12 : 0;
    // With sizes unscaled, names needing 150 give 190, 220 stays 220 and 400 stops at 250. An
    // empty list counts as 0 and gets 190.
    pcTargets->setFixedWidth(std::max(ScaleControlSize(190), std::min(names, ScaleControlSize(250, 250))));
}

// With 5 tabs, 4 stays 4, while 5 and -1 give 0, not the nearest tab. A count of 0 also gives 0,
// which is then no valid index, so BuildTargetTabs returns earlier when there are no targets.
int TfrmProjectPublishEditor::ClampStoredTabIndex(int aStored, int aCount)
{
    return aStored < 0 || aStored >= aCount ? 0 : aStored;
}

void TfrmProjectPublishEditor::BuildTargetTabs()
{
    if (!FItems.empty())
        return;
    const QList<TPublishTarget>& targets = GetPublishTargetList().Items();
    if (targets.isEmpty())
        return;
    {
        // Keeps pcTargetsChangePage from running while FItems is still growing; it would store a
        // row before the remembered one is read below.
        const QSignalBlocker block(pcTargets);
        for (const TPublishTarget& t : targets) {
            auto* item = new QListWidgetItem(StandardIcon(t.ImageIndex), t.TargetName, pcTargets);
            item->setToolTip(t.TargetName);
            // An empty page holds the place so that page and row numbers match; EnsureTargetForm
            // fills it.
            pages->addWidget(new QWidget(pages));
            FItems.push_back({t.PublishFormClass, nullptr});
        }
    }
    FitTargetListWidth();
    int stored = 0;
    if (AppCtx() && AppCtx()->Conf)
        stored = AppCtx()->Conf->GetParam(QString::fromLatin1(AppConfigKeys::confUserLastPublishTargetTabIdx)).toInt();
    const int index = ClampStoredTabIndex(stored, int(FItems.size()));
    {
        // Blocked so that restoring the row does not write it back to the configuration; the page
        // is switched and its form made by hand instead.
        const QSignalBlocker block(pcTargets);
        pcTargets->setCurrentRow(index);
    }
    pages->setCurrentIndex(index);
    EnsureTargetForm(index);
}

TfrmBasePublishForm* TfrmProjectPublishEditor::TargetForm(int aIndex) const
{
    return aIndex >= 0 && aIndex < int(FItems.size()) ? FItems[size_t(aIndex)].Form : nullptr;
}

TfrmBasePublishForm* TfrmProjectPublishEditor::EnsureTargetForm(int aIndex)
{
    if (aIndex < 0 || aIndex >= int(FItems.size()))
        return nullptr;
    TItem& item = FItems[size_t(aIndex)];
    if (item.Form)
        return item.Form;
    QWidget* host = pages->widget(aIndex);
    // An earlier call that found no form class leaves its layout behind, and a widget takes only
    // one.
    if (!host->layout()) {
        auto* lay = new QVBoxLayout(host);
        lay->setContentsMargins(0, 0, 0, 0);
    }
    const TPublishFormClass* cls = PublishForms::FormClasses().GetFormClass(item.FormClass);
    if (!cls) {
        // A target whose page comes with a part of the program not built into this one.
        if (host->findChildren<QLabel*>().isEmpty()) {
            // Form stays null here, so each visit comes back to this branch; the check keeps the
            // note from being added twice.
            auto* note = new QLabel(QStringLiteral("This publish target is not available in this version."), host);
            note->setAlignment(Qt::AlignCenter);
            host->layout()->addWidget(note);
        }
        return nullptr;
    }
    item.Form = cls->Create(this, AppCtx(), MainTabsFormIntf(), GetWorkspaceCtx(), host);
    // The layout makes the form a child of `host`, so deleting `pages` destroys it; item.Form is a
    // plain pointer and owns nothing.
    host->layout()->addWidget(item.Form);
    item.Form->show();
    // OpenFile prepares only the forms that exist at that moment; one made later has to be
    // prepared here.
    item.Form->PrepareForPublish();
    return item.Form;
}

void TfrmProjectPublishEditor::pcTargetsChangePage(int aIndex)
{
    if (aIndex < 0 || aIndex >= int(FItems.size()))
        return;
    pages->setCurrentIndex(aIndex);
    EnsureTargetForm(aIndex);
    // Reached only if the form was made without an exception, so a target that throws is not
    // remembered.
    if (AppCtx() && AppCtx()->Conf)
        AppCtx()->Conf->SetParam(QString::fromLatin1(AppConfigKeys::confUserLastPublishTargetTabIdx), aIndex);
}

void TfrmProjectPublishEditor::PrepareAllTargetForms()
{
    for (const TItem& item : FItems)
        if (item.Form)
            item.Form->PrepareForPublish();
}

bool TfrmProjectPublishEditor::OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen,
                                        bool aFocusEditor, const QString& AExtraParam, TFileViewMode aFileOpenMode)
{
    if (AProjectFolder.isEmpty())
        return false;
    QzUiUtils::TScopedBusyCursor busy;
    if (!FOwnCtx) {
        // Opened by address alone: the tab makes the project's context itself.
        FOwnCtx =
            std::make_unique<TWorkSpaceContext>(AProjectFolder, AppCtx() ? AppCtx()->ProjectDbMgr.get() : nullptr);
        SetWorkspaceCtx(FOwnCtx.get());
        // Forms made while the tab had no context got none either; they need this one before they
        // are prepared.
        for (TItem& item : FItems)
            if (item.Form)
                item.Form->SetWorkspaceCtx(FOwnCtx.get());
    }
    // Before the tab is first shown FItems is empty and this does nothing; EnsureTargetForm
    // prepares each form as it makes it.
    PrepareAllTargetForms();
    // The address names no file on disk: the base only records it.
    TfrmBaseVirtualFileEditor::OpenFile(aDocPath, AProjectFolder, aForceReopen, aFocusEditor, AExtraParam,
                                        aFileOpenMode);
    lblProjectName->setText(AProjectFolder);
    return true;
}

QString TfrmProjectPublishEditor::GetCaptionForTabHeader(const QString&, TAppContext*) const
{
    return QzAppHooks::Tr("lngPublishProject", "Publish Project!");
}

QIcon TfrmProjectPublishEditor::GetImageForTabHeader() const
{
    return StandardIcon(147);
}

QString TfrmProjectPublishEditor::GetUrlForAddressBar() const
{
    const QString prj = GetProjectFolder();
    return prj.isEmpty() ? QStringLiteral(".Virtual_Publish") : QStringLiteral(".Virtual_Publish: ") + prj;
}

std::vector<TMainToolbarButton> TfrmProjectPublishEditor::GetSupportedTabToolbarButtons() const
{
    return {TMainToolbarButton::mtbPreview};
}
