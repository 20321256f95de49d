/*
 * Finds website themes on disk, where a theme is a folder and its name is the folder's name. The
 * free functions locate the bundled themes, copy those a themes root lacks and judge theme and
 * file names. The manager object is bound to one root, builds paths below it and reads a theme's
 * JSON metadata into a data object. Nothing is cached, so each load or count looks at the disk
 * again.
 */
#include "publish/website/WebsiteThemeMgrU.h"
#include "foundation/QzFileUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace {

const QString kMetadataFileName = QStringLiteral("ThemeMetadata.json");
const QString kPreviewFileName = QStringLiteral("ThemePreview.png");

/// The string member `name` of `obj`, the name matched without regard to letter case (theme
/// authors write "author" as often as "Author"); empty when missing or not a string.
QString MemberText(const nlohmann::json& obj, const char* name)
{
    // `key()` throws on anything but an object, so arrays, numbers and null leave here.
    if (!obj.is_object())
        return QString();
    const QString wanted = QString::fromLatin1(name);
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (QString::fromStdString(it.key()).compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        // The first matching key decides, even when its value is no string. The library keeps keys
        // sorted, so of "Author" and "author" the capital one is seen first.
        if (it.value().is_string())
            return QString::fromStdString(it.value().get<std::string>());
        return QString();
    }
    return QString();
}

} // namespace

QString WebsiteThemeMgrU::JoinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    return QzFileUtils::JoinPath(folder, name);
}

bool WebsiteThemeMgrU::IsValidThemeName(const QString& aThemeName)
{
    // Only the text is judged; a valid name need not exist on disk.
    return !aThemeName.isEmpty() && aThemeName != QLatin1String(".") && aThemeName != QLatin1String("..")
        && !aThemeName.contains(QLatin1Char('/')) && !aThemeName.contains(QLatin1Char('\\'))
        && !aThemeName.contains(QChar(0));
}

bool WebsiteThemeMgrU::IsThemeAssetFile(const QString& fileName)
{
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
    // The two suffixes count at the end only, so "page.templ" is left out while "page.templ.txt"
    // is an asset; the other three names must match whole.
    return !(fileName.endsWith(QLatin1String(".templ"), cs) || fileName.endsWith(QLatin1String(".htmldesign"), cs)
             || fileName.compare(kMetadataFileName, cs) == 0 || fileName.compare(kPreviewFileName, cs) == 0
             || fileName.compare(QLatin1String("_readmeAboutFilesOfATheme.txt"), cs) == 0);
}

QString WebsiteThemeMgrU::BundledThemesFolder()
{
    // With the program in "/opt/app/bin" this gives "/opt/app/share/quirewright/themes".
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quirewright/themes"));
    if (QFileInfo(installed).isDir())
        return installed;
#ifdef QUIRE_BUILD_THEMES_DIR
    if (QFileInfo(QStringLiteral(QUIRE_BUILD_THEMES_DIR)).isDir())
        return QStringLiteral(QUIRE_BUILD_THEMES_DIR);
#endif
    return QString();
}

int WebsiteThemeMgrU::InstallMissingThemes(const QString& bundledRoot, const QString& themesRoot)
{
    if (bundledRoot.isEmpty() || themesRoot.isEmpty())
        return 0;
    int copied = 0;
    const QStringList themes = QDir(bundledRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& theme : themes) {
        const QString target = JoinPath(themesRoot, theme);
        // Anything of that name counts as present, a plain file too, so the clean-up below removes
        // only a folder that was missing before this pass.
        if (QFileInfo::exists(target))
            continue;
        const QString source = JoinPath(bundledRoot, theme);
        bool ok = QDir().mkpath(target);
        // Hidden files are copied and symbolic links skipped. Folders arise only from the files in
        // them, so an empty sub-folder is not recreated.
        QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (ok && it.hasNext()) {
            const QString file = it.next();
            const QString dest = JoinPath(target, QDir(source).relativeFilePath(file));
            // `QFile::copy` makes no folders, so for "css/site.css" the target's "css" is made
            // first. The first failure ends the loop and gives up the theme.
            ok = QDir().mkpath(QFileInfo(dest).absolutePath()) && QFile::copy(file, dest);
        }
        if (ok)
            ++copied;
        else
            QDir(target).removeRecursively(); // no half-copied theme left behind
    }
    return copied;
}

void TWebsiteThemeData::ClearProps()
{
    FThemeFolderName.clear();
    FVersion.clear();
    FAuthor.clear();
    FIsActivated = false;
    FDescription.clear();
    FImgDefaultClass.clear();
}

QString TWebsiteThemeData::GetThemeFullPath(const QString& themesRootFolder) const
{
    return WebsiteThemeMgrU::JoinPath(themesRootFolder, FThemeFolderName);
}

TGlobalWebsiteThemesMgr::TGlobalWebsiteThemesMgr(const QString& aGlobalThemeRootDir)
    : FThemesRootFolder(aGlobalThemeRootDir)
{}

QString TGlobalWebsiteThemesMgr::GetDefaultThemeName()
{
    return QStringLiteral("Bootstrap4DocsTheme");
}

QString TGlobalWebsiteThemesMgr::GetThemeMetadataFilePath(const QString& aThemeName) const
{
    return WebsiteThemeMgrU::JoinPath(WebsiteThemeMgrU::JoinPath(FThemesRootFolder, aThemeName), kMetadataFileName);
}

QString TGlobalWebsiteThemesMgr::GetThemePreviewFilePath(const QString& aThemeName) const
{
    return WebsiteThemeMgrU::JoinPath(WebsiteThemeMgrU::JoinPath(FThemesRootFolder, aThemeName), kPreviewFileName);
}

bool TGlobalWebsiteThemesMgr::LoadThemeData(const QString& aThemeName, TWebsiteThemeData& aThemeData) const
{
    if (!WebsiteThemeMgrU::IsValidThemeName(aThemeName))
        return false;
    QFile file(GetThemeMetadataFilePath(aThemeName));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // With exceptions off, bad text comes back as a discarded value instead of throwing.
    const nlohmann::json doc =
        nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, /*allow_exceptions=*/false);
    // Only text that is not JSON at all is refused; any valid JSON is read, and what is not an object
    // simply has none of the members.
    if (doc.is_discarded())
        return false;
    // Filled only after all checks have passed. Version and the activated flag are not read here,
    // so a reused object keeps its old ones.
    aThemeData.SetThemeFolderName(aThemeName);
    aThemeData.SetDescription(MemberText(doc, "Description"));
    aThemeData.SetAuthor(MemberText(doc, "Author"));
    aThemeData.SetImgDefaultClass(MemberText(doc, "ImgDefaultClass"));
    return true;
}

int TGlobalWebsiteThemesMgr::GetThemeCount() const
{
    if (FThemesRootFolder.isEmpty())
        return 0;
    // Hidden folders count too, and a folder needs no metadata file to be counted.
    return int(QDir(FThemesRootFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size());
}
