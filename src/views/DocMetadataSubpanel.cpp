/*
 * Binds a sidebar page to one item through its path and its shared metadata row, and looks the
 * tree node up again from the path when an operation needs it. A selection first runs the waiting
 * throttled handlers against the old path and row, then swaps both and refills the page, so that
 * order decides which item receives typed text. An edit goes from the row through TAppUtils to
 * storage and out on the global bus, and the same event from another sender reloads the page. A
 * small registry at the end finds page classes by name or by file extension.
 */
#include "views/DocMetadataSubpanel.h"

#include "workspace/ViewIcons.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/GlobalDataModule.h"
#include "app/PublishTargetGlobalsU.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/Int64StringList.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzDateTimeUtilsU.h"
#include "foundation/QzFileOps.h"
#include "data/QzRecordCodecs.h"
#include "ui/QzChromePanel.h"
#include "ui/QzEventThrottlingU.h"
#include "ui/QzMetadataChoosersU.h"
#include "ui/QzTagsChooserFormU.h"
#include "ui/QzUiUtils.h"
#include "views/TagsContainerFrame.h"

#include <QAbstractButton>
#include <QCursor>
#include <QFileInfo>
#include <QPixmap>
#include <QVBoxLayout>

using QzAppHooks::TranslateText;

TfrmBaseDocMetadataSubpanel::TfrmBaseDocMetadataSubpanel(QObject* AOwner, TAppContext* aAppCtx,
                                                         std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                         TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{}

TfrmBaseDocMetadataSubpanel::~TfrmBaseDocMetadataSubpanel()
{
    // A subclass stores its own pending edits in its destructor (its handlers are gone by now); the
    // throttlers go with the form.
    FThrottlers.clear();
}

// The navigation methods forward to FNav, which is built with this form as its host; the form
// keeps no navigation state of its own.
void TfrmBaseDocMetadataSubpanel::NavigateToNewForm(QWidget* aNewForm, const QString& aNewFormParam)
{
    FNav.NavigateToNewForm(aNewForm, aNewFormParam);
}

void TfrmBaseDocMetadataSubpanel::TryNavigateToPreviousFormInHistory()
{
    FNav.TryNavigateToPreviousFormInHistory();
}

TFormNavigation& TfrmBaseDocMetadataSubpanel::GetBackwardFormNavHistory()
{
    return FNav.GetBackwardFormNavHistory();
}

TFormNavigation& TfrmBaseDocMetadataSubpanel::GetForwardFormNavHistory()
{
    return FNav.GetForwardFormNavHistory();
}

QWidget* TfrmBaseDocMetadataSubpanel::GetCurrentActiveNavigatableForm() const
{
    return FNav.GetCurrentActiveNavigatableForm();
}

void TfrmBaseDocMetadataSubpanel::FormCreate()
{
    // Without a bus the page still shows and stores its item, but it neither hears of changes made
    // elsewhere nor flushes on the events below.
    if (AppCtx() && AppCtx()->GlobalEventBus) {
        TQzEventBus& bus = *AppCtx()->GlobalEventBus;
        // The handlers capture this as a bare pointer and touch widgets, so they are asked for on
        // the main thread and the subscriptions held in FSubscriptions must not outlive the form.
        FSubscriptions += bus.Subscribe<TEventFileMetadataModified>(
            static_cast<QObject*>(this), [this](TEventFileMetadataModified& e) { OnFileMetadataModified(e); },
            TThreadMode::Main, QStringLiteral("TfrmBaseDocMetadataSubpanel"));
        FSubscriptions += bus.Subscribe<TEventBeforeCloseProject>(
            static_cast<QObject*>(this), [this](TEventBeforeCloseProject& e) { OnBeforeCloseProject(e.ProjectFolder); },
            TThreadMode::Main, QStringLiteral("TfrmBaseDocMetadataSubpanel"));
        // The item is about to be renamed, moved or trashed: what was typed for it is stored now,
        // under the path it still has, before the row follows the file.
        FSubscriptions += bus.Subscribe<TEventEnsureFileIsNotLocked>(
            static_cast<QObject*>(this),
            [this](TEventEnsureFileIsNotLocked& e) {
                // The slash keeps the match to whole folder names: an event for /p/Part covers
                // /p/Part/a.md but not /p/Part2/a.md. The empty check matters because an empty
                // path plus the slash would be a prefix of any path that starts with one.
                if (!e.FilePath.isEmpty() && (FCurrentPath == e.FilePath || FCurrentPath.startsWith(e.FilePath + u'/')))
                    FlushPendingEdits();
            },
            TThreadMode::Main, QStringLiteral("TfrmBaseDocMetadataSubpanel"));
    }
}

// Returns a borrowed pointer into the project's tree, or null when there is no item, workspace or
// root, or the path is not found. Look it up for each operation instead of keeping it: the path
// and the row are what the page holds between calls.
TFileSysObjEx* TfrmBaseDocMetadataSubpanel::CurrentFso() const
{
    if (FCurrentPath.isEmpty())
        return nullptr;
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!ws)
        return nullptr;
    const std::shared_ptr<TFileSysObjEx> root = ws->RootFso();
    if (!root)
        return nullptr;
    // The root is an item too, so it is matched here before the search by path is asked.
    if (root->FullPath() == FCurrentPath)
        return root.get();
    return root->FindByPath(FCurrentPath, true);
}

