// Operations on documents: the star, releasing files before they move, synopses written into empty
// documents, what counts as a project's documents, changes made by other programs, and the count
// boxes with their targets.
#include "app/AppUtils.h"

#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppLang.h"
#include "app/QzEventBus.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/FileSysObjEx.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzShellUtils.h"
#include "foundation/QzStrUtils.h"
#include "data/project/FolderMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzAppHooks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QThread>

using namespace QzFileUtils;

namespace {

using QzAppHooks::Tr;

// Answers false when no application object exists yet, so a caller without an event loop is
// treated as being off the UI thread.
bool OnUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Walks the tree depth first and adds a node before its children, so dest lists a folder ahead of
// what it holds.
void AddDocs(TFileSysObjExList& dest, TFileSysObjEx* fso)
{
    // Returning here drops the whole branch: nothing below a trash or theme folder is visited.
    if (fso->IsTrashFolder() || fso->IsThemeFolder())
        return;
    // These two are only left out themselves. The walk goes on below them, so documents under the
    // site root folder are still collected.
    if (!fso->IsSiteRootFolder() && !fso->IsGlobalStyleFile())
        dest.Add(fso);
    if (!fso->HasChildren())
        return;
    TFileSysObjExList* kids = fso->ChildrenEx();
    for (int i = 0; i < kids->Count(); ++i)
        AddDocs(dest, kids->Items(i));
}

// Shared by the word, character and page boxes. While editing, the result is the bare target in
// plain digits. Otherwise it is the total against the target, with color set to match.
QString CountBoxText(qint64 total, qint64 target, TAppUtils::TBoxColor& color, bool forEditing)
{
    // Set before the early return, so color has a defined value on both paths and a box in editing
    // never turns red.
    color = TAppUtils::TBoxColor::WindowText;
    if (forEditing)
        return QString::number(target);
    // Red means short of the target: 1200 of 2000 is red, 2000 of 2000 is not. A target of 0
    // leaves the normal color, since a count of 0 or more is never below it.
    if (total < target)
        color = TAppUtils::TBoxColor::Red;
    return AppLang::FillPercentPlaceholders(Tr("lngXOfY", "% of %"),
                                            {QzStrUtils::FormatThousands(total), QzStrUtils::FormatThousands(target)});
}

} // namespace

// Releases plain files in a first pass and directories in a second, so no folder is handled before
// the listed files. Both passes run from the end, so in a list that names parents first the deeper
// folders come before the ones that contain them.
bool TAppUtils::EnsureFsoListAreNotLocked(TAppContext& ctx, TFileSysObjExList& list, const void* sender)
{
    Q_UNUSED(sender);
    for (int i = list.Count() - 1; i >= 0; --i)
        if (!list.Items(i)->IsDirectory())
            EnsureFileIsNotLocked(ctx, list.Items(i)->FullPath(), false, true);
    for (int i = list.Count() - 1; i >= 0; --i)
        if (list.Items(i)->IsDirectory())
            EnsureFileIsNotLocked(ctx, list.Items(i)->FullPath(), true, true);
    return true;
}

// Flips the star in the node's metadata row, stores that one field and then tells the views.
// Returns true only when the new state was stored; a node without a row cannot be starred.
bool TAppUtils::ToggleStar(const void* sender, const QString& prjFolder, TFileSysObjEx* fso, TAppContext& ctx)
{
    if (!fso || !ctx.MetadataDbMgr)
        return false;
    auto row = fso->MetaData();
    if (!row)
        return false;
    const QString path = fso->FullPath();
    // The row is changed in place because the save below reads the new value from it; a failed
    // save therefore has to flip it back.
    row->IsStarred = !row->IsStarred;
    if (!SaveFileMetadata(ctx, prjFolder, path, row.get(), QStringLiteral("IsStarred"), OnUiThread(), false, false,
                          sender)) {
        row->IsStarred = !row->IsStarred; // not stored: the star shows what is
        return false;
    }
    // Posted only after the save succeeded, so listeners never hear of a star that was not stored.
    // The event carries the row itself, already holding the new value.
    if (ctx.GlobalEventBus)
        ctx.GlobalEventBus->Post(std::make_unique<TEventFileMetadataModified>(sender, prjFolder, path, row,
                                                                              QStringLiteral("IsStarred"), false));
    return true;
}

