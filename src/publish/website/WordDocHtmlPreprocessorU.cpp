/*
 * Turns a Word document into the parts of a web page. The office saves it as HTML in a temporary
 * folder, libxml2 parses that page, a chain of steps edits the one tree in place, and the styles
 * and body are then written out as text for the page's context and data. Order counts: all edits
 * come before the writing out, and pictures must be moved before the temporary folder goes. The
 * steps read the caller's arguments through `FArgs` without a null test, so both entry methods set
 * it first.
 */
#include "publish/website/WordDocHtmlPreprocessorU.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzNetUtils.h"
#include "publish/framework/PublishHistoryDb.h"
#include "publish/template/TemplateBuiltins.h"
#include "publish/website/TemplateDataClassesU.h"
#include "publish/website/WebsiteGenUtilsU.h"
#include "publish/website/WebsiteThemeMgrU.h"
#include "office/QzMsWordUtils.h"
#include "docx/WordObjectModel.h"
#include "office/QzOLEUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>

#include <functional>
#include <vector>

using QzAppHooks::TranslateText;

namespace {

// Handed to the converter for every document, so that a protected one fails with the
// wrong-password error that PreprocessFileForHtmlOutput catches, instead of waiting at a prompt.
const char* const cDummyDocPassword = "ForcedFailure$$DummyKeyMakingTheEditorErrorsOutNotPromptAtAll";

QString FromXml(const xmlChar* s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString();
}

QByteArray ToXml(const QString& s)
{
    return s.toUtf8();
}

// Borrows the bytes of `b`, so the array must outlive the use; callers keep it in a named
// variable.
const xmlChar* X(const QByteArray& b)
{
    return reinterpret_cast<const xmlChar*>(b.constData());
}

bool TagIs(const xmlNode* n, const char* name)
{
    return n && n->type == XML_ELEMENT_NODE && n->name
        && xmlStrcasecmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

/// Every element of that tag below `root`, in document order.
std::vector<xmlNode*> FindElements(xmlNode* root, const char* tag)
{
    // The list is complete before a caller edits the tree, so renaming or adding nodes cannot
    // derail the walk. Its pointers belong to the document and hold only while their nodes live.
    // `root` itself is not tested, and a null one gives an empty list.
    std::vector<xmlNode*> out;
    std::function<void(xmlNode*)> walk = [&](xmlNode* n) {
        for (xmlNode* c = n ? n->children : nullptr; c; c = c->next) {
            if (TagIs(c, tag))
                out.push_back(c);
            if (c->type == XML_ELEMENT_NODE)
                walk(c);
        }
    };
    walk(root);
    return out;
}

QString Attr(xmlNode* n, const char* name)
{
    // `xmlGetProp` returns a copy that we must free, or null when the attribute is missing; a
    // missing and an empty attribute therefore look the same to callers.
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    const QString s = FromXml(v);
    xmlFree(v);
    return s;
}

void SetAttr(xmlNode* n, const char* name, const QString& value)
{
    const QByteArray v = ToXml(value);
    xmlSetProp(n, reinterpret_cast<const xmlChar*>(name), X(v));
}

QString InnerText(xmlNode* n)
{
    xmlChar* c = xmlNodeGetContent(n);
    const QString s = FromXml(c);
    xmlFree(c);
    return s;
}

QString OuterHtml(xmlDoc* doc, xmlNode* n)
{
    xmlBufferPtr buf = xmlBufferCreate();
    xmlOutputBufferPtr out = xmlOutputBufferCreateBuffer(buf, nullptr);
    htmlNodeDumpFormatOutput(out, doc, n, "UTF-8", 0);
    // Closing flushes the output into `buf`, so the text can be read only after this; `buf` itself
    // remains ours to free.
    xmlOutputBufferClose(out);
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    return s;
}

QString InnerHtml(xmlDoc* doc, xmlNode* n)
{
    QString s;
    for (xmlNode* c = n->children; c; c = c->next)
        s += OuterHtml(doc, c);
    return s;
}

/// `aText` with every occurrence of `aFolder` (any case) replaced by `aBy`.
QString ReplaceFolderText(const QString& aText, const QString& aFolder, const QString& aBy)
{
    // An empty search text would match between all characters, so it is turned away here.
    if (aFolder.isEmpty())
        return aText;
    QString s = aText;
    return s.replace(aFolder, aBy, Qt::CaseInsensitive);
}

// Frees the parsed tree on every way out of a scope, exceptions included. It must not be copied,
// since both copies would free the same tree.
struct TDocHolder
{
    xmlDoc* Doc = nullptr;
    ~TDocHolder()
    {
        if (Doc)
            xmlFreeDoc(Doc);
    }
};

} // namespace

void TWordDocHtmlPreprocessor::Notify(const QString& aText, qint32 aState) const
{
    if (FArgs && FArgs->OnStateChange)
        FArgs->OnStateChange(TPublishStage::psCompile, aText, aState, false, QString(), nullptr, nullptr);
}

// Finds the encoding in order of certainty: a byte order mark, then the charset the page declares,
// then UTF-8. The mark is cut off before decoding, so it does not reach the text. Throws when the
// file cannot be opened.
QString TWordDocHtmlPreprocessor::ReadHtmlFileText(const QString& aPath)
{
    QFile f(aPath);
    if (!f.open(QIODevice::ReadOnly))
        throw EAppBaseException(f.errorString() + QStringLiteral(": ") + aPath);
    const QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return dec(bytes.mid(2));
    }
    // Without a mark the page's own declaration decides; what the office writes is UTF-8.
    static const QRegularExpression charsetRe(QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9_:.-]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to one character, so the ASCII declaration can be searched before the
    // encoding is known. Only the first 4096 bytes are looked at. A declaration with
    // "charset=windows-1252" captures "windows-1252"; a name Qt has no decoder for falls through
    // to UTF-8.
    const QRegularExpressionMatch m = charsetRe.match(QString::fromLatin1(bytes.left(4096)));
    if (m.hasMatch()) {
        QStringDecoder dec(m.captured(1).toLatin1().constData());
        if (dec.isValid())
            return dec(bytes);
    }
    return QString::fromUtf8(bytes);
}

