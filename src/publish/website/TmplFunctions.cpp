/*
 * Implements the image and snippet functions that templates call, on top of one process-wide state
 * behind a mutex. The theme, snippet root and current page are stored by setters beforehand, and
 * the functions read them when a template calls them. `InsertImage` holds the lock for its whole
 * run, while `InsertHtml` takes it just to copy the root and reads the file without it. Refused
 * paths and missing snippets come back as text that lands in the page, so one bad shortcode does
 * not end the rendering.
 */
#include "publish/website/TmplFunctions.h"

#include "publish/template/TemplateBuiltins.h"
#include "publish/template/TemplateEngine.h"
#include "publish/website/TemplateDataClassesU.h"
#include "publish/website/WebsiteGenUtilsU.h"
#include "publish/website/WebsiteThemeMgrU.h"
#include "foundation/QzUtils.h"
#include "foundation/QzFileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <mutex>
#include <optional>

// Carries a refusal from the path checks in `InsertImage` to its own handlers, which turn it into
// the error text.
QUIRE_DECLARE_EXCEPTION(ETmplPathRefused, EAppBaseException)

namespace {

/// The image element; two blanks before `width` as themes have always received it.
const QString kInsertImageTemplate = QStringLiteral(
    "<img class=\"<% CssClass %>\" src=\"<% Src %>\" alt=\"<% Alt %>\"  width=\"<% Width %>\" height=\"<% Height %>\"/>");

// Every field below `Lock` is read and written with `Lock` held.
struct TState
{
    std::mutex Lock;
    // A copy of its own; empty means no theme, and images then get an empty class.
    std::optional<TWebsiteThemeData> Theme;
    // Empty means no site is set; `InsertHtml` then refuses to read anything.
    QString SnippetRoot;
    QString PageSourceFolder;
    QString OutputRoot;
    QString PageOutputFolder;
    std::unique_ptr<TTemplateContext> Context;
    std::shared_ptr<const TTemplate> ImageTemplate;
};

// The local static is built on the first call, which C++ makes thread-safe, and the reference
// stays valid afterwards.
TState& State()
{
    static TState state;
    return state;
}

/// Creates the context and the parsed image template when missing; the caller holds the lock.
void EnsureContextLocked(TState& s)
{
    // An existing context is kept, so calling `CreateTmplContextForFunctions` first and
    // `InsertImage` later parses the template once.
    if (s.Context)
        return;
    // No tokens are set here: the image template is written with the default `<%` and `%>`, unlike
    // page templates, which use `{{` and `}}`.
    s.Context = std::make_unique<TTemplateContext>();
    s.Context->SetOptions(TemplateOption(TTemplateEvaluationOption::eoOptimiseTemplate)
                          | TemplateOption(TTemplateEvaluationOption::eoStripRecurringNewlines));
    s.ImageTemplate = TTemplate::Parse(*s.Context, kInsertImageTemplate, QStringLiteral("InsertImage"));
}

/// Text without a byte-order mark is UTF-8 when it is valid UTF-8, else Windows-1252 (what such files
/// written on Windows usually are).
QString DecodeSnippet(const QByteArray& bytes)
{
    if (auto enc = QStringConverter::encodingForData(bytes)) {
        QStringDecoder dec(*enc);
        QString s = dec(bytes);
        // A mark left in as a character would end up in the middle of the page.
        if (!s.isEmpty() && s.front() == QChar(0xFEFF))
            s.remove(0, 1);
        return s;
    }
    // Stateless makes a sequence cut off at the end of the file count as an error, instead of
    // being held back for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(bytes);
    if (!utf8.hasError())
        return s;
    static const char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    s.clear();
    s.reserve(bytes.size());
    for (const char ch : bytes) {
        // `char` may be signed; without the cast a byte such as 0xE9 would be negative and fail
        // the range test.
        const uchar b = uchar(ch);
        // Bytes 0x80 to 0x9F index the table, 0x80 as entry 0 and 0x9F as entry 31. The others
        // equal their code point, so 0xE9 becomes U+00E9.
        s += (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return s;
}

// Letter case and surrounding blanks do not matter. Addresses accepted here skip the path checks
// and are written as given; other schemes go on to those checks.
bool IsExternalUrl(const QString& path)
{
    const QString lower = path.trimmed().toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))
        || lower.startsWith(QLatin1String("data:image/"));
}

} // namespace

