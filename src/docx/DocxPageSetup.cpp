/*
 * Converts a section's page setup between WordprocessingML and TWordPageSetup, whose lengths are
 * in points where the XML holds twips. Read fills the structure from w:sectPr and w:settings, with
 * defaults for what is absent. Write takes two such structures and touches only what differs
 * between them, so XML the structure cannot express survives an edit. New elements go through
 * `child`, which finds their place from the order tables, while the text tables serve both
 * directions. The settings element may be null: Read then sees defaults and Write skips the values
 * stored there. CreateSettingsPart adds an empty settings part to a package.
 */
#include "docx/DocxPageSetup.h"

#include "docx/DocxPackage.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <tuple>

namespace DocxPageSetup {

namespace {

// Children of w:sectPr in the schema's order.
const char* const kSectOrder[] = {
    "w:headerReference", "w:footerReference", "w:footnotePr",      "w:endnotePr",   "w:type",          "w:pgSz",
    "w:pgMar",           "w:paperSrc",        "w:pgBorders",       "w:lnNumType",   "w:pgNumType",     "w:cols",
    "w:formProt",        "w:vAlign",          "w:noEndnote",       "w:titlePg",     "w:textDirection", "w:bidi",
    "w:rtlGutter",       "w:docGrid",         "w:printerSettings", "w:sectPrChange"};

// Children of w:settings in the schema's order (up to the ones written here and a little beyond).
const char* const kSettingsOrder[] = {"w:writeProtection",
                                      "w:view",
                                      "w:zoom",
                                      "w:removePersonalInformation",
                                      "w:removeDateAndTime",
                                      "w:doNotDisplayPageBoundaries",
                                      "w:displayBackgroundShape",
                                      "w:printPostScriptOverText",
                                      "w:printFractionalCharacterWidth",
                                      "w:printFormsData",
                                      "w:embedTrueTypeFonts",
                                      "w:embedSystemFonts",
                                      "w:saveSubsetFonts",
                                      "w:saveFormsData",
                                      "w:mirrorMargins",
                                      "w:alignBordersAndEdges",
                                      "w:bordersDoNotSurroundHeader",
                                      "w:bordersDoNotSurroundFooter",
                                      "w:gutterAtTop",
                                      "w:hideSpellingErrors",
                                      "w:hideGrammaticalErrors",
                                      "w:activeWritingStyle",
                                      "w:proofState",
                                      "w:formsDesign",
                                      "w:attachedTemplate",
                                      "w:linkStyles",
                                      "w:stylePaneFormatFilter",
                                      "w:stylePaneSortMethod",
                                      "w:documentType",
                                      "w:mailMerge",
                                      "w:revisionView",
                                      "w:trackRevisions",
                                      "w:doNotTrackMoves",
                                      "w:doNotTrackFormatting",
                                      "w:documentProtection",
                                      "w:autoFormatOverride",
                                      "w:styleLockTheme",
                                      "w:styleLockQFSet",
                                      "w:defaultTabStop",
                                      "w:autoHyphenation",
                                      "w:consecutiveHyphenLimit",
                                      "w:hyphenationZone",
                                      "w:doNotHyphenateCaps",
                                      "w:showEnvelope",
                                      "w:summaryLength",
                                      "w:clickAndTypeStyle",
                                      "w:defaultTableStyle",
                                      "w:evenAndOddHeaders",
                                      "w:bookFoldRevPrinting",
                                      "w:bookFoldPrinting",
                                      "w:bookFoldPrintingSheets",
                                      "w:drawingGridHorizontalSpacing",
                                      "w:drawingGridVerticalSpacing",
                                      "w:displayHorizontalDrawingGridEvery",
                                      "w:displayVerticalDrawingGridEvery",
                                      "w:doNotUseMarginsForDrawingGridOrigin",
                                      "w:drawingGridHorizontalOrigin",
                                      "w:drawingGridVerticalOrigin",
                                      "w:doNotShadeFormData",
                                      "w:noPunctuationKerning",
                                      "w:characterSpacingControl",
                                      "w:printTwoOnOne",
                                      "w:strictFirstAndLastChars",
                                      "w:noLineBreaksAfter",
                                      "w:noLineBreaksBefore",
                                      "w:savePreviewPicture",
                                      "w:doNotValidateAgainstSchema",
                                      "w:saveInvalidXml",
                                      "w:ignoreMixedContent",
                                      "w:alwaysShowPlaceholderText",
                                      "w:doNotDemarcateInvalidXml",
                                      "w:saveXmlDataOnly",
                                      "w:useXSLTWhenSaving",
                                      "w:saveThroughXslt",
                                      "w:showXMLTags",
                                      "w:alwaysMergeEmptyNamespace",
                                      "w:updateFields",
                                      "w:hdrShapeDefaults",
                                      "w:footnotePr",
                                      "w:endnotePr",
                                      "w:compat",
                                      "w:docVars",
                                      "w:rsids",
                                      "m:mathPr",
                                      "w:attachedSchema",
                                      "w:themeFontLang",
                                      "w:clrSchemeMapping",
                                      "w:doNotIncludeSubdocsInStats",
                                      "w:doNotAutoCompressPictures",
                                      "w:forceUpgrade",
                                      "w:captions",
                                      "w:readModeInkLockDown",
                                      "w:smartTagType",
                                      "sl:schemaLibrary",
                                      "w:shapeDefaults",
                                      "w:doNotEmbedSmartTags",
                                      "w:decimalSymbol",
                                      "w:listSeparator"};

// Position of a name in an order table, or -1 when the table lacks it. In kSectOrder w:type is 4
// and w:pgSz is 5. N is deduced from the array, so a table can grow without a separate count to
// keep in step.
template <size_t N>
int orderOf(const char* const (&order)[N], const char* name)
{
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(order[i], name) == 0)
            return int(i);
    return -1;
}

/// The child, created at its place in the given order when asked.
template <size_t N>
pugi::xml_node child(pugi::xml_node parent, const char* name, bool create, const char* const (&order)[N])
{
    // An existing child is reused where it stands, even if it is out of order; only a new one is
    // placed.
    if (pugi::xml_node c = parent.child(name))
        return c;
    // A null parent gives a null node, on which pugixml reads and writes do nothing.
    if (!create || !parent)
        return pugi::xml_node();
    const int mine = orderOf(order, name);
    // The new element goes before the first sibling that ranks after it. With w:headerReference
    // (0) and w:pgSz (5) present, w:type (4) lands between them. Siblings the table does not know
    // rank -1 and are passed over, as are comments and text; when nothing ranks higher the element
    // is appended.
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && orderOf(order, c.name()) > mine)
            return parent.insert_child_before(name, c);
    return parent.append_child(name);
}

