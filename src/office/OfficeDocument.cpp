/*
 * Drives one Writer document in a running LibreOffice over UNO: reads and writes its text, appends
 * breaks and other files, counts, saves, loads styles, updates indexes and closes. An operation on
 * the document first passes CheckOpen, then hands a lambda with the UNO work to the instance's
 * Call, together with the generation remembered at construction; results come back through locals
 * the lambda captures by reference. That generation ties the object to one run of the office, so
 * after a restart it refuses work instead of touching stale references. Close skips CheckOpen,
 * because it must also work when the instance is gone.
 */
#include "office/OfficeDocument.h"

#include "office/OfficeInstanceImpl.h"
#include "office/OfficeWordOps.h"
#include "office/QzOLEUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/document/XDocumentInsertable.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/style/BreakType.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/style/XStyleLoader.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/text/XDocumentIndex.hpp>
#include <com/sun/star/text/XDocumentIndexesSupplier.hpp>
#include <com/sun/star/text/XPageCursor.hpp>
#include <com/sun/star/text/XRelativeTextContentInsert.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextSection.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>

using namespace UnoBridge;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

/// Moves `cursor`, at the end of `body`, out of a section that ends the text (a table of contents, an
/// index): a paragraph goes after the section and the cursor into it. False, with nothing done, when
/// the end is in no section.
bool LeaveSectionAtEnd(const Reference<css::lang::XComponent>& component, const Reference<css::text::XText>& body,
                       const Reference<css::text::XTextCursor>& cursor)
{
    // Stays empty when the property holds no section, since >>= leaves its target alone if the
    // value does not fit.
    Reference<css::text::XTextSection> section;
    Reference<css::beans::XPropertySet>(cursor, UNO_QUERY_THROW)->getPropertyValue("TextSection") >>= section;
    // Climbs to the outermost section. With section B nested in A, a paragraph put after B would
    // still lie inside A, so A is the one to step over.
    while (section.is() && section->getParentSection().is())
        section = section->getParentSection();
    if (!section.is())
        return false;
    Reference<css::lang::XMultiServiceFactory> factory(component, UNO_QUERY_THROW);
    // The paragraph has to be created by the document itself, through its own factory, before it
    // can be inserted into its text.
    Reference<css::text::XTextContent> after(factory->createInstance("com.sun.star.text.Paragraph"), UNO_QUERY_THROW);
    // Marked deprecated in the office's type library, yet Writer's only way to put a paragraph after
    // a section that ends its text.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Reference<css::text::XRelativeTextContentInsert>(body, UNO_QUERY_THROW)
        ->insertTextContentAfter(after, Reference<css::text::XTextContent>(section, UNO_QUERY_THROW));
#pragma GCC diagnostic pop
    // Inserting the paragraph leaves the cursor where it was, inside the section; the end of the
    // text is now the new paragraph, so going there takes the cursor out.
    cursor->gotoEnd(false);
    return true;
}

} // namespace

// Remembers the instance's generation under its mutex. The later checks compare against this
// number: a document made at generation 3 counts as lost once the instance reports 4. The handle
// is kept as a plain pointer and is not deleted in this file.
TOfficeDocument::TOfficeDocument(std::shared_ptr<TOfficeInstance::Impl> instance, Handle* handle, QString path)
    : FInstance(std::move(instance)), FHandle(handle), FPath(std::move(path))
{
    std::lock_guard lock(FInstance->Mutex);
    FGeneration = FInstance->Generation();
}

// Closes the document if it is still open, then drops the component reference. The two steps have
// separate try blocks, so the reference is cleared even when closing threw, and no exception
// leaves the destructor, which would end the program.
TOfficeDocument::~TOfficeDocument()
{
    try {
        if (IsOpen())
            Close();
    } catch (...) {
        // closing is best effort here; a hung close has already ended the instance
    }
    try {
        std::lock_guard lock(FInstance->Mutex);
        FHandle->Component.clear();
    } catch (...) {}
}

// The path given at construction, or the absolute one from the last successful StoreAs. It may be
// empty for a document that has no file yet.
QString TOfficeDocument::FilePath() const
{
    return FPath;
}

// Answers without throwing on a closed document, where CheckOpen throws. All the conditions have
// to hold, and the instance's mutex is held throughout, as the process check is made under it.
bool TOfficeDocument::IsOpen() const
{
    std::lock_guard lock(FInstance->Mutex);
    // The process is looked at too: an office that crashed is noticed here, not at the next call.
    return !FClosed && FHandle->Component.is() && FInstance->Connected && FInstance->Generation() == FGeneration
        && FInstance->ProcessAliveLocked();
}

