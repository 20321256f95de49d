#include "word/AppImplForMSWord.h"

#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "data/project/FileSysObjEx.h"
#include "ui/QzFormClassProvider.h"
#include "ui/Wait.h"
#include "office/OfficeWordOps.h"
#include "app/AppLang.h"
#include "app/EndUserBug.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzNestedWork.h"
#include "office/OfficeDocument.h"
#include "word/MSWordDataModule.h"
#include "docx/NativeWordApplication.h"
#include "office/OfficeInstallation.h"
#include "office/OfficeInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QScopeGuard>
#include <future>
#include <stdexcept>

namespace {
Q_LOGGING_CATEGORY(lcAppImplForMSWord, "quire.word.app")

/// The office the editors open documents in (the word module's), which serialises its start under its
/// own lock: a document opened meanwhile on the UI thread waits for a start made here instead of
/// making a second one.
std::shared_ptr<TOfficeInstance> editorsOffice()
{
    return dmMSWord ? dmMSWord->Instance() : TOfficeInstance::SharedVisibleInstance();
}

/// The path as the writer knows it inside the project: without the project folder and its delimiter.
QString RelativeToProject(const QString& aProjectFolder, const QString& aPath)
{
    const QString prefix = QzFileUtils::AddTrailingPathDelimiter(aProjectFolder);
    return aPath.startsWith(prefix, Qt::CaseInsensitive) ? aPath.mid(prefix.size()) : aPath;
}

/// The old Word documents (".doc", any case) below the folder but those `skip` names (temporary and
/// internal files), in the order the folders list them; links are not followed. Looks at every
/// folder of the project: asks `stop` between folders, and gives what it found so far once it says so.
QStringList FindDocFiles(const QString& aFolder, const std::function<bool(const QString&)>& skip,
                         const std::function<bool()>& stop)
{
    QStringList found;
    std::vector<QString> folders{aFolder};
    while (!folders.empty() && !(stop && stop())) {
        const QString folder = folders.back();
        folders.pop_back();
        std::vector<QString> below;
        QzFileUtils::IterateFolder(
            folder,
            [&](const QString&, const TSearchRec& rec) {
                if (rec.Attr & faDirectory)
                    below.push_back(QzFileUtils::JoinPath(folder, rec.Name));
                else if (rec.Name.endsWith(QLatin1String(".doc"), Qt::CaseInsensitive) && !skip(rec.Name))
                    found << QzFileUtils::JoinPath(folder, rec.Name);
                return true;
            },
            false);
        // Walked in the order listed, as a walk that goes down at once.
        folders.insert(folders.end(), below.rbegin(), below.rend());
    }
    return found;
}
} // namespace

TAppImplForMSWord::~TAppImplForMSWord()
{
    FinalizeHostApp();
}

QString TAppImplForMSWord::GetAppDescription() const
{
    return QStringLiteral("Bring Project-based Writing and Website Authoring to Word");
}

QString TAppImplForMSWord::GetDefaultStyleTemplateFilePath() const
{
    return GetAppDataFolder() + QStringLiteral("/DefaultGlobalStyles.dotx");
}

QString TAppImplForMSWord::GetMainDocTypeName() const
{
    return AppLang::Translate(QStringLiteral("lngMsWordDocName"), QStringLiteral("MS Word Document (.docx)"));
}

QString TAppImplForMSWord::GetAppIdentifier() const
{
    return AppGlobals::AppDisplayName() + QStringLiteral("ForMSWord");
}

bool TAppImplForMSWord::CopyDocument(const QString& srcPath, const QString& destPath)
{
    if (!AppGlobals::IsMsWordFileExt(QzFileUtils::ExtractFileExt(destPath)))
        return false;
    if (QzFileUtils::PathsEqual(srcPath, destPath, false))
        throw std::runtime_error("aSrcDocPath should not equal aDestDocPath!");
    // Styles are merged by our own engine on the files; no office is needed for it.
    auto app = TNativeWordApplication::Create();
    TWordOpenArgs args;
    args.FileName = destPath;
    auto doc = app->Open(args);
    try {
        doc->CopyStylesFromTemplate(srcPath);
        doc->Save();
    } catch (...) {
        doc->Close(false);
        throw;
    }
    doc->Close(false);
    return true;
}

