#include "word/AppImplForMSWord.h"

#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/EndUserBug.h"
#include "foundation/QzFileUtils.h"
#include "word/MSWordDataModule.h"
#include "word/engine/NativeWordApplication.h"
#include "word/office/OfficeInstallation.h"
#include "word/office/OfficeInstance.h"

#include <QFileInfo>
#include <stdexcept>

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
    if (!AppGlobals::IsMsWordFileExt(QStringLiteral(".") + QFileInfo(destPath).suffix()))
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

void TAppImplForMSWord::InitHostApp(TAppContext& context, bool lastSettingsCheckOk)
{
    FMouseWatcher = std::make_unique<TMouseWheelWatcher>();
    FMouseWatcher->Start();
    if (!dmMSWord) {
        dmMSWord = new TdmMSWord();
        dmMSWord->AppCtx = &context;
    }
    // Only an office that passed the settings check is started with the program; otherwise it
    // starts when the first document opens.
    if (lastSettingsCheckOk)
        dmMSWord->EnsureConnectedToWordApp();
}

void TAppImplForMSWord::FinalizeHostApp()
{
    if (FMouseWatcher) {
        FMouseWatcher->Stop();
        FMouseWatcher.reset();
    }
    delete std::exchange(dmMSWord, nullptr);
    TOfficeInstance::ReleaseSharedVisibleInstance();
}

void TAppImplForMSWord::AddSystemInfoToBugReport(TEndUserBug& report)
{
    const QString version = TOfficeInstallation::IsInstalled() ? TOfficeInstallation::VersionText() : QString();
    report.RawTextByExceptionCatcher = QStringLiteral("MS Word Ver String: LibreOffice %1\nMS Word Bitness: 64-Bit\nMS Word Ver Number: %1\n")
                                           .arg(version) +
                                       report.RawTextByExceptionCatcher;
}

void TAppImplForMSWord::ResetHostAppConnection()
{
    TBaseOfficeAppImpl::ResetHostAppConnection();
    if (dmMSWord)
        dmMSWord->RecreateWordApplicationOleObject();
}