// `aFullPath` is filled before the checks, so it holds a path even when the answer is false;
// callers must test the result first. A path that does not exist can still be answered with true,
// and finding that out is left to the caller.
bool TTmplFunctions::ResolveInsideRoot(const QString& aRootFolder, const QString& aRelativePath, QString& aFullPath,
                                       QString& aError)
{
    QString rel = QzFileUtils::NormalizePathDelimiters(aRelativePath);
    // "/img/a.png" means below the site root, not the file system's root, so it becomes
    // "img/a.png".
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    aFullPath = WebsiteThemeMgrU::JoinPath(aRootFolder, rel);
    aError.clear();
    const bool drive = rel.size() >= 2 && rel.at(1) == QLatin1Char(':') && rel.at(0).isLetter();
    const bool scheme = !QUrl(rel).scheme().isEmpty() && rel.contains(QLatin1Char(':'));
    // Cleaning first exposes hidden climbs: "a/../../b" becomes "../b" and is refused, while
    // "a/../b" becomes "b" and passes. A name such as "..pics" passes too, because the test wants
    // ".." alone or followed by a slash.
    const QString clean = QDir::cleanPath(rel);
    if (drive || scheme || clean == QLatin1String("..") || clean.startsWith(QLatin1String("../"))
        || QDir::isAbsolutePath(clean)) {
        // Escaped because the message is shown inside an HTML page.
        aError = QStringLiteral("The path leaves the site folder: ") + TemplateBuiltins::HtmlEscape(aRelativePath);
        return false;
    }
    if (!aRootFolder.isEmpty() && QFileInfo::exists(aFullPath)) {
        // A symbolic link inside the site may point anywhere; judge where it really leads.
        const QString realRoot = QFileInfo(aRootFolder).canonicalFilePath();
        const QString real = QFileInfo(aFullPath).canonicalFilePath();
        // The added slash keeps "/site-old" from counting as inside "/site".
        if (realRoot.isEmpty() || !(real == realRoot || real.startsWith(realRoot + QLatin1Char('/')))) {
            aError = QStringLiteral("The path leaves the site folder: ") + TemplateBuiltins::HtmlEscape(aRelativePath);
            return false;
        }
    }
    return true;
}

// Tries the path beside the page's document first, then below the site root: "img/a.png" for a
// page in "/site/docs" means "/site/docs/img/a.png" if that exists, else "/site/img/a.png". A
// leading slash skips the first try. The mutex is not recursive, so nothing called from here may
// lock the state again; that is why `s.SnippetRoot` is read directly.
QString TTmplFunctions::InsertImage(const QString& aSiteRootRelativeImgPath, const QString& aAlt, const QString& aWidth,
                                    const QString& aHeight)
{
    TState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    try {
        QString src = aSiteRootRelativeImgPath;
        if (!IsExternalUrl(aSiteRootRelativeImgPath)) {
            QString full, error;
            QString rel = aSiteRootRelativeImgPath;
            rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
            // Written relative to the page's own document: allowed while it stays inside the site.
            const QString besidePage = s.PageSourceFolder.isEmpty() || rel.startsWith(QLatin1Char('/'))
                ? QString()
                : QDir::cleanPath(s.PageSourceFolder + QLatin1Char('/') + rel);
            if (!besidePage.isEmpty() && QFileInfo::exists(besidePage)
                && TWebsiteGenUtils::IsPathInsideFolder(besidePage, s.SnippetRoot)) {
                // This branch does not pass through `ResolveInsideRoot`, so it needs the link test
                // itself. A link leading outside raises an error and does not fall back to the
                // site root.
                const QString realRoot = QFileInfo(s.SnippetRoot).canonicalFilePath();
                const QString real = QFileInfo(besidePage).canonicalFilePath();
                if (realRoot.isEmpty() || !(real == realRoot || real.startsWith(realRoot + QLatin1Char('/'))))
                    throw ETmplPathRefused(QStringLiteral("The path leaves the site folder: ")
                                           + TemplateBuiltins::HtmlEscape(aSiteRootRelativeImgPath));
                full = besidePage;
            } else if (!ResolveInsideRoot(s.SnippetRoot, aSiteRootRelativeImgPath, full, error)) {
                throw ETmplPathRefused(error);
            }
            // The compiler copies the picture beside the pages of its folder; address it from this page.
            if (!s.PageOutputFolder.isEmpty() && !s.OutputRoot.isEmpty() && !s.SnippetRoot.isEmpty()) {
                const QFileInfo fi(full);
                const QString folderRel = TWebsiteGenUtils::RemoveLeadingRootFolder(
                    QDir::cleanPath(s.SnippetRoot),
                    TWebsiteGenUtils::WebalizeSubPath(QDir::cleanPath(s.SnippetRoot),
                                                      QDir::cleanPath(fi.absolutePath())));
                // A picture directly in the root has no sub-folder to insert: with root "/site"
                // and output "/out", "/site/a.png" maps to "/out/a.png".
                const bool atRoot = QDir::cleanPath(fi.absolutePath()) == QDir::cleanPath(s.SnippetRoot);
                const QString outFile = QDir::cleanPath(s.OutputRoot)
                    + (atRoot ? QString() : QLatin1Char('/') + folderRel) + QLatin1Char('/') + fi.fileName();
                src = TWebsiteGenUtils::MakeRelativeUrl(outFile, s.PageOutputFolder);
            }
        }
        EnsureContextLocked(s);
        TInsertImageData data;
        data.Src = src;
        data.Alt = aAlt;
        data.Width = aWidth;
        data.Height = aHeight;
        data.CssClass = s.Theme ? s.Theme->ImgDefaultClass() : QString();
        // `data` is only borrowed, which works because it lives until `Render` has returned.
        return s.ImageTemplate->Render(*s.Context, TTemplateValue::Borrow(static_cast<const ITemplateObject&>(data)));
    } catch (const EAppBaseException& e) {
        return QStringLiteral("Error in `InsertImage` shortcode: %1").arg(QzUtils::ExceptionTextForUser(e));
    } catch (const std::exception& e) {
        return QStringLiteral("Error in `InsertImage` shortcode: %1").arg(QzUtils::ExceptionTextForUser(e));
    }
}

