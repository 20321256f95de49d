/*
 * Defines the messages that travel between parts of the program on an event bus: a poster builds
 * one, and receivers read its public fields. A concrete event passes its own type to TQzEventOf,
 * and in nearly every case also the base whose fields it wants, then adds its own payload. The
 * classes check nothing: a default-constructed event is legal and carries the field defaults, so
 * meaning rests on what the poster filled in. Two events also hold path logic, MovedPathOf and
 * Concerns, so that receivers need not repeat the test for files below a folder. Events with no
 * payload, or with just a project folder, are produced whole by macros.
 */
#pragma once

// Every notification that travels on an event bus. Requests (…Need…) ask one receiver to act;
// notifications tell any number of receivers that something happened. Constructors take their
// arguments in the order callers know them, which for some classes differs from the field order.
// Objects that an event points at (metadata rows, publish records, theme data, signals, workspace
// contexts) are held by shared ownership: a delivery queued to the UI thread keeps them alive.

#include "app/AppCommonTypes.h"
#include "app/QzEventBus.h"
#include "data/publish/PublishTypes.h"

#include <QString>
#include <QStringList>

#include <any>
#include <memory>

// Forward declarations are enough because the events hold these types through shared_ptr, which
// fixes its deleter when the object is first handed to it. Code that looks inside an object must
// include that type's own header.
class TSQLFileMeta;
class TSQLPublishProcess;
class TWebsiteThemeData;
class TWorkSpaceContext;
class TQzSignal;

/// The base of the application's events: who posted it (may be null; compared, never dereferenced
/// by the bus).
class TBaseAppEvent : public TQzEvent
{
public:
    // The default argument lets derived events declare their own default constructors; explicit
    // stops a bare pointer from turning into an event unnoticed.
    explicit TBaseAppEvent(const void* sender = nullptr) : Sender(sender) {}
    // A void pointer lets any object be a sender without a header being included here. It keeps
    // nothing alive, so the object may be gone by the time a queued delivery runs. With multiple
    // inheritance the address depends on the pointer type that was converted, so post and compare
    // through the same type.
    const void* Sender = nullptr;
};

/// An event about one open project.
class TBaseWorkSpaceEvent : public TBaseAppEvent
{
public:
    // Both arguments have defaults, so events built on this base can be default-constructed; they
    // then have a null sender and an empty folder until the fields are assigned.
    explicit TBaseWorkSpaceEvent(const void* sender = nullptr, const QString& projectFolder = QString())
        : TBaseAppEvent(sender), ProjectFolder(projectFolder)
    {}
    // Events built on TBaseWorkSpaceEvent use this field and must not declare a second
    // ProjectFolder, which would hide it from code that reads through the base.
    QString ProjectFolder;
};

/// The base of the word processor's events (no sender).
class TBaseMSWordEvent : public TQzEvent
{};

// Turns the argument into the text that ClassName returns, stored as compile-time string data.
// Nothing ties the argument to the enclosing class, so a block copied for a new event still
// compiles with the old name in it. The override makes the compiler check that the base really has
// a matching virtual method.
#define QUIRE_EVENT_NAME(Name)                                                                                         \
    QString ClassName() const override                                                                                 \
    {                                                                                                                  \
        return QStringLiteral(#Name);                                                                                  \
    }

// ProjectFolder is declared here and not taken from TBaseWorkSpaceEvent, so code that works
// through that base does not see this event's folder.
class TEventNeedOpenProject : public TQzEventOf<TEventNeedOpenProject, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventNeedOpenProject)
    TEventNeedOpenProject() = default;
    // The argument order is not the field order: the view mode comes before the file, and the tab
    // flag is last. Members are still initialised in the order they are declared, whatever order
    // the arguments have.
    TEventNeedOpenProject(const void* sender, const QString& projectFolder, TFileViewMode fileOpenMode,
                          const QString& fileToOpen, bool openInCurrentTab)
        : ProjectFolder(projectFolder),
          OpenInCurrentTab(openInCurrentTab),
          FileToOpen(fileToOpen),
          FileOpenMode(fileOpenMode)
    {
        // Sender belongs to an indirect base, which an initializer list cannot name, so it is
        // assigned after the base has been built with a null sender. The other events with a
        // sender argument do the same; without this line the event would compile and arrive with
        // no sender.
        Sender = sender;
    }
    QString ProjectFolder;
    bool OpenInCurrentTab = false;
    QString FileToOpen;
    // The undefined value marks that the poster asked for no particular view mode.
    TFileViewMode FileOpenMode = TFileViewMode::fvmUndefined;
};

