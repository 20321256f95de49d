/*
 * Answers for the one application type declared, `oatWord`: its entry point, its launcher, its
 * bitness and an application object to work with. `TryConnectToOfficeAppComObject` compares the
 * name it gets with the one from `GetOleServerNameByAppType`, so callers fetch the name there and
 * pass it on unchanged.
 */
#include "office/QzMsOfficeUtilsU.h"

#include "office/OfficeInstallation.h"
#include "office/OfficeWordApplication.h"
#include "office/QzOLEUtils.h"

bool TQzMsOfficeUtils::TryConnectToOfficeAppComObject(const QString& appComObjectName, IWordApplicationPtr& app,
                                                      bool tryUseExistingInstance)
{
    // Cleared before the checks, so a caller that catches an exception from them holds null and
    // not its former application.
    app.reset();
    if (appComObjectName != GetOleServerNameByAppType(TOfficeAppType::oatWord))
        throw EOfficeError(QStringLiteral("No office application is known as \"%1\"").arg(appComObjectName));
    TOfficeInstallation::RequireInstalled();
    if (tryUseExistingInstance)
        app = TOfficeWordApplication::PrivateApplication();
    else
        app = TOfficeWordApplication::Create();
    return app != nullptr;
}

QString TQzMsOfficeUtils::GetOleServerNameByAppType(TOfficeAppType appType)
{
    return appType == TOfficeAppType::oatWord ? QStringLiteral("com.sun.star.frame.Desktop") : QString();
}

QString TQzMsOfficeUtils::GetExeNameByAppType(TOfficeAppType appType)
{
    return appType == TOfficeAppType::oatWord ? QStringLiteral("soffice") : QString();
}

TBinaryBitness TQzMsOfficeUtils::GetInstalledOfficeAppBitness(TOfficeAppType appType)
{
    if (appType != TOfficeAppType::oatWord || !TOfficeInstallation::IsInstalled())
        return TBinaryBitness::bbUnknown;
    // Taken from this build's pointer size: 8 bytes give 64-bit, else 32-bit.
    return sizeof(void*) == 8 ? TBinaryBitness::bb64bit : TBinaryBitness::bb32bit;
}

QString TQzMsOfficeUtils::GetInstalledOfficeAppBitnessName(TOfficeAppType appType)
{
    return QzUtils::BinaryBitnessToStr(GetInstalledOfficeAppBitness(appType));
}