// All three are set under one lock, so `InsertImage` cannot see a mix of two pages. Call it before
// rendering each page.
void TTmplFunctions::SetCurrentPage(const QString& aSourceFolder, const QString& aOutputRoot,
                                    const QString& aPageOutputFolder)
{
    TState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.PageSourceFolder = aSourceFolder;
    s.OutputRoot = aOutputRoot;
    s.PageOutputFolder = aPageOutputFolder;
}

QString TTmplFunctions::InsertHtml(const QString& aSiteRootRelativeSnippetPath)
{
    QString path = aSiteRootRelativeSnippetPath;
    // Only the last path part counts: "v1.2/footer" becomes "v1.2/footer.htmlsnippet", while
    // "footer.html" stays as it is.
    if (QFileInfo(QzFileUtils::NormalizePathDelimiters(path)).suffix().isEmpty())
        path += QStringLiteral(".htmlsnippet");
    const QString root = SnippetRootFolder();
    if (root.isEmpty()) // no site yet: never read relative to wherever the program runs
        return QStringLiteral("HTML Snippet file not found: ") + TemplateBuiltins::HtmlEscape(path);
    QString full, error;
    // `error` already holds escaped text, so it is appended unchanged; the "not found" messages
    // escape the path themselves.
    if (!ResolveInsideRoot(root, path, full, error))
        return QStringLiteral("HTML Snippet file refused: ") + error;
    QFile file(full);
    // A folder passes the path check, so `isFile` is needed to turn it down.
    if (!QFileInfo(full).isFile() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("HTML Snippet file not found: ") + TemplateBuiltins::HtmlEscape(full);
    return DecodeSnippet(file.readAll());
}

// Later changes to the caller's object have no effect here until this is called again.
QString TTmplFunctions::SetThemeData(const TWebsiteThemeData* aThemeData)
{
    TState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    if (aThemeData)
        s.Theme = *aThemeData;
    else
        s.Theme.reset();
    return QString();
}

QString TTmplFunctions::CreateTmplContextForFunctions()
{
    TState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    EnsureContextLocked(s);
    return QString();
}

// The template goes before the context it was parsed with. Theme and page folders stay set; a
// later `InsertImage` builds the context anew, but the snippet root must be set again.
void TTmplFunctions::FreeTmplContextForFunctions()
{
    TState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.ImageTemplate.reset();
    s.Context.reset();
    s.SnippetRoot.clear();
}

QString TTmplFunctions::SnippetRootFolder()
{
    TState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    return s.SnippetRoot;
}

void TTmplFunctions::SetSnippetRootFolder(const QString& aFolder)
{
    TState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.SnippetRoot = aFolder;
}

// The lambdas index their arguments without a check, so the counts given must match the indices
// used. They capture nothing, so each context registered here works on the same shared state.
void TTmplFunctions::RegisterTo(TTemplateContext& ctx)
{
    ctx.AddFunction(QStringLiteral("InsertImage"), 4, 4, [](const QList<TTemplateValue>& a) {
        return TTemplateValue(InsertImage(a[0].ToText(), a[1].ToText(), a[2].ToText(), a[3].ToText()));
    });
    ctx.AddFunction(QStringLiteral("InsertHtml"), 1, 1,
                    [](const QList<TTemplateValue>& a) { return TTemplateValue(InsertHtml(a[0].ToText())); });
}

// Call this before parsing page templates with `ctx`, since the tokens decide what counts as a
// shortcode.
void TTmplFunctions::SetupPageTemplateContext(TTemplateContext& ctx)
{
    ctx.SetOptions(TemplateOption(TTemplateEvaluationOption::eoOptimiseTemplate)
                   | TemplateOption(TTemplateEvaluationOption::eoStripRecurringNewlines));
    ctx.SetStartToken(QStringLiteral("{{"));
    ctx.SetEndToken(QStringLiteral("}}"));
    ctx.RegisterDefaultFunctions();
    RegisterTo(ctx);
}