// Guard called at the start of the operations. It tells two cases apart for the caller: a document
// that was closed through this object, and one lost because the office run it belonged to has
// ended. Unlike IsOpen it does not look at the process.
void TOfficeDocument::CheckOpen() const
{
    if (FClosed || !FHandle->Component.is())
        throw EOfficeError(QStringLiteral("The document is closed: ") + FPath);
    std::lock_guard lock(FInstance->Mutex);
    if (FInstance->Generation() != FGeneration || !FInstance->Connected)
        throw EOfficeError(
            QStringLiteral("The document is no longer open: LibreOffice was restarted since it was opened: ") + FPath);
}

namespace {

// Word's content range (which callers expect) ends every paragraph, the last one too, with CR and
// writes a line break within a paragraph as VT; the office gives LF for both, so the text is taken
// paragraph by paragraph. A table gives its cells' paragraphs in reading order.
void AppendStory(const Reference<css::text::XText>& text, QString& out);

// Adds one element of a text's enumeration to `out`. It and AppendStory call each other, so a
// table inside a table cell is followed down to its own cells. An element that is neither a table
// nor a text range adds nothing.
void AppendParagraphOrTable(const css::uno::Any& element, QString& out)
{
    Reference<css::text::XTextTable> table(element, UNO_QUERY);
    if (table.is()) {
        // A table whose cells hold a, b, c and d, one paragraph each, comes out as a CR b CR c CR
        // d CR, with no mark for the end of a row.
        for (const rtl::OUString& name : table->getCellNames()) {
            Reference<css::text::XText> cell(table->getCellByName(name), UNO_QUERY);
            if (cell.is())
                AppendStory(cell, out);
        }
        return;
    }
    Reference<css::text::XTextRange> paragraph(element, UNO_QUERY);
    if (!paragraph.is())
        return;
    // The replacement comes before the CR is added: a paragraph "one", line break, "two" becomes
    // one VT two CR. An empty paragraph still gives its single CR, so the number of CRs equals the
    // number of paragraphs taken.
    QString line = ToQ(paragraph->getString());
    line.replace(QLatin1Char('\n'), QLatin1Char('\v'));
    out += line + QLatin1Char('\r');
}

// Walks the paragraphs and tables of a text in document order. The body and a table cell are both
// texts, so the same function serves for either.
void AppendStory(const Reference<css::text::XText>& text, QString& out)
{
    Reference<css::container::XEnumerationAccess> access(text, UNO_QUERY_THROW);
    Reference<css::container::XEnumeration> all = access->createEnumeration();
    while (all->hasMoreElements())
        AppendParagraphOrTable(all->nextElement(), out);
}

// Writes Word-style text at the cursor: CR starts a new paragraph, VT is a line break within one; a
// trailing CR adds nothing (the paragraph mark that ends the text is there already).
void WriteWordText(const Reference<css::text::XText>& body, const Reference<css::text::XTextCursor>& cursor,
                   const QString& text)
{
    // The same cursor seen through another interface, not a copy of its position, so the inserts
    // below follow one another as the cursor moves on.
    const Reference<css::text::XTextRange> at(cursor, UNO_QUERY_THROW);
    QStringList paragraphs = text.split(QLatin1Char('\r'));
    // Only one trailing CR is dropped. "a CR b CR" splits into a, b and an empty part, and writes
    // two paragraphs; "a CR CR" keeps one empty paragraph after a. The size test leaves an empty
    // text alone, which is a single empty part.
    if (paragraphs.size() > 1 && paragraphs.last().isEmpty())
        paragraphs.removeLast();
    for (int i = 0; i < paragraphs.size(); ++i) {
        // The break goes between parts, not after them: the first part continues the paragraph the
        // cursor stands in, and n parts need n - 1 breaks.
        if (i > 0)
            body->insertControlCharacter(at, css::text::ControlCharacter::PARAGRAPH_BREAK, false);
        QString segment = paragraphs[i];
        segment.replace(QLatin1Char('\v'), QLatin1Char('\n'));
        body->insertString(at, ToOU(segment), false);
    }
}

} // namespace

