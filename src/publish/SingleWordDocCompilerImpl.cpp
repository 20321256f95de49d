#include "publish/SingleWordDocCompilerImpl.h"
#include "foundation/QzFileOps.h"

#include "app/AppUtils.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/FolderMgr.h"
#include "data/project/ProjectDb.h"
#include "data/publish/SQLPublishProcess.h"
#include "docx/DocxBibliography.h"
#include "docx/DocxPackage.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzThreadUtilsU.h"
#include "office/OfficeDocument.h"
#include "office/OfficeInstallation.h"
#include "office/OfficeInstance.h"
#include "office/OfficeWordOps.h"
#include "publish/framework/PublishRegistries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryFile>

using QzAppHooks::TranslateText;

namespace {

QString Tr(const char* key, const char* text)
{
    return TranslateText(QString::fromLatin1(key), QString::fromUtf8(text));
}

QString FillPct(QString pattern, const QStringList& values)
{
    for (const QString& v : values) {
        const qsizetype at = pattern.indexOf(u'%');
        if (at < 0)
            break;
        pattern.replace(at, 1, v);
    }
    return pattern;
}

bool IsWordDocExt(const QString& path)
{
    const QString ext = QFileInfo(path).suffix();
    return ext.compare(QLatin1String("docx"), Qt::CaseInsensitive) == 0
        || ext.compare(QLatin1String("doc"), Qt::CaseInsensitive) == 0;
}

} // namespace

int TSingleWordDocCompilerImpl::WordBreakTypeOf(TDocBreakType aBreak)
{
    switch (aBreak) {
    case TDocBreakType::dbtNoBreak: return 0;
    case TDocBreakType::dbtSectionBreakNextPage: return 2;
    case TDocBreakType::dbtSectioinBreakContinuous: return 3;
    default: return 7;
    }
}

void TSingleWordDocCompilerImpl::RecycleTarget(const QString& aTarget)
{
    // the user's earlier result goes where the desktop can give it back, never away for good
    const QFileInfo fi(aTarget);
    if (fi.isFile() || fi.isSymLink()) {
        QFile f(aTarget);
        if (!f.moveToTrash())
            throw EAppBaseException(QStringLiteral("Could not recycle existing target document: ") + f.errorString()
                                    + QStringLiteral(": ") + aTarget);
    } else if (fi.isDir()) {
        QFile f(aTarget);
        if (!f.moveToTrash())
            throw EAppBaseException(
                QStringLiteral("Could not recycle a folder with the same name as our target document: ") + aTarget);
    }
}

bool TSingleWordDocCompilerImpl::AppendFolderDocs(const QString& aFolder, QList<TCombinedDocEntry>& aDocs)
{
    const QString prj = GetProjectFolder();
    auto root = std::make_unique<TFileSysObjEx>();
    // the compiler outlives the walk; the loader only borrows it as its metadata provider
    const std::shared_ptr<IMetadataProvider> provider(static_cast<IMetadataProvider*>(this), [](IMetadataProvider*) {});
    TFolderMgr::LoadSingleFileSysObj(prj, aFolder, *root);
    TFolderMgr::LoadFolderContent(prj, aFolder, true, root.get(), false, GetDocFileMask(), provider, QStringList(),
                                  nullptr);
    if (!root->HasChildren())
        return true;
    root->ChildrenEx()->SortByDisplayIndex(false);
    const QString trash = TAppUtils::GetProjectTrashFolder(prj);
    TFileSysObjExList* list = root->ChildrenEx();
    for (int i = 0; i < list->Count(); ++i) {
        if (CheckCancelled())
            return false;
        TFileSysObjEx* e = list->Items(i);
        const QString path = e->FullPath();
        if (e->IsHidden() || e->IsTemporary() || e->IsSymLink()
            || TFolderMgr::IsTempOrInternalFileSysObj(e->GetFileNameAndExt()) || IsParentChildRelationship(trash, path)
            || !IsIncludedInPublishing(path, e->IsDirectory()))
            continue;
        if (e->IsDirectory()) {
            if (!AppendFolderDocs(path, aDocs))
                return false;
            continue;
        }
        if (!IsWordDocExt(path))
            continue;
        auto row = GetCachedFileMetadata(path, true, true, false);
        if (!row)
            continue;
        aDocs.append({path, row->BreakTypeToInsertBefore});
    }
    return true;
}