// Path and row are set together here so that they describe the same item. The row can still be
// null while the path is set, when the node has no metadata, which is why the methods that store
// check both.
void TfrmBaseDocMetadataSubpanel::SetCurrent(TFileSysObjEx* aFso)
{
    if (!aFso) {
        FCurrentPath.clear();
        FCurrentRow.reset();
        return;
    }
    FCurrentPath = aFso->FullPath();
    FCurrentRow = aFso->MetaData();
}

// The base has no fields to fill; a page overrides this to show the row. It also runs when nothing
// is selected, so an override must cope with an empty path and a null row.
void TfrmBaseDocMetadataSubpanel::LoadMetadataToUI(const QString& aFilePath, const std::shared_ptr<TSQLFileMeta>& aMeta)
{
    Q_UNUSED(aFilePath);
    Q_UNUSED(aMeta);
}

void TfrmBaseDocMetadataSubpanel::ClearUI()
{
    // The tags frame exists only once CreateTagsContainer has run, and a page may never call it.
    if (FTagsContainer)
        FTagsContainer->ClearTags();
    // From here on SaveMetadataFields returns early, as there is no path, so a caller that wants
    // typed text kept must flush before clearing.
    SetCurrent(nullptr);
}

void TfrmBaseDocMetadataSubpanel::FocusFirstControl()
{
    if (isEnabled() && isVisible())
        setFocus();
}

void TfrmBaseDocMetadataSubpanel::HandleFileSelection(TFileSysObjEx* aFso)
{
    const QString path = aFso ? aFso->FullPath() : QString();
    // Must come before SetCurrent: SaveMetadataFields reads the path and row at the moment it
    // runs, so a flush after the swap would file the old item's text under the new one.
    if (path != FCurrentPath)
        FlushPendingEdits();
    // Runs for the same path as well, so that selecting an item again picks up the row its node
    // holds now.
    SetCurrent(aFso);
    LoadMetadataToUI(FCurrentPath, FCurrentRow);
}

void TfrmBaseDocMetadataSubpanel::FlushPendingEdits()
{
    // Runs in the order the handlers were wrapped, because each throttler is appended to the list
    // when it is made.
    for (TEventThrottling* t : FThrottlers)
        t->ForcePendingCall();
}

void TfrmBaseDocMetadataSubpanel::hideEvent(QHideEvent* e)
{
    FlushPendingEdits();
    TfrmWorkspaceAware::hideEvent(e);
}

void TfrmBaseDocMetadataSubpanel::OnBeforeCloseProject(const QString& aProjectFolder)
{
    // An event without a folder counts for every page; otherwise only pages of the closing project
    // store their edits, and those of other projects keep waiting.
    if (aProjectFolder.isEmpty() || aProjectFolder == GetProjectFolder())
        FlushPendingEdits();
}

