#pragma once

// The service of Word documents (".docx"), the main kind of the program. Text, counts, synopsis and
// bibliography come from the native engine; the office (a private headless instance) is used only
// for what needs a layout: a page count the file does not store, and web-page conversion.

#include "data/QzDataHooks.h"
#include "data/doctype/DocTypeService.h"

#include <QByteArray>

#include <mutex>

/// The common base of office kinds (adds nothing).
class TBaseOfficeDocTypeServiceImpl : public TBaseDocTypeServiceImpl
{
public:
    using TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl;
};

class TMsWordDocTypeServiceImpl : public TBaseOfficeDocTypeServiceImpl
{
public:
    /// Converts a Word document into the HTML of a web page (installed by the website generator);
    /// `app` is the service's private office instance.
    using THtmlPreprocessor =
        std::function<bool(const QString& srcFile, const QString& destFile, const IWordApplicationPtr& app)>;

    explicit TMsWordDocTypeServiceImpl(IDocTypeHostPtr app);
    ~TMsWordDocTypeServiceImpl() override;

    QString GetDocTypeDisplayName() override;
    /// A new document from the blank document of the project's style template (made once per
    /// template, kept in memory and in the per-user data folder).
    QString CreateNewDoc(const QString& projectFolder, const QString& targetFolder, const QString& docName,
                         const TNewDocContext& context) override;
    QString GetDefaultFileExt() override { return QzDataHooks::cMainDocFileExt; }
    bool ConvertToWebPage(const QString& srcFile, const QString& destFile,
                          const std::function<void(const QString&)>& notify) override;
    bool SupportsHtmlOutput() override { return true; }
    bool IsAvailable() override;
    TfrmBaseEditorClass GetEditorFormClass(const QString& projectFolder, const QString& path,
                                           TFileViewMode viewMode) override;
    bool OpensInExternalWindow() override { return true; }
    /// Quits the private office instance when one was started.
    void Finalize() override;
    /// The document's text (text boxes included); a password-protected document gives empty text;
    /// other failures raise with ": File:" and the path added.
    QString ExtractText(const QString& path, const QString& password) override;
    bool SetDocContentAsPlainText(const QString& path, const QString& text, bool onlyIfEmpty) override;
    /// The native engine reads a document in about a millisecond without any shared state, so
    /// indexing may run on a worker.
    bool CanIndexInBackgroundThread() override { return true; }
    bool RetrieveDocProperties(const QString& path, const IWordDocumentPtr& doc, TSQLProjectData* projectData,
                               TSQLFileMeta& meta, TDocPropsResult& result, TFileOperationType operation, bool closeDoc,
                               TDocPropTypes props) override;
    bool RetrieveDocPropertiesFromFile(const QString& path, TSQLProjectData* projectData, TSQLFileMeta& meta,
                                       TDocPropsResult& result, TFileOperationType operation,
                                       const IWordApplicationPtr& app, bool closeDoc, TDocPropTypes props) override;

    /// The blank-document file of a style template (empty: none) in the per-user data folder:
    /// "DocContentTemplates/BlankWordDoc16.docx", or with the template's checksum appended.
    QString GetBlankDocTemplatePath(const QString& styleTemplatePath) const;
    /// Merges the document's bibliography sources into the project row; true when any was added or
    /// replaced.
    static bool SyncBibliographyFromDoc(const IWordDocumentPtr& doc, TSQLProjectData& projectData);
    /// True for the error Word gives when a document's password is refused.
    static bool IsWrongPasswordError(const std::exception& e);

    static void SetHtmlPreprocessor(THtmlPreprocessor fn);
    /// Forgets the blank documents held in memory (tests).
    static void ClearBlankDocCache();
    /// Saves a page count the office's layout gave, from the worker that asked for it: the row's
    /// PageCount column in the database at once, the cached row (which the UI thread reads without
    /// a lock) later on the UI thread, through the host's manager of that moment.
    static void StoreLayoutPageCount(const IDocTypeHostPtr& host, TMetadataDbMgr* mgr, const QString& path,
                                     qint64 metaId, int pages);

    /// The private office instance, started on first need; null when the office is not installed.
    IWordApplicationPtr MsWordApp();

private:
    QString CreateDocFromBlankTemplate(const QString& path, const QString& blankFile, const QString& key);
    QString CreateBlankDocWithWord(const QString& path, const QString& styleTemplate, const QString& blankFile,
                                   const QString& key, const TNewDocContext& context);
    /// Asks the office for the page count of the file's layout, in the background; false when it
    /// cannot be asked (no worker, no metadata manager, no office, a row without id).
    bool QueueLayoutPageCount(const QString& path, qint64 metaId);

    std::mutex FAppLock;
    IWordApplicationPtr FMsWordApp;
    bool FVersionReported = false;
};
