/*
 * Shows one project folder as a board of cards, one card per child of the folder's tree node, and
 * turns work on the cards into changes of documents, metadata rows and display order. OpenFile
 * resolves a path to a folder, stores it in FRootPath and lets LoadCards fill the board. From then
 * on a card is known by its path alone, and the board fetches titles, texts, stamps and images
 * through the callbacks set in wireBoard. Edits come back through accept-flag callbacks, are
 * stored, and are announced on the event buses with this editor as sender. Events from elsewhere
 * clear, reload or repaint the board, and FLoadTick is compared with the project's last structure
 * change to tell whether the cards still match the tree.
 */
#include "views/corkboard/CorkboardEditor.h"
#include "foundation/QzAppHooks.h"
#include "workspace/TabOfItsOwn.h"

#include "workspace/AppHtmlDisplayUtils.h"
#include "views/corkboard/CorkboardGraphics.h"

#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "app/GlobalDataModule.h"
#include "app/forms/ProjectDialogs.h"
#include "data/MetadataDbMgr.h"
#include "data/project/AppFilterUtils.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"
#include "ui/NavPathLabel.h"
#include "ui/QzMetadataChoosersU.h"
#include "ui/QzUiUtils.h"
#include "workspace/ViewHtml.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace {
// Tag handed to the callback guards together with the work they run; the bus subscriptions spell
// the same text out themselves.
const char* kWhere = "TfrmCorkboardEditor";

/// The tick the project's structure changes are stamped with: the one clock every stamp reads.
quint32 structTick()
{
    return TAppUtils::StructChangeTick();
}

/// Whether the load at `loadTick` is not older than the change at `changeTick`; the difference is
/// read signed, so the comparison survives the 32-bit counter wrapping (every 49 days).
bool loadIsCurrent(quint32 loadTick, quint32 changeTick)
{
    // Worked case: a change at 4294967280, just before the wrap, and a load at 5 give an unsigned
    // difference of 21, so the load counts as newer. A plain `>=` on the two values would say the
    // opposite. Equal ticks count as current here; ReloadCardsInPlace is stricter about that case.
    return changeTick == 0 || qint32(loadTick - changeTick) >= 0; // 0: nothing changed in this run
}

// Tells whether a path is the folder itself or lies somewhere under it. The folder may come with
// or without a trailing separator.
bool sameOrBelow(const QString& path, const QString& folder)
{
    // An empty folder would leave a bare "/" as the prefix to test, and that matches each absolute
    // Unix path.
    if (folder.isEmpty())
        return false;
    // The separator is taken off first and put back once for the prefix test, so "/p/Part/" and
    // "/p/Part" give the same answer and no "//" arises.
    const QString f = QzFileUtils::RemoveTrailingPathDelimiter(folder);
    // Exact paths: a folder whose name differs only in case is another folder.
    return path == f || path.startsWith(f + QLatin1Char('/'));
}
} // namespace

// The order of the steps matters: the board exists before createActions and wireBoard reach into
// it, the actions exist before UpdateActions sets their state, and the bus subscriptions come late
// so that no event meets a half-built editor. The dialogs are held as callbacks in members, which
// the commands test for being set before they call them.
TfrmCorkboardEditor::TfrmCorkboardEditor(QObject* AOwner, TAppContext* aAppCtx,
                                         std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                         QWidget* aParent)
    : TfrmBaseFileEditor(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    // Has to stay a vertical box layout: createActions casts pnlBody's layout back to this type
    // and inserts the top toolbar above the board.
    auto* body = new QVBoxLayout(pnlBody);
    body->setContentsMargins(0, 0, 0, 0);
    Corkboard = new TCorkBoardAligned(pnlBody);
    Corkboard->setObjectName(QStringLiteral("Corkboard"));
    // The board keeps a pointer to the shared graphics object, the same one the background
    // choosers get, so the names picked there can be drawn here.
    Corkboard->ImagesProvider = &TdmCorkboardGraphics::GetInstance();
    body->addWidget(Corkboard);
    // Child of the viewport and in no layout, so it floats over the board. Its place is therefore
    // worked out by hand in UpdateHintLabel, again after a resize.
    lblHint = new QLabel(QzAppHooks::Tr("lngCorkboardAddCardHint", "Double click anywhere to add an new card"),
                         Corkboard->viewport());
    lblHint->setStyleSheet(QStringLiteral("color: #505050; background: transparent;"));
    lblHint->adjustSize();
    lblHint->hide();
    lblHint->setAttribute(Qt::WA_TransparentForMouseEvents); // a double click goes on to the board: a new card
    createActions();
    wireBoard();
    // Without project data the board keeps its own default colour and scale. The style sheet below
    // is built in both cases, since AdditionalScale falls back to 1.0.
    if (auto data = projectData()) {
        Corkboard->SetBoardBgColor(QColor::fromRgb(data->GetCorkboardBackColorRgb()));
        applyBoardScale();
    }
    UpdateCssStyles();
    // Puts the chosen name into the argument. The callers take a false result, or an empty name,
    // as a cancelled choice.
    ChooseCardBackground = [this](QString& name) {
        return SelectCardBackgroundModal(this, &TdmCorkboardGraphics::GetInstance(), name);
    };
    ChooseDocTemplate = [this]() -> TFileSysObjEx* {
        return ProjectDialogs::ShowDocTemplateSelectionDialog(this, AppCtx(), GetWorkspaceCtx(), nullptr, QString(),
                                                              true);
    };
    ConfirmSetBgForAll = [this] {
        return QMessageBox::warning(
                   this, QString(),
                   QzAppHooks::Tr("lngConfirmSetBgForAllCardsInFolder",
                                  "Confirm to change card background for all files in current folder?"),
                   QMessageBox::Ok | QMessageBox::Cancel)
            == QMessageBox::Ok;
    };
    // The order of the captions is tied to ConvertSynopsisToDocContent, which reads -1 as the
    // first choice, -2 as the second and -3 as the third. Moving a caption without changing the
    // numbers there would convert the wrong set of documents.
    AskConversionScope = [] {
        bool unused = false;
        return QzUiUtils::ShowCommandLinkTaskDialog(
            QzAppHooks::Tr("lngCardToDocConversionTitle", "Synopsis to become document content"),
            QzAppHooks::Tr("lngCardToDocConversionText", "Only if the corresponding document has no content."), unused,
            {QzAppHooks::Tr("lngAllCardsInCurrentBoard", "All cards in the current corkboard"),
             QzAppHooks::Tr("lngAllCardsInPrj", "All cards in the project"),
             QzAppHooks::Tr("lngOnlySelectedCards", "Only selected card(s)")},
            {}, 0);
    };
    ConvertSynopses = [this](TFileSysObjExList& list) {
        if (AppCtx() && GetWorkspaceCtx())
            TAppUtils::ConvertSynopsisToDocContent(*AppCtx(), *GetWorkspaceCtx(), list);
    };
    // Comes after the board, its callbacks and the dialog hooks, because an event handler may use
    // each of them.
    subscribe();
    UpdateActions();
}

TfrmCorkboardEditor::~TfrmCorkboardEditor()
{
    // Dropped first, so that no bus event starts a handler on an editor that is being taken down.
    // The cards go while this object is still whole, since the board's callbacks reach the editor
    // through a captured `this`.
    FSubscriptions.Clear();
    if (Corkboard)
        Corkboard->ClearCards(false, false);
}

// An empty result means that there is no workspace; projectData and OpenNavPathSegment test for it
// before they go on.
QString TfrmCorkboardEditor::projectFolder() const
{
    return GetWorkspaceCtx() ? GetWorkspaceCtx()->ProjectFolder() : QString();
}

// Null without an app context, a database manager or a project folder, so callers check the result
// and fall back to defaults. The shared pointer keeps the data alive while a caller works with it.
std::shared_ptr<TSQLProjectData> TfrmCorkboardEditor::projectData() const
{
    if (!AppCtx() || !AppCtx()->ProjectDbMgr || projectFolder().isEmpty())
        return nullptr;
    return AppCtx()->ProjectDbMgr->GetCachedProjectData(projectFolder(), false);
}

