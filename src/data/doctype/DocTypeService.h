#pragma once

// The one contract through which every kind of file the program shows (folders, Word documents,
// pictures, text, PDF, templates, the views opened like documents) answers for itself: its display
// name, which editor shows it, whether it is indexed, its text, its counts and how a new one is made.
//
// Editors are named, not referenced: a service answers an editor form identifier (the form's class
// name, "TfrmWordEditor"); the workspace maps identifiers to its forms, so this layer holds no widget.

#include "data/DocPropTypes.h"
#include "foundation/QzUtils.h"
#include "docx/WordObjectModel.h"

#include <QString>

#include <functional>
#include <memory>

class TSQLProjectData;
class TSQLFileMeta;
class TMetadataDbMgr;
class TQzThreadPool;

/// An editor form identifier (its class name); empty for "no class".
using TfrmBaseEditorClass = QString;

/// The editor forms the services name.
namespace EditorForms {
inline constexpr const char* TfrmAnyFileEditor = "TfrmAnyFileEditor";
inline constexpr const char* TfrmFolderEditor = "TfrmFolderEditor";
inline constexpr const char* TfrmCorkboardEditor = "TfrmCorkboardEditor";
inline constexpr const char* TfrmTextEditor = "TfrmTextEditor";
inline constexpr const char* TfrmImageViewer = "TfrmImageViewer";
inline constexpr const char* TfrmSvgViewer = "TfrmSvgViewer";
inline constexpr const char* TfrmPdfViewer = "TfrmPdfViewer";
inline constexpr const char* TfrmWordEditor = "TfrmWordEditor";
inline constexpr const char* TfrmThemeTopLevelFolderEditor = "TfrmThemeTopLevelFolderEditor";
inline constexpr const char* TfrmGlobalSettingsTab = "TfrmGlobalSettingsTab";
inline constexpr const char* TfrmTableViewEditor = "TfrmTableViewEditor";
inline constexpr const char* TfrmStartPageEditor = "TfrmStartPageEditor";
inline constexpr const char* TfrmProjectSettingsEditor = "TfrmProjectSettingsEditor";
inline constexpr const char* TfrmProjectPublishEditor = "TfrmProjectPublishEditor";
inline constexpr const char* TfrmProjectWorkSpace = "TfrmProjectWorkSpace";
inline constexpr const char* TfrmVersionCheckTab = "TfrmVersionCheckTab";
inline constexpr const char* TfrmMSWordSettingsCheckTab = "TfrmMSWordSettingsCheckTab";
} // namespace EditorForms

/// What the services need of the application object above this layer. The application installs
/// one; every method has a plain default so tests and tools can use the base as it is.
class IDocTypeHost
{
public:
    virtual ~IDocTypeHost() = default;
    /// The per-user data folder (new-document templates live below it).
    virtual QString GetAppLocalDataFolder() const;
    /// The project's style template ("Global-Styles.dotx" in the project folder).
    virtual QString GetProjectStyleTemplatePath(const QString& projectFolder) const;
    /// The project's website theme folder ("Theme" in the project folder), not checked for existence.
    virtual QString GetProjectWebsiteThemeFolder(const QString& projectFolder) const;
    /// Where a background page count saves its row; null: page counts stay as the file states them.
    virtual TMetadataDbMgr* MetadataDbMgr() const { return nullptr; }
    /// The folder of the open project that holds the path; empty when none.
    virtual QString GetProjectFolderOfFile(const QString& path) const
    {
        Q_UNUSED(path);
        return QString();
    }
    /// The pool background work runs on; null: no background work.
    virtual TQzThreadPool* ThreadPool() const { return nullptr; }
};
using IDocTypeHostPtr = std::shared_ptr<IDocTypeHost>;

/// What creating a new document may report or ask of the workspace (the flash panel and the event
/// bus of the workspace, as calls).
struct TNewDocContext
{
    /// Shows a progress text (one-time preparations); may be empty.
    std::function<void(const QString& text)> ShowProgress;
    /// Asks every tab holding the file to let it go (the "ensure file is not locked" event); the Word
    /// kind demands it.
    std::function<void(const QString& path)> EnsureFileIsNotLocked;
};

/// The changed-column lists and text that the property readers give back.
struct TDocPropsResult
{
    QString MetaChangedFields;    ///< columns of the metadata row, joined with ", "
    QString ProjectChangedFields; ///< columns of the project row, joined with ", "
    QString PlainText;
    void Clear()
    {
        MetaChangedFields.clear();
        ProjectChangedFields.clear();
        PlainText.clear();
    }
};