// False means that the failure was already reported through Notify; errors thrown by
// ProcessConvertedHtml pass on to the caller. `FArgs` only borrows `aArgs`, and a second call
// overwrites it, so one object serves one run at a time.
bool TWordDocHtmlPreprocessor::PreprocessFileForHtmlOutput(const TArgs& aArgs)
{
    FArgs = &aArgs;
    Notify(QStringLiteral("Preprocess: ") + ReplaceFolderText(aArgs.SourcePath, aArgs.ProjectRoot, QString()),
           PublishState::Debug);

    // A folder of our own per call: a crashed earlier run's leftovers are never reused and two
    // calls at the same time never meet. It goes on every way out.
    const QString tempRoot = QzFileUtils::GetTempFolder(false);
    QTemporaryDir working(tempRoot + QStringLiteral("/Tmp-XXXXXX"));
    if (!working.isValid()) {
        Notify(QStringLiteral("Failed create temporary working folder: ") + working.path(),
               PublishState::NonFatalError);
        return false;
    }
    const QString workingPage = working.path() + u'/' + QFileInfo(aArgs.TargetPagePath).fileName();

    try {
        // The document itself is opened read-only (no lock beside it), so that links written relative
        // to it still point where the writer meant; a document open elsewhere is converted from a copy.
        if (!TQzMsWordUtils::ConvertFile(aArgs.SourcePath, workingPage, 10, aArgs.WordApp, false,
                                         QString::fromLatin1(cDummyDocPassword), false, 6, 500)) {
            Notify(QStringLiteral("Failed converting ") + aArgs.SourcePath + QStringLiteral(" into ") + workingPage
                       + QStringLiteral(" "),
                   PublishState::NonFatalError);
            return false;
        }
    } catch (const EOleSysError& e) {
        const QString message = e.Message() + QStringLiteral("; File: ") + aArgs.SourcePath;
        // The details are added only when the message does not already carry an error code, which
        // would otherwise appear twice.
        Notify(QStringLiteral("Failed: ") + message
                   + (message.contains(QStringLiteral("ErrorCode:")) ? QString() : QzOLEUtils::OleErrorDetails(e)),
               PublishState::NonFatalError);
        if (e.ErrorCode() == WordErrorCodes::PasswordIncorrect)
            Notify(QStringLiteral("Skipped password-protected document"), PublishState::Undefined);
        return false;
    }
    // Must run while `working` is alive: the page and its pictures lie in that folder, which is
    // deleted on return.
    ProcessConvertedHtml(aArgs, workingPage);
    return true;
}

