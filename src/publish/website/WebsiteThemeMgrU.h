#pragma once

#include <QString>

/// What a theme's metadata file says about it, plus its folder name.
class TWebsiteThemeData
{
public:
    TWebsiteThemeData() = default;

    /// Empties every text and clears `IsActivated`.
    void ClearProps();
    /// The theme's name, which is its folder name.
    QString GetThemeName() const { return FThemeFolderName; }
    /// The theme's folder under `themesRootFolder` (joined with one separator).
    QString GetThemeFullPath(const QString& themesRootFolder) const;

    QString ThemeFolderName() const { return FThemeFolderName; }
    void SetThemeFolderName(const QString& v) { FThemeFolderName = v; }
    QString Version() const { return FVersion; }
    void SetVersion(const QString& v) { FVersion = v; }
    QString Author() const { return FAuthor; }
    void SetAuthor(const QString& v) { FAuthor = v; }
    bool IsActivated() const { return FIsActivated; }
    void SetIsActivated(bool v) { FIsActivated = v; }
    QString Description() const { return FDescription; }
    void SetDescription(const QString& v) { FDescription = v; }
    /// CSS class added to every picture of a generated page.
    QString ImgDefaultClass() const { return FImgDefaultClass; }
    void SetImgDefaultClass(const QString& v) { FImgDefaultClass = v; }

private:
    QString FThemeFolderName;
    QString FVersion;
    QString FAuthor;
    bool FIsActivated = false;
    QString FDescription;
    QString FImgDefaultClass;
};

/// Knows where the per-user website themes live (one sub-folder per theme) and reads their metadata.
class TGlobalWebsiteThemesMgr
{
public:
    explicit TGlobalWebsiteThemesMgr(const QString& aGlobalThemeRootDir);

    /// The theme a project uses when it names none.
    static QString GetDefaultThemeName();

    QString ThemesRootFolder() const { return FThemesRootFolder; }
    /// Reads the theme's "ThemeMetadata.json" into `aThemeData`; false (object untouched) when the
    /// file is missing or holds no valid JSON, or when `aThemeName` is no plain folder name; valid JSON
    /// that is not an object is read as having no members.
    bool LoadThemeData(const QString& aThemeName, TWebsiteThemeData& aThemeData) const;
    QString GetThemeMetadataFilePath(const QString& aThemeName) const;
    QString GetThemePreviewFilePath(const QString& aThemeName) const;
    /// The number of direct sub-folders of the themes root; 0 when no root is set.
    int GetThemeCount() const;

private:
    QString FThemesRootFolder;
};

namespace WebsiteThemeMgrU {
/// `folder` and `name` joined with exactly one "/"; `name` alone when there is no folder.
QString JoinPath(const QString& folder, const QString& name);
/// True when `aThemeName` names a folder directly below the themes root: not empty, not "." or "..",
/// without "/" or "\". A project's theme name is stored in its project data, which may come from
/// anyone; a name that climbs out of the themes root must not pick templates or assets from elsewhere.
bool IsValidThemeName(const QString& aThemeName);
/// True when a theme file of that name (no folder) is an asset copied into generated sites: not a
/// template (".templ"), a design file (".htmldesign"), the metadata, the preview picture or the notes
/// for theme authors. Letter case is ignored; the rule holds in sub-folders too.
bool IsThemeAssetFile(const QString& fileName);
/// The themes that come with the program: share/quirewright/themes beside the installed program,
/// else the build tree's assembled themes; empty when neither exists.
QString BundledThemesFolder();
/// Copies every theme of `bundledRoot` that `themesRoot` lacks (a theme the user already has, perhaps
/// changed, is left alone); answers how many themes were copied.
int InstallMissingThemes(const QString& bundledRoot, const QString& themesRoot);
} // namespace WebsiteThemeMgrU