void TAppUtils::AddAllDocumentsForContentProcessing(TFileSysObjExList& dest, TFileSysObjExList& src)
{
    for (int i = 0; i < src.Count(); ++i)
        AddDocs(dest, src.Items(i));
}

// Writes each item's synopsis, the PageDescription of its row, into its document as plain text.
// Documents are released first, then handled one by one with progress text; at the end a toast
// gives the number written and an event announces the run.
void TAppUtils::ConvertSynopsisToDocContent(TAppContext& ctx, TWorkSpaceContext& ws, TFileSysObjExList& list,
                                            const std::function<void(const QString& text)>& progress)
{
    if (list.Count() == 0)
        return;
    // Lets the rest of the function report progress without checking each time whether the caller
    // passed a callback.
    auto show = [&](const QString& text) {
        if (progress)
            progress(text);
    };
    int done = 0;
    {
        // The busy cursor and the progress line go away however the loop ends.
        struct TBusy
        {
            std::function<void(const QString&)> Show;
            // Remembers whether this call switched the cursor on, so the destructor does not clear
            // a busy cursor that someone else had set.
            bool Changed = QzAppHooks::SetScreenBusyCursor(true);
            ~TBusy()
            {
                // An empty text clears the progress line.
                Show(QString());
                if (Changed)
                    QzAppHooks::SetScreenBusyCursor(false);
            }
        } busy{show};
        show(Tr("lngEnsureDocsAreClosed", "Ensure all documents are closed..."));
        EnsureFsoListAreNotLocked(ctx, list, nullptr);
        TDocTypeServiceProvider& types = TDocTypeServiceProvider::GetInst();
        const QString total = QString::number(list.Count());
        for (int i = 0; i < list.Count(); ++i) {
            TFileSysObjEx* fso = list.Items(i);
            if (!fso || fso->IsTrashFolder() || fso->IsThemeFolder())
                continue;
            // A folder with a default document writes into that document; its synopsis is the
            // folder's own row.
            const QString path = fso->IsSpecialFolder() ? fso->FullPath() : GetActualDocumentFilePath(fso);
            // Numbers follow the position in the list, and skipped items use theirs up: with 5
            // items and the third a trash folder, the text goes from "2 of 5" to "4 of 5".
            show(AppLang::FillPercentPlaceholders(Tr("lngXOfY", "% of %"), {QString::number(i + 1), total})
                 + QStringLiteral(": ") + GetMeaningfullRepresentativeFileName(ws.ProjectFolder(), path, false));
            const auto row = fso->MetaData();
            const IDocTypeServicePtr svc = types.GetDocTypeServiceByFullPath(path);
            // An item counts as done only if it has a row, a service exists for its path and that
            // service reports success. Anything else is passed over and the loop goes on.
            if (row && svc && svc->SetDocContentAsPlainText(path, row->PageDescription, true))
                ++done;
        }
    }
    // The inner block has ended by now, so the progress line is cleared and the cursor restored
    // before the toast appears.
    ShowToast(Tr("lngFilesProcessed", "Files processed") + QStringLiteral(": ") + QString::number(done),
              TNotificationType::ntInfo, 5000);
    if (ctx.GlobalEventBus)
        ctx.GlobalEventBus->Post(std::make_unique<TEventAfterSynopsisToContentProcess>(nullptr, ws.ProjectFolder()));
}

