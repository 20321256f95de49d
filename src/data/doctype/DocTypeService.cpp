/*
 * Supplies the default answers a document kind inherits, and the paths the host gives when the
 * application overrides nothing. The defaults build on virtual calls to the same service, so a
 * kind that overrides its editor, its extension or its property reading also changes the answers
 * derived from them. Property reading here covers the file's modification time alone and names a
 * column in the result when it should be stored.
 */
#include "data/doctype/DocTypeService.h"

#include "data/MetadataDb.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString IDocTypeHost::GetAppLocalDataFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString IDocTypeHost::GetProjectStyleTemplatePath(const QString& projectFolder) const
{
    return QDir(projectFolder).filePath(QStringLiteral("Global-Styles.dotx"));
}

QString IDocTypeHost::GetProjectWebsiteThemeFolder(const QString& projectFolder) const
{
    return QDir(projectFolder).filePath(QStringLiteral("Theme"));
}

void AppendChangedField(QString& list, const QString& field)
{
    if (!list.isEmpty())
        list += QStringLiteral(", ");
    list += field;
}

TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl(IDocTypeHostPtr app) : FApp(std::move(app)) {}

TfrmBaseEditorClass TBaseDocTypeServiceImpl::GetEditorFormClass(const QString&, const QString&, TFileViewMode viewMode)
{
    switch (viewMode) {
    case TFileViewMode::fvmMajorColOutliner: return QString::fromLatin1(EditorForms::TfrmFolderEditor);
    case TFileViewMode::fvmCorkboard: return QString::fromLatin1(EditorForms::TfrmCorkboardEditor);
    default: return QString::fromLatin1(EditorForms::TfrmAnyFileEditor);
    }
}

// Compares the answer of the virtual GetEditorFormClass for the content view, so a kind that names
// its own form there need not override this too.
bool TBaseDocTypeServiceImpl::HasOwnEditor(const QString& projectFolder, const QString& path)
{
    const TfrmBaseEditorClass c = GetEditorFormClass(projectFolder, path, TFileViewMode::fvmDocContent);
    return !c.isEmpty() && c != QLatin1String(EditorForms::TfrmAnyFileEditor);
}

bool TBaseDocTypeServiceImpl::RetrieveDocProperties(const QString& path, const IWordDocumentPtr&, TSQLProjectData*,
                                                    TSQLFileMeta& meta, TDocPropsResult& result, TFileOperationType,
                                                    bool, TDocPropTypes props)
{
    result.Clear();
    const bool asked = Asked(props, TDocPropType::dptFileModTime);
    // A time at the epoch (0 ms) counts as never read, like an invalid one, and is filled in even
    // when the caller did not ask for it.
    const bool unset = !meta.FileModTimeUtc.isValid() || meta.FileModTimeUtc.toMSecsSinceEpoch() == 0;
    if (!asked && !unset)
        return false;
    const QDateTime t = QzFileUtils::GetFileModificationTimeUtc(path, true);
    if (!t.isValid())
        return false;
    // Kept before the row is overwritten: the column is listed only for a first or a newer time,
    // while an older one changes just the row in memory.
    const QDateTime previous = meta.FileModTimeUtc;
    meta.FileModTimeUtc = t;
    if (!previous.isValid() || t > previous)
        AppendChangedField(result.MetaChangedFields, QStringLiteral("FileModTimeUtc"));
    return false;
}

// The null document tells an overriding RetrieveDocProperties that nothing is open; the base
// ignores the application object.
bool TBaseDocTypeServiceImpl::RetrieveDocPropertiesFromFile(const QString& path, TSQLProjectData* projectData,
                                                            TSQLFileMeta& meta, TDocPropsResult& result,
                                                            TFileOperationType operation, const IWordApplicationPtr&,
                                                            bool closeDoc, TDocPropTypes props)
{
    return RetrieveDocProperties(path, nullptr, projectData, meta, result, operation, closeDoc, props);
}

QString TBaseDocTypeServiceImpl::GetNewDocFilePath(const QString& targetFolder, const QString& docName)
{
    QString name = docName;
    // Cuts from the last dot on: "Plan.docx" in a kind with ".txt" becomes "Plan.txt".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    QString path = QzFileUtils::JoinPath(targetFolder, name + GetDefaultFileExt());
    QzFileUtils::MakeFileNameUnique(path);
    return path;
}
