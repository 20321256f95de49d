#pragma once

// A section's page setup in Word's terms, read from and written to w:sectPr and the document
// settings (twips / 20 = points).

#include "docx/WordObjectModel.h"

#include <pugixml.hpp>

class TDocxPackage;

namespace DocxPageSetup {

/// The page setup of a section; `settings` (the w:settings element) may be null.
TWordPageSetup Read(const pugi::xml_node& sectPr, const pugi::xml_node& settings);
/// Writes each value of `after` that differs from `before`.
void Write(pugi::xml_node sectPr, pugi::xml_node settings, const TWordPageSetup& before, const TWordPageSetup& after);
/// Creates an empty settings part for the main part and answers its name.
QString CreateSettingsPart(TDocxPackage& pkg, const QString& mainPart);
/// The child of w:settings, inserted at its place in the schema's order when `create` is set.
pugi::xml_node SettingsChild(pugi::xml_node settings, const char* name, bool create);

} // namespace DocxPageSetup