// The new values must already be in FCurrentRow, since only column names are passed in. Does
// nothing without a path, a row or an application context.
void TfrmBaseDocMetadataSubpanel::SaveMetadataFields(const QString& aFieldNames, bool aIsTextField, bool aAsyncSave)
{
    if (FCurrentPath.isEmpty() || !FCurrentRow || !AppCtx())
        return;
    // Through the one writer of a row, so that a synopsis typed here is the writer's own from now on.
    const QString prj = GetProjectFolder();
    if (!TAppUtils::SaveFileMetadata(*AppCtx(), prj, FCurrentPath, FCurrentRow.get(), aFieldNames, aAsyncSave, false,
                                     aIsTextField, this)) {
        // Returning here keeps the change from being announced when it was refused, so other views
        // do not reload for a value that was not stored.
        TAppUtils::TellMetadataNotSaved(FCurrentPath);
        return;
    }
    // The page's own announcement names the columns it was asked to store.
    if (!AppGlobals::IsAppClosing() && AppCtx()->GlobalEventBus)
        AppCtx()->GlobalEventBus->Post(std::make_unique<TEventFileMetadataModified>(
            this, prj, FCurrentPath, FCurrentRow, aFieldNames, aIsTextField));
}

bool TfrmBaseDocMetadataSubpanel::CheckFileSelected(bool aShowMessage) const
{
    if (!FCurrentPath.isEmpty())
        return true;
    if (aShowMessage)
        TAppUtils::ShowToast(
            TranslateText(QStringLiteral("lngPlzSelectADocFirst"), QStringLiteral("Please select a document first!")),
            TNotificationType::ntInfo, 5000);
    return false;
}

// Stricter than CheckFileSelected, which looks at the path alone: an item whose node gave no row
// passes there and fails here.
bool TfrmBaseDocMetadataSubpanel::IsUnderlyingDataValid() const
{
    return !FCurrentPath.isEmpty() && FCurrentRow != nullptr;
}

std::function<void(QObject*)> TfrmBaseDocMetadataSubpanel::ApplyEventThrottlingToEventHandler(
    std::function<void(QObject*)> aSrc)
{
    // The form is handed over as the throttler's owner, so the list holds plain pointers and does
    // not delete them. Being in the list is what lets FlushPendingEdits reach this handler.
    auto* t = new TEventThrottling(this, std::move(aSrc), cThrottleIntervalMs);
    FThrottlers.push_back(t);
    // The returned handler can be copied into a connection that lives longer than the throttler.
    // QPointer becomes null when its object is destroyed, and a late call then does nothing.
    QPointer<TEventThrottling> guard(t);
    return [guard](QObject* sender) {
        if (guard)
            guard->DebouncedEvent(sender);
    };
}

void TfrmBaseDocMetadataSubpanel::OnFileMetadataModified(const TEventFileMetadataModified& e)
{
    // The page's own saves are recognised by their sender address and skipped; otherwise each
    // store would refill the very controls the user is typing in.
    if (e.Sender == static_cast<const void*>(this) || AppGlobals::IsAppClosing() || FCurrentPath.isEmpty())
        return;
    // A failed reload is logged and kept from reaching the bus. The page is then emptied and its
    // item forgotten, so half loaded fields cannot be stored for it.
    try {
        if (e.FilePath == FCurrentPath) { // a twin in another case is another document
            // The row may have been replaced in the cache (a rename or a reload): read it again.
            if (TFileSysObjEx* fso = CurrentFso())
                FCurrentRow = fso->MetaData();
            // If the node was not found, the row held so far is shown again.
            LoadMetadataToUI(FCurrentPath, FCurrentRow);
        }
    } catch (const std::exception& ex) {
        qWarning("Metadata subpanel reload: %s", ex.what());
        // Clearing touches widgets and may throw as well; that second failure is dropped, since
        // nothing more can be done for the page here.
        try {
            ClearUI();
        } catch (...) {}
    }
}

