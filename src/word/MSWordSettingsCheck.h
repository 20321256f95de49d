#pragma once

// What the settings check of the word-processor edition looks at: that LibreOffice is there and which
// version, that it converts a small document with a private profile, that the fonts with the metrics
// of Word's default fonts are installed (page counts depend on them), and that the UNO bridge the
// editor drives it through answers. Kept out of the view so that it runs without a display.

#include <QString>
#include <functional>

namespace MSWordSettingsCheck {

/// Log line styles: 0 as is, 1 a paragraph, 2 a warning, 3 an error, 4 a success, 5 strong.
QString FormatLogLine(const QString& text, int style);
/// The text the view shows before any check ran.
QString InitialHtml();

using TAddLine = std::function<void(const QString& text, int style)>;
/// Runs the checks, logging each step; true when the office is usable for editing. Raises on a
/// failure that ends the check.
bool Run(const TAddLine& addLine);

/// The font families of `wanted` that `fc-list` does not know.
QStringList MissingFonts(const QStringList& wanted);

} // namespace MSWordSettingsCheck