class TEventNeedOpenDocInMainTabs : public TQzEventOf<TEventNeedOpenDocInMainTabs, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventNeedOpenDocInMainTabs)
    TEventNeedOpenDocInMainTabs() = default;
    // The two flags stand apart, with the project folder between them: focusEditor is third and
    // openInNewTab fifth. The workspace context is taken by value and moved into the field, so a
    // caller that gives up its pointer pays for no extra reference count.
    TEventNeedOpenDocInMainTabs(const void* sender, const QString& docPath, bool focusEditor,
                                const QString& projectFolder, bool openInNewTab,
                                std::shared_ptr<TWorkSpaceContext> workspaceCtx, const QString& extraParam,
                                TEditorActivationCause actionSource)
        : DocPath(docPath),
          FocusEditor(focusEditor),
          OpenInNewTab(openInNewTab),
          ProjectFolder(projectFolder),
          ExtraParam(extraParam),
          ActionSource(actionSource),
          WorkspaceCtx(std::move(workspaceCtx))
    {
        Sender = sender;
    }
    QString DocPath;
    bool FocusEditor = false;
    bool OpenInNewTab = false;
    QString ProjectFolder;
    QString ExtraParam;
    TEditorActivationCause ActionSource = TEditorActivationCause::eacUnknown;
    // Null in a default-constructed event, and also when the poster passes no context, so test it
    // before use.
    std::shared_ptr<TWorkSpaceContext> WorkspaceCtx;
};

class TEventDocClosed : public TQzEventOf<TEventDocClosed, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventDocClosed)
    TEventDocClosed() = default;
    TEventDocClosed(const void* sender, const QString& path, const QString& projectFolder)
        : Path(path), ProjectFolder(projectFolder)
    {
        Sender = sender;
    }
    QString Path;
    QString ProjectFolder;
};

// Carries no project folder, unlike TEventDocClosed; a receiver that serves one project has to
// decide from Path whether the document is its own.
class TEventDocOpened : public TQzEventOf<TEventDocOpened, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventDocOpened)
    TEventDocOpened() = default;
    TEventDocOpened(const void* sender, const QString& path, bool isExternalEditorWindow)
        : Path(path), IsExternalEditorWindow(isExternalEditorWindow)
    {
        Sender = sender;
    }
    QString Path;
    bool IsExternalEditorWindow = false;
};

class TEventDocTabBecomeActive : public TQzEventOf<TEventDocTabBecomeActive, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventDocTabBecomeActive)
    TEventDocTabBecomeActive() = default;
    TEventDocTabBecomeActive(const void* sender, const QString& docPath) : DocPath(docPath) { Sender = sender; }
    QString DocPath;
};

class TEventNewDocCreated : public TQzEventOf<TEventNewDocCreated, TBaseWorkSpaceEvent>
{
public:
    QUIRE_EVENT_NAME(TEventNewDocCreated)
    TEventNewDocCreated() = default;
    TEventNewDocCreated(const void* sender, const QString& projectFolder, const QString& filePath) : FilePath(filePath)
    {
        Sender = sender;
        // The folder lives in the base too, so it is assigned here like Sender. Forgetting this in
        // a new workspace event gives no compile error, just an empty folder on arrival.
        ProjectFolder = projectFolder;
    }
    QString FilePath;
};