QIcon TfrmBaseDocMetadataSubpanel::StandardIcon(int aIndex)
{
    return ViewIcons::Icon(ViewIcons::cStandardList, aIndex);
}

namespace {
// A null list stands for having no icon, and the null QIcon returned makes the button show text
// alone.
QIcon IconOf(TIconFontImageList* list, int index)
{
    return list ? ViewIcons::Icon(list->Name(), index) : QIcon();
}
} // namespace

void TfrmBaseDocMetadataSubpanel::UpdateStarButton(TFileSysObjEx* aFso, QAbstractButton* aButton)
{
    if (!aButton)
        return;
    // A node passed in wins over the item shown; null means the page's own row. With no row at all
    // the button shows the unstarred state, icon 66 instead of 21.
    const std::shared_ptr<TSQLFileMeta> row = aFso ? aFso->MetaData() : FCurrentRow;
    const bool starred = row && row->IsStarred;
    const QIcon icon = StandardIcon(starred ? cStarredImageIndex : cNotStarredImageIndex);
    aButton->setIcon(icon);
    // Without the icon font the star is a glyph, so the state still shows.
    aButton->setText(icon.isNull() ? (starred ? QStringLiteral("\u2605") : QStringLiteral("\u2606")) : QString());
    aButton->setProperty("starred", starred);
    aButton->update();
}

void TfrmBaseDocMetadataSubpanel::OnStarClick(QAbstractButton* aButton)
{
    if (!CheckFileSelected(true) || !AppCtx())
        return;
    // CheckFileSelected only proves that a path is set. The node may be gone from the tree, and
    // the toggle needs the node.
    TFileSysObjEx* fso = CurrentFso();
    if (!fso)
        return;
    TAppUtils::ToggleStar(this, GetProjectFolder(), fso, *AppCtx());
    // Redrawn from the node whether or not the toggle took effect, so the button follows the row
    // and not the click.
    UpdateStarButton(fso, aButton);
}

namespace {
enum class TChooserKind { Status, Label };

// Shared by the status and label buttons: picks the id from the row, reads name and icon index
// from the project's cache, finds the image list that holds the icon, then dresses the button.
// Without a row the button is left as it was.
void UpdateChoiceButton(TfrmBaseDocMetadataSubpanel* self, TFileSysObjEx* aFso, QAbstractButton* aButton,
                        TChooserKind kind)
{
    const std::shared_ptr<TSQLFileMeta> row = aFso ? aFso->MetaData() : self->CurrentRow();
    if (!row || !aButton)
        return;
    int iconIndex = -1;
    TIconFontImageList* list = nullptr;
    QString name;
    const qint64 id = kind == TChooserKind::Status ? row->StatusId : row->LabelId;
    // An id of zero or less means no choice, so the database is not asked for. With StatusId 0 the
    // index stays -1, the list null and the name empty, and the button ends up with the plain
    // Status caption. An id whose cached name is empty gets that caption too.
    std::shared_ptr<TProjectDb> db = id > 0 ? self->GetProjectDb(true) : nullptr;
    TdmGlobal* dm = TdmGlobal::Instance();
    if (db) {
        if (kind == TChooserKind::Status) {
            iconIndex = db->GetCachedStatusIconIndexById(id);
            name = db->GetCachedStatusNameById(id);
            if (dm)
                list = dm->DetectImageListForStatusByIconIndex(iconIndex);
        } else {
            iconIndex = db->GetCachedLabelIconIndexById(id);
            name = db->GetCachedLabelNameById(id);
            if (dm)
                list = dm->DetectImageListForLabelByIconIndex(iconIndex);
        }
    }
    // Runs for the case without a choice too, where the pair is still -1 and null, so it must stay
    // outside the database branch.
    if (dm)
        dm->EnsureIconIndex(iconIndex, list);
    aButton->setIcon(IconOf(list, iconIndex));
    // Without a status or label the button keeps its caption, so the writer sees where to click.
    if (name.isEmpty())
        name = kind == TChooserKind::Status ? TranslateText(QStringLiteral("lngStatusBtn"), QStringLiteral("&Status"))
                                            : TranslateText(QStringLiteral("lngLabelBtn"), QStringLiteral("&Label"));
    aButton->setText(name);
    aButton->setProperty("imageIndex", iconIndex);
}
} // namespace