// Reads an on/off element: absent is off, present without w:val is on, and with w:val only "0",
// "false" and "off" turn it off. Testing for presence alone would misread an element that says
// "false".
bool onOffNode(const pugi::xml_node& n)
{
    if (!n)
        return false;
    const pugi::xml_attribute v = n.attribute("w:val");
    if (!v)
        return true;
    const char* s = v.value();
    return !(std::strcmp(s, "0") == 0 || std::strcmp(s, "false") == 0 || std::strcmp(s, "off") == 0);
}

// Word's object model gives true as -1 and false as 0. Write compares these fields with zero, so a
// nonzero value other than -1 counts as on too.
int wordBool(bool b)
{
    return b ? -1 : 0;
}

/// The largest length a file may give, in twips: lengths are 32-bit integers to Word, and no page
/// or margin comes near (a page is at most 22 inches, 31680 twips).
constexpr double kMaxTwips = 2147483647.0;

/// A length in twips a file gives: absent when it is not a number within the bound ("NaN", "INF",
/// "1e400" are read as no length at all, so they are never written back as one).
bool usableTwips(double twips)
{
    // The bound holds in both directions, so negative lengths pass here; it comes to about 107
    // million points.
    return std::isfinite(twips) && std::fabs(twips) <= kMaxTwips;
}