class TEvenNeedPublishProject : public TQzEventOf<TEvenNeedPublishProject, TBaseWorkSpaceEvent>
{
public:
    QUIRE_EVENT_NAME(TEvenNeedPublishProject)
    TEvenNeedPublishProject() = default;
    // forceRecompile and isPreviewRequest are neighbours of the same type, so swapping them
    // compiles without a warning; check the order when adding a call.
    TEvenNeedPublishProject(const void* sender, const QString& projectFolder, TPublishType publishType,
                            TFileServerProtocol uploadTarget, bool needToPerformSettingsValidation,
                            TPublishStages actions, bool forceRecompile, bool isPreviewRequest,
                            std::shared_ptr<TQzSignal> compileStartSignal)
        : PublishType(publishType),
          NeedToPerformSettingsValidation(needToPerformSettingsValidation),
          CompileStartSignal(std::move(compileStartSignal)),
          Actions(actions),
          ForceRecompile(forceRecompile),
          IsPreviewRequest(isPreviewRequest),
          UploadTarget(uploadTarget)
    {
        Sender = sender;
        ProjectFolder = projectFolder;
    }
    // The cast gives the value 0 without naming an enumerator. A receiver cannot tell this default
    // from a type that was set to 0 on purpose, so a poster that fills the fields by hand must set
    // it.
    TPublishType PublishType = TPublishType(0);
    bool NeedToPerformSettingsValidation = false;
    // Shared between the poster and whoever handles the request, so it outlives either side
    // letting go first. It is null unless the poster supplies one.
    std::shared_ptr<TQzSignal> CompileStartSignal;
    TPublishStages Actions;
    bool ForceRecompile = false;
    bool IsPreviewRequest = false;
    TFileServerProtocol UploadTarget = TFileServerProtocol::fspNone;
};

class TEventThemeSelected : public TQzEventOf<TEventThemeSelected, TBaseWorkSpaceEvent>
{
public:
    QUIRE_EVENT_NAME(TEventThemeSelected)
    TEventThemeSelected() = default;
    TEventThemeSelected(const void* sender, std::shared_ptr<TWebsiteThemeData> themeData, const QString& projectFolder)
        : ThemeData(std::move(themeData))
    {
        Sender = sender;
        ProjectFolder = projectFolder;
    }
    // Receivers get the same object and not a copy, so a change made by one of them is seen by the
    // others.
    std::shared_ptr<TWebsiteThemeData> ThemeData;
};

class TEventEnsureDocTabIsClosed : public TQzEventOf<TEventEnsureDocTabIsClosed, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventEnsureDocTabIsClosed)
    TEventEnsureDocTabIsClosed() = default;
    TEventEnsureDocTabIsClosed(const void* sender, const QString& path) : Path(path) { Sender = sender; }
    QString Path;
};

// Tells which kind of selector changed and how the user chose, but holds no path; a receiver has
// to obtain the selected document elsewhere.
class TEventDocSelected : public TQzEventOf<TEventDocSelected, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventDocSelected)
    TEventDocSelected() = default;
    // The two flags are in the opposite order to the fields: focusEditorIfOpenFile comes before
    // the view mode and isDblClick after it.
    TEventDocSelected(const void* sender, TFileSelectorType selectorType, bool focusEditorIfOpenFile,
                      TFileViewMode preferredFileViewMode, bool isDblClick)
        : SelectorType(selectorType),
          IsDblClick(isDblClick),
          FocusEditorIfOpenFile(focusEditorIfOpenFile),
          PreferredFileViewMode(preferredFileViewMode)
    {
        Sender = sender;
    }
    TFileSelectorType SelectorType = TFileSelectorType::dstUndefined;
    bool IsDblClick = false;
    bool FocusEditorIfOpenFile = false;
    TFileViewMode PreferredFileViewMode = TFileViewMode::fvmUndefined;
};