void TfrmBaseDocMetadataSubpanel::UpdateStatusButton(TFileSysObjEx* aFso, QAbstractButton* aButton)
{
    UpdateChoiceButton(this, aFso, aButton, TChooserKind::Status);
}

void TfrmBaseDocMetadataSubpanel::UpdateLabelButton(TFileSysObjEx* aFso, QAbstractButton* aButton)
{
    UpdateChoiceButton(this, aFso, aButton, TChooserKind::Label);
}

namespace {
// The choosers work on a list of operands, so the single item is wrapped in one. The node belongs
// to the project's tree, and the list must not delete it.
TOperandList OperandsOf(TFileSysObjEx* fso)
{
    auto list = std::make_unique<TFileSysObjExList>(false);
    list->Add(fso);
    return list;
}
} // namespace

// Opens the list for the current item only; nothing is stored or redrawn here. The button must not
// be null, as its position is needed.
void TfrmBaseDocMetadataSubpanel::ShowStatusChooser(QWidget* aButton)
{
    if (!CheckFileSelected(true))
        return;
    TFileSysObjEx* fso = CurrentFso();
    if (!fso)
        return;
    // The lower left corner of the button in screen coordinates: for a button 24 pixels high, the
    // local point (0, 24), so the list drops down right below it.
    const QPoint pt = aButton->mapToGlobal(QPoint(0, aButton->height()));
    TStatusChooserUtils::DropDownStatusList(GetProjectFolder(), aButton, pt.x(), pt.y(), AppCtx(), GetWorkspaceCtx(),
                                            OperandsOf(fso));
}

void TfrmBaseDocMetadataSubpanel::ShowLabelChooser(QWidget* aButton)
{
    if (!CheckFileSelected(true))
        return;
    TFileSysObjEx* fso = CurrentFso();
    if (!fso)
        return;
    const QPoint pt = aButton->mapToGlobal(QPoint(0, aButton->height()));
    // Unlike the status list, the label list is also given the ratio between the monitor's DPI and
    // the design DPI.
    TLabelChooserUtils::DropDownLabelList(GetProjectFolder(), aButton, pt.x(), pt.y(), AppCtx(), GetWorkspaceCtx(),
                                          OperandsOf(fso),
                                          TfrmQzTagsChooser::GetCurrentMonitorDpiVsDesignTimeDpiRate());
}

TfraTagsContainer* TfrmBaseDocMetadataSubpanel::CreateTagsContainer(QWidget* aParentPanel)
{
    // One frame per page: a second call returns the first frame and ignores the panel it was
    // given.
    if (FTagsContainer)
        return FTagsContainer;
    std::shared_ptr<IQzUiThemeProvider> theme;
    if (AppCtx() && AppCtx()->App)
        theme = AppCtx()->App->GetUiThemeProvider();
    if (theme)
        FTagsContainer = new TfraTagsContainer(aParentPanel, theme->GetTagBackColor(), theme->GetTagHoverColor(),
                                               theme->GetTagForeColor(), theme->GetTagCloseButtonForeColor(false));
    else
        FTagsContainer = new TfraTagsContainer(aParentPanel);
    // Both callbacks hold this as a bare pointer, so the panel that hosts the frame has to belong
    // to this form and go with it.
    FTagsContainer->OnTagDeleted = [this](TQzTag* chip, TStringTag* tag) { HandleTagDeleted(chip, tag); };
    FTagsContainer->OnAddTagButtonClicked = [this](QWidget* anchor) { ShowTagChooser(anchor); };
    if (theme) {
        QPalette pal = FTagsContainer->palette();
        pal.setColor(QPalette::Window, theme->GetTagsPaneBackColor());
        // A scroll area's viewport and content widget are widgets of their own, so each is given
        // the pane colour along with the frame.
        for (QWidget* w : {static_cast<QWidget*>(FTagsContainer), FTagsContainer->sbMain->viewport(),
                           FTagsContainer->sbMain->widget()})
            w->setPalette(pal);
    }
    // A widget can have only one layout and Qt refuses a second, so a panel that already has one
    // keeps it and the frame is added at its end.
    if (!aParentPanel->layout()) {
        auto* lay = new QVBoxLayout(aParentPanel);
        lay->setContentsMargins(0, 0, 0, 0);
    }
    aParentPanel->layout()->addWidget(FTagsContainer);
    FTagsContainer->PerformUserCustomScale(GetTagsBaseFontSize(), GetCurrentMonitorDpiVsDesignTimeDpiRate(), 1.0f);
    return FTagsContainer;
}