// Returns the body text in Word's form. WriteWordText reads the same CR and VT marks, so plain
// paragraphs taken here can be handed back to SetText.
QString TOfficeDocument::Text()
{
    CheckOpen();
    QString result;
    FInstance->Call(
        QStringLiteral("reading the text of ") + FPath,
        [&] {
            Reference<css::text::XTextDocument> doc(FHandle->Component, UNO_QUERY_THROW);
            AppendStory(doc->getText(), result);
        },
        0, FGeneration);
    return result;
}

// Replaces the whole body. The old text is emptied first and the cursor made afterwards, so it
// starts in the one empty paragraph that remains, which the first part of the new text fills.
void TOfficeDocument::SetText(const QString& text)
{
    CheckOpen();
    FInstance->Call(
        QStringLiteral("setting the text of ") + FPath,
        [&] {
            Reference<css::text::XTextDocument> doc(FHandle->Component, UNO_QUERY_THROW);
            Reference<css::text::XText> body = doc->getText();
            body->setString(rtl::OUString());
            Reference<css::text::XTextCursor> cursor = body->createTextCursor();
            WriteWordText(body, cursor, text);
        },
        0, FGeneration);
}

// Inserts at the end or the start of the body without a paragraph break of its own: "def" added at
// the end of a text ending in "abc" gives "abcdef". A caller who wants a new paragraph puts a CR
// in front. At the start, the last inserted part runs into the old first paragraph, as a trailing
// CR is dropped.
void TOfficeDocument::InsertText(const QString& text, bool atEnd)
{
    CheckOpen();
    FInstance->Call(
        QStringLiteral("inserting text into ") + FPath,
        [&] {
            Reference<css::text::XTextDocument> doc(FHandle->Component, UNO_QUERY_THROW);
            Reference<css::text::XText> body = doc->getText();
            Reference<css::text::XTextCursor> cursor = body->createTextCursor();
            if (atEnd)
                cursor->gotoEnd(false);
            else
                cursor->gotoStart(false);
            WriteWordText(body, cursor, text);
        },
        0, FGeneration);
}

// Adds a new last paragraph and puts the break on it, so that text appended next lands after the
// break. Type 7 gives a page break, 2 a page style change; another value leaves just the new
// paragraph.
void TOfficeDocument::AppendBreak(int breakType)
{
    CheckOpen();
    FInstance->Call(
        QStringLiteral("inserting a break into ") + FPath,
        [&] {
            Reference<css::text::XTextDocument> doc(FHandle->Component, UNO_QUERY_THROW);
            Reference<css::text::XText> body = doc->getText();
            Reference<css::text::XTextCursor> cursor = body->createTextCursor();
            cursor->gotoEnd(false);
            // A document that ends in a section of its own (a table of contents, an index) leaves the
            // end inside it: what follows goes after the section, never into it (where an update of
            // the table would replace it).
            if (!LeaveSectionAtEnd(FHandle->Component, body, cursor))
                body->insertControlCharacter(Reference<css::text::XTextRange>(cursor, UNO_QUERY_THROW),
                                             css::text::ControlCharacter::PARAGRAPH_BREAK, false);
            // Through the cursor the properties reach the paragraph it stands in, which is the new
            // one in both cases above.
            Reference<css::beans::XPropertySet> paragraph(cursor, UNO_QUERY_THROW);
            if (breakType == 7) {
                paragraph->setPropertyValue("BreakType", css::uno::Any(css::style::BreakType_PAGE_BEFORE));
            } else if (breakType == 2) {
                // a page style set on a paragraph starts a new page, and Word's formats get a section break
                rtl::OUString style;
                // The style in force is read and set again, so the new page looks like the one
                // before; it is the explicit setting on the paragraph that makes the break.
                paragraph->getPropertyValue("PageStyleName") >>= style;
                paragraph->setPropertyValue("PageDescName", css::uno::Any(style));
            }
        },
        0, FGeneration);
}

// Takes the number of the page the view cursor reaches after jumping to the last one. This needs a
// document with a controller, hidden or not, as the view cursor belongs to it; without one the
// query throws. The view cursor is left on the first page, wherever it stood before.
int TOfficeDocument::PageCount()
{
    CheckOpen();
    int pages = 0;
    FInstance->Call(
        QStringLiteral("counting the pages of ") + FPath,
        [&] {
            Reference<css::frame::XModel> model(FHandle->Component, UNO_QUERY_THROW);
            Reference<css::text::XTextViewCursorSupplier> views(model->getCurrentController(), UNO_QUERY_THROW);
            Reference<css::text::XPageCursor> cursor(views->getViewCursor(), UNO_QUERY_THROW);
            cursor->jumpToLastPage();
            pages = cursor->getPage();
            cursor->jumpToFirstPage();
        },
        0, FGeneration);
    return pages;
}