class TEventFileMetadataModified : public TQzEventOf<TEventFileMetadataModified, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventFileMetadataModified)
    TEventFileMetadataModified() = default;
    // Three strings are passed, in the order project folder, file path, field name, which is the
    // reverse of how the fields are declared. A mix-up compiles, so follow the parameter names.
    TEventFileMetadataModified(const void* sender, const QString& projectFolder, const QString& filePath,
                               std::shared_ptr<TSQLFileMeta> fileMetadata, const QString& fieldName, bool isTextField)
        : FileMetadata(std::move(fileMetadata)),
          IsTextField(isTextField),
          FieldName(fieldName),
          FilePath(filePath),
          ProjectFolder(projectFolder)
    {
        Sender = sender;
    }
    // The event shares the row and takes no snapshot: a receiver reached through a queue reads the
    // row as it is at delivery, which may already hold later edits.
    std::shared_ptr<TSQLFileMeta> FileMetadata;
    bool IsTextField = false;
    QString FieldName;
    QString FilePath;
    QString ProjectFolder;
};

class TEventThemeActivated : public TQzEventOf<TEventThemeActivated, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventThemeActivated)
    TEventThemeActivated() = default;
    TEventThemeActivated(const void* sender, const QString& projectFolder) : ProjectFolder(projectFolder)
    {
        Sender = sender;
    }
    QString ProjectFolder;
};

class TEventPublishProcessStateChanged : public TQzEventOf<TEventPublishProcessStateChanged, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventPublishProcessStateChanged)
    TEventPublishProcessStateChanged() = default;
    TEventPublishProcessStateChanged(const void* sender, std::shared_ptr<TSQLPublishProcess> publishProcess,
                                     qint32 state, TPublishStage publishStage)
        : PublishProcess(std::move(publishProcess)), State(state), PublishStage(publishStage)
    {
        Sender = sender;
    }
    std::shared_ptr<TSQLPublishProcess> PublishProcess;
    // A plain integer, so the compiler does not catch a value from the wrong set of states, such
    // as a stage passed by mistake.
    qint32 State = 0;
    // The default is a real stage, not an undefined marker, so an event whose stage was never set
    // looks like one about compiling.
    TPublishStage PublishStage = TPublishStage::psCompile;
};

class TEventAfterOpenProject : public TQzEventOf<TEventAfterOpenProject, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventAfterOpenProject)
    TEventAfterOpenProject() = default;
    TEventAfterOpenProject(const void* sender, const QString& projectFolder) : ProjectFolder(projectFolder)
    {
        Sender = sender;
    }
    QString ProjectFolder;
};

class TEventPublishProcessLog : public TQzEventOf<TEventPublishProcessLog, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventPublishProcessLog)
    TEventPublishProcessLog() = default;
    TEventPublishProcessLog(const void* sender, std::shared_ptr<TSQLPublishProcess> publishProcess, qint32 actionState,
                            const QString& logMsg)
        : PublishProcess(std::move(publishProcess)), ActionState(actionState), LogMsg(logMsg)
    {
        Sender = sender;
    }
    std::shared_ptr<TSQLPublishProcess> PublishProcess;
    qint32 ActionState = 0;
    // Plain text must be escaped before it goes in here, since a less-than sign in a file name or
    // an error message would be read as markup.
    QString LogMsg; ///< HTML
};

class TEventEnsureFileIsNotLocked : public TQzEventOf<TEventEnsureFileIsNotLocked, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventEnsureFileIsNotLocked)
    TEventEnsureFileIsNotLocked() = default;
    // isFolder and mustCloseMetaDb stand side by side with the same type; swapping them compiles
    // and changes the request.
    TEventEnsureFileIsNotLocked(const void* sender, const QString& filePath, bool isFolder, bool mustCloseMetaDb)
        : FilePath(filePath), IsFolder(isFolder), MustCloseMetaDb(mustCloseMetaDb)
    {
        Sender = sender;
    }
    // Names a folder when IsFolder is true, despite the field's name.
    QString FilePath;
    bool IsFolder = false;
    bool MustCloseMetaDb = false;
};

