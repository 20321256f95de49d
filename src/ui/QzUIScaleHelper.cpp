/*
 * Turns a user-chosen factor into font and control sizes and keeps the one helper the process
 * shares. The factor starts as parameter text, is parsed independently of the locale and then
 * reduced to a positive finite number, so the scaling methods can multiply without checking again.
 * The shared helper sits behind a mutex and is made on first use or put in place by the start-up.
 */
#include "ui/QzUIScaleHelper.h"

#include "foundation/ParamManager.h"

#include <QLocale>
#include <QLoggingCategory>
#include <cmath>
#include <memory>
#include <mutex>

Q_LOGGING_CATEGORY(lcUiScale, "quire.ui.scale")

namespace {

const QString kCustomUiScale = QStringLiteral("confCustomUiScale");
const QString kUiFontScale = QStringLiteral("confUIFontScale");

std::mutex gHelperLock;
std::unique_ptr<TQzUIScaleHelper> gHelper;

float readUserScale()
{
    // Registration comes first so that the parameter exists, with its default "1", when it is
    // read.
    TQzUIScaleHelper::RegisterParams();
    const QString text = TParamManager::ValueToText(TParamManager::GetInstance().GetParamValue(kCustomUiScale));
    float scale = 1.0f;
    // Only text that is no finite number fails here; "0" or "-2" parses and is turned into 1 later
    // by usableScale.
    if (!TQzUIScaleHelper::TryParseScale(text, scale)) {
        qCWarning(lcUiScale).noquote() << "The interface scale" << text << "in" << kCustomUiScale
                                       << "is not a number; using 1";
        return 1.0f;
    }
    return scale;
}

} // namespace

namespace QzUiScale {
int RoundHalfEven(float value)
{
    // nearbyint follows the current rounding mode, which is to-nearest-even unless someone changed it
    return static_cast<int>(std::nearbyint(value));
}
} // namespace QzUiScale

TQzUIScaleHelper::TQzUIScaleHelper(int aDesignTimeFontSizePt, int aDesignTimeFontSizePtForHtml)
    : TQzUIScaleHelper(aDesignTimeFontSizePt, aDesignTimeFontSizePtForHtml, readUserScale())
{}

namespace {

// A scale of 0 or less, or one that is not a finite number, would make every size 0 or negative:
// such a value counts as 1, and says so in the log.
float usableScale(float scale)
{
    if (std::isfinite(scale) && scale > 0.0f)
        return scale;
    qCWarning(lcUiScale) << "The interface scale" << scale << "is not a positive number; using 1";
    return 1.0f;
}

} // namespace

TQzUIScaleHelper::TQzUIScaleHelper(int aDesignTimeFontSizePt, int aDesignTimeFontSizePtForHtml, float aUserScale)
    : FScaledHtmlFontSizePt(aDesignTimeFontSizePtForHtml),
      FUserCustomScale(usableScale(aUserScale)),
      FDesignTimeFontSizePt(aDesignTimeFontSizePt)
{
    // Computed in the body because FScaledFontSizeInPoint is declared before FUserCustomScale: in
    // the initializer list ScaleFontSize would read a scale not yet set.
    FScaledFontSizeInPoint = ScaleFontSize(FDesignTimeFontSizePt);
}

void TQzUIScaleHelper::SetUserCustomScale(float aScale)
{
    FUserCustomScale = usableScale(aScale);
    FScaledFontSizeInPoint = ScaleFontSize(FDesignTimeFontSizePt);
}

int TQzUIScaleHelper::ScaleFontSize(int aOriginalPoint) const
{
    if (FUserCustomScale == 0.0f || FUserCustomScale == 1.0f)
        return aOriginalPoint;
    // Halves go to the even neighbour: 9 at 1.5 is 13.5 and gives 14, while 9 at 0.5 is 4.5 and
    // gives 4.
    return QzUiScale::RoundHalfEven(static_cast<float>(aOriginalPoint) * FUserCustomScale);
}

int TQzUIScaleHelper::ScaleControlSize(int aOriginalSize, quint16 aMinSize) const
{
    const int v = ScaleFontSize(aOriginalSize);
    // The minimum is compared after scaling and is not scaled itself: 10 at 0.5 gives 5, which a
    // minimum of 8 raises to 8.
    return (aMinSize != 0 && v < aMinSize) ? aMinSize : v;
}

void TQzUIScaleHelper::RegisterParams()
{
    TParamManager& pm = TParamManager::GetInstance();
    // Held over both the check and the registration, so that another thread taking this lock
    // cannot register the same name in between.
    std::lock_guard<std::recursive_mutex> lock(pm.Lock());
    for (const QString& name : {kCustomUiScale, kUiFontScale})
        if (!pm.HasParam(name))
            pm.RegisterParam(name, QStringLiteral("1"), TParamSystemScope::ssGlobal, TParamPersistenceScope::psLocal,
                             TParamEncryption::peEncryptionOff);
}

bool TQzUIScaleHelper::TryParseScale(const QString& text, float& scale)
{
    bool ok = false;
    const float v = QLocale::c().toFloat(text.trimmed(), &ok);
    // The conversion also accepts "inf" and "nan", hence the finite check; on failure `scale`
    // keeps the caller's value.
    if (!ok || !std::isfinite(v))
        return false;
    scale = v;
    return true;
}

TQzUIScaleHelper& UIScaleHelper()
{
    std::lock_guard<std::mutex> lock(gHelperLock);
    // The constructor runs with gHelperLock held, and this mutex is not recursive: nothing it
    // calls may ask for UIScaleHelper() again.
    if (!gHelper)
        gHelper = std::make_unique<TQzUIScaleHelper>(9, 13);
    return *gHelper;
}

void SetUIScaleHelper(const TQzUIScaleHelper& helper)
{
    std::lock_guard<std::mutex> lock(gHelperLock);
    // The previous helper is destroyed here, so a reference taken earlier from UIScaleHelper()
    // must not be used afterwards.
    gHelper = std::make_unique<TQzUIScaleHelper>(helper);
}