// Reads a length attribute and gives it in points; `defTwips` is in twips like the file. "1440"
// gives 72, and an absent or unusable value gives defTwips / 20. The sign is dropped, so "-1440"
// also gives 72, but Write leaves the file's own text alone as long as the field is unchanged.
double twipsAttr(const pugi::xml_node& n, const char* attr, double defTwips)
{
    const pugi::xml_attribute a = n.attribute(attr);
    const double v = a ? a.as_double(defTwips) : defTwips;
    return (usableTwips(v) ? std::fabs(v) : defTwips) / 20.0;
}

/// Word keeps lengths in single precision: compare the way it would.
bool sameLength(double a, double b)
{
    // Doubles that round to the same float count as equal, so a value that has passed through
    // single precision does not look like an edit: 72.1 and double(72.1f) match.
    return float(a) == float(b);
}

/// Raises for a length in points that cannot be written (not a number, or beyond the bound).
void checkLength(double points, const char* attr)
{
    // The same float-then-twips arithmetic as in setTwips, so what is checked is what gets
    // written. 200000000 points would make 4000000000 twips and is refused.
    if (!usableTwips(double(float(points)) * 20.0))
        throw EOleException(
            QStringLiteral("The value is out of range (%1: %2 points)").arg(QString::fromLatin1(attr)).arg(points),
            WordErrorCodes::BadArgument, QStringLiteral("DocxEngine"));
}

// Stores points as whole twips, rounded to the nearest: 72 gives 1440, and 0.125 gives 2.5, stored
// as 3. A length read back may therefore differ slightly from the one set. The range is not tested
// here, so checkLength has to come first.
void setTwips(pugi::xml_node n, const char* attr, double points)
{
    pugi::xml_attribute a = n.attribute(attr);
    if (!a)
        a = n.append_attribute(attr);
    a.set_value(qRound64(double(float(points)) * 20.0));
}

// Setting a null pugixml attribute has no effect, so a missing one is appended first.
void setAttr(pugi::xml_node n, const char* attr, const char* value)
{
    pugi::xml_attribute a = n.attribute(attr);
    if (!a)
        a = n.append_attribute(attr);
    a.set_value(value);
}

// `sect` picks the order table that fits the parent: kSectOrder for w:sectPr, kSettingsOrder for
// w:settings. On is stored as the bare element, so a leftover w:val such as "0" has to go; off is
// stored by removing the element, which onOffNode reads as false.
void setOnOff(pugi::xml_node parent, const char* name, bool on, bool sect)
{
    if (on) {
        pugi::xml_node n = sect ? child(parent, name, true, kSectOrder) : child(parent, name, true, kSettingsOrder);
        n.remove_attribute("w:val");
    } else {
        parent.remove_child(name);
    }
}

// Pairs an attribute's text with its number in the object model.
struct TMap
{
    const char* Text;
    int Value;
};

// Number for an attribute's text, or `def` when the table lacks it. A missing attribute arrives as
// an empty string and so takes the default, just as an unknown word does.
int fromText(const char* text, std::initializer_list<TMap> map, int def)
{
    for (const TMap& m : map)
        if (std::strcmp(m.Text, text) == 0)
            return m.Value;
    return def;
}

// The reverse lookup. A number outside the table gives null, which Write takes as a sign to leave
// the attribute as it is.
const char* toText(int value, std::initializer_list<TMap> map)
{
    for (const TMap& m : map)
        if (m.Value == value)
            return m.Text;
    return nullptr;
}

// Read and Write share these tables, so texts and numbers must each stay unique within a table for
// a value to come back unchanged.
const std::initializer_list<TMap> kSectionStart = {
    {"continuous", 0}, {"nextColumn", 1}, {"nextPage", 2}, {"evenPage", 3}, {"oddPage", 4}};
// Word's vertical alignment: top 0, center 1, justify 2, bottom 3.
const std::initializer_list<TMap> kVAlign = {{"top", 0}, {"center", 1}, {"both", 2}, {"bottom", 3}};
const std::initializer_list<TMap> kLayout = {{"default", 0}, {"linesAndChars", 1}, {"lines", 2}, {"snapToChars", 3}};
const std::initializer_list<TMap> kRestart = {{"newPage", 0}, {"newSection", 1}, {"continuous", 2}};

} // namespace

