#pragma once

// What the web page subpanel does without a display: the values its boxes show for a document's
// metadata row, and each store with the column it writes, whether that is a text field (which
// stamps the row's text-change time) and whether it changes data shared by all pages of the site
// (which stamps the project's site-generation time, so that every page is made again).

#include <QString>
#include <functional>
#include <memory>

class TSQLFileMeta;

struct TWebPageGenFields
{
    QString Template;
    QString PageTitle;
    QString PageFileName;
    QString MenuCaption;
    bool IncludeInMainMenu = false;
    bool ProcessInDocShortcodes = false;
    bool GenerateToc = false;
};

class TWebPageGenProps
{
public:
    /// Stores one column of the row: `aIsTextField` stamps the text-change time, `aSiteGenTime`
    /// the project's site-generation time.
    using TStoreFn = std::function<void(TSQLFileMeta& aRow, const QString& aFilePath, const QString& aColumn,
                                        bool aIsTextField, bool aSiteGenTime)>;

    void SetStoreFn(TStoreFn aFn) { FStore = std::move(aFn); }
    /// The current item; a null row means none (edits are then ignored).
    void SetItem(const QString& aFilePath, std::shared_ptr<TSQLFileMeta> aRow);
    bool HasItem() const { return FRow != nullptr; }
    const QString& FilePath() const { return FFilePath; }

    /// The boxes' values for a row: "Process in-doc shortcodes" is ticked when the row does NOT
    /// say to leave them.
    static TWebPageGenFields FieldsOf(const TSQLFileMeta& aRow);

    void StoreTemplate(const QString& aText);
    void StorePageTitle(const QString& aText);
    void StoreMenuCaption(const QString& aText);
    void StoreIncludeInMainMenu(bool aTicked);
    void StoreProcessInDocShortcodes(bool aTicked);
    void StoreGenerateToc(bool aTicked);
    /// Normalises the box's text, stores it and answers it (the box shows it when it differs).
    QString StorePageFileName(const QString& aBoxText);

    /// The folder whose ".templ" files the template chooser offers: the themes folder with a
    /// trailing "/" and the project's active theme.
    static QString TemplateFolder(const QString& aThemesRoot, const QString& aActivatedTheme);

private:
    void Store(const QString& aColumn, bool aIsTextField, bool aSiteGenTime);

    QString FFilePath;
    std::shared_ptr<TSQLFileMeta> FRow;
    TStoreFn FStore;
};
