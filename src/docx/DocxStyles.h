#pragma once

// Styles of a word-processing package (styles.xml): names, outline levels, deletion and the
// organizer's copy of one style from one package to another.

#include <QHash>
#include <QString>
#include <QStringList>
#include <pugixml.hpp>

class TDocxPackage;

namespace DocxStyles {

/// The style ids of the package, in the order the styles part lists them.
QStringList StyleIds(TDocxPackage& pkg, const QString& mainPart);
/// The stored names of the styles, in the same order.
QStringList StyleNames(TDocxPackage& pkg, const QString& mainPart);
/// The w:style element of an id, null when there is none.
pugi::xml_node FindById(TDocxPackage& pkg, const QString& mainPart, const QString& styleId);
/// False for a style the user (or a program) added.
bool IsBuiltIn(const pugi::xml_node& style);
/// The name Word shows: built-in names stored in lower case ("heading 1") are title-cased.
QString DisplayName(const pugi::xml_node& style);
/// The id of the default paragraph style ("Normal" when the part names none).
QString DefaultParagraphStyleId(TDocxPackage& pkg, const QString& mainPart);
/// Outline level (1-9, 10 body text) of every paragraph style: its own outline level, else a
/// built-in "heading N" gives N, else the level of the style it is based on.
QHash<QString, int> OutlineLevels(TDocxPackage& pkg, const QString& mainPart);
/// Deletes a custom style: styles based on it take its base, and paragraphs and runs that used it
/// fall back to the defaults. Answers the parts changed. Raises for a built-in style.
QStringList DeleteStyle(TDocxPackage& pkg, const QString& mainPart, const QString& styleId);
/// Copies the style named `name` (without regard to case) from one package into another,
/// replacing a style of that name there. Styles it refers to (base, next, linked) that the
/// destination lacks come along; ids are remapped where the two packages differ, and the list
/// definitions it uses are copied into the destination's numbering. Answers the parts changed.
QStringList CopyStyle(TDocxPackage& src, const QString& srcMain, TDocxPackage& dst, const QString& dstMain,
                      const QString& name);

} // namespace DocxStyles
