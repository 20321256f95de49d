#pragma once

// The objects page templates are evaluated against. Their member names are the vocabulary of theme
// authors ({{ Site.SiteName }}, {{ for item in Page.SiblingPages }} ...) and stay exactly as they are;
// templates may write them in any letter case.

#include "publish/template/TemplateValue.h"

#include <QString>
#include <memory>
#include <vector>

class TMenuItemTmplData;

/// A list of menu items that owns them; templates loop over it.
class TMenuItemTmplDataList : public ITemplateList
{
public:
    TMenuItemTmplDataList() = default;
    TMenuItemTmplDataList(const TMenuItemTmplDataList&) = delete;
    TMenuItemTmplDataList& operator=(const TMenuItemTmplDataList&) = delete;
    ~TMenuItemTmplDataList() override;

    /// Takes `item` into the list and answers it.
    TMenuItemTmplData* Add(std::unique_ptr<TMenuItemTmplData> item);
    /// Adds a new item with that caption.
    TMenuItemTmplData* Add(const QString& aCaption);
    void Clear();
    qsizetype Count() const override { return qsizetype(FItems.size()); }
    TMenuItemTmplData* Items(qsizetype index) const { return FItems.at(size_t(index)).get(); }
    TTemplateValue At(qsizetype index) const override;

private:
    std::vector<std::unique_ptr<TMenuItemTmplData>> FItems;
};

/// One entry of a menu: the main menu, a folder's sibling pages or a page's table of contents.
class TMenuItemTmplData : public ITemplateObject
{
public:
    explicit TMenuItemTmplData(const QString& ACaption = QString()) : FMenuCaption(ACaption) {}

    QString MenuCaption() const { return FMenuCaption; }
    void SetMenuCaption(const QString& v) { FMenuCaption = v; }
    /// "/"-rooted in the main menu, "./" or ".." in sibling menus, "#id" in a table of contents.
    QString MenuLink() const { return FMenuLink; }
    void SetMenuLink(const QString& v) { FMenuLink = v; }
    QString OriginalFilePath() const { return FOriginalFilePath; }
    void SetOriginalFilePath(const QString& v) { FOriginalFilePath = v; }
    TMenuItemTmplDataList& SubMenuItems() { return FSubMenuItems; }
    const TMenuItemTmplDataList& SubMenuItems() const { return FSubMenuItems; }
    bool IsCurrentPageUnderThisMenuItem() const { return FIsCurrentPageUnderThisMenuItem; }
    void SetIsCurrentPageUnderThisMenuItem(bool v) { FIsCurrentPageUnderThisMenuItem = v; }
    /// Main-menu depth, 1 for top-level items; 0 in other lists.
    int Level() const { return FLevel; }
    void SetLevel(int v) { FLevel = v; }

    bool GetMember(const QString& lowerName, TTemplateValue& out) const override;

private:
    QString FMenuCaption;
    QString FMenuLink;
    QString FOriginalFilePath;
    TMenuItemTmplDataList FSubMenuItems;
    bool FIsCurrentPageUnderThisMenuItem = false;
    int FLevel = 0;
};

/// Site-wide values, the same for every page of a run.
class TSiteTmplData : public ITemplateObject
{
public:
    TMenuItemTmplDataList& MainMenuItems() { return FMainMenuItems; }
    const TMenuItemTmplDataList& MainMenuItems() const { return FMainMenuItems; }
    QString GeneratorName() const { return FGeneratorName; }
    void SetGeneratorName(const QString& v) { FGeneratorName = v; }
    QString SiteName() const { return FSiteName; }
    void SetSiteName(const QString& v) { FSiteName = v; }
    QString CopyrightDescription() const { return FCopyrightDescription; }
    void SetCopyrightDescription(const QString& v) { FCopyrightDescription = v; }
    QString LangCode() const { return FLangCode; }
    void SetLangCode(const QString& v) { FLangCode = v; }
    QString GoogleAnalyticsTrackingId() const { return FGoogleAnalyticsTrackingId; }
    void SetGoogleAnalyticsTrackingId(const QString& v) { FGoogleAnalyticsTrackingId = v; }
    QString GeneratorBacklink() const { return FGeneratorBacklink; }
    void SetGeneratorBacklink(const QString& v) { FGeneratorBacklink = v; }
    QString GeneratorBacklinkCaption() const { return FGeneratorBacklinkCaption; }
    void SetGeneratorBacklinkCaption(const QString& v) { FGeneratorBacklinkCaption = v; }

