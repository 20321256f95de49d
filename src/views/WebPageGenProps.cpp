/*
 * Holds the metadata row being edited and turns each edit into a change of that row followed by
 * one call of the store function. SetStoreFn and SetItem have to come first: without a row an edit
 * is ignored, and without a function it stays in memory. The row is shared, so its other holders
 * see a change at once, even when saving it fails.
 */
#include "views/WebPageGenProps.h"

#include "foundation/QzFileUtils.h"
#include "data/MetadataDb.h"
#include "data/publish/PageFileNameRules.h"

void TWebPageGenProps::SetItem(const QString& aFilePath, std::shared_ptr<TSQLFileMeta> aRow)
{
    FFilePath = aFilePath;
    FRow = std::move(aRow);
}

TWebPageGenFields TWebPageGenProps::FieldsOf(const TSQLFileMeta& aRow)
{
    TWebPageGenFields f;
    f.Template = aRow.PageTemplateName;
    f.PageTitle = aRow.PageTitle;
    f.PageFileName = aRow.PageFileName;
    f.MenuCaption = aRow.MenuCaption;
    f.IncludeInMainMenu = aRow.IncludeInSiteMainMenu;
    // The row keeps the opposite of the check box: false in the row shows as ticked.
    f.ProcessInDocShortcodes = !aRow.DontProcessInPageShortcode;
    f.GenerateToc = aRow.GenerateToc;
    return f;
}

// Reached after the setter has changed the row, so the store function finds the new value in it.
void TWebPageGenProps::Store(const QString& aColumn, bool aIsTextField, bool aSiteGenTime)
{
    if (FRow && FStore)
        FStore(*FRow, FFilePath, aColumn, aIsTextField, aSiteGenTime);
}

void TWebPageGenProps::StoreTemplate(const QString& aText)
{
    if (!FRow)
        return;
    FRow->PageTemplateName = aText;
    Store(QStringLiteral("PageTemplateName"), false, false);
}

void TWebPageGenProps::StorePageTitle(const QString& aText)
{
    if (!FRow)
        return;
    FRow->PageTitle = aText;
    Store(QStringLiteral("PageTitle"), true, false);
}

void TWebPageGenProps::StoreMenuCaption(const QString& aText)
{
    if (!FRow)
        return;
    FRow->MenuCaption = aText;
    // Both flags are set: the caption is text of this row and also appears in the menu that the
    // site's pages share.
    Store(QStringLiteral("MenuCaption"), true, true);
}

void TWebPageGenProps::StoreIncludeInMainMenu(bool aTicked)
{
    if (!FRow)
        return;
    FRow->IncludeInSiteMainMenu = aTicked;
    Store(QStringLiteral("IncludeInSiteMainMenu"), false, true);
}

void TWebPageGenProps::StoreProcessInDocShortcodes(bool aTicked)
{
    if (!FRow)
        return;
    // Turned round as in FieldsOf: ticking the box writes false.
    FRow->DontProcessInPageShortcode = !aTicked;
    Store(QStringLiteral("DontProcessInPageShortcode"), false, true);
}

void TWebPageGenProps::StoreGenerateToc(bool aTicked)
{
    if (!FRow)
        return;
    FRow->GenerateToc = aTicked;
    Store(QStringLiteral("GenerateToc"), false, true);
}

// The normalised name is returned even without a row, so the caller can compare it with its box in
// either case.
QString TWebPageGenProps::StorePageFileName(const QString& aBoxText)
{
    const QString name = PageFileNameRules::NormalizePageFileName(aBoxText);
    if (!FRow)
        return name;
    FRow->PageFileName = name;
    Store(QStringLiteral("PageFileName"), true, true);
    return name;
}

QString TWebPageGenProps::TemplateFolder(const QString& aThemesRoot, const QString& aActivatedTheme)
{
    return QzFileUtils::JoinPath(aThemesRoot, aActivatedTheme);
}