// Reads the statistic the office keeps for the document instead of counting in Text(). The result
// stays 0 if the property gives no number.
int TOfficeDocument::WordCount()
{
    CheckOpen();
    sal_Int32 count = 0;
    FInstance->Call(
        QStringLiteral("counting the words of ") + FPath,
        [&] {
            Reference<css::beans::XPropertySet> props(FHandle->Component, UNO_QUERY_THROW);
            props->getPropertyValue("WordCount") >>= count;
        },
        0, FGeneration);
    return count;
}

// Works as WordCount does. AppendDocument reads the same property to see whether anything came in.
int TOfficeDocument::CharacterCount()
{
    CheckOpen();
    sal_Int32 count = 0;
    FInstance->Call(
        QStringLiteral("counting the characters of ") + FPath,
        [&] {
            Reference<css::beans::XPropertySet> props(FHandle->Component, UNO_QUERY_THROW);
            props->getPropertyValue("CharacterCount") >>= count;
        },
        0, FGeneration);
    return count;
}

bool TOfficeDocument::IsModified()
{
    CheckOpen();
    bool modified = false;
    FInstance->Call(
        QStringLiteral("reading the saved state of ") + FPath,
        [&] { modified = Reference<css::util::XModifiable>(FHandle->Component, UNO_QUERY_THROW)->isModified(); }, 0,
        FGeneration);
    return modified;
}

// Changes only the office's flag and writes nothing to disk: false makes the document count as
// saved, so closing it has no changes to ask about.
void TOfficeDocument::SetModified(bool modified)
{
    CheckOpen();
    FInstance->Call(
        QStringLiteral("setting the saved state of ") + FPath,
        [&] { Reference<css::util::XModifiable>(FHandle->Component, UNO_QUERY_THROW)->setModified(modified); }, 0,
        FGeneration);
}

// Writes a copy: the document keeps its own location, and FPath stays as it is. That makes it fit
// for exports, where StoreAs would move the document to the exported file.
void TOfficeDocument::StoreTo(const QString& path, const QString& filterName, const QString& filterOptions,
                              const QString& password, int timeoutMs)
{
    CheckOpen();
    // Made absolute here, against this program's current folder, because a file URL needs a full
    // path and the office process has a current folder of its own.
    const QString full = QFileInfo(path).absoluteFilePath();
    FInstance->Call(
        QStringLiteral("saving ") + full,
        [&] {
            Props args = MakeProps(
                {Prop("FilterName", css::uno::Any(ToOU(filterName))), Prop("Overwrite", css::uno::Any(true))});
            // Grows the arguments by one and fills the new last place. With both options and
            // password the sequence goes from 2 to 4 entries. The array is fetched after realloc,
            // as growing may move the storage.
            const auto add = [&args](const char* name, const QString& value) {
                args.realloc(args.getLength() + 1);
                args.getArray()[args.getLength() - 1] = Prop(name, css::uno::Any(ToOU(value)));
            };
            // Options and password are passed only when given, so the filter's own defaults stay
            // in force and an empty password is not taken for a real one.
            if (!filterOptions.isEmpty())
                add("FilterOptions", filterOptions);
            if (!password.isEmpty())
                add("Password", password);
            Reference<css::frame::XStorable>(FHandle->Component, UNO_QUERY_THROW)->storeToURL(FileUrl(full), args);
        },
        timeoutMs, FGeneration);
}

// Saves under a new name and makes that file the document's own, so that a following Store goes
// there.
void TOfficeDocument::StoreAs(const QString& path, const QString& filterName, const QString& filterOptions)
{
    CheckOpen();
    const QString full = QFileInfo(path).absoluteFilePath();
    FInstance->Call(
        QStringLiteral("saving ") + full,
        [&] {
            Props args = MakeProps(
                {Prop("FilterName", css::uno::Any(ToOU(filterName))), Prop("Overwrite", css::uno::Any(true))});
            if (!filterOptions.isEmpty()) {
                args.realloc(3);
                args.getArray()[2] = Prop("FilterOptions", css::uno::Any(ToOU(filterOptions)));
            }
            Reference<css::frame::XStorable>(FHandle->Component, UNO_QUERY_THROW)->storeAsURL(FileUrl(full), args);
        },
        0, FGeneration);
    // Reached only if Call did not throw; after a failed save the document keeps its former path.
    FPath = full;
}