int TAppImplForMSWord::ApplyProjectStylesToDocs(const QString& styleFile, const TFileSysObjExList& docs, TWait* wait,
                                                QString& errorText, bool)
{
    errorText.clear();
    int failures = 0;
    const TOfficeDialogWatcherStart watching = StartThreadToBringAnyHiddenOfficeDialogsToFront();
    QString tmpl = styleFile;
    const auto cleanUp = qScopeGuard([&] {
        if (tmpl != styleFile)
            QFile::remove(tmpl);
    });
    if (QFileInfo(styleFile).suffix().compare(QLatin1String("dotx"), Qt::CaseInsensitive) != 0) {
        // Styles are copied from a template; a document is cloned as one (only its content type
        // differs), by our own engine.
        tmpl = OfficeWordOps::MakeTempCopyPath(OfficeWordOps::PrivateTempFolder(), QStringLiteral("styles.dotx"));
        try {
            auto app = TNativeWordApplication::Create();
            TWordOpenArgs open;
            open.FileName = styleFile;
            open.ReadOnly = true;
            auto doc = app->Open(open);
            TWordSaveAsArgs save;
            save.FileName = tmpl;
            save.FileFormat = WordSaveFormat::Dotx;
            doc->SaveAs(save);
            doc->Close(false);
        } catch (const std::exception&) {
            // reported below by the missing template
        }
        if (!QFileInfo(tmpl).isFile())
            throw std::runtime_error("Failed cloning the project style file as .dotx template file!");
    }
    const int n = docs.Count();
    for (int i = 0; i < n; ++i) {
        TFileSysObjEx* fso = docs.Items(i);
        const QString path = TAppUtils::GetActualDocumentFilePath(fso);
        if (wait)
            wait->SetProgressText(AppLang::FillPercentPlaceholders(
                AppLang::Translate(QStringLiteral("lngCopyingStylesMsg"),
                                   QStringLiteral("Copying styles to % of %: %")),
                {QString::number(i + 1), QString::number(n), fso ? fso->NameWithExt() : QFileInfo(path).fileName()}));
        try {
            if (QFileInfo(path).isFile() && !CopyDocument(tmpl, path))
                ++failures;
        } catch (const std::exception& e) {
            ++failures;
            if (!errorText.isEmpty())
                errorText += QStringLiteral("\n\n");
            errorText += path + QStringLiteral(": \n") + QString::fromUtf8(e.what());
        }
        if (wait)
            wait->StepProgressBar(1);
    }
    return failures;
}

std::function<QWidget*(QObject*)>& TAppImplForMSWord::OutlineOptionsFormFactory()
{
    static std::function<QWidget*(QObject*)> factory;
    return factory;
}

void TAppImplForMSWord::RegisterFormClasses()
{
    TBaseOfficeAppImpl::RegisterFormClasses();
    if (OutlineOptionsFormFactory())
        TQzFormClassProvider::GetInst().RegisterFormClass(QString::fromLatin1(OutlineOptionsFormClass),
                                                          OutlineOptionsFormFactory());
}

void TAppImplForMSWord::InitHostApp(TAppContext& context, bool lastSettingsCheckOk)
{
    // Offices an earlier run left behind when it was killed go now, beside the window's start, not
    // when this run first needs an office (which may be never).
    if (!FLeftoverSweep.valid())
        FLeftoverSweep = std::async(std::launch::async, [] { TOfficeInstance::EndLeftoverInstancesOnce(); });
    FMouseWatcher = std::make_unique<TMouseWheelWatcher>();
    FMouseWatcher->Start();
    // The file model knows the project's style template by its name from here on (its note, the
    // outline's guards, the lists of the project's documents).
    TFileSysObjEx::SetGlobalStylesDocName(GetProjectStyleTemplateFileName());
    if (!dmMSWord) {
        dmMSWord = new TdmMSWord();
        dmMSWord->AppCtx = &context;
    }
    // Only an office that passed the settings check is started with the program, on a worker (the
    // first window does not wait for it); otherwise it starts when the first document opens.
    if (lastSettingsCheckOk)
        dmMSWord->StartInBackground();
}

void TAppImplForMSWord::FinalizeHostApp()
{
    if (FMouseWatcher) {
        FMouseWatcher->Stop();
        FMouseWatcher.reset();
    }
    delete std::exchange(dmMSWord, nullptr);
    if (FLeftoverSweep.valid())
        FLeftoverSweep.wait();
    // Every office the program started ends with it: the one the user edits in and the private one
    // of the conversions, side by side (each may take its bound).
    auto privateEnded = std::async(std::launch::async, [] { TOfficeInstance::ReleasePrivateInstance(); });
    TOfficeInstance::ReleaseSharedVisibleInstance();
    privateEnded.wait();
}

void TAppImplForMSWord::StartHostAppIfNeeded()
{
    const std::shared_ptr<TOfficeInstance> office = editorsOffice();
    if (office->IsRunning())
        return;
    try {
        office->EnsureStarted();
    } catch (const std::exception& e) {
        qCWarning(lcAppImplForMSWord) << "LibreOffice could not be started ahead of the first document:" << e.what();
    }
}