// Makes the actions first, then the buttons and the menu that refer to them, and last the hidden
// toolbar. It needs the board and pnlBody's layout, both set up earlier in the constructor.
void TfrmCorkboardEditor::createActions()
{
    // Takes the member pointer by reference and fills it, so an action is usable as soon as its
    // `make` call returns. The work runs inside a callback guard, under this editor's tag.
    auto make = [this](QAction*& act, const char* key, const char* text, const QKeySequence& shortcut,
                       std::function<void()> fn) {
        act = new QAction(QzAppHooks::Tr(key, text), this);
        if (!shortcut.isEmpty()) {
            act->setShortcut(shortcut);
            // The shortcut acts while the keyboard focus is in this editor or one of its children,
            // so F4 or F5 in one board does not compete with the same key in another open editor.
            act->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        // Being the action's parent is not enough for Qt: the shortcut context is judged by the
        // widgets the action was added to.
        addAction(act);
        connect(act, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [fn = std::move(fn)] { fn(); }));
    };
    make(actInsertNewDocCardAfter, "lngInsertNewDocCardAfter", "&Insert Document Card After", QKeySequence(),
         [this] { InsertNewCard(); });
    // The kind travels by way of InsertNewCard and FInsertKind to onAddCard, which then makes a
    // folder instead of copying a template.
    make(actInsertNewFolderCardAfter, "lngInsertNewFolderCardAfter", "Insert &Folder Card After", QKeySequence(),
         [this] { InsertNewCard(QString::fromLatin1(FolderCardKind)); });
    make(actConvertToDocContent, "lngSynopsisToContent", "Synopsis To Content", QKeySequence(),
         [this] { ConvertSynopsisToDocContent(); });
    actConvertToDocContent->setToolTip(QzAppHooks::Tr(
        "lngSynopsisToContentHint",
        "Convert index cards to documents (synopsis will become the content if the corresponding document is empty)"));
    actConvertToDocContent->setVisible(false); // as designed: reached only where it is made visible
    make(actTrashCard, "lngTrashCard", "&Trash", QKeySequence(), [this] { TrashSelectedCard(); });
    // Asks whether the node may be renamed before the editor opens, so the user does not type a
    // title in vain. onCardTitleChanged asks again when the title is handed in.
    make(actEditTitle, "lngEditCardTitle", "Edit Card &Title", QKeySequence(), [this] {
        QString msg;
        if (TFileSysObjEx* node = GetSelectedFileSysObj()) {
            if (TAppUtils::CanRenameFso(projectFolder(), node, msg))
                Corkboard->StartEditSelectedCardTitle();
            else if (!msg.isEmpty())
                TAppUtils::ShowToast(msg, TNotificationType::ntInfo);
        }
    });
    make(actEditSynopsis, "lngEditCardSynopsis", "Edit Card &Synopsis", QKeySequence(Qt::Key_F4),
         [this] { Corkboard->StartEditSelectedCardText(); });
    // F5 does nothing while a title or text editor is open on the board, so unfinished typing is
    // not left behind by opening the document.
    make(actEditDocContent, "lngEditDocContent", "&Edit Content", QKeySequence(Qt::Key_F5), [this] {
        if (!Corkboard->AnyTextEditorVisible() && GetSelectedFileSysObj())
            OpenCardFile();
    });
    // Opens the folder in this same board, not in another tab. For a document card the command
    // does nothing, and UpdateActions disables it there.
    make(actOpenCardStack, "lngOpenCardStack", "&Open Folder (Card Stack)", QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
        TFileSysObjEx* node = GetSelectedFileSysObj();
        if (node && node->IsDirectory())
            OpenFile(node->FullPath(), projectFolder(), false, false, QString(), TFileViewMode::fvmUndefined);
    });
    make(actUpOnelevel, "lngUpOneLevel", "&Up One Level", QKeySequence(Qt::ALT | Qt::Key_Up), [this] { UpOneLevel(); });
    make(actOpenInNewTab, "lngOpenInNewTab", "Open In New &Tab", QKeySequence(), [this] { OpenSelectedCard(true); });
    make(actModalSelectCardBackground, "lngChangeCardBackground", "Change Card &Background", QKeySequence(Qt::Key_F3),
         [this] { ShowCardBackgroundDialog(); });
    make(actDropdownSelectCardBackground, "lngChangeCardBackgroundHint", "Change Card Background", QKeySequence(),
         [this] { ShowCardBgDropDown(); });
    make(actIncreaseCardSize, "lngIncreaseCardSize", "Increase Card Size", QKeySequence(),
         [this] { ChangeCardSize(0.1f); });
    make(actDecreaseCardSize, "lngDecreaseCardSize", "Decrease Card Size", QKeySequence(),
         [this] { ChangeCardSize(-0.1f); });
    make(actResetCardSize, "lngResetCardSize", "Reset Card Size", QKeySequence(), [this] { SetAdditionalScale(1.0f); });
    make(actSetBoardBackColor, "lngChangeCorkboardBackground", "Change Corkboard Background", QKeySequence(),
         [this] { ShowBoardColorDropDown(); });
    make(actConfigure, "lngConfigureCorkboard", "Configure the corkboard view...", QKeySequence(),
         [this] { ShowOptionsDropDown(); });
    make(actToggleFreeForm, "lngToggleFreeForm", "Toggle &Free-form Mode", QKeySequence(),
         [this] { ToggleFreeForm(); });
    // The tick mirrors the board's AlignToGrid, inverted. UpdateActions sets it from the board, so
    // it is right even when the mode was changed by loading a folder.
    actToggleFreeForm->setCheckable(true);

    // The cast is unchecked: the top bar made by the base class must have a horizontal box layout.
    auto* bar = static_cast<QHBoxLayout*>(pnlFileEditorTopBar->layout());
    // The action pointers are copied into this table, so it has to stand after the `make` calls.
    // The button members are passed by address because the loop below creates them.
    const std::pair<QToolButton**, std::pair<QAction*, const char*>> buttons[] = {
        {&btnSelectCardBg, {actDropdownSelectCardBackground, "\u25A7"}},
        {&btnIncrease, {actIncreaseCardSize, "+"}},
        {&btnDecrease, {actDecreaseCardSize, "\u2212"}},
        {&btnReset, {actResetCardSize, "1:1"}},
        {&btnSetBoardBackColor, {actSetBoardBackColor, "\u25A3"}},
        {&btnConfigure, {actConfigure, "\u2699"}}};
    for (const auto& [btn, spec] : buttons) {
        *btn = new QToolButton(pnlFileEditorTopBar);
        // The short caption is the action's icon text, so the button keeps it when the action changes
        // (a text set on the button alone gives way to the action's long name on the next update).
        spec.first->setIconText(QString::fromUtf8(spec.second));
        (*btn)->setDefaultAction(spec.first);
        (*btn)->setToolTip(spec.first->text());
        (*btn)->setAutoRaise(true);
        (*btn)->setFixedSize(34, 27);
        bar->addWidget(*btn);
    }

    pmCorkboad = new QMenu(this);
    pmCorkboad->addAction(actOpenInNewTab);
    pmCorkboad->addAction(actOpenCardStack);
    pmCorkboad->addAction(actUpOnelevel);
    pmCorkboad->addSeparator();
    pmCorkboad->addAction(actInsertNewDocCardAfter);
    pmCorkboad->addAction(actInsertNewFolderCardAfter);
    pmCorkboad->addSeparator();
    pmCorkboad->addAction(actEditTitle);
    pmCorkboad->addAction(actEditDocContent);
    pmCorkboad->addAction(actEditSynopsis);
    pmCorkboad->addAction(actModalSelectCardBackground);
    pmCorkboad->addSeparator();
    pmCorkboad->addAction(actTrashCard);
    pmCorkboad->addAction(actToggleFreeForm);
    pmCorkboad->addAction(actConvertToDocContent);
    // Runs each time the menu is about to open. An open editor is ended first, so the commands act
    // on finished text, and the enabled states are brought up to date with the current selection.
    QzCallbackGuard::Connect(pmCorkboad, &QMenu::aboutToShow, this, QString::fromLatin1(kWhere), [this] {
        Corkboard->EndAllTextEditors();
        UpdateActions();
    });
    // The hover buttons over a card and the board's own top toolbar stay hidden in this design
    // (nothing shows them); they are made so that their commands exist.
    btnCardMenuBtn = new QToolButton(Corkboard->viewport());
    btnCardMenuBtn->setText(QStringLiteral("\u25BC"));
    btnCardMenuBtn->setToolTip(QzAppHooks::Tr("lngDropdownMenu", "Dropdown Menu"));
    btnSelectStatus = new QToolButton(Corkboard->viewport());
    btnSelectStatus->setText(QStringLiteral("S"));
    btnSelectStatus->setToolTip(QzAppHooks::Tr("lngSetStatus", "Set Status"));
    // These sizes, and the toolbar height below, are computed again in PerformUserCustomScale when
    // the user's scale changes; the numbers in both places belong together.
    for (QToolButton* b : {btnCardMenuBtn, btnSelectStatus}) {
        b->setFixedSize(ScaleControlSize(35), ScaleControlSize(30));
        b->hide();
    }
    QzCallbackGuard::Connect(btnCardMenuBtn, &QToolButton::clicked, this, QString::fromLatin1(kWhere),
                             [this] { ShowCardMenuFromButton(); });
    QzCallbackGuard::Connect(btnSelectStatus, &QToolButton::clicked, this, QString::fromLatin1(kWhere),
                             [this] { ShowStatusChooserFromButton(); });
    pnlTopToolbar = new QWidget(pnlBody);
    pnlTopToolbar->setFixedHeight(ScaleControlSize(27));
    auto* top = new QHBoxLayout(pnlTopToolbar);
    top->setContentsMargins(0, 0, 0, 0);
    btnUpOneLevel = new QToolButton(pnlTopToolbar);
    btnUpOneLevel->setDefaultAction(actUpOnelevel);
    top->addWidget(btnUpOneLevel);
    NavPath = new TNavPathLabel(pnlTopToolbar);
    // The same separator OpenNavPathSegment expects when it joins a clicked segment to the
    // project's parent folder.
    NavPath->SetPathDelimiter(QStringLiteral("/"));
    top->addWidget(NavPath, 1);
    btnClearFilter = new QToolButton(pnlTopToolbar);
    btnClearFilter->setText(QzAppHooks::Tr("lngClearFilter", "Cl&ear"));
    btnClearFilter->setToolTip(QzAppHooks::Tr("lngClearFilterHint", "Clear Filter"));
    btnClearFilter->hide();
    top->addWidget(btnClearFilter);
    // Only asks for the filter to be cleared. The cards come back when TEventDocumentFiltered
    // arrives and ApplyDocumentFilter runs with the new filter list.
    QzCallbackGuard::Connect(btnClearFilter, &QToolButton::clicked, this, QString::fromLatin1(kWhere), [this] {
        if (TQzEventBus* ws = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx()))
            ws->Post(std::make_unique<TEventNeedClearFilter>(this));
    });
    QzCallbackGuard::Connect(NavPath, &TNavPathLabel::pathClicked, this, QString::fromLatin1(kWhere),
                             [this](const QString& path, const QRect&) { OpenNavPathSegment(path); });
    static_cast<QVBoxLayout*>(pnlBody->layout())->insertWidget(0, pnlTopToolbar);
    pnlTopToolbar->hide();

    // The position in the signal is relative to the board, so it is mapped to the screen before
    // the menu pops up there.
    Corkboard->setContextMenuPolicy(Qt::CustomContextMenu);
    QzCallbackGuard::Connect(Corkboard, &QWidget::customContextMenuRequested, this, QString::fromLatin1(kWhere),
                             [this](const QPoint& pos) { pmCorkboad->popup(Corkboard->mapToGlobal(pos)); });
}

