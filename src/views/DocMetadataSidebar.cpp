/*
 * Keeps the page in the sidebar matched to the project's selection. A selection event or the
 * showing of the sidebar leads to ShowCurrentSelection, which passes the item to
 * HandleNewlySelectedFile; that turns it into a key, gets the page from GetSubpanelForExt, loads
 * the item and hides the other pages. FSubpanels holds the pages made so far, and hiding,
 * flushing, scaling and destruction all walk through it. With no item, a hint takes the place of
 * the pages.
 */
#include "views/DocMetadataSidebar.h"

#include "data/QzDataHooks.h"
#include "foundation/QzFileUtils.h"
#include "app/AppEvents.h"
#include "app/AppUtils.h"
#include "app/PublishTargetGlobalsU.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzAppHooks.h"
#include "views/AnyFileMetadataSubpanel.h"
#include "views/DocMetadataSubpanel.h"

#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

using QzAppHooks::TranslateText;

TfrmDocMetadata::TfrmDocMetadata(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                 TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseSidebar(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmDocMetadata"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    sboxClient = new QScrollArea(this);
    sboxClient->setObjectName(QStringLiteral("sboxClient"));
    sboxClient->setFrameShape(QFrame::NoFrame);
    // The body follows the size of the viewport, so a page can use the full height and scrolling
    // starts when its minimum no longer fits.
    sboxClient->setWidgetResizable(true);
    sboxClient->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    root->addWidget(sboxClient);

    FClientBody = new QWidget;
    FClientBody->setObjectName(QStringLiteral("sboxClientBody"));
    FClientLayout = new QVBoxLayout(FClientBody);
    FClientLayout->setContentsMargins(0, 0, 0, 0);
    FClientLayout->setSpacing(0);
    sboxClient->setWidget(FClientBody);

    lblSelectFileHint = new QLabel(TranslateText(QStringLiteral("lngSelectFileToEditMetadata"),
                                                 QStringLiteral("Please select a file to edit metadata here.")),
                                   FClientBody);
    lblSelectFileHint->setObjectName(QStringLiteral("lblSelectFileHint"));
    lblSelectFileHint->setWordWrap(true);
    lblSelectFileHint->setContentsMargins(10, 20, 10, 0);
    lblSelectFileHint->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    QFont f = lblSelectFileHint->font();
    f.setPixelSize(20);
    lblSelectFileHint->setFont(f);
    QPalette pal = lblSelectFileHint->palette();
    pal.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    lblSelectFileHint->setPalette(pal);
    FClientLayout->addWidget(lblSelectFileHint);
    // This stretch has to stay the last layout item, because CreateSubpanel counts on it when it
    // inserts a page.
    FClientLayout->addStretch(1);
}

TfrmDocMetadata::~TfrmDocMetadata()
{
    // Ends the subscription first, so no selection event can reach pages that are being deleted.
    FSubscriptions.Clear();
    // Each page stores its typed text while it is still whole.
    for (auto& [key, panel] : FSubpanels)
        delete panel;
    // A deleted widget leaves its Qt parent by itself, so the body does not delete the pages
    // again; only the map's stale pointers remain to be dropped.
    FSubpanels.clear();
}

void TfrmDocMetadata::FormCreate()
{
    // Without a bus nothing is subscribed, and the page then follows the selection only when the
    // sidebar is shown. The handler changes widgets, hence the main thread mode.
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx()))
        FSubscriptions += bus->Subscribe<TEventDocSelected>(
            static_cast<QObject*>(this), [this](TEventDocSelected& e) { OnDocSelected(e.Sender); }, TThreadMode::Main,
            QStringLiteral("TfrmDocMetadata"));
}

QString TfrmDocMetadata::KeyForItem(TFileSysObjEx* aFso)
{
    if (!aFso)
        return QString();
    // An item without a parent skips this case and is keyed by its own name. For other items,
    // Report.PDF gives .pdf.
    if (aFso->IsDirectory() && aFso->ParentEx() && aFso->IsFolderWithDefaultFile())
        return QzDataHooks::MainDocFileExt().toLower(); // its default document's
    return QzFileUtils::ExtractFileExt(aFso->NameWithExt()).toLower();
}

void TfrmDocMetadata::HandleNewlySelectedFile(TFileSysObjEx* aFso)
{
    // Standard exceptions are logged and stop here, so a page that fails to load does not break
    // the event or show handling that called this.
    try {
        if (!aFso) {
            for (auto& [key, panel] : FSubpanels)
                panel->hide();
            lblSelectFileHint->show();
            return;
        }
        lblSelectFileHint->hide();
        TfrmBaseDocMetadataSubpanel* panel = GetSubpanelForExt(KeyForItem(aFso));
        if (panel) {
            // Never below what its rows need: an explicit minimum under the layout's would squeeze
            // the rows until their text is cut.
            panel->setMinimumHeight(std::max(panel->GetPreferredHeight(), panel->minimumSizeHint().height()));
            panel->show();
            panel->HandleFileSelection(aFso);
        }
        // If no page could be had, panel is null and this hides all of them.
        HideOtherSubpanels(panel);
    } catch (const std::exception& ex) {
        qWarning("Metadata sidebar: %s", ex.what());
    }
}

