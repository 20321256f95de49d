/*
 * Builds the page as a toolbar with two menus, a list of tabs on the left, a stack of holders on
 * the right and a check box below. The constructor only registers a factory for each tab; the
 * first show event reads the auto-open setting and builds row 0, and other rows are built when
 * they are first selected. pcTabs, pcPages and FFactories grow together in AddSubPage, so one
 * index serves all three. The page's own menu actions and the About dialog run through ProcQueue,
 * after the click that asked for them, so a queued step must not count on the page still being
 * there.
 */
#include "views/StartPage.h"

#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "app/forms/AppActions.h"
#include "app/forms/ProjectDialogs.h"
#include "foundation/QzAppHooks.h"
#include "foundation/ProcQueue.h"
#include "foundation/QzCallbackGuard.h"
#include "ui/QzUiUtils.h"
#include "views/ProjectList.h"
#include "workspace/ViewIcons.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

using QzAppHooks::Tr;

const QString kWhere = QStringLiteral("StartPage");
// This width and the margin below are unscaled; each use passes them through ScaleControlSize.
constexpr int kTabWidth = 160;
constexpr int kMargin = 20;
/// The toolbar buttons' images in the standard image list.
constexpr int kOpenImage = 25;
constexpr int kMenuImage = 187;
constexpr int kBackImage = 91;

/// The program's mark: its window icon when it has one, else a drawn badge.
QPixmap logoPixmap(int size)
{
    const QIcon icon = QApplication::windowIcon();
    // An icon that lists no available sizes counts as missing, so the badge is drawn for it too.
    if (!icon.isNull() && !icon.availableSizes().isEmpty())
        return icon.pixmap(size, size);
    QPixmap pm(size, size);
    // A new pixmap starts with undefined contents, so it is cleared first; otherwise the corners
    // outside the rounded shape could show stray pixels.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2B, 0x57, 0x9A));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.2, size * 0.2);
    QFont f = p.font();
    // A pixel size keeps the letter in proportion to the badge whatever the screen's resolution:
    // for size 64 the letter is int(39.68) = 39 pixels high, and the corner radius above is 12.8.
    f.setPixelSize(int(size * 0.62));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Q"));
    return pm;
}

/// A label that runs a step when clicked (the logo, the name and the version show the About dialog).
class TClickLabel : public QLabel
{
public:
    TClickLabel(std::function<void()> onClick, QWidget* parent) : QLabel(parent), FOnClick(std::move(onClick)) {}

protected:
    void enterEvent(QEnterEvent* e) override
    {
        // The hand is set when the pointer first comes: a cursor is read from the desktop's theme
        // when its window first shows it, and the page is made while the program's window opens.
        if (!testAttribute(Qt::WA_SetCursor))
            setCursor(Qt::PointingHandCursor);
        QLabel::enterEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // QLabel handles the release first, because the step may do anything, and nothing here
        // touches the label after it. Other buttons and an empty step end with the base class.
        QLabel::mouseReleaseEvent(e);
        if (e->button() == Qt::LeftButton && FOnClick)
            FOnClick();
    }

private:
    std::function<void()> FOnClick;
};

} // namespace

// ---- the recent-projects sub page ----

TfrmRecentProjectsSubStartPage::TfrmRecentProjectsSubStartPage(QObject* AOwner, TAppContext* aAppCtx,
                                                               std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                               TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseSubStartPage(AOwner, aAppCtx, aMainTabsFormIntf, aWorkspaceCtx, aParent)
{
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(ScaleControlSize(12), 0, 0, 0);
    // The list is made here and not on demand, because PerformUserCustomScale and the start page's
    // FocusEditor use ProjectList without a null test.
    ProjectList = TfrmBase::CreateForm<TfrmProjectList>(static_cast<QObject*>(this), aAppCtx, aMainTabsFormIntf,
                                                        aWorkspaceCtx, static_cast<QWidget*>(this));
    l->addWidget(ProjectList);
    ProjectList->show();
}

// The base class takes the new values first, then the embedded list gets the same three.
void TfrmRecentProjectsSubStartPage::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmBaseSubStartPage::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    ProjectList->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
}

// ---- the start page ----