// The board holds cards with a path and a position and asks for the rest here. The callbacks look
// the node up in the tree on every call instead of keeping it, so a repaint is enough to show
// changed metadata. Each has to cope with a missing node, as a card's path may have left the tree.
void TfrmCorkboardEditor::wireBoard()
{
    TCorkBoardAligned* b = Corkboard;
    b->OnGetCardTitle = [this](const TCardObject* c) {
        TFileSysObjEx* n = GetFileSysObjByCard(c);
        return n ? n->FileName() : QString();
    };
    b->OnGetCardText = [this](const TCardObject* c) { return GetCardTextFromMetadata(c); };
    b->OnGetCardBkImageName = [this](const TCardObject* c) {
        TFileSysObjEx* n = GetFileSysObjByCard(c);
        auto row = n ? n->MetaData() : nullptr;
        return row ? row->CardBkImgName : QString();
    };
    // A folder that has its own content document shows that document's type: with
    // "text.draft.html" inside, the result is ".html", the last suffix only. A folder without one
    // gives the word "folder".
    b->OnGetFileExt = [this](const TCardObject* c) {
        TFileSysObjEx* n = GetFileSysObjByCard(c);
        if (!n)
            return QString();
        if (n->IsDirectory()) {
            // The path may come back empty or be the folder's own path, and the file may be
            // missing on disk; in these cases there is no document whose type could be shown.
            const QString doc = n->GetRealDocumentContentFilePath();
            if (!doc.isEmpty() && doc != n->FullPath() && QFileInfo::exists(doc))
                return QLatin1Char('.') + QFileInfo(doc).suffix();
            return QStringLiteral("folder");
        }
        return n->FileExt();
    };
    b->OnCheckIsCardStack = [this](const TCardObject* c) {
        TFileSysObjEx* n = GetFileSysObjByCard(c);
        return n && n->IsDirectory();
    };
    b->OnGetCardStampTextEvent = [this](const TCardObject* c, QColor& color) { return GetCardStampText(c, color); };
    b->OnGetCardTitleAsHtml = [this](const TCardObject* c) { return GetCardTitleAsHtml(c); };
    b->OnGetCardFooterAsHtml = [this](const TCardObject* c) { return GetCardFooterAsHtml(c); };
    b->OnGetCardTextAsHtml = [this](const TCardObject* c) { return GetCardTextAsHtml(c); };
    // Gives a null image when the global module does not exist or the bytes cannot be decoded. It
    // needs nothing from the editor, hence the empty capture.
    b->OnGetImage = [](const QString& src) {
        TdmGlobal* dm = TdmGlobal::Instance();
        return dm ? QImage::fromData(dm->OnGetImageHandlerForHtmlCompLib(src)) : QImage();
    };
    b->OnCardTitleChanged = [this](TCardObject* c, const QString& t, bool& a) { onCardTitleChanged(c, t, a); };
    b->OnCardTextChanged = [this](TCardObject* c, const QString& t, bool& a) { onCardTextChanged(c, t, a); };
    b->OnAddCard = [this](QString& key, bool& edit, QPoint pos, int index) { onAddCard(key, edit, pos, index); };
    // Runs once the card has its place. The structure change is announced first, then the new
    // document itself, named by the card's path, which onAddCard supplied as the key.
    b->AfterCardAdded = [this](TCardObject* c) {
        NotifyOutlineStructChanged();
        if (AppCtx() && AppCtx()->GlobalEventBus)
            AppCtx()->GlobalEventBus->Post(
                std::make_unique<TEventNewDocCreated>(this, projectFolder(), c->DataSourceObj()));
    };
    b->BeforeDeleteCard = [this](TCardObject* c, bool& a, bool& d) { onBeforeDeleteCard(c, a, d); };
    b->AfterCardDeleted = [this](const QString& key) { onAfterCardDeleted(key); };
    b->AfterCardsSelected = [this](const TPvCardList&) { onCardsSelected(); };
    // Copies the arranged positions into the metadata rows in memory, where LoadCards picks them
    // up when it makes the cards again. This callback itself saves nothing.
    b->AfterCardsArranged = [this] {
        for (TCardObject* c : Corkboard->CardList())
            if (TFileSysObjEx* n = GetFileSysObjByCard(c))
                if (auto row = n->MetaData()) {
                    row->CardXPos = c->Left();
                    row->CardYPos = c->Top();
                }
    };
    // Uses the rectangle the board passes in, not the card's own position, so the row gets the
    // place the card is moving to.
    b->OnCardMoving = [this](TCardObject* c, const QRect&, QRect& newLoc) {
        if (TFileSysObjEx* n = GetFileSysObjByCard(c))
            if (auto row = n->MetaData()) {
                row->CardXPos = newLoc.left();
                row->CardYPos = newLoc.top();
            }
    };
    // The order on the board becomes the stored order, and then the tree's children are sorted by
    // it, so that views reading the tree agree with the board. When a drag ends with the same
    // order, SaveDisplayOrder returns false and nobody is told.
    b->AfterCardGridPosChanged = [this](const TPvCardList&, TCardObject*) {
        if (Corkboard->CardList().isEmpty())
            return;
        if (SaveDisplayOrder()) {
            if (TFileSysObjEx* root = RootFSO())
                root->ChildrenEx()->SortByDisplayIndex(false);
            NotifyOutlineStructChanged();
        }
    };
    // The hand cursor marks the file type icon as the spot where a click opens the document;
    // OnClick tests for the same area.
    b->AfterHotCardAreaChanged = [this](TCardObject*, TCardArea area) {
        if (area == TCardArea::caCarFileTypeIcon)
            Corkboard->viewport()->setCursor(Qt::PointingHandCursor);
        else
            Corkboard->viewport()->unsetCursor();
    };
    // A click beside the cards does nothing here. On the file type icon it opens the card's file,
    // put off until this handler has returned because opening may replace the pane that holds the
    // board. Elsewhere on a card it makes the node the workspace's selection.
    b->OnClick = [this] {
        TCardObject* hot = Corkboard->HotCard();
        if (!hot)
            return;
        if (Corkboard->CurrentCardArea() == TCardArea::caCarFileTypeIcon) {
            QzCallbackGuard::Later(this, QString::fromLatin1(kWhere), [this] { OpenCardFile(); });
            return;
        }
        if (TFileSysObjEx* n = GetSelectedFileSysObj(); n && GetWorkspaceCtx())
            TAppUtils::SelectFSOInWorkspace(*GetWorkspaceCtx(), n, this, TFileSelectorType::dstCorkboardView, false,
                                            true, TFileViewMode::fvmUndefined);
    };
}

// The subscriptions are collected in FSubscriptions, which the destructor clears. Handlers that
// could be set off by this editor's own posts compare the sender with `this`, as the board already
// shows what it did itself. Without a global bus the function returns early, so the workspace bus
// is not subscribed to either.
void TfrmCorkboardEditor::subscribe()
{
    TAppContext* ctx = AppCtx();
    if (!ctx || !ctx->GlobalEventBus)
        return;
    TQzEventBus& bus = *ctx->GlobalEventBus;
    FSubscriptions += bus.Subscribe<TEventFileMetadataModified>(
        this,
        [this](TEventFileMetadataModified& e) {
            // Own saves are skipped: the code that changes a card through SaveCardMetaField looks
            // after its repaint itself.
            if (e.Sender == this || AppGlobals::IsAppClosing())
                return;
            // One repaint is enough, because the card asks for its texts again through the
            // callbacks while it is drawn.
            if (TCardObject* c = FindCardByPath(e.FilePath))
                c->update();
        },
        TThreadMode::Main, QStringLiteral("TfrmCorkboardEditor"));
    // A card's title is bold while its document is open.
    FSubscriptions += bus.Subscribe<TEventDocOpened>(
        this,
        [this](TEventDocOpened& e) {
            if (e.Sender != this && !AppGlobals::IsAppClosing() && isVisible())
                Corkboard->RepaintCardByDataObject(e.Path);
        },
        TThreadMode::Main, QStringLiteral("TfrmCorkboardEditor"));
    FSubscriptions += bus.Subscribe<TEventDocClosed>(
        this,
        [this](TEventDocClosed& e) {
            if (e.Sender != this && !AppGlobals::IsAppClosing() && isVisible() && e.ProjectFolder == projectFolder())
                Corkboard->RepaintCardByDataObject(e.Path);
        },
        TThreadMode::Main, QStringLiteral("TfrmCorkboardEditor"));
    // The cards hold the project's metadata rows: let them go before the project closes or reloads.
    FSubscriptions += bus.Subscribe<TEventBeforeCloseProject>(
        this,
        [this](TEventBeforeCloseProject& e) {
            if (e.ProjectFolder == projectFolder()) {
                // Ended ahead of CloseFile, which runs the base class's close before it turns to
                // the editors. This way a reported text still finds its node and row.
                Corkboard->EndAllTextEditors();
                CloseFile(true, true);
            }
        },
        TThreadMode::Main, QStringLiteral("TfrmCorkboardEditor"));
    // The project's tree is read again: the cards let go of its rows and nodes, and the board
    // shows the same folder again from the new tree (unless the folder is gone).
    FSubscriptions += bus.Subscribe<TEventBeforeReloadProject>(
        this,
        [this](TEventBeforeReloadProject& e) {
            if (e.ProjectFolder != projectFolder())
                return;
            // Copied before Clear, which blanks FRootPath.
            const QString folder = FRootPath;
            Clear();
            FRootPath = folder; // remembered, so the reload's end shows it again
        },
        TThreadMode::Main, QStringLiteral("TfrmCorkboardEditor"));
    FSubscriptions += bus.Subscribe<TEventAfterProjectReloaded>(
        this,
        [this](TEventAfterProjectReloaded& e) {
            // An empty path means that this board was not showing a folder when the reload began,
            // so there is nothing to bring back.
            if (e.ProjectFolder == projectFolder() && !FRootPath.isEmpty())
                ReloadCardsInPlace(FRootPath);
        },
        TThreadMode::Main, QStringLiteral("TfrmCorkboardEditor"));
    FSubscriptions += bus.Subscribe<TEventFileRenamed>(
        this,
        [this](TEventFileRenamed& e) {
            // The cards are made again, so their keys follow the new paths; a card with an
            // outdated path would no longer find its node.
            if (e.Sender != this && e.ProjectFolder == projectFolder() && !FRootPath.isEmpty())
                LoadCards();
        },
        TThreadMode::Main, QStringLiteral("TfrmCorkboardEditor"));
    FSubscriptions += bus.Subscribe<TEventOutlineStructChanged>(
        this,
        [this](TEventOutlineStructChanged& e) {
            // Another view or another program changed the tree: show the folder again once the
            // change is complete (a cleared board would otherwise stay empty until the folder is
            // opened anew).
            if (e.Sender == this || e.ProjectFolder != projectFolder() || FRootPath.isEmpty())
                return;
            const QString folder = FRootPath;
            // By the time this runs the user may have gone to another folder, and then the reload
            // is dropped. An empty path means that the board was cleared in between, and the
            // remembered folder is shown again.
            QzCallbackGuard::Later(this, QString::fromLatin1(kWhere), [this, folder] {
                if (FRootPath == folder || FRootPath.isEmpty())
                    ReloadCardsInPlace(folder);
            });
        },
        TThreadMode::Main, QStringLiteral("TfrmCorkboardEditor"));
    FSubscriptions += bus.Subscribe<TEventEnsureFileIsNotLocked>(
        this,
        [this](TEventEnsureFileIsNotLocked& e) {
            // The board holds the folder's metadata rows: let go when the folder or one above goes.
            if (e.Sender != this && isOwnPathOrBelow(e.FilePath))
                CloseFile(true, true);
        },
        TThreadMode::Main, QStringLiteral("TfrmCorkboardEditor"));
    // These events concern one workspace and come over its own bus, which may be missing even when
    // the global one exists.
    if (TQzEventBus* ws = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx())) {
        FSubscriptions += ws->Subscribe<TEventBeforeOutlineStructChange>(
            this,
            [this](TEventBeforeOutlineStructChange& e) {
                if (e.Sender != this && e.ProjectFolder == projectFolder()) {
                    // Without putting the path back, the TEventOutlineStructChanged handler would
                    // see an empty FRootPath and return, and the board would stay blank.
                    const QString folder = FRootPath;
                    Clear();
                    FRootPath = folder; // remembered, so the change's end shows it again
                }
            },
            TThreadMode::Main, QStringLiteral("TfrmCorkboardEditor"));
        FSubscriptions += ws->Subscribe<TEventDocumentFiltered>(
            this,
            [this](TEventDocumentFiltered&) {
                QzUiUtils::TScopedBusyCursor busy;
                ApplyDocumentFilter();
            },
            TThreadMode::Main, QStringLiteral("TfrmCorkboardEditor"));
        FSubscriptions += ws->Subscribe<TEventDocSelected>(
            this,
            [this](TEventDocSelected& e) {
                // A hidden board does not follow the selection; AfterEditorTabActivated catches up
                // when its tab comes to the front.
                if (e.Sender == this || !isVisible() || !GetWorkspaceCtx())
                    return;
                const QString path = GetWorkspaceCtx()->GetSingleSelectedFilePath();
                // Stopping when the card is already selected keeps two views from passing the same
                // selection back and forth.
                if (path.isEmpty() || path == GetSelectedFilePath())
                    return;
                if (FindCardByPath(path)) {
                    SelectCardByPath(path, true);
                    return;
                }
                // Moves the board to another folder only when the selection came from a search
                // list, the file switcher or one of the grouping views. Other sources leave the
                // shown folder alone. The range test relies on the order of the enum: a value
                // added between the two ends is included as well.
                const TFileSelectorType t = e.SelectorType;
                if (t == TFileSelectorType::dstSearchResultList || t == TFileSelectorType::dstFileSwitcher
                    || (int(t) >= int(TFileSelectorType::dstGroupByStarView)
                        && int(t) <= int(TFileSelectorType::dstGroupByCardBackgroundView)))
                    OpenFile(QzFileUtils::GetParentFolder(path), projectFolder(), false, false, QString(),
                             TFileViewMode::fvmUndefined);
            },
            TThreadMode::Main, QStringLiteral("TfrmCorkboardEditor"));
    }
}

