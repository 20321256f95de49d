#pragma once

// The user's own interface scale, on top of what the screen's resolution asks for. Forms are laid
// out for 130 pixels per inch; a size set at run time is the design value times the user scale
// times the screen's pixels per inch over 130, rounded half to even.

#include <QObject>
#include <QString>

class TQzUIScaleHelper
{
public:
    /// Reads the user scale from "confCustomUiScale" (registering the scale parameters first when
    /// nobody has). A value that is not a number counts as 1 and is logged: one bad line in the
    /// user's parameter file must not stop the program.
    TQzUIScaleHelper(int aDesignTimeFontSizePt, int aDesignTimeFontSizePtForHtml);
    /// The same with the user scale given (tests, and code that already knows it).
    TQzUIScaleHelper(int aDesignTimeFontSizePt, int aDesignTimeFontSizePtForHtml, float aUserScale);

    /// The user scale: above 0 and finite (any other value given counts as 1, logged).
    float UserCustomScale() const { return FUserCustomScale; }
    /// Stores the scale and recomputes the scaled design font; the HTML size stays.
    void SetUserCustomScale(float aScale);
    int DesignTimeFontSizePt() const { return FDesignTimeFontSizePt; }

    /// `aOriginalPoint` times the user scale, rounded; unchanged when the scale is 0 or 1.
    int ScaleFontSize(int aOriginalPoint) const;
    /// ScaleFontSize, raised to `aMinSize` when that is not 0.
    int ScaleControlSize(int aOriginalSize, quint16 aMinSize = 0) const;

    int FScaledFontSizeInPoint = 0;
    int FScaledHtmlFontSizePt = 0; ///< never scaled

    /// Registers "confCustomUiScale" and "confUIFontScale" (default "1", global, local, plain) when
    /// they are not registered yet.
    static void RegisterParams();
    /// A scale text read with "." as the decimal point whatever the locale; false when it is not a
    /// number.
    static bool TryParseScale(const QString& text, float& scale);

private:
    float FUserCustomScale = 1.0f;
    int FDesignTimeFontSizePt = 9;
};

/// The process's scale helper. Made on first use with design font 9 and HTML font 13 unless the
/// start-up made it first with SetUIScaleHelper.
TQzUIScaleHelper& UIScaleHelper();
/// Replaces the process's scale helper (start-up, tests).
void SetUIScaleHelper(const TQzUIScaleHelper& helper);

namespace QzUiScale {
/// Rounds half to even in single precision, as every scale rule of the kit does.
int RoundHalfEven(float value);
} // namespace QzUiScale