TfrmStartPageEditor::TfrmStartPageEditor(QObject* AOwner, TAppContext* aAppCtx,
                                         std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                         QWidget* aParent)
    : TfrmBaseVirtualFileEditor(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    // A plain child widget paints no background of its own unless this is on; the Window colour
    // set below is what it is then filled with.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // The button's folder icon comes from the program's icon font, drawn in a moment: a look-up in
    // the desktop's icon theme reads the theme's whole index first, a tenth of the time to the first
    // window. The new-folder icon only shows in the menu, and is looked up when the menu first opens.
    QIcon openIcon = ViewIcons::Icon(ViewIcons::cStandardList, kOpenImage);
    if (openIcon.isNull()) // no icon lists (a form made on its own)
        openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    actCreateNewProject = new QAction(Tr("lngNewProjectMenu", "&New Project..."), this);
    actOpenDiskFolder = new QAction(Tr("lngOpenProjectMenu", "Open Project..."), this);
    actOpenDiskFolder->setIcon(openIcon);
    actImportOldPlotvellumPrj = new QAction(Tr("lngImportPlotvellumMenu", "&Import Plotvellum Project..."), this);
    actSplitAndImportMsWordDoc =
        new QAction(Tr("lngSplitAndImportMsWordDocMenu", "Split and Convert a Word Document to a Project..."), this);
    // The action is made, put in the menu and connected in either case; without an import dialog
    // it is merely invisible, so the code below needs no second test.
    actSplitAndImportMsWordDoc->setVisible(ProjectDialogs::HasWordDocumentImportDialog());
    // A step back in the workspace's navigation: the start page has no workspace, so it stays off
    // here, and its button sits on a bar that is never shown.
    actBack = new QAction(Tr("lngBack", "Back"), this);
    actBack->setIcon(ViewIcons::Icon(ViewIcons::cStandardList, kBackImage));
    actBack->setEnabled(GetWorkspaceCtx() && !GetProjectFolder().isEmpty());

    // Two rows share the page: pnlMain has stretch 1 and takes all the spare height, while the
    // bottom bar added near the end keeps its fixed height.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* pnlMain = new QWidget(this);
    auto* main = new QVBoxLayout(pnlMain);
    // The bottom bar uses the same margin, which lines the check box up with the content above,
    // and GetLeftPaneWidth counts it too. Change them together.
    const int m = ScaleControlSize(kMargin);
    main->setContentsMargins(m, m, m, m);
    outer->addWidget(pnlMain, 1);

    auto* pnlTopToolbar = new QWidget(pnlMain);
    pnlTopToolbar->setFixedHeight(ScaleControlSize(36));
    auto* top = new QHBoxLayout(pnlTopToolbar);
    top->setContentsMargins(0, 0, 0, 0);
    btnOpenFromDisk = new QToolButton(pnlTopToolbar);
    btnOpenFromDisk->setText(Tr("lngNewOpenImport", "New/Open/Import"));
    btnOpenFromDisk->setIcon(openIcon);
    btnOpenFromDisk->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // With an instant popup a press opens the menu at once, so the button needs no click handler
    // of its own.
    btnOpenFromDisk->setPopupMode(QToolButton::InstantPopup);
    // QToolButton::setMenu does not take ownership; the menu is freed because the button is its
    // parent.
    pmOpen = new QMenu(btnOpenFromDisk);
    pmOpen->addAction(actCreateNewProject);
    pmOpen->addSeparator();
    pmOpen->addAction(actOpenDiskFolder);
    pmOpen->addAction(actSplitAndImportMsWordDoc);
    pmOpen->addAction(actImportOldPlotvellumPrj);
    btnOpenFromDisk->setMenu(pmOpen);
    connect(pmOpen, &QMenu::aboutToShow, this, QzCallbackGuard::Guard(kWhere, [this] {
                // An icon that is already set is kept, so the look-up runs at the first opening
                // and is repeated later only if the style returned a null icon.
                if (actCreateNewProject->icon().isNull())
                    actCreateNewProject->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
            }));
    btnProjectMainMenu = new QToolButton(pnlTopToolbar);
    btnProjectMainMenu->setText(Tr("lngMenu", "Menu"));
    btnProjectMainMenu->setToolTip(Tr("lngMainMenuHint", "Main Menu"));
    btnProjectMainMenu->setPopupMode(QToolButton::InstantPopup);
    btnProjectMainMenu->setIcon(ViewIcons::Icon(ViewIcons::cStandardList, kMenuImage));
    btnProjectMainMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The application's items: check for updates, "Help and Tools", the global settings.
    pmMainMenu = new QMenu(btnProjectMainMenu);
    TdmAppActions::AddAppItemsTo(pmMainMenu);
    btnProjectMainMenu->setMenu(pmMainMenu);
    // The items must be added before this test. With none, the button is off instead of opening an
    // empty menu, and nothing here turns it on if items arrive later.
    btnProjectMainMenu->setEnabled(!pmMainMenu->isEmpty());
    top->addWidget(btnOpenFromDisk);
    top->addStretch(1);
    top->addWidget(btnProjectMainMenu);
    main->addWidget(pnlTopToolbar);

    pnlTop = new QWidget(pnlMain);
    auto* back = new QHBoxLayout(pnlTop);
    back->setContentsMargins(0, 0, 0, 0);
    btnGoBack = new QToolButton(pnlTop);
    // The button takes its text, icon and enabled state from actBack and follows later changes, so
    // only the action needs to be kept up to date.
    btnGoBack->setDefaultAction(actBack);
    btnGoBack->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->addWidget(btnGoBack);
    back->addStretch(1);
    // An explicit hide is remembered by Qt, so showing the page does not bring this bar up with
    // the other children.
    pnlTop->hide();
    main->addWidget(pnlTop);

    auto* pnlClient = new QWidget(pnlMain);
    auto* client = new QHBoxLayout(pnlClient);
    client->setContentsMargins(0, ScaleControlSize(8), 0, 0);
    auto* left = new QVBoxLayout;
    // The About dialog opens after the click has returned, with the page's context.
    const auto showAbout = [this] {
        // The guarded pointer turns null if the page is destroyed between the click and the queued
        // step; the step then does nothing.
        QPointer<TfrmStartPageEditor> self(this);
        ProcQueue::Enqueue([self] {
            if (self)
                AboutForm::ShowAboutDialog(self->AppCtx());
        });
    };
    imgLogo = new TClickLabel(showAbout, pnlClient);
    imgLogo->setPixmap(logoPixmap(ScaleControlSize(64)));
    imgLogo->setAlignment(Qt::AlignCenter);
    lblName = new TClickLabel(showAbout, pnlClient);
    lblName->setText(AppGlobals::ReplaceAppNamePlaceholder(QStringLiteral("{{appName}}")));
    lblName->setAlignment(Qt::AlignCenter);
    QFont nf = lblName->font();
    nf.setPointSize(ScaleFontSize(15));
    nf.setBold(true);
    lblName->setFont(nf);
    lblVer = new TClickLabel(showAbout, pnlClient);
    lblVer->setText(AppGlobals::GetAppVersionText());
    lblVer->setAlignment(Qt::AlignCenter);
    QPalette gray = lblVer->palette();
    // A label draws its text in the WindowText role, so changing that one colour is enough to turn
    // the version grey.
    gray.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    lblVer->setPalette(gray);
    pcTabs = new QListWidget(pnlClient);
    pcTabs->setObjectName(QStringLiteral("pcTabs"));
    pcTabs->setFixedWidth(ScaleControlSize(kTabWidth));
    pcTabs->setFrameShape(QFrame::NoFrame);
    // The text colour is set along with the pale selection colour, since a style's own selected
    // text may be white and hard to read on it.
    pcTabs->setStyleSheet(QStringLiteral("QListWidget { background: white; } QListWidget::item { padding-left: 8px; } "
                                         "QListWidget::item:selected { background: #E5EEF9; color: black; "
                                         "border-left: 3px solid #2B579A; }"));
    left->addWidget(imgLogo);
    left->addWidget(lblName);
    left->addWidget(lblVer);
    left->addSpacing(ScaleControlSize(16));
    left->addWidget(pcTabs, 1);
    client->addLayout(left);
    pcPages = new QStackedWidget(pnlClient);
    client->addWidget(pcPages, 1);
    main->addWidget(pnlClient, 1);

    auto* pnlBottom = new QWidget(this);
    pnlBottom->setFixedHeight(ScaleControlSize(36));
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(m, 0, m, 0);
    chkAutoOpenLastPrj =
        new QCheckBox(Tr("lngAutoOpenLastPrj", "&Don't show Start Page but open last project at startup"), pnlBottom);
    chkAutoOpenLastPrj->setObjectName(QStringLiteral("chkAutoOpenLastPrj"));
    bottom->addWidget(chkAutoOpenLastPrj);
    bottom->addStretch(1);
    outer->addWidget(pnlBottom);

    // Only a click writes the setting; the state shown at first show is set without it.
    connect(chkAutoOpenLastPrj, &QCheckBox::clicked, this,
            QzCallbackGuard::Guard(kWhere, [this] { chkAutoOpenLastPrjClick(); }));
    // The row number is used directly as the sub page's index. A row of -1, sent when the list has
    // no current row, is turned away by ShowSubPage.
    connect(pcTabs, &QListWidget::currentRowChanged, this,
            QzCallbackGuard::Guard(kWhere, [this](int row) { ShowSubPage(row); }));
    // Each menu action runs after the menu's click has returned: the project it opens replaces this
    // page (and the menu with it), which must not be freed inside its own click.
    const auto later = [this](std::function<void(TAppContext & ctx, QWidget * window)> fn) {
        TAppContext* ctx = AppCtx();
        QPointer<QWidget> win = window();
        if (!ctx)
            return;
        ProcQueue::Enqueue([ctx, win, fn] { fn(*ctx, win.data()); });
    };
    connect(actCreateNewProject, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [later] {
                later([](TAppContext& ctx, QWidget*) {
                    // The dialog takes the event bus by reference, so a context without one must
                    // be stopped before the pointer is dereferenced.
                    if (ctx.GlobalEventBus)
                        TAppUtils::ShowCreateNewProjectFolderDialog(ctx, *ctx.GlobalEventBus, true);
                });
            }));
    connect(actOpenDiskFolder, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [later] {
                later([](TAppContext& ctx, QWidget*) {
                    if (ctx.GlobalEventBus)
                        TAppUtils::ShowOpenProjectDialog(ctx, *ctx.GlobalEventBus, true);
                });
            }));
    connect(actImportOldPlotvellumPrj, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [later] {
                later([](TAppContext& ctx, QWidget* win) {
                    // win is null if the window was destroyed while the step was waiting, so the
                    // dialog call may get no parent window.
                    ProjectDialogs::ShowPlotvellumProjectImportDialog(ctx, true, win);
                });
            }));
    connect(actBack, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [this] {
                QPointer<TfrmStartPageEditor> self(this);
                ProcQueue::Enqueue([self] {
                    // Both tests belong to the moment the step runs: since the click, the page may
                    // have been destroyed or the action turned off.
                    if (self && self->actBack->isEnabled())
                        self->NavigateBackInWorkspace(false);
                });
            }));
    connect(
        actSplitAndImportMsWordDoc, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [later] {
            later([](TAppContext& ctx, QWidget* win) { ProjectDialogs::ShowWordDocumentImportDialog(ctx, true, win); });
        }));
    // This comes last because AddSubPage needs pcTabs and pcPages. The factory reads the contexts
    // from the owner when it runs, not now. The form gets the page as its owner but the holder as
    // its widget parent, which is where SubPage looks for it.
    AddSubPage(Tr("lngRecentProjects", "Recent Projects"), [](TfrmStartPageEditor* owner, QWidget* parent) {
        return TfrmBase::CreateForm<TfrmRecentProjectsSubStartPage>(
            static_cast<QObject*>(owner), owner->AppCtx(), owner->MainTabsFormIntf(), owner->GetWorkspaceCtx(), parent);
    });
}