// Worked case: with "/p/Book/Part" on show, "/p/Book" gives true, while the file
// "/p/Book/Part/a.html" gives false. A file inside the shown folder can thus be released without
// closing the board.
bool TfrmCorkboardEditor::isOwnPathOrBelow(const QString& aPath) const
{
    // An ancestor of the shown folder (or the folder itself), matched at a separator: "…/Chap"
    // is no ancestor of "…/Chapter 2".
    return !FRootPath.isEmpty() && sameOrBelow(FRootPath, aPath);
}

// Cards that do not match are hidden, not removed, so lifting the filter brings them back without
// a load. With an empty filter list every card is shown; with an active one, a card without a node
// in the tree is hidden.
void TfrmCorkboardEditor::ApplyDocumentFilter()
{
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!ws)
        return;
    const TFilterObjectList& filters = ws->ActiveFilters();
    // Pairs with EndUpdate on both ways out. An exception from the matching would otherwise leave
    // the board in its updating state, in which UpdateHintLabel refuses to work.
    Corkboard->BeginUpdate();
    int visible = 0;
    try {
        for (TCardObject* c : Corkboard->CardList()) {
            TFileSysObjEx* n = GetFileSysObjByCard(c);
            const bool show = filters.IsEmpty() || (n && TAppFilterUtils::FileMatchesFilterObjects(*n, filters));
            if (!show && c->isVisible() && Corkboard->IsCardSelected(c))
                Corkboard->ClearSelection(false); // a hidden card keeps no selection frame
            c->setVisible(show);
            visible += show ? 1 : 0;
        }
        // Follows the visibility pass, so the arrangement already knows which cards are shown.
        Corkboard->ArrangeCards(false, false, true);
    } catch (...) {
        Corkboard->EndUpdate();
        throw;
    }
    Corkboard->EndUpdate();
    Corkboard->viewport()->update();
    // The button appears only with an active filter and carries the number of cards that passed: 3
    // of 10 gives "(3)" after the caption.
    btnClearFilter->setVisible(!filters.IsEmpty());
    btnClearFilter->setText(QzAppHooks::Tr("lngClearFilter", "Cl&ear") + QStringLiteral(" (%1)").arg(visible));
    // With no card visible there is none the hover buttons could belong to.
    if (visible == 0)
        hideHoverButtons();
}

// ---- opening

QString TfrmCorkboardEditor::ResolveFolderToShow(const QString& aPath, const QString& aProjectFolder)
{
    // A file leads to the folder that holds it: "/p/Part/a.html" gives "/p/Part". A folder that
    // contains nothing but its default document counts as a document itself, so its parent is
    // shown. Other paths, including ones that do not exist, come back unchanged, and OpenFile then
    // finds out whether the tree knows them.
    const QFileInfo fi(aPath);
    if (fi.isFile())
        return QzFileUtils::GetParentFolder(aPath);
    // The website root is exempt from the rule for folders with a default document only: it is
    // shown itself, even when it holds nothing else.
    const QString site = TAppUtils::GetProjectWebsiteRootFolder(aProjectFolder);
    if (fi.isDir() && aPath.compare(site, Qt::CaseInsensitive) != 0 && TAppUtils::IsFolderWithDefaultFileOnly(aPath))
        return QzFileUtils::GetParentFolder(aPath);
    return aPath;
}

// Looked up from FRootPath on every call and not kept, because the tree may be replaced by a
// reload. The pointer belongs to the tree, so callers use it at once. Null means no open folder,
// no workspace or no tree, or a folder that is no longer in it.
TFileSysObjEx* TfrmCorkboardEditor::RootFSO() const
{
    if (FRootPath.isEmpty() || !GetWorkspaceCtx())
        return nullptr;
    auto root = GetWorkspaceCtx()->RootFso();
    if (!root)
        return nullptr;
    // FRootPath is stored without a trailing separator, so the root's path is brought to the same
    // form before the two are compared.
    if (QzFileUtils::RemoveTrailingPathDelimiter(root->FullPath()) == FRootPath)
        return root.get();
    return root->FindByPath(FRootPath, true);
}

// Finds the folder for the path, then either keeps the cards that are there or loads them anew,
// and finally picks a card to select. It returns false, with the shown board untouched, when there
// is no workspace or no tree, or when the path leads to no folder in it. The base class's OpenFile
// is called only after a full load.
bool TfrmCorkboardEditor::OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen,
                                   bool aFocusEditor, const QString& AExtraParam, TFileViewMode aFileOpenMode)
{
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!ws)
        return false;
    const QString prj = AProjectFolder.isEmpty() ? ws->ProjectFolder() : AProjectFolder;
    QString path = aDocPath;
    // An empty path or the virtual board name stands for the board around the current selection.
    // Without a selection, the project folder is shown.
    if (path.isEmpty() || path.endsWith(QStringLiteral(".Virtual_Corkboard"), Qt::CaseInsensitive))
        path = ws->GetSingleSelectedFilePath();
    if (path.isEmpty())
        path = prj;
    // Kept before the path is turned into a folder, because it names the card to select:
    // "/p/Part/a.html" shows the folder "/p/Part" with the card of a.html selected.
    const QString requested = QzFileUtils::RemoveTrailingPathDelimiter(path);
    path = QzFileUtils::RemoveTrailingPathDelimiter(ResolveFolderToShow(path, prj));
    auto root = ws->RootFso();
    if (!root)
        return false;
    const bool isRoot = QzFileUtils::RemoveTrailingPathDelimiter(root->FullPath()) == path;
    TFileSysObjEx* node = isRoot ? root.get() : root->FindByPath(path, true);
    // Tested before FRootPath and FLoadTick are set, so a failed open does not disturb the folder
    // on show.
    if (!node || !node->IsDirectory())
        return false;
    // Zero without project data; loadIsCurrent reads that as no change since the load.
    auto data = projectData();
    const quint32 changed = data ? data->LastStructChangeTime : 0;
    // A card the writer is typing on stays the selected one, and the view stays on it.
    const auto typedOn = [this] {
        return Corkboard->TitleEditorCard() ? Corkboard->TitleEditorCard() : Corkboard->TextEditorCard();
    };
    // The short way: same folder, cards present and no later structure change, so only the
    // selection moves. An empty board does not qualify and is read again.
    if (!aForceReopen && path == FRootPath && !Corkboard->CardList().isEmpty() && loadIsCurrent(FLoadTick, changed)) {
        if (!typedOn() && !SelectCardByPath(requested, true))
            SelectCardByPath(ws->GetCurrentRealFile(), true);
        return true;
    }
    // Taken before the cards are read. A change made during the load then carries a tick that is
    // not older, and a later open can notice it. FRootPath is also set beforehand, as LoadCards
    // finds its folder through it.
    FLoadTick = structTick();
    FRootPath = path;
    LoadCards();
    // Unless a card is typed on, the first that exists wins: the document asked for, the
    // project's last selection, the workspace's current file, the card last selected in this folder.
    const QString candidates[] = {requested,
                                  AppCtx() ? TAppUtils::ReadProjectLastSelectedFile(*AppCtx(), prj) : QString(),
                                  ws->GetCurrentRealFile(), FLastSelectedCardByFolder.value(path)};
    if (TCardObject* card = typedOn())
        Corkboard->SelectACard(card, false, true);
    else
        for (const QString& candidate : candidates)
            if (SelectCardByPath(candidate, true))
                break;
    // The base class gets the resolved folder, not the path the caller passed, so both agree on
    // what is open.
    TfrmBaseFileEditor::OpenFile(path, prj, aForceReopen, aFocusEditor, AExtraParam, aFileOpenMode);
    UpdateHintLabel();
    UpdateActions();
    return true;
}

// Empties the board and forgets the folder; with FRootPath blank, the rename and structure
// handlers leave the editor alone. Unlike Clear it keeps FLastSelectedCardByFolder, so the last
// card can be selected when the folder is opened again. The result is true in each case.
bool TfrmCorkboardEditor::CloseFile(bool aSave, bool aAllowDelayedClosing)
{
    TfrmBaseFileEditor::CloseFile(aSave, aAllowDelayedClosing);
    Corkboard->EndAllTextEditors();
    Corkboard->ClearCards(!FIsLoadingCards, false);
    FRootPath.clear();
    UpdateHintLabel();
    return true;
}

// Lets go of everything tied to the present tree, including the last selected cards, whose paths
// may not outlive the change. The editors end before FRootPath is blanked, because a text reported
// at that moment is matched to its node through that path. Callers that mean to show the folder
// again save the path first.
void TfrmCorkboardEditor::Clear()
{
    FLastSelectedCardByFolder.clear();
    Corkboard->EndAllTextEditors();
    Corkboard->ClearCards(!FIsLoadingCards, false);
    FRootPath.clear();
}

// Forces a full load of the folder on show, whatever the ticks say. It does nothing when no folder
// is open.
void TfrmCorkboardEditor::ReloadDataToUI()
{
    if (!FRootPath.isEmpty())
        OpenFile(FRootPath, projectFolder(), true, false, QString(), TFileViewMode::fvmUndefined);
}

