/*
 * Answers template lookups by member name on the menu, site, page and image data objects. Each
 * `GetMember` runs a `||` chain through the `Member` helper, which stops at the first match and
 * leaves `out` untouched when nothing fits. Names are compared exactly against lower-case
 * literals, so the caller must lower the name first. Nested objects and lists are lent, not
 * copied, so the data must outlive the values handed out.
 */
#include "publish/website/TemplateDataClassesU.h"

namespace {

/// Answers `value` in `out` when `lowerName` is `name`.
template <typename V, size_t N>
bool Member(const QString& lowerName, const char (&name)[N], const V& value, TTemplateValue& out)
{
    // The length first: most names differ in it, and the text compare is the costly part.
    if (lowerName.size() != qsizetype(N - 1) || lowerName != QLatin1String(name, qsizetype(N - 1)))
        return false;
    // The field's type picks the branch at compile time: `FSubMenuItems` goes out as a borrowed
    // list, `FSite` as a borrowed object, `FLevel` or a text through the value's constructor.
    if constexpr (std::is_base_of_v<ITemplateList, V>)
        out = TTemplateValue::Borrow(static_cast<const ITemplateList&>(value));
    else if constexpr (std::is_base_of_v<ITemplateObject, V>)
        out = TTemplateValue::Borrow(static_cast<const ITemplateObject&>(value));
    else
        out = TTemplateValue(value);
    return true;
}

} // namespace

// Defined here because the header's list class sees the item type only as a forward declaration,
// and deleting the items needs the complete type.
TMenuItemTmplDataList::~TMenuItemTmplDataList() = default;

// `item` must not be null, as `At` dereferences it. The pointer answered survives later additions,
// since only the owning pointers move when the vector grows; it ends with `Clear` or the list.
TMenuItemTmplData* TMenuItemTmplDataList::Add(std::unique_ptr<TMenuItemTmplData> item)
{
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

TMenuItemTmplData* TMenuItemTmplDataList::Add(const QString& aCaption)
{
    return Add(std::make_unique<TMenuItemTmplData>(aCaption));
}

void TMenuItemTmplDataList::Clear()
{
    FItems.clear();
}

// A bad index throws `std::out_of_range`; a negative one becomes a huge `size_t` and is caught the
// same way.
TTemplateValue TMenuItemTmplDataList::At(qsizetype index) const
{
    return TTemplateValue::Borrow(static_cast<const ITemplateObject&>(*FItems.at(size_t(index))));
}

bool TMenuItemTmplData::GetMember(const QString& n, TTemplateValue& out) const
{
    return Member(n, "menucaption", FMenuCaption, out) || Member(n, "menulink", FMenuLink, out)
        || Member(n, "originalfilepath", FOriginalFilePath, out) || Member(n, "submenuitems", FSubMenuItems, out)
        || Member(n, "iscurrentpageunderthismenuitem", FIsCurrentPageUnderThisMenuItem, out)
        || Member(n, "level", FLevel, out);
}

bool TSiteTmplData::GetMember(const QString& n, TTemplateValue& out) const
{
    return Member(n, "mainmenuitems", FMainMenuItems, out) || Member(n, "generatorname", FGeneratorName, out)
        || Member(n, "sitename", FSiteName, out) || Member(n, "copyrightdescription", FCopyrightDescription, out)
        || Member(n, "langcode", FLangCode, out)
        || Member(n, "googleanalyticstrackingid", FGoogleAnalyticsTrackingId, out)
        || Member(n, "generatorbacklink", FGeneratorBacklink, out)
        || Member(n, "generatorbacklinkcaption", FGeneratorBacklinkCaption, out);
}

bool TPageTmplData::GetMember(const QString& n, TTemplateValue& out) const
{
    return Member(n, "sourcefile", FSourceFile, out) || Member(n, "pageinlinestyles", FPageInlineStyles, out)
        || Member(n, "pagecontent", FPageContent, out) || Member(n, "ishomepage", FIsHomePage, out)
        || Member(n, "author", FAuthor, out) || Member(n, "title", FTitle, out)
        || Member(n, "pagedescription", FPageDescription, out) || Member(n, "pagekeywords", FPageKeyWords, out)
        || Member(n, "relativesiteroot", FRelativeSiteRoot, out) || Member(n, "sitelogo", FSiteLogo, out)
        || Member(n, "favicon", FFavicon, out) || Member(n, "pagelevel", FPageLevel, out)
        || Member(n, "siblingpages", FSiblingPages, out) || Member(n, "tocmenuitems", FTocMenuItems, out);
}

// `Site.SiteName` takes two steps: "site" here lends `FSite`, which is then asked for "sitename".
bool TRootTmplData::GetMember(const QString& n, TTemplateValue& out) const
{
    return Member(n, "site", FSite, out) || Member(n, "page", FPage, out);
}

// These names serve the placeholders of the `InsertImage` template, so the two must change
// together.
bool TInsertImageData::GetMember(const QString& n, TTemplateValue& out) const
{
    return Member(n, "src", Src, out) || Member(n, "alt", Alt, out) || Member(n, "width", Width, out)
        || Member(n, "height", Height, out) || Member(n, "cssclass", CssClass, out);
}