// Lends other code the ordered insertion that Write uses while the order table stays private. With
// `create` off, a missing element gives a null node.
pugi::xml_node SettingsChild(pugi::xml_node settings, const char* name, bool create)
{
    return child(settings, name, create, kSettingsOrder);
}

// Takes three steps that belong together: the part's XML, a relationship from the main part, and
// the content type. A reader finds the part through the relationship and learns its kind from the
// content type, so neither can be left out.
QString CreateSettingsPart(TDocxPackage& pkg, const QString& mainPart)
{
    // Everything before the last slash: "word/document.xml" gives "word", and a main part at the
    // package root gives an empty string.
    const QString dir = mainPart.section(QLatin1Char('/'), 0, -2);
    // A part named settings.xml that no settings relationship leads to may be in use as another
    // part (even as the main part): the new one takes a free name.
    const QString part =
        pkg.FreePartName(dir.isEmpty() ? QStringLiteral("settings.xml") : dir + QStringLiteral("/settings.xml"));
    pkg.SetPartXml(part,
                   R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                   "\n"
                   R"(<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"/>)");
    // The target is relative to the main part's folder, so the folder and its slash are cut off:
    // "word/settings.xml" becomes "settings.xml".
    pkg.AddRelationship(mainPart,
                        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings"),
                        dir.isEmpty() ? part : part.mid(dir.size() + 1));
    pkg.SetContentTypeOverride(
        part, QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"));
    return part;
}

// Null nodes need no special case: pugixml answers a lookup on one with another null node or an
// empty attribute, and the helpers then return their defaults.
TWordPageSetup Read(const pugi::xml_node& sectPr, const pugi::xml_node& settings)
{
    TWordPageSetup p;
    const pugi::xml_node sz = sectPr.child("w:pgSz");
    // The fallbacks are in twips: 12240 by 15840 is 612 by 792 points, US Letter.
    p.PageWidth = twipsAttr(sz, "w:w", 12240);
    p.PageHeight = twipsAttr(sz, "w:h", 15840);
    p.Orientation = std::strcmp(sz.attribute("w:orient").value(), "landscape") == 0 ? 1 : 0;
    const pugi::xml_node mar = sectPr.child("w:pgMar");
    p.TopMargin = twipsAttr(mar, "w:top", 1440);
    p.BottomMargin = twipsAttr(mar, "w:bottom", 1440);
    // The side margins fall back to 1800 twips, 90 points, against 72 points for top and bottom.
    p.LeftMargin = twipsAttr(mar, "w:left", 1800);
    p.RightMargin = twipsAttr(mar, "w:right", 1800);
    p.Gutter = twipsAttr(mar, "w:gutter", 0);
    p.HeaderDistance = twipsAttr(mar, "w:header", 720);
    p.FooterDistance = twipsAttr(mar, "w:footer", 720);
    const pugi::xml_node src = sectPr.child("w:paperSrc");
    p.FirstPageTray = src.attribute("w:first").as_int(0);
    p.OtherPagesTray = src.attribute("w:other").as_int(0);
    // Without a known w:type the section starts on a new page, value 2.
    p.SectionStart = fromText(sectPr.child("w:type").attribute("w:val").value(), kSectionStart, 2);
    p.DifferentFirstPageHeaderFooter = wordBool(onOffNode(sectPr.child("w:titlePg")));
    p.VerticalAlignment = fromText(sectPr.child("w:vAlign").attribute("w:val").value(), kVAlign, 0);
    p.SuppressEndnotes = wordBool(onOffNode(sectPr.child("w:noEndnote")));
    p.LayoutMode = fromText(sectPr.child("w:docGrid").attribute("w:type").value(), kLayout, 0);

    const pugi::xml_node ln = sectPr.child("w:lnNumType");
    // Without a positive w:countBy numbering is off, though the other attributes are still read.
    p.LineNumbering.Active = wordBool(ln && ln.attribute("w:countBy").as_int(0) > 0);
    p.LineNumbering.CountBy = qMax(1, ln.attribute("w:countBy").as_int(1));
    // The file counts from zero: w:start "4" means the first number is 5, and a missing one gives
    // 1. Write takes the 1 off again.
    p.LineNumbering.StartingNumber = ln.attribute("w:start").as_int(0) + 1;
    p.LineNumbering.DistanceFromText = twipsAttr(ln, "w:distance", 0);
    p.LineNumbering.RestartMode = fromText(ln.attribute("w:restart").value(), kRestart, 0);

    const pugi::xml_node cols = sectPr.child("w:cols");
    p.TextColumns.Count = qMax(1, cols.attribute("w:num").as_int(1));
    const pugi::xml_attribute equal = cols.attribute("w:equalWidth");
    // Columns are even unless the attribute turns that off, so a missing one means even.
    const bool evenly = !equal
        || !(std::strcmp(equal.value(), "0") == 0 || std::strcmp(equal.value(), "false") == 0
             || std::strcmp(equal.value(), "off") == 0);
    p.TextColumns.EvenlySpaced = wordBool(evenly);
    p.TextColumns.LineBetween = wordBool(cols.attribute("w:sep").as_bool(false));
    p.TextColumns.Spacing = twipsAttr(cols, "w:space", 720);
    // Uneven columns are described by their first w:col alone, since the structure has one width
    // and one spacing for the whole set.
    const pugi::xml_node firstCol = cols.child("w:col");
    if (!evenly && firstCol) {
        p.TextColumns.Width = twipsAttr(firstCol, "w:w", 0);
        // Spacing is in points by now while the fallback is wanted in twips, hence the factor 20:
        // 36 goes in as 720 and comes back as 36.
        p.TextColumns.Spacing = twipsAttr(firstCol, "w:space", p.TextColumns.Spacing * 20);
    } else {
        // Even columns share the text width left after the gaps. On the default page 612 - 90 - 90
        // leaves 432 points, so two columns 36 apart get (432 - 36) / 2 = 198 each. Uneven columns
        // without a w:col take this path too.
        const double text = p.PageWidth - p.LeftMargin - p.RightMargin - p.Gutter;
        p.TextColumns.Width = (text - (p.TextColumns.Count - 1) * p.TextColumns.Spacing) / p.TextColumns.Count;
    }

    // This value and the two below, like w:gutterAtTop, come from the document settings, so they
    // are the same for each section of a document.
    p.OddAndEvenPagesHeaderFooter = wordBool(onOffNode(settings.child("w:evenAndOddHeaders")));
    p.MirrorMargins = wordBool(onOffNode(settings.child("w:mirrorMargins")));
    p.TwoPagesOnOne = onOffNode(settings.child("w:printTwoOnOne"));
    // Word's gutter positions: left 0, top 1, right 2.
    p.GutterPos = onOffNode(settings.child("w:gutterAtTop")) ? 1 : onOffNode(sectPr.child("w:rtlGutter")) ? 2 : 0;
    return p;
}

// The order is before, then after: `b` is the old state and `a` the wanted one, and swapping them
// would write old values back. Equal structures leave the XML untouched.
void Write(pugi::xml_node sectPr, pugi::xml_node settings, const TWordPageSetup& b, const TWordPageSetup& a)
{
    // Every length to be written is checked before anything changes: a refused value leaves the
    // section as it was.
    for (const auto& [after, before, name] :
         {std::tuple{a.LeftMargin, b.LeftMargin, "LeftMargin"}, std::tuple{a.TopMargin, b.TopMargin, "TopMargin"},
          std::tuple{a.RightMargin, b.RightMargin, "RightMargin"},
          std::tuple{a.BottomMargin, b.BottomMargin, "BottomMargin"}, std::tuple{a.Gutter, b.Gutter, "Gutter"},
          std::tuple{a.HeaderDistance, b.HeaderDistance, "HeaderDistance"},
          std::tuple{a.FooterDistance, b.FooterDistance, "FooterDistance"},
          std::tuple{a.PageWidth, b.PageWidth, "PageWidth"}, std::tuple{a.PageHeight, b.PageHeight, "PageHeight"},
          std::tuple{a.LineNumbering.DistanceFromText, b.LineNumbering.DistanceFromText, "DistanceFromText"},
          std::tuple{a.TextColumns.Spacing, b.TextColumns.Spacing, "Spacing"},
          std::tuple{a.TextColumns.Width, b.TextColumns.Width, "Width"}})
        if (!sameLength(after, before))
            checkLength(after, name);
    // Creates the element when it is missing, so it is called only once a difference is known; an
    // unconditional call would leave empty elements in the section.
    auto sect = [&](const char* name) { return child(sectPr, name, true, kSectOrder); };
    // Portrait is stored as the absence of w:orient. Width and height are not swapped here; they
    // are compared as fields of their own below.
    if (a.Orientation != b.Orientation) {
        if (a.Orientation == 1)
            setAttr(sect("w:pgSz"), "w:orient", "landscape");
        else
            sect("w:pgSz").remove_attribute("w:orient");
    }
    // Pointers to members let one loop serve these lengths. A field added here must join the check
    // at the top as well, or its value would be written unchecked.
    const struct
    {
        double TWordPageSetup::*Field;
        const char* Element;
        const char* Attr;
    } lengths[] = {{&TWordPageSetup::LeftMargin, "w:pgMar", "w:left"},
                   {&TWordPageSetup::TopMargin, "w:pgMar", "w:top"},
                   {&TWordPageSetup::RightMargin, "w:pgMar", "w:right"},
                   {&TWordPageSetup::BottomMargin, "w:pgMar", "w:bottom"},
                   {&TWordPageSetup::Gutter, "w:pgMar", "w:gutter"},
                   {&TWordPageSetup::HeaderDistance, "w:pgMar", "w:header"},
                   {&TWordPageSetup::FooterDistance, "w:pgMar", "w:footer"},
                   {&TWordPageSetup::PageWidth, "w:pgSz", "w:w"},
                   {&TWordPageSetup::PageHeight, "w:pgSz", "w:h"}};
    for (const auto& l : lengths)
        if (!sameLength(a.*l.Field, b.*l.Field))
            setTwips(sect(l.Element), l.Attr, a.*l.Field);
    if (a.FirstPageTray != b.FirstPageTray)
        setAttr(sect("w:paperSrc"), "w:first", QByteArray::number(a.FirstPageTray).constData());
    if (a.OtherPagesTray != b.OtherPagesTray)
        setAttr(sect("w:paperSrc"), "w:other", QByteArray::number(a.OtherPagesTray).constData());
    // A number the table does not hold is skipped without an error and leaves w:type as it was.
    // VerticalAlignment, LayoutMode and RestartMode behave the same way.
    if (a.SectionStart != b.SectionStart)
        if (const char* t = toText(a.SectionStart, kSectionStart))
            setAttr(sect("w:type"), "w:val", t);
    // Settings values are skipped when the settings element is null; a caller that wants them
    // stored has to provide it.
    if (a.OddAndEvenPagesHeaderFooter != b.OddAndEvenPagesHeaderFooter && settings)
        setOnOff(settings, "w:evenAndOddHeaders", a.OddAndEvenPagesHeaderFooter != 0, false);
    if (a.DifferentFirstPageHeaderFooter != b.DifferentFirstPageHeaderFooter)
        setOnOff(sectPr, "w:titlePg", a.DifferentFirstPageHeaderFooter != 0, true);
    if (a.VerticalAlignment != b.VerticalAlignment)
        if (const char* t = toText(a.VerticalAlignment, kVAlign))
            setAttr(sect("w:vAlign"), "w:val", t);
    if (a.SuppressEndnotes != b.SuppressEndnotes)
        setOnOff(sectPr, "w:noEndnote", a.SuppressEndnotes != 0, true);
    if (a.MirrorMargins != b.MirrorMargins && settings)
        setOnOff(settings, "w:mirrorMargins", a.MirrorMargins != 0, false);
    if (a.TwoPagesOnOne != b.TwoPagesOnOne && settings)
        setOnOff(settings, "w:printTwoOnOne", a.TwoPagesOnOne, false);
    // One position is spread over two elements, so both are set to clear the old one. Going from
    // top (1) to right (2) removes w:gutterAtTop and adds w:rtlGutter; going to left (0) removes
    // both. Read tests the top first, so a leftover there would hide a right gutter.
    if (a.GutterPos != b.GutterPos) {
        if (settings)
            setOnOff(settings, "w:gutterAtTop", a.GutterPos == 1, false);
        setOnOff(sectPr, "w:rtlGutter", a.GutterPos == 2, true);
    }
    if (a.LayoutMode != b.LayoutMode)
        if (const char* t = toText(a.LayoutMode, kLayout))
            setAttr(sect("w:docGrid"), "w:type", t);

    const TWordLineNumbering& la = a.LineNumbering;
    const TWordLineNumbering& lb = b.LineNumbering;
    if (la.RestartMode != lb.RestartMode)
        if (const char* t = toText(la.RestartMode, kRestart))
            setAttr(sect("w:lnNumType"), "w:restart", t);
    // Back to the file's zero-based start: 5 is written as "4", and a number below 1 as "0".
    if (la.StartingNumber != lb.StartingNumber)
        setAttr(sect("w:lnNumType"), "w:start", QByteArray::number(qMax(0, la.StartingNumber - 1)).constData());
    if (!sameLength(la.DistanceFromText, lb.DistanceFromText))
        setTwips(sect("w:lnNumType"), "w:distance", la.DistanceFromText);
    // This step has to stay last among the line number edits: switching off removes the whole
    // element with whatever the steps above just wrote, and run earlier they would create it
    // again.
    if (la.CountBy != lb.CountBy || la.Active != lb.Active) {
        // Line numbering is on exactly when a count-by value is present.
        if (la.Active != 0)
            setAttr(sect("w:lnNumType"), "w:countBy", QByteArray::number(qMax(1, la.CountBy)).constData());
        else
            sectPr.remove_child("w:lnNumType");
    }

    const TWordTextColumns& ca = a.TextColumns;
    const TWordTextColumns& cb = b.TextColumns;
    // A count below 1 is written as 1, which is also the least Read returns.
    if (ca.Count != cb.Count)
        setAttr(sect("w:cols"), "w:num", QByteArray::number(qMax(1, ca.Count)).constData());
    if (ca.EvenlySpaced != cb.EvenlySpaced) {
        pugi::xml_node cols = sect("w:cols");
        // The w:col children carry individual widths, so they go together with w:equalWidth, whose
        // absence already means even.
        if (ca.EvenlySpaced != 0) {
            cols.remove_attribute("w:equalWidth");
            while (cols.child("w:col"))
                cols.remove_child("w:col");
        } else {
            setAttr(cols, "w:equalWidth", "0");
        }
    }
    if (ca.LineBetween != cb.LineBetween)
        setAttr(sect("w:cols"), "w:sep", ca.LineBetween != 0 ? "1" : "0");
    // Width and spacing mean something only with more than one column.
    if (qMax(1, ca.Count) > 1) {
        if (!sameLength(ca.Spacing, cb.Spacing))
            setTwips(sect("w:cols"), "w:space", ca.Spacing);
        // The width of even columns follows from the page, so one is stored only for uneven
        // columns.
        if (!sameLength(ca.Width, cb.Width) && ca.EvenlySpaced == 0) {
            pugi::xml_node cols = sect("w:cols");
            // Gives each of the Count columns the same width and spacing, reusing w:col elements
            // in order and appending those that are missing. With Count 3 and one w:col present,
            // the first pass updates it and the next two append.
            for (int i = 0; i < ca.Count; ++i) {
                pugi::xml_node col = cols.child("w:col");
                // Walks to the i-th w:col afresh each time; `col` turns null when the list is too
                // short, which ends the walk and leads to the append below.
                for (int k = 0; k < i && col; ++k)
                    col = col.next_sibling("w:col");
                if (!col)
                    col = cols.append_child("w:col");
                setTwips(col, "w:w", ca.Width);
                setTwips(col, "w:space", ca.Spacing);
            }
        }
    }
}

} // namespace DocxPageSetup