/// The document-type service contract, in its fixed order.
class IDocTypeService
{
public:
    virtual ~IDocTypeService() = default;
    /// 0: translated display name of the kind (also the open-dialog filter name).
    virtual QString GetDocTypeDisplayName() = 0;
    /// 1: creates a new document or folder; its full path, empty when nothing was created.
    virtual QString CreateNewDoc(const QString& projectFolder, const QString& targetFolder, const QString& docName,
                                 const TNewDocContext& context) = 0;
    /// 2: the extension of new documents with its dot, empty when none.
    virtual QString GetDefaultFileExt() = 0;
    /// 3: turns the document into the HTML of a web page (the website generator asks
    /// `SupportsHtmlOutput` first); `notify` receives state texts and may be empty.
    virtual bool ConvertToWebPage(const QString& srcFile, const QString& destFile,
                                  const std::function<void(const QString&)>& notify) = 0;
    /// 4
    virtual bool SupportsHtmlOutput() = 0;
    /// 5
    virtual bool IsAvailable() = 0;
    /// 6: the editor form showing the path in the view mode; empty for none.
    virtual TfrmBaseEditorClass GetEditorFormClass(const QString& projectFolder, const QString& path,
                                                   TFileViewMode viewMode) = 0;
    /// 7
    virtual bool IsFolder() = 0;
    /// 8
    virtual bool OpensInExternalWindow() = 0;
    /// 9: once, when the service enters a cache.
    virtual void Initialize() = 0;
    /// 10: before the cache lets the service go.
    virtual void Finalize() = 0;
    /// 11: the document's plain text for the index. Throws when the document cannot be read.
    virtual QString ExtractText(const QString& path, const QString& password) = 0;
    /// 12
    virtual bool IsDocSupportTextExtracting() = 0;
    /// 13
    virtual bool IsVirtualDoc() = 0;
    /// 14: replaces the document's text; true when replaced and saved.
    virtual bool SetDocContentAsPlainText(const QString& path, const QString& text, bool onlyIfEmpty) = 0;
    /// 15
    virtual bool CanIndexInBackgroundThread() = 0;
    /// 16
    virtual bool HasOwnEditor(const QString& projectFolder, const QString& path) = 0;
    /// 17: reads the asked properties of an open document (null: none open) into the rows; true when
    /// the plain text was delivered.
    virtual bool RetrieveDocProperties(const QString& path, const IWordDocumentPtr& doc, TSQLProjectData* projectData,
                                       TSQLFileMeta& meta, TDocPropsResult& result, TFileOperationType operation,
                                       bool closeDoc, TDocPropTypes props) = 0;
    /// 18: the same, opening the file itself through `app` (null: the native engine).
    virtual bool RetrieveDocPropertiesFromFile(const QString& path, TSQLProjectData* projectData, TSQLFileMeta& meta,
                                               TDocPropsResult& result, TFileOperationType operation,
                                               const IWordApplicationPtr& app, bool closeDoc, TDocPropTypes props) = 0;
    /// 19
    virtual bool IsContainer() = 0;
};
using IDocTypeServicePtr = std::shared_ptr<IDocTypeService>;

/// The answers every kind inherits unless it gives its own.
class TBaseDocTypeServiceImpl : public IDocTypeService
{
public:
    explicit TBaseDocTypeServiceImpl(IDocTypeHostPtr app);

    QString GetDocTypeDisplayName() override { return QString(); }
    QString CreateNewDoc(const QString&, const QString&, const QString&, const TNewDocContext&) override
    {
        return QString();
    }
    QString GetDefaultFileExt() override { return QString(); }
    bool ConvertToWebPage(const QString&, const QString&, const std::function<void(const QString&)>&) override
    {
        return false;
    }
    bool SupportsHtmlOutput() override { return false; }
    bool IsAvailable() override { return true; }
    TfrmBaseEditorClass GetEditorFormClass(const QString& projectFolder, const QString& path,
                                           TFileViewMode viewMode) override;
    bool IsFolder() override { return false; }
    bool OpensInExternalWindow() override { return false; }
    void Initialize() override {}
    void Finalize() override {}
    QString ExtractText(const QString&, const QString&) override { return QString(); }
    bool IsDocSupportTextExtracting() override { return true; }
    bool IsVirtualDoc() override { return false; }
    bool SetDocContentAsPlainText(const QString&, const QString&, bool) override { return false; }
    bool CanIndexInBackgroundThread() override { return true; }
    bool HasOwnEditor(const QString& projectFolder, const QString& path) override;
    bool RetrieveDocProperties(const QString& path, const IWordDocumentPtr& doc, TSQLProjectData* projectData,
                               TSQLFileMeta& meta, TDocPropsResult& result, TFileOperationType operation, bool closeDoc,
                               TDocPropTypes props) override;
    bool RetrieveDocPropertiesFromFile(const QString& path, TSQLProjectData* projectData, TSQLFileMeta& meta,
                                       TDocPropsResult& result, TFileOperationType operation,
                                       const IWordApplicationPtr& app, bool closeDoc, TDocPropTypes props) override;
    bool IsContainer() override { return false; }

    /// Where a new document named `docName` goes: the name's extension replaced by the kind's,
    /// made unique with "02", "03"... before the extension. The file is not created.
    QString GetNewDocFilePath(const QString& targetFolder, const QString& docName);

    const IDocTypeHostPtr& App() const { return FApp; }

protected:
    /// True when the set holds the property or `dptAllProps`.
    static bool Asked(TDocPropTypes props, TDocPropType p)
    {
        return props.Contains(p) || props.Contains(TDocPropType::dptAllProps);
    }

private:
    IDocTypeHostPtr FApp;
};

/// A factory of one kind of service (the registry's "class").
using TBaseDocTypeServiceImplClass = std::function<IDocTypeServicePtr(const IDocTypeHostPtr& app)>;

/// Appends a column name to a ", "-joined list.
void AppendChangedField(QString& list, const QString& field);
