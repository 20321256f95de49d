/*
 * Answers name and bitness questions about an office application by its type. Word is the one type
 * with values; another type gives an empty string or an unknown bitness.
 */
#include "QzMsOfficeUtilsU.h"

#include "OfficeInstallation.h"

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
    // Taken from this program's own pointer size, not read from the office binary: 8 bytes answers
    // 64 bit, anything else 32 bit.
    return sizeof(void*) == 8 ? TBinaryBitness::bb64bit : TBinaryBitness::bb32bit;
}

QString TQzMsOfficeUtils::GetInstalledOfficeAppBitnessName(TOfficeAppType appType)
{
    return QzUtils::BinaryBitnessToStr(GetInstalledOfficeAppBitness(appType));
}