// Compares the file's time on disk with the one in its metadata row. A file without a row counts
// as modified, because there is nothing to prove otherwise.
bool TAppUtils::IsFileModififiedByExternalApp(const QString& prjFolder, const QString& path, TAppContext& ctx)
{
    auto row = ctx.MetadataDbMgr ? ctx.MetadataDbMgr->GetCachedFileMetadata(prjFolder, path, true, false) : nullptr;
    if (!row)
        return true;
    QDateTime disk = GetFileModificationTimeUtc(path);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A time in the future, from a wrong clock or another machine, is treated as one minute ago.
    // At 12:00:00 a file stamped 15:00 counts as 11:59:00, so a row saved at 11:59:30 is not
    // reported as outdated.
    if (disk > now)
        disk = now.addSecs(-60);
    // The row keeps whole seconds; compare at that precision so a fresh save never looks foreign.
    return disk.toSecsSinceEpoch() > row->FileModTimeUtc.toSecsSinceEpoch();
}

// The three box functions differ only in their counts and hints. Each needs a valid node and fills
// both color and hint on every call, so the hint matches whether the box shows progress or edits
// the target.
QString TAppUtils::GetWordCountBoxDisplayText(TFileSysObjEx* fso, TBoxColor& color, QString& hint, bool forEditing)
{
    hint = forEditing ? Tr("lngEditWordCount", "Edit Target Word Count")
                      : Tr("lngWordCntVsTargetWordCnt", "Word Count vs. Target Word Count");
    return CountBoxText(fso->GetTotalWords(), fso->GetTotalTargetWords(), color, forEditing);
}

QString TAppUtils::GetCharCountBoxDisplayText(TFileSysObjEx* fso, TBoxColor& color, QString& hint, bool forEditing)
{
    hint = forEditing ? Tr("lngEditCharCount", "Edit Target Character Count")
                      : Tr("lngCharCntVsTargetCharCnt", "Character Count vs. Target Character Count");
    return CountBoxText(fso->GetTotalChars(), fso->GetTotalTargetChars(), color, forEditing);
}

QString TAppUtils::GetPageCountBoxDisplayText(TFileSysObjEx* fso, TBoxColor& color, QString& hint, bool forEditing)
{
    hint = forEditing ? Tr("lngEditPageCount", "Edit Target Page Count")
                      : Tr("lngPageCntVsTargetPageCnt", "Page Count vs. Target Page Count");
    return CountBoxText(fso->GetTotalPages(), fso->GetTotalTargetPages(), color, forEditing);
}

// Targets can be set on files and on folders that have a default document to carry them. For other
// folders the answer is no, explained by a toast if showMsg is set; a null node is refused
// silently.
bool TAppUtils::CanEditTargetWordsChars(TFileSysObjEx* fso, bool showMsg)
{
    if (!fso)
        return false;
    if (!fso->IsDirectory() || FolderHasDefaultDocument(fso->FullPath()))
        return true;
    if (showMsg)
        ShowToast(Tr("lngForFolderSetTargetsForChildDocInstead",
                     "For a folder, set target Words/Characters/Pages for the child documents instead!"),
                  TNotificationType::ntInfo, 5000);
    return false;
}

// ---------------------------------------------------------------------------------------------------
// OneDrive switch, icons, opening with the desktop

// OneDrive's "use Office applications to sync Office files" switch lives in the Windows registry and
// has no counterpart on Linux: there is no key to find, the switch reads off and cannot be written,
// so the question of the opening checks never comes up. The project's setting that remembers the
// user's answer is kept as it is stored.
QString TAppUtils::FindOneDriveOfficeSyncIntegrationRegistryKey()
{
    return QString();
}
bool TAppUtils::IsOneDriveOfficeSyncIntegrationEnabled()
{
    return false;
}
bool TAppUtils::SetOneDriveOfficeSyncIntegrationSwitch(bool isOn)
{
    Q_UNUSED(isOn);
    return false;
}