void TWordDocHtmlPreprocessor::ProcessConvertedHtml(const TArgs& aArgs, const QString& aWorkingPagePath)
{
    FArgs = &aArgs;
    // Whatever the file's encoding was, the parser gets UTF-8 and is told so. That overrides the
    // page's own declaration, which may still name the old charset.
    const QByteArray html = ReadHtmlFileText(aWorkingPagePath).toUtf8();
    TDocHolder holder;
    holder.Doc = htmlReadMemory(html.constData(), int(html.size()), nullptr, "UTF-8",
                                HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!holder.Doc)
        throw EAppBaseException(QStringLiteral("Cannot read the HTML of ") + aArgs.SourcePath);
    xmlDoc* doc = holder.Doc;

    AdjustImgTags(doc, aWorkingPagePath);
    AddHtmlWhiteSpaceToEmptyParagraphs(doc);
    ConvertHyperlinksToGeneratedHtmlsIfTheyPointToSourceWordDocs(doc, aWorkingPagePath);
    if (aArgs.PageContext)
        ConvertParagraphToDivIfContainsMustacheCode(doc);

    if (aArgs.PageData) {
        // Cleared even when no menu is wanted, so that reused page data does not keep the headings
        // of an earlier run.
        aArgs.PageData->TocMenuItems().Clear();
        if (TWebsiteGenUtils::ShouldGeneratePageTocMenu(aArgs.ProjectRoot, aArgs.SourcePath, aArgs.Context))
            TWebsiteGenUtils::BuildTocMenuDataFromHeadings(xmlDocGetRootElement(doc), aArgs.PageData->TocMenuItems(), 2,
                                                           3);
    }
    // Read after all edits, since these two calls turn the tree into text and later changes would
    // be lost. Context and data get the same two texts.
    const QString styles = ExtractInlineStylesInHeadTag(doc);
    const QString body = ExtractHtmlBodyContent(doc);
    if (aArgs.PageContext) {
        aArgs.PageContext->InlineStyles = styles;
        aArgs.PageContext->Content = body;
    }
    if (aArgs.PageData) {
        aArgs.PageData->SetPageInlineStyles(styles);
        aArgs.PageData->SetPageContent(body);
    }
}

void TWordDocHtmlPreprocessor::RecordPicture(const QString& aPicturePath)
{
    // The history names the picture's document, so that the picture goes when the document does.
    if (!FArgs->Context.PublishHistoryDbMgr || FArgs->OutputRoot.isEmpty())
        return;
    TPublishHistoryDb* db = FArgs->Context.PublishHistoryDbMgr->GetDb(FArgs->OutputRoot, true);
    TSQLHtmlFileGenHist row;
    // Without a database or a record only the bookkeeping is skipped; the picture is already in
    // place by then.
    if (!db || !db->LoadHtmlFileGenHist(aPicturePath, row, QString(), true))
        return;
    row.LastGenTimeUtc = QDateTime::currentDateTimeUtc();
    row.SourceFilePath = FArgs->SourcePath;
    row.SourceProjectFolder = FArgs->ProjectRoot;
    row.OutputRootFolder = FArgs->OutputRoot;
    row.GenerationWasError = false;
    db->UpdateSingleRecord(row);
}