// Brings the same folder back after a change made elsewhere: by a full load when the cards may be
// outdated, otherwise by a repaint.
void TfrmCorkboardEditor::ReloadCardsInPlace(const QString& aFolder)
{
    // A change stamped in the same millisecond as the board's load may have come after it: loaded
    // again. Otherwise the cards stand, and only their counts and texts are drawn anew.
    auto data = projectData();
    const quint32 changed = data ? data->LastStructChangeTime : 0;
    // With load and change both at 1000 the difference is 0, which is stale here although
    // loadIsCurrent accepts the same pair. A load at 1005 gives 5, and the cards stay. The result
    // is passed as the force flag, so OpenFile does not judge the ticks again by its milder rule.
    const bool stale = Corkboard->CardList().isEmpty() || (changed != 0 && qint32(FLoadTick - changed) <= 0);
    if (!OpenFile(aFolder, projectFolder(), stale, false, QString(), TFileViewMode::fvmUndefined)) {
        // The folder itself went: nothing of it is left to show.
        Clear();
        UpdateHintLabel();
        return;
    }
    // Needed for the case where OpenFile kept the cards, since it then touches no more than the
    // selection.
    Corkboard->RepaintAllCards();
}

// Makes the cards of FRootPath anew from the tree, in the order of the tree's children, and
// carries an open text editor over to the new card. A call during a running load, or without a
// folder in the tree, does nothing.
void TfrmCorkboardEditor::LoadCards()
{
    TFileSysObjEx* root = RootFSO();
    if (FIsLoadingCards || !root)
        return;
    // Keeps the function from running inside itself. onCardsSelected, CloseFile and Clear read the
    // flag too and pass its opposite on to the calls they make.
    FIsLoadingCards = true;
    const QString prj = projectFolder();
    const bool isSiteRoot = FRootPath.compare(TAppUtils::GetProjectWebsiteRootFolder(prj), Qt::CaseInsensitive) == 0;
    // The cards are made anew while the writer may be typing on one (the folder's watch, or the
    // counts read after an insert, load the folder again): the open editor stays open, on the
    // new card of its document, with what was typed.
    const TCorkBoard::TOpenEditor editing = Corkboard->DetachOpenEditor();
    // Read before the cards are cleared, because an emptied board may change its scroll range.
    const QPoint scrolled(Corkboard->horizontalScrollBar()->value(), Corkboard->verticalScrollBar()->value());
    Corkboard->BeginUpdate();
    const bool animated = Corkboard->EnableAnimatedMove;
    try {
        auto data = projectData();
        // Without project data the board aligns to the grid.
        Corkboard->AlignToGrid = !(data && data->IsCorkboardFreeformMode);
        // The cards take their places at once while the board is being filled, without moving
        // there from somewhere else.
        Corkboard->EnableAnimatedMove = false;
        Corkboard->ClearCards(false, false);
        TFileSysObjExList* children = root->ChildrenEx();
        for (int i = 0; i < children->Count(); ++i) {
            TFileSysObjEx* child = children->Items(i);
            // Outside the website root a folder stands for its own default document.
            if (!isSiteRoot && TAppUtils::IsDefaultDocName(child->NameWithExt()))
                continue;
            // A child without a metadata row still gets a card, at position (0, 0).
            auto row = child->MetaData();
            Corkboard->AddCard(child->FullPath(), row ? QPoint(row->CardXPos, row->CardYPos) : QPoint(), -1, false,
                               false, true);
        }
        // On the grid the arrangement replaces the stored positions; in free-form mode they stand
        // as they were read from the rows.
        if (!Corkboard->CardList().isEmpty() && Corkboard->AlignToGrid)
            Corkboard->ArrangeCards(false, true, false);
        // Comes last because the board's size follows from where the cards ended up.
        Corkboard->ResizeBoardPixSizeByCardPositions();
    } catch (...) {
        Corkboard->EnableAnimatedMove = animated;
        Corkboard->EndUpdate();
        // Has to be reset on this way out as well: left set, it would make each later LoadCards
        // call return at once.
        FIsLoadingCards = false;
        Corkboard->ReattachOpenEditor(editing, nullptr);
        throw;
    }
    Corkboard->EnableAnimatedMove = true;
    Corkboard->EndUpdate();
    FIsLoadingCards = false;
    // Scrolled back only when an editor was open. Otherwise the caller's choice of a card decides
    // what is in view.
    if (!editing.Path.isEmpty()) {
        // The cards stand where they stood, and so does the view over them.
        Corkboard->horizontalScrollBar()->setValue(scrolled.x());
        Corkboard->verticalScrollBar()->setValue(scrolled.y());
    }
    // Called even when no editor was open or the document is gone; FindCardByPath then gives null,
    // the same value the error path above passes.
    Corkboard->ReattachOpenEditor(editing, FindCardByPath(editing.Path));
    UpdateHintLabel();
}

// ---- lookups

TFileSysObjEx* TfrmCorkboardEditor::GetFileSysObjByCard(const TCardObject* aCard) const
{
    // Path and tree are the only link between a card and its node. That is why a rename has to
    // give the card its new key, and why an outdated key gives null and not a wrong node.
    if (!aCard || aCard->DataSourceObj().isEmpty())
        return nullptr;
    TFileSysObjEx* root = RootFSO();
    return root ? root->FindByPath(aCard->DataSourceObj(), false) : nullptr;
}

// The last selected card stands for the selection in commands that handle one document.
// SetCardBackground and the status chooser take all the selected cards instead.
TFileSysObjEx* TfrmCorkboardEditor::GetSelectedFileSysObj() const
{
    return GetFileSysObjByCard(Corkboard->GetLastSelectedCard());
}

QString TfrmCorkboardEditor::GetSelectedFilePath() const
{
    TFileSysObjEx* n = GetSelectedFileSysObj();
    return n ? n->FullPath() : QString();
}

// A plain search through the cards, hidden ones included. An empty path finds nothing.
TCardObject* TfrmCorkboardEditor::FindCardByPath(const QString& aPath) const
{
    if (aPath.isEmpty())
        return nullptr;
    for (TCardObject* c : Corkboard->CardList())
        if (c->DataSourceObj() == aPath) // twins whose names differ only in case are two cards
            return c;
    return nullptr;
}

// False when the folder has no such card or the board declines the selection. OpenFile relies on
// that to go on to its next candidate.
bool TfrmCorkboardEditor::SelectCardByPath(const QString& aPath, bool aScrollCardIntoView)
{
    TCardObject* c = FindCardByPath(aPath);
    return c && Corkboard->SelectACard(c, aScrollCardIntoView, true);
}

// Only answers whether the file is in the tree under the shown folder, at whatever depth the
// lookup covers. It selects nothing, and the kind of selector plays no part.
bool TfrmCorkboardEditor::HandleChildFileSelection(const QString& aFilePath, TFileSelectorType)
{
    TFileSysObjEx* root = RootFSO();
    return root && root->FindByPath(aFilePath, false);
}

QString TfrmCorkboardEditor::GetCaptionForTabHeader(const QString&, TAppContext*) const
{
    return QzAppHooks::Tr("lngCorkboardView", "Corkboard");
}

// Falls back step by step: the selected card's path, then the folder on show, then the project
// folder.
QString TfrmCorkboardEditor::GetUrlForAddressBar() const
{
    const QString sel = GetSelectedFilePath();
    if (!sel.isEmpty())
        return sel;
    return FRootPath.isEmpty() ? projectFolder() : FRootPath;
}

QString TfrmCorkboardEditor::GetFilePathForManipulation() const
{
    return GetSelectedFilePath();
}

// The same ending, compared without regard to case, that OpenFile reads as a request for the board
// around the current selection.
bool TfrmCorkboardEditor::IsYourFile(const QString& aFilePath) const
{
    return aFilePath.endsWith(QStringLiteral(".Virtual_Corkboard"), Qt::CaseInsensitive);
}

// Room for a single column of cards: with a spacing of 10, a scaled card width of 200 and a margin
// of 5 the result is 225.
int TfrmCorkboardEditor::GetWidthForWorkingAsLeftSidebarMode() const
{
    return 2 * Corkboard->CardHorzSpacing + Corkboard->GetScaledCardWidth() + Corkboard->HorzMargin;
}

bool TfrmCorkboardEditor::FocusEditor()
{
    Corkboard->setFocus();
    return true;
}

// ---- card texts

QString TfrmCorkboardEditor::GetCardTextFromMetadata(const TCardObject* aCard) const
{
    TFileSysObjEx* n = GetFileSysObjByCard(aCard);
    auto row = n ? n->MetaData() : nullptr;
    if (!row)
        return QString();
    auto data = projectData();
    // Notes are used only when the project asks for them; every other setting, and missing project
    // data, means PageDescription. onCardTextChanged picks its field by the same test, and the two
    // must stay alike, or a typed text would go to a field that is not on show.
    return data && data->CardTextSourceProp == TDocPropType::dptNotes ? row->Notes : row->PageDescription;
}

QString TfrmCorkboardEditor::GetCardTitleAsHtml(const TCardObject* aCard) const
{
    TFileSysObjEx* n = GetFileSysObjByCard(aCard);
    if (!n)
        return QString();
    auto row = n->MetaData();
    const QString html = TAppHtmlDisplayUtils::GetHtmlForFileNameColumn(
        AppCtx(), GetWorkspaceCtx(), projectFolder(), QString(), row.get(), n, true, false, false, false, false, true);
    // Without the project's database the builder has nothing to say; a card still shows its name.
    if (html.isEmpty())
        return QStringLiteral("<p class=\"title\">") + n->FileName().toHtmlEscaped() + QStringLiteral("</p>");
    return TAppHtmlDisplayUtils::ForQtRichText(html);
}

// There is no fallback as in the title.
QString TfrmCorkboardEditor::GetCardFooterAsHtml(const TCardObject* aCard) const
{
    TFileSysObjEx* n = GetFileSysObjByCard(aCard);
    if (!n)
        return QString();
    auto row = n->MetaData();
    return TAppHtmlDisplayUtils::ForQtRichText(TAppHtmlDisplayUtils::GetHtmlForFileNameColumn(
        AppCtx(), GetWorkspaceCtx(), projectFolder(), QString(), row.get(), n, false, true, true, true, false, false));
}