    bool GetMember(const QString& lowerName, TTemplateValue& out) const override;

private:
    TMenuItemTmplDataList FMainMenuItems;
    QString FGeneratorName;
    QString FSiteName;
    QString FCopyrightDescription;
    QString FLangCode;
    QString FGoogleAnalyticsTrackingId;
    QString FGeneratorBacklink;
    QString FGeneratorBacklinkCaption;
};

/// The values of the page being rendered.
class TPageTmplData : public ITemplateObject
{
public:
    QString SourceFile() const { return FSourceFile; }
    void SetSourceFile(const QString& v) { FSourceFile = v; }
    /// The document's complete <style> elements (raw HTML).
    QString PageInlineStyles() const { return FPageInlineStyles; }
    void SetPageInlineStyles(const QString& v) { FPageInlineStyles = v; }
    /// The document body as an HTML fragment (raw HTML).
    QString PageContent() const { return FPageContent; }
    void SetPageContent(const QString& v) { FPageContent = v; }
    bool IsHomePage() const { return FIsHomePage; }
    void SetIsHomePage(bool v) { FIsHomePage = v; }
    QString Author() const { return FAuthor; }
    void SetAuthor(const QString& v) { FAuthor = v; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& v) { FTitle = v; }
    QString PageDescription() const { return FPageDescription; }
    void SetPageDescription(const QString& v) { FPageDescription = v; }
    QString PageKeyWords() const { return FPageKeyWords; }
    void SetPageKeyWords(const QString& v) { FPageKeyWords = v; }
    /// "." or ".." joined by "/": from the page's folder up to the site root.
    QString RelativeSiteRoot() const { return FRelativeSiteRoot; }
    void SetRelativeSiteRoot(const QString& v) { FRelativeSiteRoot = v; }
    QString SiteLogo() const { return FSiteLogo; }
    void SetSiteLogo(const QString& v) { FSiteLogo = v; }
    QString Favicon() const { return FFavicon; }
    void SetFavicon(const QString& v) { FFavicon = v; }
    /// 1 for pages in the output root, one more per sub-folder.
    int PageLevel() const { return FPageLevel; }
    void SetPageLevel(int v) { FPageLevel = v; }
    TMenuItemTmplDataList& SiblingPages() { return FSiblingPages; }
    const TMenuItemTmplDataList& SiblingPages() const { return FSiblingPages; }
    TMenuItemTmplDataList& TocMenuItems() { return FTocMenuItems; }
    const TMenuItemTmplDataList& TocMenuItems() const { return FTocMenuItems; }

    bool GetMember(const QString& lowerName, TTemplateValue& out) const override;

private:
    QString FSourceFile;
    QString FPageInlineStyles;
    QString FPageContent;
    bool FIsHomePage = false;
    QString FAuthor;
    QString FTitle;
    QString FPageDescription;
    QString FPageKeyWords;
    QString FRelativeSiteRoot;
    QString FSiteLogo;
    QString FFavicon;
    int FPageLevel = 0;
    TMenuItemTmplDataList FSiblingPages;
    TMenuItemTmplDataList FTocMenuItems;
};

/// What a page template is evaluated against: `Site` and `Page`, owned.
class TRootTmplData : public ITemplateObject
{
public:
    TSiteTmplData& Site() { return FSite; }
    const TSiteTmplData& Site() const { return FSite; }
    TPageTmplData& Page() { return FPage; }
    const TPageTmplData& Page() const { return FPage; }

    bool GetMember(const QString& lowerName, TTemplateValue& out) const override;

private:
    TSiteTmplData FSite;
    TPageTmplData FPage;
};

/// The values of the image element `InsertImage` writes.
struct TInsertImageData : public ITemplateObject
{
    QString Src;
    QString Alt;
    QString Width;
    QString Height;
    QString CssClass;

    bool GetMember(const QString& lowerName, TTemplateValue& out) const override;
};