// Moves the pictures the office saved into an "images" folder beside the target page and points
// the tags there. For the page "/site/docs/guide.html", the src "guide_files/image001.png" becomes
// "images/guide_image001.png". The page's base name in front keeps equal picture names of
// different pages in one folder apart.
void TWordDocHtmlPreprocessor::AdjustImgTags(xmlDoc* aDoc, const QString& aWorkingPagePath)
{
    const QString workingFolder = QFileInfo(aWorkingPagePath).absolutePath();
    const QString pageBase = QFileInfo(FArgs->TargetPagePath).completeBaseName();
    const QString imagesFolder = QFileInfo(FArgs->TargetPagePath).absolutePath() + QStringLiteral("/images");
    const QString imgClass = FArgs->ThemeData ? FArgs->ThemeData->ImgDefaultClass() : QString();
    int missing = 0;
    for (xmlNode* img : FindElements(xmlDocGetRootElement(aDoc), "img")) {
        const QString src = Attr(img, "src");
        const QString cls = Attr(img, "class");
        const bool needsClass = !imgClass.isEmpty() && !cls.contains(imgClass, Qt::CaseInsensitive);
        // A picture linked from the web (the office keeps its address) is no file of ours to move.
        if (src.contains(QStringLiteral("://")) || src.startsWith(QStringLiteral("data:"), Qt::CaseInsensitive)) {
            if (needsClass)
                SetAttr(img, "class", cls + u' ' + imgClass + u' ');
            continue;
        }
        QString saved;
        try {
            // A src is a URL, so "my%20pic.png" has to be decoded to find "my pic.png" on disk.
            // Text that cannot be decoded is used as it stands.
            saved = workingFolder + u'/' + QzNetUtils::PercentDecode(QzNetUtils::StripUrlQuery(src));
        } catch (const std::exception&) {
            saved = workingFolder + u'/' + src;
        }
        const QString newName = pageBase + u'_' + QzNetUtils::GetUrlLastSegment(u'/' + src);
        const QString dest = imagesFolder + u'/' + newName;
        QDir().mkpath(imagesFolder);
        // Only a picture of the office's own working folder is moved: a src that leaves it (a web
        // address, "..") names nothing we wrote.
        const bool inside = TWebsiteGenUtils::IsPathInsideFolder(saved, workingFolder) && !src.contains(u':');
        if (inside && QFileInfo(saved).isFile()) {
            // Neither `rename` nor `copy` of QFile replaces an existing file, so the picture of an
            // earlier run has to go first.
            if (QFileInfo::exists(dest))
                QFile::remove(dest);
            if (!QFile::rename(saved, dest)) {
                QFile::copy(saved, dest);
                QFile::remove(saved);
            }
            RecordPicture(dest);
        } else {
            Notify(QStringLiteral("Word saved image does NOT exist, the original image in the Word document might be "
                                  "corrupted, try remove it and re-add: ")
                       + saved,
                   PublishState::NonFatalError);
            ++missing;
        }
        // Rewritten for a missing picture too, so that no path into the temporary folder stays in
        // the page. The page is still produced; the missing ones are added to the error count
        // after the loop.
        SetAttr(img, "src", QStringLiteral("images/") + newName);
        if (needsClass)
            SetAttr(img, "class", cls + u' ' + imgClass + u' ');
    }
    if (FArgs->PublishResult)
        FArgs->PublishResult->FErrorCount += missing;
}

void TWordDocHtmlPreprocessor::AddHtmlWhiteSpaceToEmptyParagraphs(xmlDoc* aDoc)
{
    // Browsers give a paragraph without content no height, so the blank lines of a document would
    // vanish. Emptiness is judged by the text alone, child elements included.
    for (xmlNode* p : FindElements(xmlDocGetRootElement(aDoc), "p")) {
        if (!InnerText(p).trimmed().isEmpty())
            continue;
        // Added as an entity reference node, because the ampersand of a plain text node would be
        // escaped on writing and the reader would see the entity's name.
        xmlNode* ref = xmlNewReference(aDoc, reinterpret_cast<const xmlChar*>("&nbsp;"));
        if (p->children)
            xmlAddPrevSibling(p->children, ref);
        else
            xmlAddChild(p, ref);
    }
}

