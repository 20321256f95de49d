/*
 * Picks the editor, creates new items and reads text for the file kinds that need little
 * processing. Most editor choices follow one pattern: the document view modes get the kind's own
 * form, and other modes go to the base service. Plain text takes the longest path:
 * RetrieveDocProperties calls ExtractText, which reads the file and hands the bytes to DecodeText.
 * Folder and text creation report failure by returning an empty path, so callers must test the
 * result before using it.
 */
#include "data/doctype/FileDocTypeServices.h"

#include "foundation/QzAppHooks.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"
#include "office/QzMsWordUtils.h"

#include <QFile>

namespace {

using QzAppHooks::Tr;

// Editor classes travel as names, so a Latin-1 constant from EditorForms only needs widening to a
// QString here.
QString form(const char* name)
{
    return QString::fromLatin1(name);
}

/// Windows-1252 bytes 0x80 to 0x9F (the rest of the page is Latin-1); undefined bytes keep their
/// own value, as Windows decodes them.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

// ---- any file ------------------------------------------------------------------------------

QString TAnyFileDocTypeServiceImpl::GetDocTypeDisplayName()
{
    return Tr("lngUnsupportedFile", "Unsupported File");
}

// The view mode has no say here, unlike in the other services, and the base service is not
// consulted.
TfrmBaseEditorClass TAnyFileDocTypeServiceImpl::GetEditorFormClass(const QString&, const QString& path, TFileViewMode)
{
    // The extension is tested first; IsTextFile is asked only when the extension is not a
    // plain-text one.
    if (QzFileUtils::IsPlainTextExt(path) || QzFileUtils::IsTextFile(path))
        return form(EditorForms::TfrmTextEditor);
    return form(EditorForms::TfrmAnyFileEditor);
}

// ---- folders -------------------------------------------------------------------------------

QString TFolderDocTypeServiceImpl::GetDocTypeDisplayName()
{
    return Tr("lngFolder", "Folder");
}

QString TFolderDocTypeServiceImpl::CreateNewDoc(const QString&, const QString& targetFolder, const QString&,
                                                const TNewDocContext&)
{
    QString path = QzFileUtils::JoinPath(targetFolder, Tr("lngDefaultNewFolderName", "New Folder"));
    try {
        // Changes path in place, so the folder made on the next line and the path returned both
        // carry the unique name.
        QzFileUtils::MakeFileNameUnique(path);
        return QzFileUtils::ForceFolder(path) ? path : QString();
    } catch (const std::exception&) {
        return QString(); // nothing was created
    }
}

// The theme folder test comes before the view mode test, so a project's theme folder gets its own
// editor in every mode. Moving it below would give that folder the ordinary folder editor in the
// document modes.
TfrmBaseEditorClass TFolderDocTypeServiceImpl::GetEditorFormClass(const QString& projectFolder, const QString& path,
                                                                  TFileViewMode viewMode)
{
    // Without a host, a default-constructed IDocTypeHost supplies the theme folder.
    const QString theme = App() ? App()->GetProjectWebsiteThemeFolder(projectFolder)
                                : IDocTypeHost().GetProjectWebsiteThemeFolder(projectFolder);
    // Both sides lose their trailing delimiter and case is ignored, so "Site/Theme/" and
    // "site/theme" count as the same folder.
    if (QzFileUtils::RemoveTrailingPathDelimiter(path).compare(QzFileUtils::RemoveTrailingPathDelimiter(theme),
                                                               Qt::CaseInsensitive)
        == 0)
        return form(EditorForms::TfrmThemeTopLevelFolderEditor);
    // Folders use their own editor in the major column outliner too, a mode that the other
    // services here leave to the base service.
    if (IsDocContentViewMode(viewMode) || viewMode == TFileViewMode::fvmMajorColOutliner)
        return form(EditorForms::TfrmFolderEditor);
    return TBaseDocTypeServiceImpl::GetEditorFormClass(projectFolder, path, viewMode);
}

// ---- pictures ------------------------------------------------------------------------------

TfrmBaseEditorClass TBaseImageDocTypeServiceImpl::GetEditorFormClass(const QString& projectFolder, const QString& path,
                                                                     TFileViewMode viewMode)
{
    if (IsDocContentViewMode(viewMode))
        return form(EditorForms::TfrmImageViewer);
    return TBaseDocTypeServiceImpl::GetEditorFormClass(projectFolder, path, viewMode);
}

// Passes the remaining modes straight to the base service instead of to the picture service it
// derives from. The outcome is the same, because the picture service forwards those modes as well;
// only the document modes differ.
TfrmBaseEditorClass TSvgDocTypeServiceImpl::GetEditorFormClass(const QString& projectFolder, const QString& path,
                                                               TFileViewMode viewMode)
{
    if (IsDocContentViewMode(viewMode))
        return form(EditorForms::TfrmSvgViewer);
    return TBaseDocTypeServiceImpl::GetEditorFormClass(projectFolder, path, viewMode);
}

// ---- plain text ----------------------------------------------------------------------------

QString TPlainTextDocTypeServiceImpl::GetDocTypeDisplayName()
{
    return Tr("lngPlainText", "Plain Text");
}

// Opening the file is what creates it; nothing is written, which leaves it at zero bytes. The path
// comes from GetNewDocFilePath, and the open fails if that name has been taken since.
QString TPlainTextDocTypeServiceImpl::CreateNewDoc(const QString&, const QString& targetFolder, const QString& docName,
                                                   const TNewDocContext&)
{
    const QString path = GetNewDocFilePath(targetFolder, docName);
    QFile f(path);
    // NewOnly: a file that appeared since the name was chosen is never truncated.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QString();
    const bool ok = f.flush();
    f.close();
    return ok ? path : QString();
}

TfrmBaseEditorClass TPlainTextDocTypeServiceImpl::GetEditorFormClass(const QString& projectFolder, const QString& path,
                                                                     TFileViewMode viewMode)
{
    if (IsDocContentViewMode(viewMode))
        return form(EditorForms::TfrmTextEditor);
    return TBaseDocTypeServiceImpl::GetEditorFormClass(projectFolder, path, viewMode);
}

// The marks are tested in turn and the first match decides. A mark is never part of the returned
// text.
QString TPlainTextDocTypeServiceImpl::DecodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE")) {
        // Integer division drops an odd last byte: 7 bytes give (7 - 2) / 2 = 2 units, and the
        // seventh byte is ignored. A file holding just the mark gives 0 units and an empty string.
        const qsizetype units = (bytes.size() - 2) / 2;
        // The buffer starts uninitialized, which is sound only because the loop below sets each of
        // its units.
        QString s(units, Qt::Uninitialized);
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + 2;
        // The low byte comes first: AC 20 becomes 0xAC | 0x20 << 8 = 0x20AC. Assembling units by
        // hand makes the result independent of the machine's byte order and of the buffer's
        // alignment.
        for (qsizetype i = 0; i < units; ++i)
            s[i] = QChar(char16_t(p[2 * i] | (p[2 * i + 1] << 8)));
        return s;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    // With neither mark, each byte yields exactly one character, so the string is as long as the
    // byte array.
    QString s(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The cast to uchar matters where char is signed: without it, bytes from 0x80 up would be
        // negative and would miss the range test below.
        const uchar b = uchar(bytes[i]);
        // Byte 0x93 reads entry 0x13 of the table and becomes U+201C, while 0xE9 lies outside the
        // range and keeps its value as U+00E9.
        s[i] = QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return s;
}

// Reads the whole file into memory. A file that can't be opened gives an empty string, just as an
// empty file does, and the password is ignored.
QString TPlainTextDocTypeServiceImpl::ExtractText(const QString& path, const QString&)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return DecodeText(f.readAll());
}

