#pragma once

#include <QString>

class TTemplateContext;
class TWebsiteThemeData;

/// The functions page templates and in-document shortcodes call by name ({{ InsertImage(...) }},
/// {{ InsertHtml(...) }}), with the process-wide state they read: the current theme's data, the snippet
/// root folder (the project's site root) and the functions' own template context. One website run
/// uses them at a time; the state is guarded so a stray second caller cannot corrupt it.
class TTmplFunctions
{
public:
    /// An img element for a site-root-relative image path, with the current theme's image class.
    /// Failures come back as "Error in `InsertImage` shortcode: Class: message" in place of the element.
    static QString InsertImage(const QString& aSiteRootRelativeImgPath, const QString& aAlt, const QString& aWidth,
                               const QString& aHeight);
    /// The text of an HTML snippet file below the snippet root (".htmlsnippet" added when the path has
    /// no extension), or a message for a missing file or a path that leaves the snippet root.
    static QString InsertHtml(const QString& aSiteRootRelativeSnippetPath);
    /// Makes a copy of `aThemeData` current (null: none); answers an empty text.
    static QString SetThemeData(const TWebsiteThemeData* aThemeData);
    /// Creates the functions' own template context (default tokens, newline collapsing); answers an
    /// empty text. Called once at program start; the functions create it on first use otherwise.
    static QString CreateTmplContextForFunctions();
    /// Releases the functions' context and clears the snippet root (program end).
    static void FreeTmplContextForFunctions();

    /// The page being rendered: image paths of `InsertImage` may be written relative to its source
    /// folder (staying inside the site), and the address written is made relative to its output
    /// folder, so pictures show at every depth. Empty texts: no page (paths are written as given).
    static void SetCurrentPage(const QString& aSourceFolder, const QString& aOutputRoot,
                               const QString& aPageOutputFolder);

    static QString SnippetRootFolder();
    static void SetSnippetRootFolder(const QString& aFolder);

    /// Adds `InsertImage` and `InsertHtml` to a template context.
    static void RegisterTo(TTemplateContext& ctx);
    /// Sets a context up as the website compiler renders pages with it: "{{" "}}" tokens, template
    /// optimisation and newline collapsing, the common functions and the functions above.
    static void SetupPageTemplateContext(TTemplateContext& ctx);

    /// Resolves `aRelativePath` (separators "/" or "\", a leading one ignored) inside `aRootFolder`.
    /// Answers false with `aError` set when the path would leave the root: through "..", a drive or
    /// URL prefix, or a symbolic link that points outside. `aFullPath` gets the joined path.
    static bool ResolveInsideRoot(const QString& aRootFolder, const QString& aRelativePath, QString& aFullPath,
                                  QString& aError);
};