bool TAppImplForMSWord::HostAppMayNeedStarting() const
{
    return !editorsOffice()->SeemsRunning();
}

void TAppImplForMSWord::AddSystemInfoToBugReport(TEndUserBug& report)
{
    const QString version = TOfficeInstallation::IsInstalled() ? TOfficeInstallation::VersionText() : QString();
    report.RawTextByExceptionCatcher =
        QStringLiteral("MS Word Ver String: LibreOffice %1\nMS Word Bitness: 64-Bit\nMS Word Ver Number: %1\n")
            .arg(version)
        + report.RawTextByExceptionCatcher;
}

void TAppImplForMSWord::ResetHostAppConnection()
{
    TBaseOfficeAppImpl::ResetHostAppConnection();
    if (dmMSWord)
        dmMSWord->RecreateWordApplicationOleObject();
}

bool TAppImplForMSWord::UpgradeProjectIfNeeded(TAppContext& ctx, TWorkSpaceContext& ws, const QString& projectFolder,
                                               TProjectDb& db, TSQLProjectData& row, TMetadataDbMgr& mgr,
                                               bool showConfirmationDialogs,
                                               const std::function<void(const QString&)>& showProgress)
{
    TBaseOfficeAppImpl::UpgradeProjectIfNeeded(ctx, ws, projectFolder, db, row, mgr, showConfirmationDialogs,
                                               showProgress);
    return UpgradeDocFilesAsDocxFiles(projectFolder, showConfirmationDialogs, showProgress);
}

bool TAppImplForMSWord::UpgradeDocFilesAsDocxFiles(const QString& projectFolder, bool showConfirmations,
                                                   const std::function<void(const QString&)>& showProgress)
{
    // Every folder of the project is looked at (a large project's thousands): on a worker while the
    // window answers. A close or quit meanwhile stops the look, and the upgrade with it.
    const QStringList found = QzNestedWork::RunServingEvents([this, projectFolder] {
        return FindDocFiles(
            projectFolder, [this](const QString& name) { return IsTempOrInternalFileSysObj(name); },
            &QzNestedWork::StopRequested);
    });
    if (QzNestedWork::StopRequested())
        return false;
    if (found.isEmpty())
        return true;
    if (showConfirmations) {
        const QString q =
            AppLang::Translate(QStringLiteral("lngConfirmUpgradeDocFilesAsDocxFiles"),
                               QStringLiteral("There are old Word documents (.doc) in the project folder and they "
                                              "must be upgraded to the new format (.docx). Continue?"))
            + QStringLiteral("\n\nThe .doc files will be moved to the trash after they are converted to .docx.");
        const auto ask = Confirm ? Confirm : [](const QString& text) {
            return QMessageBox::question(nullptr, QString(), text, QMessageBox::Yes | QMessageBox::No)
                == QMessageBox::Yes;
        };
        if (!ask(q))
            return false;
    }
    QStringList failed;
    auto office = TOfficeInstance::PrivateInstance();
    for (const QString& path : found) {
        QString target = path.left(path.size() - 4) + QStringLiteral(".docx");
        QzFileUtils::MakePathUnique(target);
        if (showProgress)
            showProgress(QStringLiteral("%1: %2 -> %3")
                             .arg(AppLang::Translate(QStringLiteral("lngConverting"), QStringLiteral("Converting")),
                                  RelativeToProject(projectFolder, path), QFileInfo(target).fileName()));
        try {
            // On a worker of its own: the window keeps painting and answering while the office works.
            QzNestedWork::RunServingEvents([&office, &path, &target] {
                auto doc = office->LoadDocument(path, TOfficeLoadOptions{true, true, {}});
                doc->StoreTo(target, QStringLiteral("MS Word 2007 XML"));
                doc->Close();
            });
        } catch (const std::exception&) {
            failed << path;
            continue;
        }
        // the old file stays recoverable: a lossy conversion must not be final
        if (QFileInfo(target).isFile() && !QFile::moveToTrash(path))
            failed << path + QStringLiteral(" (converted, but could not be moved to the trash)");
    }
    if (!failed.isEmpty())
        QzAppHooks::MsgBoxErr(
            AppLang::Translate(
                QStringLiteral("lngCouldntConvertFollowingDocFiles"),
                QStringLiteral("Couldn't upgrade the following files from old Word format (.doc)  to "
                               "the new Word format (.docx). Make sure LibreOffice is setup as recommended!"))
            + QStringLiteral("\n\n") + failed.join(QLatin1Char('\n')));
    return true;
}
