#pragma once

// Turns one word-processor document of the project into what one web page needs: the document's
// style elements, its body as an HTML fragment, its pictures moved into the page's "images" folder,
// links to other documents rewritten into links to their pages, and the page's table of contents.
// The office writes the HTML into a private working folder; libxml2 reads and rewrites it.

#include "data/publish/PublishTypes.h"
#include "publish/framework/PublishContext.h"

#include <QString>
#include <memory>

struct _xmlDoc;
class IWordApplication;
class TPageTmplData;
class TWebsiteThemeData;

/// What a caller other than the website compiler may pass as the page context: it receives the
/// styles and the body too, and asks for shortcode paragraphs to become blocks.
struct TPagePreprocessContext
{
    QString InlineStyles;
    QString Content;
};

class TWordDocHtmlPreprocessor
{
public:
    /// Everything a call needs besides the document; the compiler passes its run's values.
    struct TArgs
    {
        QString ProjectRoot;
        QString SiteRoot;
        QString OutputRoot;
        QString SourcePath;
        QString TargetPagePath;                        ///< the .html file that will be written for the document
        TPagePreprocessContext* PageContext = nullptr; ///< null: the website compiler's call
        TPublishContext Context;
        const TWebsiteThemeData* ThemeData = nullptr;
        TPublishResult* PublishResult = nullptr;
        std::shared_ptr<IWordApplication> WordApp; ///< null: the process-wide private office
        TPageTmplData* PageData = nullptr;
        TPublishStateNotifyFunc OnStateChange;
    };

    /// Converts the document through the office into a unique working folder, rewrites the HTML and
    /// fills the page data; the working folder is removed on every way out. False (after reporting)
    /// when the folder cannot be made or the conversion fails.
    bool PreprocessFileForHtmlOutput(const TArgs& aArgs);

    /// The rewrite of HTML the office wrote to `aWorkingPagePath` (its pictures beside it): the steps
    /// after the conversion. Raises on unreadable input.
    void ProcessConvertedHtml(const TArgs& aArgs, const QString& aWorkingPagePath);

    /// The class of the element the document's content is put in; the document's style sheet
    /// applies only inside it.
    static constexpr const char* cDocumentContainerClass = "qw-document";
    /// `aCss` with every rule narrowed to the element `aScope` selects: a selector is put after the
    /// scope, and `html`/`body` at its start become the scope. At-rules holding rules (@media,
    /// @supports) are narrowed inside; other at-rules (@page, @font-face) and comments stay as they are.
    static QString ScopeStyleSheet(const QString& aCss, const QString& aScope);

    /// The text of an HTML file: a byte-order mark selects UTF-8 or UTF-16, else a meta charset, else
    /// UTF-8.
    static QString ReadHtmlFileText(const QString& aPath);

private:
    void Notify(const QString& aText, qint32 aState) const;
    void AdjustImgTags(_xmlDoc* aDoc, const QString& aWorkingPagePath);
    /// Records a moved picture in the publish history under the page's document.
    void RecordPicture(const QString& aPicturePath);
    void AddHtmlWhiteSpaceToEmptyParagraphs(_xmlDoc* aDoc);
    void ConvertHyperlinksToGeneratedHtmlsIfTheyPointToSourceWordDocs(_xmlDoc* aDoc, const QString& aWorkingPagePath);
    void ConvertParagraphToDivIfContainsMustacheCode(_xmlDoc* aDoc);
    QString ExtractInlineStylesInHeadTag(_xmlDoc* aDoc);
    QString ExtractHtmlBodyContent(_xmlDoc* aDoc);

    const TArgs* FArgs = nullptr;
};