QString TfrmCorkboardEditor::GetCardTextAsHtml(const TCardObject* aCard) const
{
    TFileSysObjEx* n = GetFileSysObjByCard(aCard);
    if (!n)
        return QString();
    auto row = n->MetaData();
    auto data = projectData();
    // Without project data the card is drawn with the synopsis, in line with
    // GetCardTextFromMetadata.
    QString html = TAppHtmlDisplayUtils::GetHtmlForCardSynopsis(
        row.get(), n, data ? data->CardTextSourceProp : TDocPropType::dptSynopsis);
    // The rich-text engine folds a line break into a space; the writer's lines stay lines.
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

// Gives the name of the card's status. The colour is written only when there is a name to show; on
// the early returns the caller's value stays as it was.
QString TfrmCorkboardEditor::GetCardStampText(const TCardObject* aCard, QColor& aColor) const
{
    TFileSysObjEx* n = GetFileSysObjByCard(aCard);
    auto row = n ? n->MetaData() : nullptr;
    if (!row || row->StatusId <= 0)
        return QString();
    // The row holds just the id, and the name comes from the project's database. An id the
    // database does not know gives no stamp.
    TProjectDb* db = TAppHtmlDisplayUtils::ProjectDbOf(AppCtx(), projectFolder());
    const auto status = db ? db->GetCachedStatus(row->StatusId, true) : nullptr;
    if (!status)
        return QString();
    aColor = StampColor();
    return status->StatusName;
}

void TfrmCorkboardEditor::UpdateCssStyles()
{
    // Above 1 the text grows more slowly than the cards, which applyBoardScale enlarges by the
    // full factor. A factor of 2 gives ln 2 * 0.9 + 1, about 1.62, and 1.5 gives about 1.36. At 1
    // the logarithm is 0, so the curve joins without a jump, and smaller factors are used as they
    // are.
    double moduleScale = AdditionalScale();
    if (moduleScale > 1)
        moduleScale = std::log(moduleScale) * 0.9 + 1;
    Corkboard->SetCssStyles(TAppHtmlDisplayUtils::GetCssStylesForHtmlPainting(
        QzUiUtils::ScreenPixelsPerInch(), AppCtx(), ViewHtml::AppUserScale(), moduleScale));
}

// ---- storing

bool TfrmCorkboardEditor::SaveDisplayOrder()
{
    // A card's index on the board becomes its DisplayOrder, hidden cards counted too. Only rows
    // that differ are written: stored orders 0, 1, 3, 2 on the board lead to two saves. The tree
    // is not sorted here; the callers do that when the result is true.
    bool changed = false;
    const TPvCardList& cards = Corkboard->CardList();
    for (int i = 0; i < cards.size(); ++i) {
        TFileSysObjEx* n = GetFileSysObjByCard(cards[i]);
        auto row = n ? n->MetaData() : nullptr;
        if (!row || row->DisplayOrder == i)
            continue;
        row->DisplayOrder = i;
        SaveCardMetaField(n, QStringLiteral("DisplayOrder"), false);
        changed = true;
    }
    return changed;
}

// The caller has already put the new value into the row; this writes the named columns and tells
// the other views. A node without a row is left out.
void TfrmCorkboardEditor::SaveCardMetaField(TFileSysObjEx* aNode, const QString& aFields, bool aIsTextField)
{
    TAppContext* ctx = AppCtx();
    auto row = aNode ? aNode->MetaData() : nullptr;
    if (!ctx || !row)
        return;
    // The one writer stamps the text-change time of a text field (and makes a typed synopsis the
    // writer's own); the board's announcement names the stamp with the field.
    TAppUtils::SaveFileMetadata(*ctx, projectFolder(), aNode->FullPath(), row.get(), aFields, true, false, aIsTextField,
                                nullptr);
    // For a text field the announcement reads, for example, "Notes,TextPropsModTimeUtc".
    const QString fields = aIsTextField ? aFields + QStringLiteral(",TextPropsModTimeUtc") : aFields;
    // Sent with this editor as sender, so its own handler ignores it and the caller has to repaint
    // the card if needed.
    if (ctx->GlobalEventBus)
        ctx->GlobalEventBus->Post(std::make_unique<TEventFileMetadataModified>(this, projectFolder(), aNode->FullPath(),
                                                                               row, fields, aIsTextField));
}

// The project's change is stamped first and the board's load tick taken after it. The other way
// round, the board could look older than its own change and be loaded again at the next open.
void TfrmCorkboardEditor::NotifyOutlineStructChanged()
{
    if (AppCtx())
        TAppUtils::NoteOutlineStructChange(*AppCtx(), projectFolder());
    // Our own board already shows the change.
    FLoadTick = structTick();
    if (AppCtx() && AppCtx()->GlobalEventBus)
        AppCtx()->GlobalEventBus->Post(std::make_unique<TEventOutlineStructChanged>(this, projectFolder()));
}

// The counterpart, sent ahead of a change. Other boards in this workspace clear themselves on it,
// remember their folder and come back when the change is announced.
void TfrmCorkboardEditor::NotifyBeforeOutlineStructChange()
{
    if (TQzEventBus* ws = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx()))
        ws->Post(std::make_unique<TEventBeforeOutlineStructChange>(this, projectFolder()));
}

// Remembers the card for its folder, which OpenFile uses as its last candidate, and makes it the
// workspace's selection. When nothing is selected, both the memory and the workspace keep what
// they had.
void TfrmCorkboardEditor::onCardsSelected()
{
    const QString path = GetSelectedFilePath();
    if (path.isEmpty())
        return;
    FLastSelectedCardByFolder.insert(QzFileUtils::GetParentFolder(path), path);
    if (TWorkSpaceContext* ws = GetWorkspaceCtx())
        TAppUtils::SelectFSOInWorkspace(*ws, GetSelectedFileSysObj(), this, TFileSelectorType::dstCorkboardView, false,
                                        !FIsLoadingCards, TFileViewMode::fvmUndefined);
    UpdateActions();
}

// ---- commands

void TfrmCorkboardEditor::InsertNewCard(const QString& aKind)
{
    TFileSysObjEx* root = RootFSO();
    if (!root)
        return;
    // The board calls back into onAddCard without a parameter for the kind, so it waits in this
    // member until then.
    FInsertKind = aKind;
    // At the end by default, otherwise directly after the last selected card: with the card at
    // index 2 selected, the new one goes to 3.
    int index = root->ChildrenEx()->Count();
    if (TCardObject* sel = Corkboard->GetLastSelectedCard())
        index = int(Corkboard->CardList().indexOf(sel)) + 1;
    Corkboard->TryToAddNewBlankCard(index, true);
    UpdateHintLabel();
}

// Asks for a background, then for a template unless a folder is wanted, creates the node and hands
// its path back as the card's key. Both questions come before anything is created, so a cancel
// leaves no document behind, and the key is filled only when a node exists.
void TfrmCorkboardEditor::onAddCard(QString& aKey, bool& aEditTitle, QPoint aPos, int)
{
    TFileSysObjEx* root = RootFSO();
    TAppContext* ctx = AppCtx();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    aEditTitle = false;
    // The kind is the insert command's; a card added by a double click on the board is a document.
    const bool folderCard = FInsertKind == QLatin1String(FolderCardKind);
    // Used up at once, before the early returns. A cancelled folder insert would otherwise turn
    // the next double click into a folder as well.
    FInsertKind.clear();
    if (!root || !ctx || !ws)
        return;
    QString bg;
    if (!ChooseCardBackground || !ChooseCardBackground(bg) || bg.isEmpty())
        return;
    TFileSysObjEx* copy = nullptr;
    if (folderCard) {
        copy = createFolderCardNode(root);
    } else {
        TFileSysObjEx* templ = ChooseDocTemplate ? ChooseDocTemplate() : nullptr;
        if (!templ)
            return;
        // The copy goes to the end of the folder whatever place the card will take. The delayed
        // step below then brings the tree into the board's order.
        copy = TAppUtils::CopyFileSysObj(*ctx, *ws, templ, root, root->ChildrenEx()->Count());
    }
    if (copy) {
        if (auto row = copy->MetaData()) {
            // The point comes in the control's coordinates; the row stores card coordinates, the
            // kind LoadCards gives back to AddCard.
            const QPoint at = Corkboard->VclControlPosToCardPos(aPos);
            row->CardXPos = at.x();
            row->CardYPos = at.y();
            row->CardBkImgName = bg;
            TAppUtils::SaveFileMetadata(*ctx, projectFolder(), copy->FullPath(), row.get(),
                                        QStringLiteral("CardXPos,CardYPos,CardBkImgName"), true, false, true, nullptr);
        }
        aKey = copy->FullPath();
        // After the board has put the card in its place: the board's order becomes the folder's.
        QzCallbackGuard::Later(this, QString::fromLatin1(kWhere), [this] {
            // The folder's node is looked up again, not captured, because the tree may have
            // changed before this runs. Sorting is needed only if an order number was changed.
            if (SaveDisplayOrder())
                if (TFileSysObjEx* r = RootFSO())
                    r->ChildrenEx()->SortByDisplayIndex(false);
        });
    }
    aEditTitle = true;
    UpdateHintLabel();
}

// Makes an empty folder on disk and hangs its node into the tree. A failure is shown as a message
// and gives null, so no card is keyed to it. Both contexts are used unchecked, so the caller has
// to test them first, as onAddCard does.
TFileSysObjEx* TfrmCorkboardEditor::createFolderCardNode(TFileSysObjEx* aRoot)
{
    std::unique_ptr<TFileSysObjEx> node;
    try {
        // The folder kind's service makes the folder and chooses a free name.
        node = TAppUtils::CreateNewEmptyMainDocument(*AppCtx(), *GetWorkspaceCtx(), aRoot->FullPath(),
                                                     QString::fromLatin1(FolderCardKind),
                                                     QzAppHooks::Tr("lngNewFolder", "New Folder"));
    } catch (const std::exception& e) {
        TAppUtils::ShowToast(QString::fromUtf8(e.what()), TNotificationType::ntError);
        return nullptr;
    }
    if (!node)
        return nullptr;
    // From here on the tree holds the node and the smart pointer no longer does. The caller gets a
    // plain pointer to use, not to delete.
    TFileSysObjEx* raw = node.release();
    aRoot->ChildrenEx()->Add(raw);
    raw->SetParent(aRoot);
    return raw;
}

// Only checks and starts the deletion. The board then asks onBeforeDeleteCard, drops the card and
// calls onAfterCardDeleted, where the document itself goes to the Trash.
void TfrmCorkboardEditor::TrashSelectedCard()
{
    TFileSysObjEx* node = GetSelectedFileSysObj();
    if (!node)
        return;
    QString msg;
    if (!TAppUtils::CanTrashFSO(projectFolder(), node, msg)) {
        if (!msg.isEmpty())
            TAppUtils::ShowToast(msg, TNotificationType::ntInfo);
        return;
    }
    Corkboard->DeleteSelectedCard(true);
}

// The last point at which the deletion can be refused, as the document is trashed only after the
// card has left the board. Accepted starts as false, so each early return keeps the card. The
// permission is asked again here, for a deletion that did not come by way of TrashSelectedCard.
void TfrmCorkboardEditor::onBeforeDeleteCard(TCardObject* aCard, bool& Accepted, bool& aClientDeleted)
{
    Accepted = false;
    aClientDeleted = false;
    TFileSysObjEx* node = GetFileSysObjByCard(aCard);
    TAppContext* ctx = AppCtx();
    if (!node || !ctx)
        return;
    QString msg;
    if (!TAppUtils::CanTrashFSO(projectFolder(), node, msg)) {
        if (!msg.isEmpty())
            TAppUtils::ShowToast(msg, TNotificationType::ntInfo);
        return;
    }
    // Checked before the card leaves the board: without a Trash the document stays, and so does
    // its card.
    auto root = GetWorkspaceCtx() ? GetWorkspaceCtx()->RootFso() : nullptr;
    if (!root || !root->ChildrenEx()->FindTrashBin()) {
        TAppUtils::ShowToast(QzAppHooks::Tr("lngTrashFolderNotFound", "Could not find the Trash folder!"),
                             TNotificationType::ntError);
        return;
    }
    const bool isDir = node->IsDirectory();
    // First the file's users are asked to let go of it, then a document is tested for a lock that
    // remained. In the opposite order, an editor of this program could itself be the reason for
    // refusing. Folders are not tested.
    TAppUtils::EnsureFileIsNotLocked(*ctx, node->FullPath(), isDir, isDir);
    if (!isDir && QzFileUtils::IsFileLocked(node->FullPath())) {
        TAppUtils::ShowToast(QzAppHooks::Tr("lngFileIsLocked", "File is locked"), TNotificationType::ntError);
        return;
    }
    Accepted = true;
}