// Works out which local file each link means, then either points the link at the page made from
// that file or, if the file does not exist, takes the address away and reports it. Links that are
// neither file URLs nor end in .doc or .docx stay as they are.
void TWordDocHtmlPreprocessor::ConvertHyperlinksToGeneratedHtmlsIfTheyPointToSourceWordDocs(
    xmlDoc* aDoc, const QString& aWorkingPagePath)
{
    const QString sourceFolder = QFileInfo(FArgs->SourcePath).absolutePath();
    const QString workingFolder = QFileInfo(aWorkingPagePath).absolutePath();
    const QString pageFolder = QFileInfo(FArgs->TargetPagePath).absolutePath();
    for (xmlNode* a : FindElements(xmlDocGetRootElement(aDoc), "a")) {
        const QString href = Attr(a, "href");
        if (href.isEmpty())
            continue;
        QString resolved;
        // A file URL that has a web address inside is no usable local path; it goes to the other
        // branch, where the suffix decides.
        if (QzNetUtils::IsFileUrl(href) && !href.contains(QStringLiteral("http:"), Qt::CaseInsensitive)
            && !href.contains(QStringLiteral("https:"), Qt::CaseInsensitive)) {
            try {
                resolved = QzNetUtils::FileUrlToPath(href);
            } catch (const std::exception&) {
                resolved = href.mid(7);
            }
        } else {
            const QString ext = QFileInfo(QzNetUtils::StripUrlQuery(href)).suffix();
            if (ext.compare(QStringLiteral("doc"), Qt::CaseInsensitive) != 0
                && ext.compare(QStringLiteral("docx"), Qt::CaseInsensitive) != 0)
                continue;
            QString path = href;
            path.replace(u'\\', u'/');
            QString decoded;
            try {
                decoded = QzNetUtils::PercentDecode(path);
            } catch (const std::exception&) {
                decoded = path;
            }
            if (decoded.contains(QStringLiteral("://"))) {
                resolved = decoded; // a web address never names a document of the project
            } else if (QDir::isAbsolutePath(decoded)) {
                resolved = QDir::cleanPath(decoded);
            } else {
                // Relative to the document, as the writer linked it; the office may have written it
                // relative to the page it saved instead.
                resolved = QDir::cleanPath(sourceFolder + u'/' + decoded);
                // Used only when the source folder has no such file. For the source
                // "/proj/docs/a.docx", the link "../b.docx" is first looked for as "/proj/b.docx".
                const QString fromPage = QDir::cleanPath(workingFolder + u'/' + decoded);
                if (!QFileInfo::exists(resolved) && QFileInfo::exists(fromPage))
                    resolved = fromPage;
            }
        }
        const QFileInfo target(resolved);
        if (!resolved.contains(QStringLiteral("://")) && target.exists()) {
            // A folder can be the target as well, since file URLs are not filtered by suffix.
            SetAttr(a, "href",
                    TWebsiteGenUtils::ConvertSourceFilePathToTargetRelativeUrl(
                        FArgs->SiteRoot, target.absoluteFilePath(), target.isDir(), FArgs->ProjectRoot,
                        FArgs->OutputRoot, pageFolder, FArgs->Context));
            continue;
        }
        // A document that is not there has no page to link to, and its path on this computer (the
        // office writes an absolute one) must not leave the machine: the link keeps its text only.
        if (!resolved.contains(QStringLiteral("://")))
            xmlUnsetProp(a, reinterpret_cast<const xmlChar*>("href"));
        // Stands in the message for the site's root folder. It is escaped, as its angle brackets
        // would be taken for a tag where the message is shown as HTML.
        const QString root = TemplateBuiltins::HtmlEscape(QStringLiteral("<SourceRoot>"));
        Notify(AppCommonTypes::FormatPct(TranslateText(QStringLiteral("lngDocHasALinkedDocNotFound"),
                                                       QStringLiteral("% links to %, but the latter does not exist!")),
                                         {ReplaceFolderText(FArgs->SourcePath, FArgs->SiteRoot, root),
                                          ReplaceFolderText(resolved, FArgs->SiteRoot, root)}),
               PublishState::NonFatalError);
    }
}

void TWordDocHtmlPreprocessor::ConvertParagraphToDivIfContainsMustacheCode(xmlDoc* aDoc)
{
    for (xmlNode* p : FindElements(xmlDocGetRootElement(aDoc), "p")) {
        const QString text = InnerText(p); // libxml2 has decoded the character references already
        // Tested on the joined text of the paragraph, because Word may split the shortcode over
        // several elements. A `div` takes the place of the `p` since a paragraph cannot hold block
        // elements, which a snippet may bring.
        if (!text.contains(QStringLiteral("{{snippet "), Qt::CaseInsensitive))
            continue;
        xmlNodeSetName(p, reinterpret_cast<const xmlChar*>("div"));
        SetAttr(p, "class", QString());
        // The shortcode reaches the engine as one plain text: the runs Word split it into go.
        xmlNode* firstText = nullptr;
        for (xmlNode* c = p->children; c; c = c->next)
            if (c->type == XML_TEXT_NODE) {
                firstText = c;
                break;
            }
        if (!firstText)
            continue;
        const QByteArray t = ToXml(text);
        // `text` was copied before this, so emptying the node loses nothing. `xmlNodeAddContent`
        // takes raw text, so "&" needs no escaping.
        xmlNodeSetContent(firstText, nullptr);
        xmlNodeAddContent(firstText, X(t));
        for (xmlNode* c = p->children; c;) {
            // Taken before the node is freed, as its `next` cannot be read afterwards.
            xmlNode* next = c->next;
            if (c != firstText) {
                xmlUnlinkNode(c);
                xmlFreeNode(c);
            }
            c = next;
        }
    }
}