// The base service runs first, then its lists of changed fields are emptied, so this kind reports
// no field changes to the caller. When the content is asked for, the answer is true whatever the
// base returned, even if the text is empty.
bool TPlainTextDocTypeServiceImpl::RetrieveDocProperties(const QString& path, const IWordDocumentPtr& doc,
                                                         TSQLProjectData* projectData, TSQLFileMeta& meta,
                                                         TDocPropsResult& result, TFileOperationType operation,
                                                         bool closeDoc, TDocPropTypes props)
{
    const bool base = TBaseDocTypeServiceImpl::RetrieveDocProperties(path, doc, projectData, meta, result, operation,
                                                                     closeDoc, props);
    result.MetaChangedFields.clear();
    result.ProjectChangedFields.clear();
    if (Asked(props, TDocPropType::dptDocContent)) {
        result.PlainText = ExtractText(path, QString());
        return true;
    }
    return base;
}

// ---- PDF -----------------------------------------------------------------------------------

QString TPdfDocTypeServiceImpl::GetDocTypeDisplayName()
{
    return Tr("lngPdfFormat", "PDF (Portable Document Format)");
}

TfrmBaseEditorClass TPdfDocTypeServiceImpl::GetEditorFormClass(const QString& projectFolder, const QString& path,
                                                               TFileViewMode viewMode)
{
    if (IsDocContentViewMode(viewMode))
        return form(EditorForms::TfrmPdfViewer);
    return TBaseDocTypeServiceImpl::GetEditorFormClass(projectFolder, path, viewMode);
}

// Keeps the base service's return value but empties the result it filled. Clear has to come after
// the base call, or the base's entries would reach the caller.
bool TPdfDocTypeServiceImpl::RetrieveDocProperties(const QString& path, const IWordDocumentPtr& doc,
                                                   TSQLProjectData* projectData, TSQLFileMeta& meta,
                                                   TDocPropsResult& result, TFileOperationType operation, bool closeDoc,
                                                   TDocPropTypes props)
{
    const bool base = TBaseDocTypeServiceImpl::RetrieveDocProperties(path, doc, projectData, meta, result, operation,
                                                                     closeDoc, props);
    result.Clear();
    return base;
}

// ---- Word templates ------------------------------------------------------------------------

QString TDotxDocTypeServiceImpl::GetDocTypeDisplayName()
{
    return Tr("lngMsWordTemplateFileDesc", "MS Word Template Document (.dotx)");
}

// Asks for the version of the installed Word, whereas TMsWordDocTypeServiceImpl::IsAvailable asks
// the native engine. The two can therefore differ on a machine without the office.
bool TDotxDocTypeServiceImpl::IsAvailable()
{
    try {
        return TQzMsWordUtils::GetInstalledMsWordVersion() >= 12.0f;
    } catch (const std::exception&) {
        return false; // the office is not installed
    }
}

TfrmBaseEditorClass TDotxDocTypeServiceImpl::GetEditorFormClass(const QString& projectFolder, const QString& path,
                                                                TFileViewMode viewMode)
{
    if (IsDocContentViewMode(viewMode))
        return form(EditorForms::TfrmWordEditor);
    return TBaseDocTypeServiceImpl::GetEditorFormClass(projectFolder, path, viewMode);
}