void TfrmBaseDocMetadataSubpanel::LoadTagsIntoContainer(TFileSysObjEx* aFso, TfraTagsContainer* aContainer)
{
    if (!aContainer)
        return;
    const std::shared_ptr<TSQLFileMeta> row = aFso ? aFso->MetaData() : FCurrentRow;
    TStringTagList list;
    // The row keeps tag ids as text. Those that do not parse as numbers are left out: 12, x, 15
    // gives 12 and 15. Without a project database the list stays empty.
    if (row && !row->TagIdList.isEmpty())
        if (std::shared_ptr<TProjectDb> db = GetProjectDb(true)) {
            TInt64StringList ids;
            for (const QString& id : row->TagIdList) {
                bool ok = false;
                const qint64 v = id.toLongLong(&ok);
                if (ok)
                    ids.AddInt64(v);
            }
            db->GetCahcedTagsAsStringObjectList(ids, list, true);
        }
    // An empty list is passed on as well, so that an item without tags does not keep the chips of
    // the one before it.
    aContainer->UpdateTags(list, true);
}

// Unlike the star, status and label buttons, this returns without a message when no document is
// selected.
void TfrmBaseDocMetadataSubpanel::ShowTagChooser(QWidget* aAnchor)
{
    if (FCurrentPath.isEmpty())
        return;
    TFileSysObjEx* fso = CurrentFso();
    if (!fso)
        return;
    // Without an anchor the list opens at the mouse pointer.
    const QPoint pt = aAnchor ? aAnchor->mapToGlobal(QPoint(0, aAnchor->height())) : QCursor::pos();
    TTagChooserUtils::ShowDropDownList(GetProjectFolder(), aAnchor, pt.x(), pt.y(), AppCtx(), GetWorkspaceCtx(),
                                       OperandsOf(fso));
}

void TfrmBaseDocMetadataSubpanel::HandleTagDeleted(TQzTag* aTag, TStringTag* aTagObj)
{
    Q_UNUSED(aTag);
    if (FCurrentPath.isEmpty() || !FCurrentRow || !aTagObj || !AppCtx())
        return;
    // If the tag could not be detached, the chips stay as they are and nothing is announced.
    if (!TAppUtils::DetachTagFromFile(FCurrentPath, *FCurrentRow, aTagObj->FTagId, *AppCtx(), true))
        return;
    // A null node makes the loader read FCurrentRow, the same row the tag was just taken from. The
    // tag object passed in is not used after this point, because the frame's tags are replaced.
    LoadTagsIntoContainer(nullptr, FTagsContainer);
    if (AppCtx()->GlobalEventBus)
        AppCtx()->GlobalEventBus->Post(std::make_unique<TEventFileMetadataModified>(
            this, GetProjectFolder(), FCurrentPath, FCurrentRow, QStringLiteral("Tags"), true));
}