// A folder with a default document takes that document's icon. Special folders skip the lookup and
// keep the icon of their own path.
int TAppUtils::GetImageIndexAndListForFilePath(const QString& prjFolder, const QString& path, bool isDir)
{
    QString p = path;
    if (isDir && !IsSpecialFolder(prjFolder, path)) {
        const QString doc = FindFolderDefaultDocument(path);
        if (!doc.isEmpty())
            p = doc;
    }
    return TFolderMgr::GetShellSmallIconIndexFromPath(p);
}

// Returns true once the file has been handed to the desktop. False covers an empty or missing
// path, a kind with its own editor here, and a user who declined the question.
bool TAppUtils::TryOpenUnsupportedFileWithShell(const QString& prjFolder, const QString& path, TAppContext& ctx,
                                                bool openInThread)
{
    Q_UNUSED(ctx);
    Q_UNUSED(openInThread);
    // What a kind's own editor shows never leaves the program (a script opens as text here).
    if (path.isEmpty() || !IsExistingFile(path) || TDocTypeServiceProvider::GetInst().HasOwnEditor(prjFolder, path))
        return false;
    // A project that came from elsewhere may carry programs and launchers: opening one runs it.
    const QFileInfo fi(path);
    // A .desktop launcher is asked about even without the executable bit, and in any letter case
    // of its suffix. Prompt runs only for such files; others open without a question.
    if ((fi.isExecutable() || fi.suffix().compare(QStringLiteral("desktop"), Qt::CaseInsensitive) == 0)
        && !Prompt(TPromptKind::pkQuestion,
                   Tr("lngConfirmOpenExecutableFile", "This file can run as a program. Open it anyway?")
                       + QStringLiteral("\r\n\r\n") + path))
        return false;
    QzShellUtils::ShellOpen(path, true, true);
    return true;
}

bool TAppUtils::TryOpenUnsupportedFileWithShell(const QString& prjFolder, TFileSysObjEx* fso, TAppContext& ctx,
                                                bool openInThread)
{
    return fso && TryOpenUnsupportedFileWithShell(prjFolder, fso->FullPath(), ctx, openInThread);
}

// Asks whether a document service is registered for the virtual extension of the settings check,
// using the context's cacher when there is one and the global provider otherwise.
bool TAppUtils::SupportAppSettingsCheckForm(TAppContext& ctx)
{
    const QString ext = QStringLiteral(".Virtual_SettingsCheck");
    try {
        return ctx.DocTypeSvcCacher ? ctx.DocTypeSvcCacher->IsFileTypeSupported(ext)
                                    : TDocTypeServiceProvider::GetInst().IsFileTypeSupported(ext);
    } catch (const EAppBaseException&) {
        return false; // no registry yet
    }
}

// Requests the settings check tab unless it is unsupported or the last check passed; forceShow
// overrides only the second condition.
bool TAppUtils::TryShowAppSettingsCheckTab(TAppContext& ctx, bool forceShow, const void* sender)
{
    if (!SupportAppSettingsCheckForm(ctx))
        return false;
    // Without a configuration the last check counts as not passed, so the tab is requested.
    const bool lastOk =
        ctx.Conf && ctx.Conf->GetParam(QString::fromLatin1(AppConfigKeys::confLastSettingsCheckOK)).toBool();
    if (!forceShow && lastOk)
        return false;
    const bool cursorSet = QzAppHooks::SetScreenBusyCursor(true);
    if (ctx.GlobalEventBus)
        ctx.GlobalEventBus->Post(std::make_unique<TEventNeedOpenDocInMainTabs>(
            sender, QStringLiteral(".Virtual_SettingsCheck"), true, QString(), true, nullptr, QString(),
            TEditorActivationCause::eacUnknown));
    // Restored only if this call changed the cursor, so a busy state set by a caller stays in
    // place.
    if (cursorSet)
        QzAppHooks::SetScreenBusyCursor(false);
    return true;
}