// Looks in a fixed order: the key's own page, a new page of a class registered for the key, the
// shared page, and last a new shared page. If .zip and .txt have no class, the first .zip creates
// the shared page under cAnyFileKey; a later .txt fails the first two steps and finds it in the
// third.
TfrmBaseDocMetadataSubpanel* TfrmDocMetadata::GetSubpanelForExt(const QString& aKey)
{
    const QString key = TMetadataFormClassProvider::ConvertToDictKey(aKey);
    if (auto it = FSubpanels.find(key); it != FSubpanels.end())
        return it->second;
    if (TfrmBaseDocMetadataSubpanel* made = CreateSubpanel(key, false))
        return made;
    if (auto it = FSubpanels.find(QString::fromLatin1(cAnyFileKey)); it != FSubpanels.end())
        return it->second;
    return CreateSubpanel(key, true);
}

TfrmBaseDocMetadataSubpanel* TfrmDocMetadata::CreateSubpanel(QString aKey, bool aUseFallback)
{
    aKey = TMetadataFormClassProvider::ConvertToDictKey(aKey);
    const TfrmBaseDocMetadataSubpanelClass* cls = TMetadataSubpanelClasses::GetInst().ForFileExt(aKey);
    TfrmBaseDocMetadataSubpanel* panel = nullptr;
    if (cls && cls->Create) {
        panel = cls->Create(this, AppCtx(), MainTabsFormIntf(), GetWorkspaceCtx(), FClientBody);
    } else {
        // Null here tells GetSubpanelForExt to look for an existing shared page before a second
        // one is made.
        if (!aUseFallback)
            return nullptr;
        // The key is replaced so that the page is stored under the shared key and not under the
        // extension that happened to come first.
        aKey = QString::fromLatin1(cAnyFileKey);
        panel = TfrmBase::CreateForm<TfrmAnyFileMetadataSubpanel>(this, AppCtx(), MainTabsFormIntf(), GetWorkspaceCtx(),
                                                                  FClientBody);
    }
    if (!panel)
        return nullptr;
    // Above the stretch that keeps the hint at the top.
    FClientLayout->removeWidget(panel);
    // With just the hint and the stretch, count is 2 and the first page goes to index 1; the next
    // one goes to index 2, again right before the stretch.
    FClientLayout->insertWidget(FClientLayout->count() - 1, panel, 1);
    panel->show();
    // emplace keeps an existing entry, so the caller has to look the key up first, as
    // GetSubpanelForExt does.
    FSubpanels.emplace(aKey, panel);
    return panel;
}

void TfrmDocMetadata::HideOtherSubpanels(TfrmBaseDocMetadataSubpanel* aShown)
{
    for (auto& [key, panel] : FSubpanels)
        if (panel != aShown && !panel->isHidden())
            panel->hide();
}

TfrmBaseDocMetadataSubpanel* TfrmDocMetadata::VisibleSubpanel() const
{
    // isHidden reads the page's own flag, so the chosen page is found even while the sidebar
    // itself is off screen.
    for (const auto& [key, panel] : FSubpanels)
        if (!panel->isHidden())
            return panel;
    return nullptr;
}

// Events sent by this sidebar itself are skipped. Those missed while it is hidden are made up for
// by showEvent, which reads the selection afresh.
void TfrmDocMetadata::OnDocSelected(const void* aSender)
{
    // The form's own flag, not whether it shows: a hidden panel keeps its sidebar following.
    if (isHidden() || aSender == static_cast<const void*>(this))
        return;
    ShowCurrentSelection();
}

void TfrmDocMetadata::ShowCurrentSelection()
{
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    // Without a workspace the null item brings up the hint.
    HandleNewlySelectedFile(ws ? ws->SingleSelectedFso() : nullptr);
}

void TfrmDocMetadata::showEvent(QShowEvent* e)
{
    TfrmBaseSidebar::showEvent(e);
    ShowCurrentSelection();
}

void TfrmDocMetadata::hideEvent(QHideEvent* e)
{
    // Text still held by the pages is stored before the sidebar goes out of view.
    FlushPendingEdits();
    TfrmBaseSidebar::hideEvent(e);
}

void TfrmDocMetadata::FlushPendingEdits()
{
    for (auto& [key, panel] : FSubpanels)
        panel->FlushPendingEdits();
}

void TfrmDocMetadata::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    setUpdatesEnabled(false);
    TfrmBaseSidebar::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    // Hidden pages are scaled too, since they are reused later without being rebuilt. Updates are
    // off meanwhile, so the steps in between are not painted.
    for (auto& [key, panel] : FSubpanels)
        panel->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    setUpdatesEnabled(true);
}