QString TWordDocHtmlPreprocessor::ExtractInlineStylesInHeadTag(xmlDoc* aDoc)
{
    // The office writes its sheet for a page of its own (`p`, `a:link`, `body`); on a theme's page
    // it would restyle the menu and the header too, so it is narrowed to the document's container.
    const QString scope = u'.' + QLatin1String(cDocumentContainerClass);
    QString result;
    for (xmlNode* style : FindElements(xmlDocGetRootElement(aDoc), "style")) {
        // A sheet inside the body is not collected here; it stays in the body's own HTML.
        if (!TagIs(style->parent, "head"))
            continue;
        QString outer = OuterHtml(aDoc, style);
        const qsizetype open = outer.indexOf(u'>');
        const qsizetype close = outer.lastIndexOf(QStringLiteral("</style"), -1, Qt::CaseInsensitive);
        // Only the text between the start tag and the last end tag is replaced, so the tag keeps
        // its attributes. If either end is not found, the element is passed on as written.
        if (open >= 0 && close > open)
            outer.replace(open + 1, close - open - 1, ScopeStyleSheet(InnerText(style), scope));
        result += QStringLiteral("\r\n") + outer;
    }
    return result;
}

namespace {

/// Where the block that opens at `aOpen` (a "{") ends: just past its "}", or the text's end.
qsizetype BlockEnd(const QString& aCss, qsizetype aOpen)
{
    // Counts nested braces and jumps over strings and comments, so that a brace in `content: "}"`
    // does not close the block. For "{a{b}c}" the depth goes 1, 2, 1, 0 and the result is 7. An
    // unclosed string, comment or block runs to the text's end.
    int depth = 0;
    for (qsizetype i = aOpen; i < aCss.size(); ++i) {
        const QChar c = aCss.at(i);
        if (c == u'"' || c == u'\'') {
            const qsizetype end = aCss.indexOf(c, i + 1);
            i = end < 0 ? aCss.size() : end;
        } else if (c == u'/' && i + 1 < aCss.size() && aCss.at(i + 1) == u'*') {
            const qsizetype end = aCss.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? aCss.size() : end + 1;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}' && --depth == 0) {
            return i + 1;
        }
    }
    return aCss.size();
}

/// One selector put inside the scope.
QString ScopeSelector(const QString& aSelector, const QString& aScope)
{
    QString s = aSelector.trimmed();
    if (s.isEmpty())
        return s;
    bool replaced = false;
    // The container plays the part of the page's root, so leading `html` and `body` are dropped,
    // in that order. With the scope ".doc", "p" becomes ".doc p", "body" becomes ".doc" and "html
    // body p" becomes ".doc p".
    for (const QLatin1String root : {QLatin1String("html"), QLatin1String("body")}) {
        if (!s.startsWith(root, Qt::CaseInsensitive))
            continue;
        // Keeps a longer name that merely begins like a root, such as "body-text", from being cut.
        if (s.size() > root.size() && (s.at(root.size()).isLetterOrNumber() || s.at(root.size()) == u'-'))
            continue;
        s = s.mid(root.size()).trimmed();
        replaced = true;
    }
    if (replaced)
        return s.isEmpty() ? aScope : (s.front().isLetter() || s.front() == u'*' ? aScope + u' ' + s : aScope + s);
    return aScope + u' ' + s;
}