int TSingleWordDocCompilerImpl::ApplyBibliographyFromProject(const QString& aDocPath)
{
    if (!ProjectData() || ProjectData()->BibliographyList.Count() == 0)
        return 0;
    auto pkg = TDocxPackage::Load(aDocPath);
    const QString main = pkg->MainDocumentPart();
    QSet<QString> have;
    for (const pugi::xml_node& s : DocxBibliography::Sources(*pkg, main))
        have.insert(DocxBibliography::Tag(s));
    int added = 0;
    const TBibliographySourceList& list = ProjectData()->BibliographyList;
    for (int i = 0; i < list.Count(); ++i) {
        const TBibliographySource* src = list.GetItem(i);
        if (!src || src->XmlData.trimmed().isEmpty() || have.contains(src->SourceUid))
            continue;
        try {
            DocxBibliography::AddSource(*pkg, main, src->XmlData);
            have.insert(src->SourceUid);
            ++added;
        } catch (const std::exception& e) {
            // one malformed source does not cost the others theirs
            NotifyText(QStringLiteral("Skipped a bibliography source (%1): %2")
                           .arg(src->SourceUid, QString::fromUtf8(e.what())),
                       PublishState::NonFatalError);
        }
    }
    if (added > 0)
        pkg->SaveToFile(aDocPath);
    return added;
}

bool TSingleWordDocCompilerImpl::AssembleTargetDoc(const QString& aTarget)
{
    NotifyText(QStringLiteral("Word Version Number: ") + TOfficeInstallation::VersionText(), PublishState::Undefined);
    NotifyText(QStringLiteral("Word Version Number (default): ") + TOfficeInstallation::VersionText(),
               PublishState::Undefined);
    NotifyText(QStringLiteral("Word Version Name (default): ") + TOfficeInstallation::VersionReport(),
               PublishState::Undefined);

    QList<TCombinedDocEntry> docs;
    if (!AppendFolderDocs(SourceRootFolder(), docs))
        return false;

    // An office of the run's own, not the process-wide one: it ends with the run.
    FOffice = std::make_shared<TOfficeInstance>();
    std::shared_ptr<TOfficeDocument> doc = FOffice->NewDocument();
    const auto closeDoc = qScopeGuard([&] {
        try {
            doc->Close();
        } catch (...) {}
    });
    const QString styleFile = QzFileUtils::JoinPath(GetProjectFolder(), QStringLiteral("Global-Styles.dotx"));
    if (QzFileUtils::IsExistingFile(styleFile))
        doc->LoadStylesFromTemplate(styleFile);

    const QString prj = GetProjectFolder();
    for (const TCombinedDocEntry& e : std::as_const(docs)) {
        if (CheckCancelled())
            return false;
        NotifyText(FillPct(QStringLiteral("%: %"),
                           {Tr("lngProcessing", "Processing"),
                            TAppUtils::GetMeaningfullRepresentativeFileName(prj, e.Path, true)}),
                   PublishState::Undefined);
        doc->AppendBreak(WordBreakTypeOf(e.Break));
        // a copy, so that a document open in the user's editor is read as it is on disk and never locked
        const QString copy = OfficeWordOps::MakeTempCopyPath(OfficeWordOps::PrivateTempFolder(), e.Path);
        if (!QFile::copy(e.Path, copy))
            throw EAppBaseException(QStringLiteral("Could not copy the document: ") + e.Path);
        const auto removeCopy = qScopeGuard([&] { QFile::remove(copy); });
        doc->AppendDocument(copy);
        if (FPublishResult)
            ++FPublishResult->FCompiledFileCount;
    }

    // written beside the target under a name of its own, and renamed only once complete
    const QFileInfo target(aTarget);
    QTemporaryFile temp(QzFileUtils::JoinPath(
        target.absolutePath(), QStringLiteral(".") + target.completeBaseName() + QStringLiteral(".XXXXXX.docx")));
    temp.setAutoRemove(true);
    if (!temp.open())
        throw EAppBaseException(QStringLiteral("Could not create a file in the output folder: ")
                                + target.absolutePath());
    temp.close();
    doc->StoreTo(temp.fileName(), QStringLiteral("MS Word 2007 XML"));
    ApplyBibliographyFromProject(temp.fileName());
    QzFileUtils::GiveNewFilePermissions(temp.fileName()); // the user's document, not a private file
    if (!QFile::rename(temp.fileName(), aTarget))
        throw EAppBaseException(QStringLiteral("Could not write the target document: ") + aTarget);
    temp.setAutoRemove(false);
    return true;
}