/// Another program renamed or moved an entry of an open project (the tree and its rows already
/// followed): editors that show the entry, or a file below a folder that moved, follow it to its new
/// place. Posted on the global bus by the project folder watch handler.
class TEventFileMovedOutside : public TQzEventOf<TEventFileMovedOutside, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventFileMovedOutside)
    TEventFileMovedOutside() = default;
    TEventFileMovedOutside(const void* sender, const QString& projectFolder, const QString& oldPath,
                           const QString& newPath, bool isFolder)
        : ProjectFolder(projectFolder), OldPath(oldPath), NewPath(newPath), IsFolder(isFolder)
    {
        Sender = sender;
    }
    /// The path a file at `path` has now: itself moved, or below the folder that moved; empty when
    /// the move does not concern it.
    QString MovedPathOf(const QString& path) const
    {
        // An empty OldPath has to be refused because every string starts with the empty string:
        // for a folder move, the path /a would pass the test below and come back as NewPath
        // followed by /a. An empty path would likewise equal an empty OldPath.
        if (path.isEmpty() || OldPath.isEmpty())
            return QString();
        // An exact comparison, case included, so both paths must be written the same way, with
        // forward slashes. OldPath must have no trailing slash, or neither this test nor the
        // folder test matches as intended.
        if (path == OldPath)
            return NewPath;
        // The character after the prefix must be a slash, so that a sibling with a longer name
        // does not match. With OldPath /p/ch (5 characters) and NewPath /p/old, /p/ch/one.txt has
        // a slash at index 5 and becomes /p/old/one.txt, the slash coming along with mid(5).
        // /p/chapter has an a there and is left alone. The size test must precede at(), which
        // needs a valid index.
        if (IsFolder && path.startsWith(OldPath) && path.size() > OldPath.size() && path.at(OldPath.size()) == u'/')
            return NewPath + path.mid(OldPath.size());
        // Callers test the result with isEmpty and keep their current path in that case; an empty
        // result is not a new location.
        return QString();
    }
    QString ProjectFolder;
    QString OldPath;
    QString NewPath;
    // While false, just the exact path matches in MovedPathOf, so a poster moving a folder must
    // set it or the files below are not followed.
    bool IsFolder = false;
};

/// Another program deleted an entry of an open project (a document, or a folder with what it
/// held): editors that show it stop saving to it and ask the writer what becomes of it. Posted on
/// the global bus by the project folder watch handler, and by an editor that finds its file gone
/// when it is about to save.
class TEventFileDeletedOutside : public TQzEventOf<TEventFileDeletedOutside, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventFileDeletedOutside)
    TEventFileDeletedOutside() = default;
    TEventFileDeletedOutside(const void* sender, const QString& projectFolder, const QString& path, bool isFolder)
        : ProjectFolder(projectFolder), Path(path), IsFolder(isFolder)
    {
        Sender = sender;
    }
    /// Whether the file at `path` went with it: the entry itself, or a file below the folder.
    bool Concerns(const QString& path) const
    {
        // The parameter path and the field Path differ only in their first letter; keep them apart
        // when editing. Without the check for an empty Path, a folder event that was never filled
        // in would claim every path beginning with a slash.
        if (path.isEmpty() || Path.isEmpty())
            return false;
        // Works like the test in MovedPathOf. With Path /p/notes (8 characters) and IsFolder true,
        // /p/notes/a.txt has a slash at index 8 and is concerned, while /p/notes2.txt has a 2
        // there and is not. The size comparison comes first so that at() is never reached with an
        // index past the end.
        return path == Path
            || (IsFolder && path.size() > Path.size() && path.startsWith(Path) && path.at(Path.size()) == u'/');
    }
    QString ProjectFolder;
    QString Path;
    bool IsFolder = false;
};

