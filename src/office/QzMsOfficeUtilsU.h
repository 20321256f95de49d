#pragma once

// Facts about the office application the program drives.

#include "foundation/QzUtils.h"
#include "docx/WordObjectModel.h"

#include <QString>

enum class TOfficeAppType : int { oatWord };

class TQzMsOfficeUtils
{
public:
    /// `app` := the office application named by `appComObjectName` (`GetOleServerNameByAppType`): with
    /// `tryUseExistingInstance` the process-wide private one, else a new one of its own. True when `app`
    /// holds an application. Raises "LibreOffice is not installed" when it is not, and an error naming
    /// the entry point for any other name.
    static bool TryConnectToOfficeAppComObject(const QString& appComObjectName, IWordApplicationPtr& app,
                                               bool tryUseExistingInstance);
    /// The office's automation entry point for the type ("com.sun.star.frame.Desktop" for `oatWord`).
    static QString GetOleServerNameByAppType(TOfficeAppType appType);
    /// The office's launcher ("soffice" for `oatWord`).
    static QString GetExeNameByAppType(TOfficeAppType appType);
    /// The office runs in its own process and talks over a pipe, so its bitness never has to match
    /// ours; it is reported as our build's. `bbUnknown` when the office is not installed.
    static TBinaryBitness GetInstalledOfficeAppBitness(TOfficeAppType appType);
    /// "Unknown", "32-Bit" or "64-Bit".
    static QString GetInstalledOfficeAppBitnessName(TOfficeAppType appType);
};