QString TfrmBaseDocMetadataSubpanel::GetCreatedTimeText()
{
    if (!FCurrentRow)
        return QString();
    TSQLFileMeta& row = *FCurrentRow;
    // A time of zero seconds since the epoch counts as missing, just like an invalid one; the same
    // test is used for the modification time below.
    if (!row.FileCreatedTimeUtc.isValid() || row.FileCreatedTimeUtc.toSecsSinceEpoch() == 0) {
        QString src = FCurrentPath;
        // A folder with a default document takes the creation time of that document, while the
        // result is still stored in the folder's own row.
        if (QFileInfo(src).isDir() && TAppUtils::FolderHasDefaultDocument(src))
            src = TAppUtils::CalcFolderDefaultDocumentPath(src);
        const QDateTime created = QzFileUtils::GetFileCreationTimeUtc(src);
        // Only a time that could be read is put in the row and stored, so after a failed read the
        // next call tries again. The store is asynchronous and posts no event from here.
        if (created.isValid()) {
            row.FileCreatedTimeUtc = created;
            if (AppCtx())
                TAppUtils::SaveFileMetadata(*AppCtx(), GetProjectFolder(), FCurrentPath, &row,
                                            QStringLiteral("FileCreatedTimeUtc"), true, false, false, this);
        }
    }
    QDateTime shown = row.FileCreatedTimeUtc;
    const bool modKnown = row.FileModTimeUtc.isValid() && row.FileModTimeUtc.toSecsSinceEpoch() != 0;
    // A file can be created later than it was last changed, as with a copy: copied in May, last
    // changed in February. The row's own creation time, say January, is then shown instead. Only
    // the local value changes; the row keeps the file's time.
    if (shown.isValid() && (!modKnown || shown > row.FileModTimeUtc)) {
        // A row not written yet has no creation time of its own: the file's stands.
        const QDateTime recordCreated = QzRecordCodecs::TimeLogToDateTime(row.RecordCreationTime);
        if (recordCreated.isValid() && recordCreated.toSecsSinceEpoch() > 0)
            shown = recordCreated;
    }
    if (!shown.isValid() || shown.toSecsSinceEpoch() == 0)
        return QString();
    return TQzDateTimeUtils::DateTimeToUserFriendlyStr(shown.toLocalTime());
}

QString TfrmBaseDocMetadataSubpanel::ModifiedTimeText(const QString& aPath)
{
    if (aPath.isEmpty())
        return QString();
    const QString real = TAppUtils::GetRealDocumentContentFilePath(aPath, true);
    // If no separate content file is found, the item's own path is used.
    const QDateTime t = QzFileUtils::GetFileModificationTime(real.isEmpty() ? aPath : real, true);
    return t.isValid() ? TQzDateTimeUtils::DateTimeToUserFriendlyStr(t) : QString();
}

// ---- the classes by name

TMetadataSubpanelClasses& TMetadataSubpanelClasses::GetInst()
{
    // Made at the first call, so classes can register during static initialisation in any order of
    // source files.
    static TMetadataSubpanelClasses inst;
    return inst;
}

bool TMetadataSubpanelClasses::Register(TfrmBaseDocMetadataSubpanelClass aImplClass)
{
    // The name is copied out first, because the class object is moved from in the next statement
    // and the order in which arguments are evaluated is not fixed.
    const QString name = aImplClass.ClassName;
    return FClasses.emplace(name, std::move(aImplClass)).second;
}

// The pointer stays good while the registry lives: std::map does not move its entries on later
// insertions, and nothing here removes one.
const TfrmBaseDocMetadataSubpanelClass* TMetadataSubpanelClasses::Get(const QString& aClassName) const
{
    const auto it = FClasses.find(aClassName);
    return it == FClasses.end() ? nullptr : &it->second;
}

// Takes two steps, extension to class name in the application's registry, then name to class here.
// Null therefore means either that the extension has no class or that its class was not
// registered.
const TfrmBaseDocMetadataSubpanelClass* TMetadataSubpanelClasses::ForFileExt(const QString& aFileExt) const
{
    const QString name = TMetadataFormClassProvider::GetInst().GetFormClass(aFileExt);
    return name.isEmpty() ? nullptr : Get(name);
}