// Saves to the document's present location with the filter it already has. The empty path is
// refused up front, with a message the user can act on, as the office could not store a document
// without a location.
void TOfficeDocument::Store()
{
    CheckOpen();
    if (FPath.isEmpty())
        throw EOfficeError(QStringLiteral("The document has no file yet: save it under a name first"));
    FInstance->Call(
        QStringLiteral("saving ") + FPath,
        [&] { Reference<css::frame::XStorable>(FHandle->Component, UNO_QUERY_THROW)->store(); }, 0, FGeneration);
}

// Takes text and numbering styles from a template, replacing those of the same name; page and
// frame styles stay the document's own. An ODF text template is read directly. One in another
// format, such as "Letter.DOTX", is first opened hidden and stored as a temporary ODF copy, and
// the styles are loaded from that.
void TOfficeDocument::LoadStylesFromTemplate(const QString& templatePath)
{
    CheckOpen();
    const QString source = QFileInfo(templatePath).absoluteFilePath();
    if (!QFileInfo(source).isFile())
        throw EOfficeError(QStringLiteral("File does NOT exist: ") + source);
    // Lower case, so that "Base.OTT" is recognised as ODF too.
    const QString suffix = QFileInfo(source).suffix().toLower();
    const bool odf = suffix == QLatin1String("odt") || suffix == QLatin1String("ott");
    const QString odt = odf
        ? source
        : OfficeWordOps::MakeTempCopyPath(OfficeWordOps::PrivateTempFolder(), QStringLiteral("styles.odt"));
    // Set up outside the lambda, so the copy lives until the styles are loaded and goes away also
    // when Call throws. The test matters: for an ODF template `odt` is the caller's own file,
    // which must not be deleted.
    const auto removeCopy = qScopeGuard([&] {
        if (!odf)
            QFile::remove(odt);
    });
    FInstance->Call(
        QStringLiteral("loading the styles of ") + source,
        [&] {
            if (!odf) {
                Reference<css::frame::XComponentLoader> loader(FInstance->Desktop, UNO_QUERY_THROW);
                Reference<css::lang::XComponent> tmpl = loader->loadComponentFromURL(
                    FileUrl(source), "_blank", 0,
                    MakeProps({Prop("Hidden", css::uno::Any(true)), Prop("ReadOnly", css::uno::Any(true)),
                               Prop("MacroExecutionMode", css::uno::Any(sal_Int16(0)))}));
                // The office answers nothing, not an error, for a file it cannot read.
                if (!tmpl.is())
                    throw EOfficeError(QStringLiteral("LibreOffice cannot read the style template %1").arg(source));
                // Closes the hidden template when the block ends, before the styles are loaded,
                // and also when storing the copy throws. The exceptions are swallowed because one
                // leaving a scope guard would end the program.
                const auto closeTemplate = qScopeGuard([&] {
                    try {
                        Reference<css::util::XCloseable>(tmpl, UNO_QUERY_THROW)->close(true);
                    } catch (...) {}
                });
                Reference<css::frame::XStorable>(tmpl, UNO_QUERY_THROW)
                    ->storeToURL(FileUrl(odt),
                                 MakeProps({Prop("FilterName", css::uno::Any(rtl::OUString("writer8")))}));
            }
            Reference<css::style::XStyleFamiliesSupplier> families(FHandle->Component, UNO_QUERY_THROW);
            Reference<css::style::XStyleLoader> styles(families->getStyleFamilies(), UNO_QUERY_THROW);
            styles->loadStylesFromURL(
                FileUrl(odt),
                MakeProps({Prop("OverwriteStyles", css::uno::Any(true)), Prop("LoadTextStyles", css::uno::Any(true)),
                           Prop("LoadNumberingStyles", css::uno::Any(true)),
                           Prop("LoadPageStyles", css::uno::Any(false)),
                           Prop("LoadFrameStyles", css::uno::Any(false))}));
        },
        0, FGeneration);
}