/// Documents of an open project that appeared on disk while it is open (copied in by another
/// program): they are read (counts, synopsis, text) by the same deferred indexing as at the open.
class TEventDocsAddedOutside : public TQzEventOf<TEventDocsAddedOutside, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventDocsAddedOutside)
    TEventDocsAddedOutside() = default;
    TEventDocsAddedOutside(const void* sender, const QString& projectFolder, const QStringList& filePaths)
        : ProjectFolder(projectFolder), FilePaths(filePaths)
    {
        Sender = sender;
    }
    QString ProjectFolder;
    // One event carries the whole batch. Qt lists share their data when copied, so passing a long
    // list costs little until someone changes a copy.
    QStringList FilePaths;
};

class TEventBeforeCloseProject : public TQzEventOf<TEventBeforeCloseProject, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventBeforeCloseProject)
    TEventBeforeCloseProject() = default;
    TEventBeforeCloseProject(const void* sender, const QString& projectFolder, bool isQuiting)
        : IsQuiting(isQuiting), ProjectFolder(projectFolder)
    {
        Sender = sender;
    }
    bool IsQuiting = false;
    QString ProjectFolder;
};

class TEventNeedRetrieveDocProperties : public TQzEventOf<TEventNeedRetrieveDocProperties, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventNeedRetrieveDocProperties)
    TEventNeedRetrieveDocProperties() = default;
    // The document handle is taken by value and moved, so the any's content is not copied a second
    // time on its way into the field.
    TEventNeedRetrieveDocProperties(const void* sender, const QString& docFullName, std::any docObj,
                                    TFileOperationType sourceFileSituation)
        : DocFullName(docFullName), DocObj(std::move(docObj)), SourceFileSituation(sourceFileSituation)
    {
        Sender = sender;
    }
    QString DocFullName;
    // Keeps this header free of the host document's type. To read it, any_cast needs exactly the
    // type that was stored: the value form throws on a mismatch or when empty, the pointer form
    // gives null. What is stored must be copyable, which std::any demands.
    std::any DocObj; ///< the host document (a shared handle)
    TFileOperationType SourceFileSituation = TFileOperationType::fotUndefined;
};

/// Events that carry nothing but their sender.
#define QUIRE_SENDER_ONLY_EVENT(Name)                                                                                  \
    class Name : public TQzEventOf<Name, TBaseAppEvent>                                                                \
    {                                                                                                                  \
    public:                                                                                                            \
        QUIRE_EVENT_NAME(Name)                                                                                         \
        explicit Name(const void* sender = nullptr) { Sender = sender; }                                               \
    };

/// Events that carry their sender and a project folder.
#define QUIRE_PROJECT_FOLDER_EVENT(Name)                                                                               \
    class Name : public TQzEventOf<Name, TBaseAppEvent>                                                                \
    {                                                                                                                  \
    public:                                                                                                            \
        QUIRE_EVENT_NAME(Name)                                                                                         \
        Name() = default;                                                                                              \
        Name(const void* sender, const QString& projectFolder) : ProjectFolder(projectFolder) { Sender = sender; }     \
        QString ProjectFolder;                                                                                         \
    };

// The macro supplies the class's closing semicolon, so none is written after the call. It uses the
// one argument for both the class and its ClassName text, so the two cannot drift apart. Receivers
// learn that something changed and must look up the new state themselves.
QUIRE_SENDER_ONLY_EVENT(TEventDocumentFiltered)

class TEventFileRenamed : public TQzEventOf<TEventFileRenamed, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TEventFileRenamed)
    TEventFileRenamed() = default;
    // Neither the old nor the new name is passed, unlike TEventFileMovedOutside, so a receiver has
    // to read the current state of the project again.
    TEventFileRenamed(const void* sender, TFileSelectorType selectorType, const QString& projectFolder)
        : SelectorType(selectorType), ProjectFolder(projectFolder)
    {
        Sender = sender;
    }
    TFileSelectorType SelectorType = TFileSelectorType::dstUndefined;
    QString ProjectFolder;
};

