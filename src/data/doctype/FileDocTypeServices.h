#pragma once

// The services of the ordinary file kinds: any file without a service of its own, folders,
// pictures, SVG, plain text, PDF and Word templates.

#include "data/doctype/DocTypeService.h"

class TAnyFileDocTypeServiceImpl : public TBaseDocTypeServiceImpl
{
public:
    using TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl;
    QString GetDocTypeDisplayName() override;
    /// The text editor for a plain-text extension or a file that looks like text, in every mode.
    TfrmBaseEditorClass GetEditorFormClass(const QString& projectFolder, const QString& path,
                                           TFileViewMode viewMode) override;
};

class TFolderDocTypeServiceImpl : public TBaseDocTypeServiceImpl
{
public:
    using TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl;
    QString GetDocTypeDisplayName() override;
    /// Creates "New Folder" (then "New Folder02"...) in the target; the document name is not used.
    QString CreateNewDoc(const QString& projectFolder, const QString& targetFolder, const QString& docName,
                         const TNewDocContext& context) override;
    TfrmBaseEditorClass GetEditorFormClass(const QString& projectFolder, const QString& path,
                                           TFileViewMode viewMode) override;
    bool IsFolder() override { return true; }
    bool IsDocSupportTextExtracting() override { return false; }
    bool IsContainer() override { return true; }
};

class TBaseImageDocTypeServiceImpl : public TBaseDocTypeServiceImpl
{
public:
    using TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl;
    TfrmBaseEditorClass GetEditorFormClass(const QString& projectFolder, const QString& path,
                                           TFileViewMode viewMode) override;
    bool IsDocSupportTextExtracting() override { return false; }
};

class TGifDocTypeServiceImpl : public TBaseImageDocTypeServiceImpl
{
public:
    using TBaseImageDocTypeServiceImpl::TBaseImageDocTypeServiceImpl;
};
class TIcoDocTypeServiceImpl : public TBaseImageDocTypeServiceImpl
{
public:
    using TBaseImageDocTypeServiceImpl::TBaseImageDocTypeServiceImpl;
};
class TJpgDocTypeServiceImpl : public TBaseImageDocTypeServiceImpl
{
public:
    using TBaseImageDocTypeServiceImpl::TBaseImageDocTypeServiceImpl;
};
class TPngDocTypeServiceImpl : public TBaseImageDocTypeServiceImpl
{
public:
    using TBaseImageDocTypeServiceImpl::TBaseImageDocTypeServiceImpl;
};

class TSvgDocTypeServiceImpl : public TBaseImageDocTypeServiceImpl
{
public:
    using TBaseImageDocTypeServiceImpl::TBaseImageDocTypeServiceImpl;
    TfrmBaseEditorClass GetEditorFormClass(const QString& projectFolder, const QString& path,
                                           TFileViewMode viewMode) override;
};

class TPlainTextDocTypeServiceImpl : public TBaseDocTypeServiceImpl
{
public:
    using TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl;
    QString GetDocTypeDisplayName() override;
    /// An empty (zero-byte) text file at a unique name with ".txt".
    QString CreateNewDoc(const QString& projectFolder, const QString& targetFolder, const QString& docName,
                         const TNewDocContext& context) override;
    QString GetDefaultFileExt() override { return QStringLiteral(".txt"); }
    TfrmBaseEditorClass GetEditorFormClass(const QString& projectFolder, const QString& path,
                                           TFileViewMode viewMode) override;
    /// The file decoded by its byte-order mark: UTF-16LE (FF FE), UTF-8 (EF BB BF), else Windows-1252.
    QString ExtractText(const QString& path, const QString& password) override;
    bool RetrieveDocProperties(const QString& path, const IWordDocumentPtr& doc, TSQLProjectData* projectData,
                               TSQLFileMeta& meta, TDocPropsResult& result, TFileOperationType operation, bool closeDoc,
                               TDocPropTypes props) override;

    /// Decodes text bytes by their byte-order mark (see ExtractText).
    static QString DecodeText(const QByteArray& bytes);
};

class TPdfDocTypeServiceImpl : public TBaseDocTypeServiceImpl
{
public:
    using TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl;
    QString GetDocTypeDisplayName() override;
    QString GetDefaultFileExt() override { return QStringLiteral(".pdf"); }
    TfrmBaseEditorClass GetEditorFormClass(const QString& projectFolder, const QString& path,
                                           TFileViewMode viewMode) override;
    bool IsDocSupportTextExtracting() override { return false; }
    bool RetrieveDocProperties(const QString& path, const IWordDocumentPtr& doc, TSQLProjectData* projectData,
                               TSQLFileMeta& meta, TDocPropsResult& result, TFileOperationType operation, bool closeDoc,
                               TDocPropTypes props) override;
};

class TDotxDocTypeServiceImpl : public TBaseDocTypeServiceImpl
{
public:
    using TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl;
    QString GetDocTypeDisplayName() override;
    QString GetDefaultFileExt() override { return QStringLiteral(".dotx"); }
    /// True when the Word stand-in reports version 12 or later.
    bool IsAvailable() override;
    TfrmBaseEditorClass GetEditorFormClass(const QString& projectFolder, const QString& path,
                                           TFileViewMode viewMode) override;
    bool OpensInExternalWindow() override { return true; }
};

/// True for the document modes (undefined and document content).
inline bool IsDocContentViewMode(TFileViewMode m)
{
    return m == TFileViewMode::fvmUndefined || m == TFileViewMode::fvmDocContent;
}