QString TfrmStartPageEditor::GetCaptionForTabHeader(const QString&, TAppContext*) const
{
    return Tr("lngStartPage", "Start Page");
}

// The translated caption stands in for an address; the base class answers only when that text is
// empty.
QString TfrmStartPageEditor::GetUrlForAddressBar() const
{
    const QString s = Tr("lngStartPage", "Start Page");
    return s.isEmpty() ? TfrmBaseVirtualFileEditor::GetUrlForAddressBar() : s;
}

// The whole path has to match, in any letter case: ".virtual_startpage" is accepted, but the same
// name with a folder in front of it is not.
bool TfrmStartPageEditor::IsYourFile(const QString& aFilePath) const
{
    return aFilePath.compare(QLatin1String(".Virtual_StartPage"), Qt::CaseInsensitive) == 0;
}

// The result is the page's left margin plus the fixed width of the tab list, 20 + 160 = 180 when
// nothing is scaled. The gap between the list and the pages is not counted.
int TfrmStartPageEditor::GetLeftPaneWidth() const
{
    return ScaleControlSize(kMargin) + pcTabs->width();
}

// Focus goes to the project list when the current row is the recent-projects page. With no current
// row, or a page not made yet, SubPage gives null, the cast passes the null on and the answer is
// false.
bool TfrmStartPageEditor::FocusEditor()
{
    if (auto* recent = qobject_cast<TfrmRecentProjectsSubStartPage*>(SubPage(pcTabs->currentRow()))) {
        recent->ProjectList->SetFocus();
        return true;
    }
    return false;
}