// The generated class can be built from nothing or from sender and folder together; there is no
// form with the sender alone. Its ProjectFolder is its own field and not the one of
// TBaseWorkSpaceEvent.
QUIRE_PROJECT_FOLDER_EVENT(TEventOutlineStructChanged)

class TEventTagNameChanged : public TQzEventOf<TEventTagNameChanged, TBaseWorkSpaceEvent>
{
public:
    QUIRE_EVENT_NAME(TEventTagNameChanged)
    TEventTagNameChanged() = default;
    TEventTagNameChanged(const void* sender, const QString& projectFolder, qint64 tagId, const QString& oldTagName)
        : OldTagName(oldTagName), TagId(tagId)
    {
        Sender = sender;
        ProjectFolder = projectFolder;
    }
    // Just the name before the change travels with the event; the current one has to be found
    // through TagId.
    QString OldTagName;
    qint64 TagId = 0;
};

class TEventFtsIndexStatusChanged : public TQzEventOf<TEventFtsIndexStatusChanged, TBaseWorkSpaceEvent>
{
public:
    QUIRE_EVENT_NAME(TEventFtsIndexStatusChanged)
    TEventFtsIndexStatusChanged() = default;
    TEventFtsIndexStatusChanged(const void* sender, const QString& projectFolder, TFtsIndexStatus status)
        : Status(status)
    {
        Sender = sender;
        ProjectFolder = projectFolder;
    }
    // The default is a real status, so an event left unfilled reads as indexing having started.
    TFtsIndexStatus Status = TFtsIndexStatus::fisStarted;
};

QUIRE_SENDER_ONLY_EVENT(TEventProjectWorkSpaceLeftPaneResized)

class TEventDocsImported : public TQzEventOf<TEventDocsImported, TBaseWorkSpaceEvent>
{
public:
    QUIRE_EVENT_NAME(TEventDocsImported)
    TEventDocsImported() = default;
    TEventDocsImported(const void* sender, const QString& projectFolder, const QString& filePathList)
        : FilePathList(filePathList)
    {
        Sender = sender;
        ProjectFolder = projectFolder;
    }
    // One string, not a list as in TEventDocsAddedOutside. Because the last path is followed by a
    // break as well, splitting two paths at the breaks gives three items, the last one empty; skip
    // empty items.
    QString FilePathList; ///< each imported path followed by a line break
};

// Has no constructor with arguments: the poster creates it empty and fills both fields before
// posting. It has no Sender, as its base is not TBaseAppEvent.
class TEventMSWordDocSelectionChange : public TQzEventOf<TEventMSWordDocSelectionChange, TBaseMSWordEvent>
{
public:
    QUIRE_EVENT_NAME(TEventMSWordDocSelectionChange)
    TMsWordSelectionInfo WordSelection;
    bool IsActiveDoc = false;
};

class TEventBeforeMSWordDocClose : public TQzEventOf<TEventBeforeMSWordDocClose, TBaseMSWordEvent>
{
public:
    QUIRE_EVENT_NAME(TEventBeforeMSWordDocClose)
    TEventBeforeMSWordDocClose() = default;
    // Explicit, so that a plain string is not silently accepted where this event is expected.
    explicit TEventBeforeMSWordDocClose(const QString& docFullName) : DocFullName(docFullName) {}
    QString DocFullName;
};

class TEventNeedOpenDocInProjectWorkspace : public TQzEventOf<TEventNeedOpenDocInProjectWorkspace, TBaseWorkSpaceEvent>
{
public:
    QUIRE_EVENT_NAME(TEventNeedOpenDocInProjectWorkspace)
    TEventNeedOpenDocInProjectWorkspace() = default;
    TEventNeedOpenDocInProjectWorkspace(const void* sender, const QString& projectFolder, const QString& filePath,
                                        bool openInNewTab)
        : FilePath(filePath), OpenInNewTab(openInNewTab)
    {
        Sender = sender;
        ProjectFolder = projectFolder;
    }
    QString FilePath;
    bool OpenInNewTab = false;
};