// Inserts the file's content at the end of the body and tells whether the character count changed.
// `shownAs` only replaces the path in the description handed to Call, for instance when `path` is
// a temporary copy.
bool TOfficeDocument::AppendDocument(const QString& path, const QString& shownAs)
{
    CheckOpen();
    const QString full = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo(full).isFile())
        throw EOfficeError(QStringLiteral("File does NOT exist: ") + full);
    bool textCameIn = false;
    FInstance->Call(
        QStringLiteral("inserting ") + (shownAs.isEmpty() ? full : shownAs),
        [&] {
            Reference<css::text::XTextDocument> doc(FHandle->Component, UNO_QUERY_THROW);
            // The office inserts nothing, and says nothing, for a document it cannot read: its
            // characters tell.
            Reference<css::beans::XPropertySet> props(FHandle->Component, UNO_QUERY_THROW);
            // Read before the insertion: 1200 before and 1500 after gives true, 1200 both times
            // gives false. A readable file without characters therefore also gives false.
            sal_Int32 before = 0, after = 0;
            props->getPropertyValue("CharacterCount") >>= before;
            Reference<css::text::XTextCursor> cursor = doc->getText()->createTextCursor();
            cursor->gotoEnd(false);
            // The text before it ended in a table of contents or an index: this goes after it.
            LeaveSectionAtEnd(FHandle->Component, doc->getText(), cursor);
            Reference<css::document::XDocumentInsertable>(cursor, UNO_QUERY_THROW)
                ->insertDocumentFromURL(FileUrl(full), Props());
            props->getPropertyValue("CharacterCount") >>= after;
            textCameIn = after != before;
        },
        0, FGeneration);
    return textCameIn;
}

// Updates the document's indexes, tables of contents among them, one after the other and returns
// how many there were. 0 means there was nothing to update. An exception from one of them leaves
// the rest not updated.
int TOfficeDocument::UpdateIndexes()
{
    CheckOpen();
    int count = 0;
    FInstance->Call(
        QStringLiteral("updating the indexes of ") + FPath,
        [&] {
            Reference<css::container::XIndexAccess> indexes =
                Reference<css::text::XDocumentIndexesSupplier>(FHandle->Component, UNO_QUERY_THROW)
                    ->getDocumentIndexes();
            count = int(indexes->getCount());
        // Marked deprecated in the office's type library, yet the call its "Update All" makes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            for (sal_Int32 i = 0; i < indexes->getCount(); ++i)
                Reference<css::text::XDocumentIndex>(indexes->getByIndex(i), UNO_QUERY_THROW)->update();
#pragma GCC diagnostic pop
        },
        0, FGeneration);
    return count;
}

// Closes the document and its frame; a second call does nothing. It does not use CheckOpen, which
// would throw for a document whose instance has gone, where there is simply nothing left to close.
void TOfficeDocument::Close()
{
    if (FClosed)
        return;
    // Set before the office is asked, so a close that fails or hangs is not tried again by the
    // destructor, and the other methods refuse the document from here on.
    FClosed = true;
    // Done before the early return below, so the window is forgotten also when the office has gone
    // down.
    OfficeDocWindows::Forget(FHandle->Container);
    {
        // The lock is held only for this check and is released at the end of the block, before
        // Call.
        std::lock_guard lock(FInstance->Mutex);
        if (FInstance->Generation() != FGeneration || !FInstance->Connected)
            return; // went down with its instance
    }
    FInstance->Call(
        QStringLiteral("closing ") + FPath,
        [&] {
            try {
                // A plain query, not the throwing one, as a component that cannot be closed is
                // disposed of instead. The true passed to close hands ownership over: whoever
                // vetoes the close then has to close the document later.
                Reference<css::util::XCloseable> closeable(FHandle->Component, UNO_QUERY);
                if (closeable.is())
                    closeable->close(true);
                else
                    FHandle->Component->dispose();
            } catch (const css::lang::DisposedException&) {
                // the office closed it already; its frame is still to go
            }
            // a frame of ours outlives its document; it goes with it
            if (FHandle->Frame.is()) {
                // The frame has its own try block, so one that is already disposed does not keep
                // the two references below from being cleared.
                try {
                    Reference<css::util::XCloseable> frame(FHandle->Frame, UNO_QUERY);
                    if (frame.is())
                        frame->close(true);
                    else
                        FHandle->Frame->dispose();
                } catch (const css::lang::DisposedException&) {}
                FHandle->Frame.clear();
                FHandle->Container.clear();
            }
        },
        0, FGeneration);
}