// Appends a row, a factory and an empty holder in one go, which keeps their indexes equal: the
// second call gets index 1 in all three. Adding to one of them elsewhere would make ShowSubPage
// run the wrong factory. The holder needs its layout now, because ShowSubPage puts the form into
// it.
void TfrmStartPageEditor::AddSubPage(const QString& aCaption, TSubPageFactory aFactory)
{
    pcTabs->addItem(aCaption);
    FFactories.push_back(std::move(aFactory));
    auto* holder = new QWidget(pcPages);
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    pcPages->addWidget(holder);
}

// An index out of range gives null, as does a holder still waiting for its form. Only direct
// children are searched, so a form nested deeper inside a sub page is not taken for the page
// itself.
TfrmBaseSubStartPage* TfrmStartPageEditor::SubPage(int index) const
{
    QWidget* holder = index >= 0 && index < pcPages->count() ? pcPages->widget(index) : nullptr;
    return holder ? holder->findChild<TfrmBaseSubStartPage*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

int TfrmStartPageEditor::SubPageCount() const
{
    return pcPages->count();
}

void TfrmStartPageEditor::ShowSubPage(int index)
{
    // This also guards the factory look-up below, as there is one factory for each holder.
    if (index < 0 || index >= pcPages->count())
        return;
    QWidget* holder = pcPages->widget(index);
    if (!SubPage(index)) {
        // A page opened by a click shows the busy cursor while it is made; the first one is made
        // before the window is on screen, with no cursor to show it on.
        const QWindow* shownIn = window()->windowHandle();
        // The order of the tests matters: the cursor is touched only when the window has a native
        // handle and is exposed. The result is kept so that the cursor is put back only if this
        // call reported success.
        const bool busy = shownIn && shownIn->isExposed() && QzUiUtils::SetScreenBusyCursor(true);
        TfrmBaseSubStartPage* form = FFactories[size_t(index)](this, holder);
        // Adding the form to the layout also makes the holder its parent if the factory chose
        // another one. The next SubPage call then finds it, and the factory is not run twice.
        holder->layout()->addWidget(form);
        form->show();
        if (busy)
            QzUiUtils::SetScreenBusyCursor(false);
    }
    // The stack turns to the holder only now, when its form is in place.
    pcPages->setCurrentIndex(index);
    // FocusEditor goes by the current row of pcTabs and not by index, so a direct caller has to
    // set the row first, as BuildSubPages does.
    FocusEditor();
}

void TfrmStartPageEditor::showEvent(QShowEvent* event)
{
    TfrmBaseVirtualFileEditor::showEvent(event);
    // A show event comes each time the page is shown again; the setting is read and the first page
    // built just once.
    if (FShown)
        return;
    // Set before the work starts, so that a further show event raised during it returns above.
    FShown = true;
    bool autoOpen = false;
    // Without a context or a configuration the box simply starts unchecked.
    if (AppCtx() && AppCtx()->Conf)
        autoOpen = AppCtx()->Conf->GetParam(QString::fromLatin1(AppConfigKeys::confAutoOpenLastPrj)).toBool();
    chkAutoOpenLastPrj->setChecked(autoOpen); // clicked() is not emitted: the key is not written
    BuildSubPages();
}

// Selects the first row with the list's signals blocked and then shows its page directly.
// Unblocked, setCurrentRow would reach ShowSubPage through currentRowChanged and the call below
// would repeat it; relying on the signal alone would show nothing if row 0 were already current.
// With no tabs nothing happens.
void TfrmStartPageEditor::BuildSubPages()
{
    QSignalBlocker block(pcTabs);
    if (pcTabs->count() > 0) {
        pcTabs->setCurrentRow(0);
        ShowSubPage(0);
    }
}

// The box has already toggled when clicked() arrives, so isChecked() is the new choice. Without a
// configuration the choice is not stored.
void TfrmStartPageEditor::chkAutoOpenLastPrjClick()
{
    if (AppCtx() && AppCtx()->Conf)
        AppCtx()->Conf->SetParam(QString::fromLatin1(AppConfigKeys::confAutoOpenLastPrj),
                                 chkAutoOpenLastPrj->isChecked());
}

// Holders without a form are skipped, as SubPage returns null for them: with two tabs of which one
// was opened, the loop runs twice and scales one page.
void TfrmStartPageEditor::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmBaseVirtualFileEditor::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    for (int i = 0; i < SubPageCount(); ++i)
        if (TfrmBaseSubStartPage* p = SubPage(i))
            p->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
}