class TEventEnterFullScreenMode : public TQzEventOf<TEventEnterFullScreenMode, TBaseWorkSpaceEvent>
{
public:
    QUIRE_EVENT_NAME(TEventEnterFullScreenMode)
    TEventEnterFullScreenMode() = default;
    TEventEnterFullScreenMode(const void* sender, const QString& projectFolder, bool isFullScreen)
        : IsFullScreen(isFullScreen)
    {
        Sender = sender;
        ProjectFolder = projectFolder;
    }
    // Despite the class name, the flag lets the same event report either state, so a receiver must
    // read it and not assume that full screen is being entered.
    bool IsFullScreen = false;
};

// Has the same shape as TEventOutlineStructChanged but is a separate type, so code written for one
// does not accept the other.
QUIRE_PROJECT_FOLDER_EVENT(TEventBeforeOutlineStructChange)

class TNeedSwitchNavViewType : public TQzEventOf<TNeedSwitchNavViewType, TBaseAppEvent>
{
public:
    QUIRE_EVENT_NAME(TNeedSwitchNavViewType)
    TNeedSwitchNavViewType() = default;
    // Carries no project folder, so a receiver can narrow the request down just by Sender.
    TNeedSwitchNavViewType(const void* sender, TNavViewType navViewType) : NavViewType(navViewType) { Sender = sender; }
    TNavViewType NavViewType = TNavViewType::nvtUndefined;
};

class TEventBeforeOpeningFileInMainTabs : public TQzEventOf<TEventBeforeOpeningFileInMainTabs, TBaseWorkSpaceEvent>
{
public:
    QUIRE_EVENT_NAME(TEventBeforeOpeningFileInMainTabs)
    TEventBeforeOpeningFileInMainTabs() = default;
    TEventBeforeOpeningFileInMainTabs(const void* sender, const QString& projectFolder, const QString& filePath)
        : FilePath(filePath)
    {
        Sender = sender;
        ProjectFolder = projectFolder;
    }
    QString FilePath;
};

// The two macros are mixed in this run: the first three events carry a project folder, the
// remaining five their sender alone. Moving an event from one macro to the other changes its
// constructor and so every place that posts it.
QUIRE_PROJECT_FOLDER_EVENT(TEventAfterProjectReloaded)
QUIRE_PROJECT_FOLDER_EVENT(TEventBeforeReloadProject)
QUIRE_PROJECT_FOLDER_EVENT(TEventAfterSynopsisToContentProcess)
QUIRE_SENDER_ONLY_EVENT(TEventDetectedNewSpecialProjectFolders)
QUIRE_SENDER_ONLY_EVENT(TEventShellIconIndexRetrieved)
QUIRE_SENDER_ONLY_EVENT(TEventPendingFtsThreadExceptions)
QUIRE_SENDER_ONLY_EVENT(TEventNeedClearFilter)
QUIRE_SENDER_ONLY_EVENT(TEventNeedOpenNewMainWindow)

/// Posted by each open project's auto-save timer.
class TEventAutoSaveProject : public TQzEventOf<TEventAutoSaveProject>
{
public:
    QUIRE_EVENT_NAME(TEventAutoSaveProject)
    TEventAutoSaveProject() = default;
    // Takes no sender, and the class names no application base for TQzEventOf, so handlers have
    // ProjectFolder alone to tell which project the event is about.
    explicit TEventAutoSaveProject(const QString& projectFolder) : ProjectFolder(projectFolder) {}
    QString ProjectFolder;
};

/// The user changed the UI scale (the widget kit's event; nothing here posts it).
QUIRE_SENDER_ONLY_EVENT(TEventUserCustomScaleChanged)