/// The selectors of a rule's prelude, split at the commas outside brackets and parentheses.
QStringList SplitSelectors(const QString& aPrelude)
{
    // Each selector needs the scope for itself, so a list must be taken apart first. "a:is(b,c),
    // p" gives "a:is(b,c)" and " p"; the comma in parentheses does not split, and ScopeSelector
    // trims the space. A stray closing bracket leaves the depth at 0.
    QStringList parts;
    int depth = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i < aPrelude.size(); ++i) {
        const QChar c = aPrelude.at(i);
        if (c == u'(' || c == u'[')
            ++depth;
        else if ((c == u')' || c == u']') && depth > 0)
            --depth;
        else if (c == u',' && depth == 0) {
            parts << aPrelude.mid(from, i - from);
            from = i + 1;
        }
    }
    parts << aPrelude.mid(from);
    return parts;
}

} // namespace

// Walks the sheet from rule to rule: separators and comments are copied, and each rule is cut into
// its prelude and its block, of which only the prelude gets the scope. Blocks that hold rules
// themselves are handled by a recursive call.
QString TWordDocHtmlPreprocessor::ScopeStyleSheet(const QString& aCss, const QString& aScope)
{
    QString out;
    out.reserve(aCss.size() + aCss.size() / 4);
    qsizetype i = 0;
    while (i < aCss.size()) {
        const QChar c = aCss.at(i);
        if (c.isSpace() || c == u';' || c == u'}') {
            out += c;
            ++i;
            continue;
        }
        if (c == u'/' && i + 1 < aCss.size() && aCss.at(i + 1) == u'*') {
            const qsizetype end = aCss.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? aCss.size() : end + 2;
            out += aCss.mid(i, stop - i);
            i = stop;
            continue;
        }
        // These marks may wrap a whole sheet in HTML; left in place, they would become part of the
        // next selector.
        if (aCss.mid(i, 4) == QStringLiteral("<!--") || aCss.mid(i, 3) == QStringLiteral("-->")) {
            const qsizetype n = aCss.at(i) == u'<' ? 4 : 3;
            out += aCss.mid(i, n);
            i += n;
            continue;
        }
        const qsizetype open = aCss.indexOf(u'{', i);
        if (open < 0) {
            out += aCss.mid(i);
            break;
        }
        const qsizetype end = BlockEnd(aCss, open);
        const QString prelude = aCss.mid(i, open - i);
        const QString block = aCss.mid(open, end - open);
        const QString atRule = prelude.trimmed();
        if (atRule.startsWith(u'@')) {
            // Only these two are taken to hold ordinary rules. Others, such as `@font-face` or
            // `@keyframes`, are copied unchanged, since a scope before `from` or `to` would break
            // them.
            const bool holdsRules = atRule.startsWith(QStringLiteral("@media"), Qt::CaseInsensitive)
                || atRule.startsWith(QStringLiteral("@supports"), Qt::CaseInsensitive);
            // Peeling off both braces needs a closed block; one cut short by the text's end is
            // copied as it is.
            if (holdsRules && block.endsWith(u'}'))
                out += prelude + u'{' + ScopeStyleSheet(block.mid(1, block.size() - 2), aScope) + u'}';
            else
                out += prelude + block;
        } else {
            QStringList scoped;
            // With the scope ".doc", "p, body {x}" comes out as ".doc p, .doc {x}".
            for (const QString& selector : SplitSelectors(prelude))
                scoped << ScopeSelector(selector, aScope);
            out += scoped.join(QStringLiteral(", ")) + u' ' + block;
        }
        // `end` lies past the opening brace, so the loop moves on with each rule.
        i = end;
    }
    return out;
}

QString TWordDocHtmlPreprocessor::ExtractHtmlBodyContent(xmlDoc* aDoc)
{
    const std::vector<xmlNode*> bodies = FindElements(xmlDocGetRootElement(aDoc), "body");
    if (bodies.empty())
        return QString();
    // The scoped styles select this class, so the wrapper and ExtractInlineStylesInHeadTag must
    // use the same constant. Only the body's children are taken, not its own tag or attributes; a
    // page without a body gives an empty text with no wrapper.
    return QStringLiteral("<div class=\"") + QLatin1String(cDocumentContainerClass) + QStringLiteral("\">")
        + InnerHtml(aDoc, bodies.back()) + QStringLiteral("</div>");
}