void TSingleWordDocCompilerImpl::FinishCompile(bool aSuccess)
{
    NotifyText(Tr("lngFinalizingWordInst", "Shutting down Microsoft Word instance..."), PublishState::Undefined);
    CloseCompileWordApp();
    QString text;
    int state;
    const int count = FPublishResult ? FPublishResult->FCompiledFileCount : 0;
    if (aSuccess) {
        SaveLastCompileData(DestRootFolder());
        text = count <= 0 ? Tr("lngNoFilesChangedSinceLastCompile", "No documents were changed since last generation.")
                          : FillPct(Tr("lngMergedXDocs", "Merged % documents!"), {QString::number(count)});
        state = PublishState::Succeeded;
    } else {
        text = FTerminationSignal && FTerminationSignal->IsSignaled() ? Tr("lngUserCancelled", "User cancelled")
                                                                      : Tr("lngCompileFailed", "Compilation failed!");
        state = PublishState::Failed;
    }
    NotifyText(text + QStringLiteral(" ") + Tr("lngRightclickForActions", "Right click for actions"), state);
}

void TSingleWordDocCompilerImpl::CloseCompileWordApp()
{
    // The instance's end stops its office, waits for it and then ends its process group.
    FOffice.reset();
}

bool TSingleWordDocCompilerImpl::CompileProject(TSQLPublishProcess* aPublishProcess, TQzWorkerThread* aWorker,
                                                const std::shared_ptr<TQzSignal>& aTerminationSignal,
                                                const QString& aDestRootFolder, const TPublishContext& aContext,
                                                TPublishResult* aPublishResult)
{
    TBaseProjectCompiler::CompileProject(aPublishProcess, aWorker, aTerminationSignal, aDestRootFolder, aContext,
                                         aPublishResult);
    LoadLastCompileData(aDestRootFolder);
    const QString name = aPublishProcess ? aPublishProcess->Settings.LocalTargetFileName().trimmed() : QString();
    if (name.isEmpty() || name.contains(u'/') || name == QLatin1String(".") || name == QLatin1String(".."))
        throw EAppBaseException(
            Tr("lngPlzSetLocalFolderAndFileName", "Please setup the local output folder and filename!"));
    const QString target = QzFileUtils::JoinPath(aDestRootFolder, name);
    RecycleTarget(target);
    if (FTerminationSignal && FTerminationSignal->IsSignaled()) {
        FinishCompile(false);
        return false;
    }
    bool result = false;
    try {
        result = AssembleTargetDoc(target);
    } catch (...) {
        FinishCompile(false);
        throw;
    }
    if (result)
        NotifyText(QString(), PublishState::LocalOutputReady);
    FinishCompile(result);
    return result;
}

QString TSingleWordDocPublishImpl::GetDefaultOutputFileName(const QString& aProjectFolder)
{
    return QzFileUtils::GetLastPathElement(aProjectFolder) + QStringLiteral("-compiled.docx");
}

namespace SingleWordDocPublishing {

void Register()
{
    TProjectCompilerProvider::GetInst().RegisterProjectCompiler(TPublishType::ptCombinedWordDoc, [] {
        return std::shared_ptr<IProjectCompiler>(std::make_shared<TSingleWordDocCompilerImpl>());
    });
    TPublishServiceProvider::GetInst().RegisterPublishService(TPublishType::ptCombinedWordDoc, [] {
        return std::shared_ptr<IPublishService>(std::make_shared<TSingleWordDocPublishImpl>());
    });
}

} // namespace SingleWordDocPublishing