// The card is gone by now, so the node is found by its path. Other boards are told before the tree
// changes, so they can let go of their rows. After a successful move the load tick is renewed,
// since this board already shows the result.
void TfrmCorkboardEditor::onAfterCardDeleted(const QString& aKey)
{
    TFileSysObjEx* root = RootFSO();
    TAppContext* ctx = AppCtx();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    TFileSysObjEx* node = root ? root->FindByPath(aKey, false) : nullptr;
    if (node && ctx && ws) {
        NotifyBeforeOutlineStructChange();
        TFileSysObjExList list(false);
        list.Add(node);
        // The outline's trash operation: moves to the Trash, turns folders left with their default
        // document only back into documents, stamps the change and tells every view.
        if (TAppUtils::TrashFileSysObjList(*ctx, *ws, list, this) > 0)
            FLoadTick = structTick();
    }
    UpdateHintLabel();
    UpdateActions();
}

// A new title is a rename on disk. Accepted stays false until the rename has succeeded, so a
// refused or failed one is reported back to the board as not accepted.
void TfrmCorkboardEditor::onCardTitleChanged(TCardObject* aCard, const QString& aText, bool& Accepted)
{
    Accepted = false;
    TFileSysObjEx* node = GetFileSysObjByCard(aCard);
    TAppContext* ctx = AppCtx();
    if (!node || !ctx)
        return;
    QString msg;
    if (!TAppUtils::CanRenameFso(projectFolder(), node, msg)) {
        if (!msg.isEmpty())
            TAppUtils::ShowToast(msg, TNotificationType::ntInfo);
        return;
    }
    // Through the rename helpers: they refuse a clash in any letter case, rename the metadata row in
    // its folder's database and the project's file records, and tell the user what went wrong.
    const QString name = aText.trimmed();
    QString newEntry;
    const bool changed = node->IsDirectory() ? name != node->NameWithExt()
                                             : TAppUtils::GetNewFileName(node->NameWithExt(), name, newEntry);
    // A blank title, or one that leaves the name as it is, ends here without a message.
    if (name.isEmpty() || !changed)
        return;
    // Copied now, because the node gives the new path once the rename is done, and the old one is
    // still needed to check the workspace's selection.
    const QString oldPath = node->FullPath();
    const bool ok = node->IsDirectory()
        ? TAppUtils::HandleRenameDir(projectFolder(), oldPath, node, name, *ctx, GetWorkspaceCtx(), this)
        : TAppUtils::HandleRenameFile(projectFolder(), oldPath, node, name, *ctx, GetWorkspaceCtx(), this);
    if (!ok)
        return;
    // The key has to follow the rename at once: with the old path GetFileSysObjByCard would find
    // no node, and the card would lose its title and text.
    aCard->SetDataSourceObj(node->FullPath());
    Accepted = true;
    // The workspace's selection named the old path: the metadata pane and its actions follow the
    // new one, as after a click on the card.
    if (TWorkSpaceContext* ws = GetWorkspaceCtx()) {
        const QString selected = ws->GetSingleSelectedFilePath();
        // Covers a selection inside a renamed folder too: with "/p/A" renamed while "/p/A/x.html"
        // is selected, the selection moves to the folder. The separator keeps "/p/AB" from
        // matching.
        if (selected == oldPath || selected.startsWith(oldPath + u'/'))
            TAppUtils::SelectFSOInWorkspace(*ws, node, this, TFileSelectorType::dstCorkboardView, false, true,
                                            TFileViewMode::fvmUndefined);
    }
    // Other boards load their cards again on this event; this one skips it, being the sender.
    if (ctx->GlobalEventBus)
        ctx->GlobalEventBus->Post(
            std::make_unique<TEventFileRenamed>(this, TFileSelectorType::dstCorkboardView, projectFolder()));
}

// Stores the typed text in the field the card shows. An unchanged text is not accepted and writes
// nothing, so the time of the last text change stays as it was.
void TfrmCorkboardEditor::onCardTextChanged(TCardObject* aCard, const QString& aText, bool& Accepted)
{
    Accepted = false;
    TFileSysObjEx* node = GetFileSysObjByCard(aCard);
    auto row = node ? node->MetaData() : nullptr;
    if (!row || aText == GetCardTextFromMetadata(aCard))
        return;
    auto data = projectData();
    const bool notes = data && data->CardTextSourceProp == TDocPropType::dptNotes;
    (notes ? row->Notes : row->PageDescription) = aText;
    SaveCardMetaField(node, notes ? QStringLiteral("Notes") : QStringLiteral("PageDescription"), true);
    Accepted = true;
}

// Applies the background to the selected cards, or to all cards of the folder, those hidden by a
// filter included. Cards that already have it are skipped, which spares a save and an event for
// each.
void TfrmCorkboardEditor::SetCardBackground(const QString& aName, bool aAllCards)
{
    const TPvCardList cards = aAllCards ? Corkboard->CardList() : Corkboard->SelectedCards();
    bool any = false;
    Corkboard->BeginUpdate();
    for (TCardObject* c : cards) {
        TFileSysObjEx* n = GetFileSysObjByCard(c);
        auto row = n ? n->MetaData() : nullptr;
        if (!row || row->CardBkImgName == aName)
            continue;
        row->CardBkImgName = aName;
        // Needed here because the event SaveCardMetaField posts is ignored by this editor's own
        // handler.
        c->update();
        SaveCardMetaField(n, QStringLiteral("CardBkImgName"), false);
        any = true;
    }
    Corkboard->EndUpdate();
    if (any)
        Corkboard->viewport()->update();
}

void TfrmCorkboardEditor::ShowCardBackgroundDialog()
{
    if (!GetSelectedFileSysObj())
        return;
    QString name;
    if (ChooseCardBackground && ChooseCardBackground(name) && !name.isEmpty())
        SetCardBackground(name, false);
    // The focus goes back to the board after a cancel too, so its shortcuts keep working.
    Corkboard->setFocus();
}

void TfrmCorkboardEditor::ShowCardBgDropDown()
{
    if (!CardBgDropDown)
        CardBgDropDown = new TfrmEditCardBgList(this, &TdmCorkboardGraphics::GetInstance(), this);
    CardBgDropDown->DropDownTheList(btnSelectCardBg, 0, 0);
}

void TfrmCorkboardEditor::CardBackgroundSelected(const QString& aName, bool aForAllCards)
{
    // The question is asked only for the whole folder. If no confirmation callback is set, the
    // change goes ahead without asking.
    if (aForAllCards && ConfirmSetBgForAll && !ConfirmSetBgForAll()) {
        Corkboard->setFocus();
        return;
    }
    SetCardBackground(aName, aForAllCards);
    Corkboard->setFocus();
}

// The project's own enlargement, kept apart from the user's scale for the whole program; 1.0 when
// there is no project data.
double TfrmCorkboardEditor::AdditionalScale() const
{
    auto data = projectData();
    return data ? data->GetCorkboardAdditionalScale() : 1.0;
}

// Returning to exactly 1.0 matters because UpdateActions compares with that number to decide
// whether the size can be reset. Without project data there is no stored size to step from, and
// nothing happens.
void TfrmCorkboardEditor::ChangeCardSize(float aDelta)
{
    if (!projectData())
        return;
    // The sum in double, handed over in single precision: the stored steps are the float values
    // (1.100000023841858...), and one step up and one down return to exactly 1.0.
    SetAdditionalScale(float(AdditionalScale() + double(aDelta)));
}

void TfrmCorkboardEditor::SetAdditionalScale(float x)
{
    auto data = projectData();
    if (!data || !AppCtx())
        return;
    // Zero or less is replaced by 1.0, so the value stored here is a positive factor.
    data->CorkboardAdditionalScale = x <= 0 ? 1.0 : double(x);
    TAppUtils::SaveProjectData(projectFolder(), data.get(), *AppCtx(), QStringLiteral("CorkboardAdditionalScale"),
                               false);
    // Both parts are needed: the style sheet sets the size of the text, the board scale that of
    // the cards. UpdateActions comes after them because the reset command depends on the new
    // factor.
    UpdateCssStyles();
    applyBoardScale();
    UpdateActions();
}

// The two factors multiply: a user scale of 1.25 and a card enlargement of 1.1 give 1.375.
void TfrmCorkboardEditor::applyBoardScale()
{
    Corkboard->SetBoardScale(ViewHtml::AppUserScale() * AdditionalScale());
}

// Catches up with a selection made while the tab was in the background. If the current file has no
// card here, the board keeps its selection.
void TfrmCorkboardEditor::AfterEditorTabActivated(TEditorActivationCause aCause)
{
    TfrmBaseFileEditor::AfterEditorTabActivated(aCause);
    if (TWorkSpaceContext* ws = GetWorkspaceCtx())
        if (const QString current = ws->GetCurrentRealFile(); !current.isEmpty())
            SelectCardByPath(current, true);
}

// Sizes fixed in createActions do not follow the scale by themselves and are set again from the
// same base numbers. The hover buttons are hidden, as the cards they were placed over change size.
// Card size and text styles both contain the user scale, so both are renewed.
void TfrmCorkboardEditor::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmBaseFileEditor::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    hideHoverButtons();
    pnlTopToolbar->setFixedHeight(ScaleControlSize(27));
    for (QToolButton* b : {btnCardMenuBtn, btnSelectStatus})
        b->setFixedSize(ScaleControlSize(35), ScaleControlSize(30));
    applyBoardScale();
    UpdateCssStyles();
}

void TfrmCorkboardEditor::OnChangeSidebarMode(bool aEnterSidebarMode)
{
    NavPath->setVisible(!aEnterSidebarMode);
}

void TfrmCorkboardEditor::ShowBoardColorDropDown()
{
    if (!BackColorDropDown)
        BackColorDropDown = new TfrmCorkboardBackColorDropDown(this);
    BackColorDropDown->DropDown(btnSetBoardBackColor, Corkboard->BoardBgColor());
}

// The colour already on show is ignored, which avoids a save without a change.
void TfrmCorkboardEditor::BoardBackColorSelected(const QColor& aColor, bool)
{
    if (aColor == Corkboard->BoardBgColor())
        return;
    Corkboard->SetBoardBgColor(aColor);
    if (auto data = projectData(); data && AppCtx()) {
        // Drops the alpha byte that QColor::rgb() puts on top: 0xFF336699 is stored as 0x336699.
        // The constructor reads it back with fromRgb, which makes an opaque colour of it.
        data->SetCorkboardBackColorRgb(aColor.rgb() & 0xFFFFFFu);
        TAppUtils::SaveProjectData(projectFolder(), data.get(), *AppCtx(), QStringLiteral("CorkboardBackColor"), true);
    }
}

void TfrmCorkboardEditor::ShowOptionsDropDown()
{
    if (!OptionsDropDown)
        OptionsDropDown = new TfrmCorkboardOptions(this);
    auto data = projectData();
    OptionsDropDown->DropDown(btnConfigure, data ? data->CardTextSourceProp : TDocPropType::dptSynopsis);
}

// A repaint is enough, with no load: the cards ask for their text while being drawn, and the
// callbacks read this setting each time.
void TfrmCorkboardEditor::CardTextSourceChanged(TDocPropType aProp)
{
    auto data = projectData();
    if (!data || !AppCtx() || data->CardTextSourceProp == aProp)
        return;
    data->CardTextSourceProp = aProp;
    TAppUtils::SaveProjectData(projectFolder(), data.get(), *AppCtx(), QStringLiteral("CardTextSourceProp"), true);
    Corkboard->RepaintAllCards();
}

// Going back to the grid arranges the cards at once; going to free-form leaves them where they
// stand.
void TfrmCorkboardEditor::ToggleFreeForm()
{
    Corkboard->AlignToGrid = !Corkboard->AlignToGrid;
    if (Corkboard->AlignToGrid)
        Corkboard->ArrangeCards(false, false, true);
    UpdateActions();
}

// With a tab interface, a new tab or one that already shows the node is tried first. Otherwise a
// folder opens in this board and a document in the pane around it. Without the tab interface, a
// request for a new tab ends in the same place as a normal open.
void TfrmCorkboardEditor::OpenSelectedCard(bool aInNewTab)
{
    TFileSysObjEx* node = GetSelectedFileSysObj();
    if (!node)
        return;
    const TFileViewMode mode = node->IsDirectory() ? TFileViewMode::fvmCorkboard : TFileViewMode::fvmDocContent;
    // A tab that already shows it comes to the front; a new tab is a project tab of its own that
    // opens on it, behind the current one.
    if (std::shared_ptr<IMainTabs> tabs = MainTabsFormIntf()) {
        if (aInNewTab) {
            TabOfItsOwn::Show(*tabs, projectFolder(), node->FullPath(), mode);
            return;
        }
        if (tabs->ActivateTabByFilePath(node->FullPath(), TEditorActivationCause::eacUnknown, mode, false))
            return;
    }
    if (node->IsDirectory()) {
        OpenFile(node->FullPath(), projectFolder(), false, false, QString(), TFileViewMode::fvmUndefined);
        return;
    }
    // The pane that holds the board opens the document in its place, as the outline's open does:
    // on the next turn, since the board goes with it and may be inside its own key or menu event.
    QzCallbackGuard::Later(this, QString::fromLatin1(kWhere), [this, path = node->FullPath(), mode] {
        // Path and mode are captured by value, since the selection or the tree may be different
        // when this runs.
        OpenFileInEditorContainer(path, mode, projectFolder(), GetWorkspaceCtx());
    });
}

// Used by the file type icon and by the edit command. The desktop gets the first try, and only a
// file it does not take goes on to OpenSelectedCard.
void TfrmCorkboardEditor::OpenCardFile()
{
    TFileSysObjEx* node = GetSelectedFileSysObj();
    if (!node)
        return;
    // A kind no tab can show goes to the desktop's program for it (which asks first for anything
    // that would run); everything else opens in the project.
    try {
        if (AppCtx() && TAppUtils::TryOpenUnsupportedFileWithShell(projectFolder(), node, *AppCtx(), true))
            return;
    } catch (const std::exception& e) {
        // The attempt ends with the message; the file is not opened in a tab after a failure.
        TAppUtils::ShowToast(QString::fromUtf8(e.what()), TNotificationType::ntError);
        return;
    }
    OpenSelectedCard(false);
}

// The project folder is the top: from there, or without an open folder, the command does nothing.
// UpdateActions disables the action by the same comparison.
void TfrmCorkboardEditor::UpOneLevel()
{
    if (FRootPath.isEmpty() || FRootPath.compare(projectFolder(), Qt::CaseInsensitive) == 0)
        return;
    OpenFile(QzFileUtils::GetParentFolder(FRootPath), projectFolder(), false, false, QString(),
             TFileViewMode::fvmUndefined);
}

// Collects the nodes for the chosen scope and passes them on in one list. An empty list starts no
// conversion.
void TfrmCorkboardEditor::ConvertSynopsisToDocContent()
{
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    TFileSysObjEx* root = RootFSO();
    if (!ws || !AskConversionScope || !ConvertSynopses)
        return;
    const int scope = AskConversionScope();
    TFileSysObjExList list(false);
    if (scope == -1) {
        if (!root)
            return;
        // Taken from the tree and not from the cards, so the folder's default document, which
        // LoadCards leaves out, is in the list as well.
        for (int i = 0; i < root->ChildrenEx()->Count(); ++i)
            list.Add(root->ChildrenEx()->Items(i));
    } else if (scope == -2) {
        auto prjRoot = ws->RootFso();
        if (!prjRoot)
            return;
        // A std::function because the lambda calls itself by name. A node goes into the list
        // before its children, so the order is that of the outline from top to bottom; the
        // project's root is not added itself.
        std::function<void(TFileSysObjEx*)> walk = [&](TFileSysObjEx* n) {
            for (int i = 0; i < n->ChildrenEx()->Count(); ++i) {
                TFileSysObjEx* c = n->ChildrenEx()->Items(i);
                list.Add(c);
                walk(c);
            }
        };
        walk(prjRoot.get());
    } else if (scope == -3) {
        TFileSysObjEx* sel = GetSelectedFileSysObj();
        if (!sel) {
            TAppUtils::ShowToast(QzAppHooks::Tr("lngNoCardIsSelected", "No card is selected!"),
                                 TNotificationType::ntError);
            return;
        }
        list.Add(sel);
    } else {
        // Any other answer, such as a closed dialog, converts nothing.
        return;
    }
    if (list.Count() > 0)
        ConvertSynopses(list);
}

void TfrmCorkboardEditor::hideHoverButtons()
{
    btnCardMenuBtn->hide();
    btnSelectStatus->hide();
}

// The commands in the menu work on the selection, so the card under the mouse is selected before
// their states are set. The menu opens at the lower left corner of the button.
void TfrmCorkboardEditor::ShowCardMenuFromButton()
{
    Corkboard->SelectHotCard(true);
    UpdateActions();
    pmCorkboad->popup(btnCardMenuBtn->mapToGlobal(QPoint(0, btnCardMenuBtn->height())));
}

void TfrmCorkboardEditor::ShowStatusChooserFromButton()
{
    Corkboard->SelectHotCard(true);
    // The list is made on the heap and moved to the chooser, which may need it after this function
    // has returned. Selected cards without a node in the tree are left out.
    auto nodes = std::make_unique<TFileSysObjExList>(false);
    for (TCardObject* c : Corkboard->SelectedCards())
        if (TFileSysObjEx* n = GetFileSysObjByCard(c))
            nodes->Add(n);
    if (nodes->Count() == 0)
        return;
    const QPoint at = QCursor::pos();
    TStatusChooserUtils::DropDownStatusList(projectFolder(), btnSelectStatus, at.x(), at.y(), AppCtx(),
                                            GetWorkspaceCtx(), std::move(nodes));
}

void TfrmCorkboardEditor::OpenNavPathSegment(const QString& aSegmentPath)
{
    // The breadcrumb starts at the project folder's own name: its parent completes the path.
    const QString prj = projectFolder();
    if (prj.isEmpty() || aSegmentPath.isEmpty())
        return;
    // Worked case: for the project "/w/Novel" the segment "Novel/Part 1" is joined to "/w" and
    // gives "/w/Novel/Part 1". Joined to the project folder itself, the name "Novel" would appear
    // twice.
    const QString path = QzFileUtils::RemoveTrailingPathDelimiter(
        QzFileUtils::JoinPath(QzFileUtils::GetParentFolder(prj), aSegmentPath));
    // Only folders of this project: a crafted segment ("..") leads nowhere else.
    if (!sameOrBelow(QDir::cleanPath(path), prj) || !QFileInfo(path).isDir())
        return;
    OpenFile(QDir::cleanPath(path), prj, false, false, QString(), TFileViewMode::fvmUndefined);
}

// The hint shows only when a folder is open and has no cards; with no folder open, a double click
// would have no place to put a new document.
void TfrmCorkboardEditor::UpdateHintLabel()
{
    // During an update the card list may be half filled. LoadCards therefore calls this after its
    // EndUpdate.
    if (Corkboard->IsUpdating())
        return;
    const bool show = Corkboard->CardList().isEmpty() && !FRootPath.isEmpty();
    lblHint->setVisible(show);
    if (show) {
        // The size is brought up to date before centring, which uses it: a label 300 wide in a
        // viewport of 800 is placed at x = 250.
        lblHint->adjustSize();
        lblHint->move((Corkboard->viewport()->width() - lblHint->width()) / 2,
                      (Corkboard->viewport()->height() - lblHint->height()) / 2);
    }
}

// Sets the states of the commands from the selection, the shown folder, the card size and the grid
// mode. Nothing does this by itself, so code that changes one of them has to call it; the context
// menu also calls it before opening.
void TfrmCorkboardEditor::UpdateActions()
{
    const bool selected = GetSelectedFileSysObj() != nullptr;
    TFileSysObjEx* sel = GetSelectedFileSysObj();
    actTrashCard->setEnabled(selected);
    actEditTitle->setEnabled(selected);
    actEditSynopsis->setEnabled(selected);
    actEditDocContent->setEnabled(selected);
    actOpenInNewTab->setEnabled(selected);
    actModalSelectCardBackground->setEnabled(selected);
    actOpenCardStack->setEnabled(sel && sel->IsDirectory());
    actUpOnelevel->setEnabled(!FRootPath.isEmpty() && FRootPath.compare(projectFolder(), Qt::CaseInsensitive) != 0);
    // The exact comparison works because ChangeCardSize is written so that equal steps up and down
    // end at 1.0.
    actResetCardSize->setEnabled(projectData() && AdditionalScale() != 1.0);
    // Setting the tick in code does not emit the action's `triggered` signal, so ToggleFreeForm is
    // not started again from here.
    actToggleFreeForm->setChecked(!Corkboard->AlignToGrid);
}

// No layout looks after the hint, so it is centred anew when the editor changes size. While hidden
// it needs no place; UpdateHintLabel computes one when it is shown.
void TfrmCorkboardEditor::resizeEvent(QResizeEvent* event)
{
    TfrmBaseFileEditor::resizeEvent(event);
    if (lblHint && lblHint->isVisible())
        UpdateHintLabel();
}
