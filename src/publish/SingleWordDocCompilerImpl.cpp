/*
 * Merges a project's Word documents into one .docx through a LibreOffice instance of the run's
 * own. CompileProject validates the file name, moves an earlier result to the trash and calls
 * AssembleTargetDoc. That method collects the documents in display order, inserts a cleaned
 * private copy of each, saves under a temporary name and compares words before renaming the file
 * to the target. A document's position in the collected list is its key in the word lists and in
 * both checks, so these must stay in step. FinishCompile then ends the office and reports the
 * outcome.
 */
#include "publish/SingleWordDocCompilerImpl.h"
#include "foundation/QzFileOps.h"

#include "app/AppUtils.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/FolderMgr.h"
#include "data/project/ProjectDb.h"
#include "data/publish/PublishTypes.h"
#include "data/publish/SQLPublishProcess.h"
#include "docx/DocxBibliography.h"
#include "docx/DocxPackage.h"
#include "docx/DocxText.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzThreadUtilsU.h"
#include "office/OfficeDocument.h"
#include "office/OfficeInstallation.h"
#include "office/OfficeInstance.h"
#include "office/OfficeWordOps.h"
#include "office/QzOLEUtils.h"
#include "publish/CombinedDocCheck.h"
#include "publish/framework/PublishRegistries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using QzAppHooks::TranslateText;

namespace {

using QzAppHooks::Tr;

// Replaces the first % left in the text with each value in turn, so "%: %" with "Processing" and
// "Intro" gives "Processing: Intro". The search restarts at the beginning each time, so a value
// that may itself contain a %, such as a file name, has to come last. Surplus values are ignored.
QString FillPct(QString pattern, const QStringList& values)
{
    for (const QString& v : values) {
        const qsizetype at = pattern.indexOf(u'%');
        if (at < 0)
            break;
        pattern.replace(at, 1, v);
    }
    return pattern;
}

bool IsWordDocExt(const QString& path)
{
    const QString ext = QFileInfo(path).suffix();
    return ext.compare(QLatin1String("docx"), Qt::CaseInsensitive) == 0
        || ext.compare(QLatin1String("doc"), Qt::CaseInsensitive) == 0;
}

/// Raises the failure being handled again, naming the project's document (`shownAs`) where it named
/// a private copy of it (`copies`) the run read or inserted: the writer never sees a copy's name.
[[noreturn]] void RaiseNamingTheDocument(const QStringList& copies, const QString& shownAs)
{
    // Rethrowing is how the current exception's type is found, so this may be called only from
    // inside a catch handler. An exception not derived from std::exception passes through
    // unchanged.
    try {
        throw;
    } catch (const EAppBaseException& x) {
        QString m = x.Message();
        for (const QString& copy : copies) {
            const QUrl url = QUrl::fromLocalFile(copy);
            for (const QString& form :
                 {url.toString(QUrl::FullyEncoded), url.toString(), copy, QFileInfo(copy).fileName()})
                m.replace(form, shownAs);
        }
        // No copy was named, so the original exception object travels on untouched.
        if (m == x.Message())
            throw;
        // The exception is rebuilt with its own type and codes, so that handlers further up still
        // match it. A type has to be tested before any base of it, or the new exception would lose
        // its kind.
        if (const auto* o = dynamic_cast<const EOleException*>(&x))
            throw EOleException(m, o->ErrorCode(), o->Source());
        if (const auto* o = dynamic_cast<const EOleSysError*>(&x))
            throw EOleSysError(m, o->ErrorCode());
        if (dynamic_cast<const EOfficeTimeout*>(&x))
            throw EOfficeTimeout(m);
        if (dynamic_cast<const EOfficeError*>(&x))
            throw EOfficeError(m);
        throw EAppBaseException(m);
    } catch (const std::exception& x) {
        // Other standard exceptions carry no document name to replace, so the name is appended to
        // their text.
        throw EAppBaseException(QString::fromUtf8(x.what()) + QStringLiteral(": ") + shownAs);
    }
}

} // namespace

int TSingleWordDocCompilerImpl::WordBreakTypeOf(TDocBreakType aBreak)
{
    switch (aBreak) {
    case TDocBreakType::dbtNoBreak: return 0;
    case TDocBreakType::dbtSectionBreakNextPage: return 2;
    case TDocBreakType::dbtSectioinBreakContinuous: return 3;
    // A break type without a case of its own takes this value, including one added to the
    // enumeration later.
    default: return 7;
    }
}

// Clears the target path before a run. A failure throws, which stops the run before an office is
// started; a path where nothing exists passes without effect.
void TSingleWordDocCompilerImpl::RecycleTarget(const QString& aTarget)
{
    // the user's earlier result goes where the desktop can give it back, never away for good
    const QFileInfo fi(aTarget);
    // isFile follows links, so a link whose target is gone is recognised only by isSymLink. A link
    // to a folder also takes this branch, ahead of the folder case.
    if (fi.isFile() || fi.isSymLink()) {
        QFile f(aTarget);
        if (!f.moveToTrash())
            throw EAppBaseException(QStringLiteral("Could not recycle existing target document: ") + f.errorString()
                                    + QStringLiteral(": ") + aTarget);
    } else if (fi.isDir()) {
        QFile f(aTarget);
        if (!f.moveToTrash())
            throw EAppBaseException(
                QStringLiteral("Could not recycle a folder with the same name as our target document: ") + aTarget);
    }
}

// Walks the tree depth first and appends to the shared list, so a subfolder's documents land at
// that folder's place among its siblings. False means cancelled; a folder without content is a
// normal true.
bool TSingleWordDocCompilerImpl::AppendFolderDocs(const QString& aFolder, QList<TCombinedDocEntry>& aDocs)
{
    const QString prj = GetProjectFolder();
    auto root = std::make_unique<TFileSysObjEx>();
    // the compiler outlives the walk; the loader only borrows it as its metadata provider
    const std::shared_ptr<IMetadataProvider> provider(static_cast<IMetadataProvider*>(this), [](IMetadataProvider*) {});
    TFolderMgr::LoadSingleFileSysObj(prj, aFolder, *root);
    TFolderMgr::LoadFolderContent(prj, aFolder, true, root.get(), false, GetDocFileMask(), provider, QStringList(),
                                  nullptr);
    if (!root->HasChildren())
        return true;
    // This order becomes the order of the documents in the combined file.
    root->ChildrenEx()->SortByDisplayIndex(false);
    const QString trash = TAppUtils::GetProjectTrashFolder(prj);
    TFileSysObjExList* list = root->ChildrenEx();
    for (int i = 0; i < list->Count(); ++i) {
        if (CheckCancelled())
            return false;
        TFileSysObjEx* e = list->Items(i);
        const QString path = e->FullPath();
        // An entry skipped here is not descended into, so excluding a folder excludes its whole
        // subtree.
        if (e->IsHidden() || e->IsTemporary() || e->IsSymLink()
            || TFolderMgr::IsTempOrInternalFileSysObj(e->GetFileNameAndExt()) || IsParentChildRelationship(trash, path)
            || !IsIncludedInPublishing(path, e->IsDirectory()))
            continue;
        if (e->IsDirectory()) {
            if (!AppendFolderDocs(path, aDocs))
                return false;
            continue;
        }
        if (!IsWordDocExt(path))
            continue;
        // The break placed before a document comes from its metadata row; a document without a row
        // is left out.
        auto row = GetCachedFileMetadata(path, true, true, false);
        if (!row)
            continue;
        aDocs.append({path, row->BreakTypeToInsertBefore});
    }
    return true;
}

// Copies the project's bibliography sources that the file lacks into it and returns how many were
// added.
int TSingleWordDocCompilerImpl::ApplyBibliographyFromProject(const QString& aDocPath)
{
    if (!ProjectData() || ProjectData()->BibliographyList.Count() == 0)
        return 0;
    auto pkg = TDocxPackage::Load(aDocPath);
    const QString main = pkg->MainDocumentPart();
    // Starts with the tags already in the file and grows with each addition, so a repeated source
    // goes in once. With A in the file and A, B, B in the project, only B is added and the result
    // is 1.
    QSet<QString> have;
    for (const pugi::xml_node& s : DocxBibliography::Sources(*pkg, main))
        have.insert(DocxBibliography::Tag(s));
    int added = 0;
    const TBibliographySourceList& list = ProjectData()->BibliographyList;
    for (int i = 0; i < list.Count(); ++i) {
        const TBibliographySource* src = list.GetItem(i);
        if (!src || src->XmlData.trimmed().isEmpty() || have.contains(src->SourceUid))
            continue;
        try {
            DocxBibliography::AddSource(*pkg, main, src->XmlData);
            have.insert(src->SourceUid);
            ++added;
        } catch (const std::exception& e) {
            // one malformed source does not cost the others theirs
            NotifyText(QStringLiteral("Skipped a bibliography source (%1): %2")
                           .arg(src->SourceUid, QString::fromUtf8(e.what())),
                       PublishState::NonFatalError);
        }
    }
    // With nothing added the file is not rewritten.
    if (added > 0)
        pkg->SaveToFile(aDocPath);
    return added;
}

// Returns false when cancelled or when words were lost or swallowed by an index, and throws on
// other failures. In each of these cases nothing is put under the target's name, because the
// rename at the end is the single step that creates it.
bool TSingleWordDocCompilerImpl::AssembleTargetDoc(const QString& aTarget)
{
    NotifyText(QStringLiteral("Word Version Number: ") + TOfficeInstallation::VersionText(), PublishState::Undefined);
    NotifyText(QStringLiteral("Word Version Number (default): ") + TOfficeInstallation::VersionText(),
               PublishState::Undefined);
    NotifyText(QStringLiteral("Word Version Name (default): ") + TOfficeInstallation::VersionReport(),
               PublishState::Undefined);

    // The walk runs before the office is created, so a cancellation during it starts no office.
    QList<TCombinedDocEntry> docs;
    if (!AppendFolderDocs(SourceRootFolder(), docs))
        return false;

    // An office of the run's own, not the process-wide one: it ends with the run.
    FOffice = std::make_shared<TOfficeInstance>();
    std::shared_ptr<TOfficeDocument> doc = FOffice->NewDocument();
    // The guard also runs while an exception unwinds the stack. An exception escaping from Close
    // there would terminate the program, so it is swallowed.
    const auto closeDoc = qScopeGuard([&] {
        try {
            doc->Close();
        } catch (...) {}
    });
    // The style template is optional, and it is loaded while the combined document is still empty.
    const QString styleFile = QzFileUtils::JoinPath(GetProjectFolder(), QStringLiteral("Global-Styles.dotx"));
    if (QzFileUtils::IsExistingFile(styleFile))
        doc->LoadStylesFromTemplate(styleFile);

    const QString prj = GetProjectFolder();
    // Each document's words as it went in, to be found again in the result.
    QList<std::optional<QStringList>> sourceWords;
    QString lastIn;        // the document inserted last, named when the office goes down
    QSet<int> readNothing; // documents of which the office inserted no text
    for (const TCombinedDocEntry& e : std::as_const(docs)) {
        if (CheckCancelled())
            return false;
        const QString name = TAppUtils::GetMeaningfullRepresentativeFileName(prj, e.Path, true);
        NotifyText(FillPct(QStringLiteral("%: %"), {Tr("lngProcessing", "Processing"), name}), PublishState::Undefined);
        // The break goes in before the document, the first one included. An office failure at this
        // point is therefore reported against the document inserted previously; on the first pass
        // lastIn is empty and no note is sent.
        try {
            doc->AppendBreak(WordBreakTypeOf(e.Break));
        } catch (const EOfficeError&) {
            NoteOfficeStoppedAfter(lastIn);
            throw;
        } catch (const EOleSysError&) {
            NoteOfficeStoppedAfter(lastIn);
            throw;
        }
        // a copy, so that a document open in the user's editor is read as it is on disk and never locked
        const QString copy = OfficeWordOps::MakeTempCopyPath(OfficeWordOps::PrivateTempFolder(), e.Path);
        if (!QFile::copy(e.Path, copy))
            throw EAppBaseException(QStringLiteral("Could not copy the document: ") + name);
        const auto removeCopy = qScopeGuard([&] { QFile::remove(copy); });
        QStringList pieces;
        // Captures the list by reference, so pieces created further down are deleted too, whether
        // the pass ends normally or by an exception.
        const auto removePieces = qScopeGuard([&] {
            for (const QString& piece : std::as_const(pieces))
                QFile::remove(piece);
        });
        // Every failure from here on names the project's document, once, and not the copy.
        try {
            // The words as the document goes in; a .docx the engine cannot read fails the run here.
            sourceWords << CombinedDocCheck::Words(copy);
            // The words were taken from the copy just above, before this step alters it, so they
            // describe the document as the user saved it.
            if (PrepareCopyForInsertion(copy))
                NotifyText(QStringLiteral("The comments of %1 are not carried into the combined document").arg(name),
                           PublishState::NonFatalError);
            // The split comes after the preparation, so the pieces inherit the removed comments,
            // headers and undefined styles.
            pieces = SplitCopyAfterIndexes(copy);
            lastIn = name;
            bool textCameIn = false;
            // AppendDocument has to stay on the left of the ||. With the operands swapped, the
            // first piece that brought in text would keep the remaining pieces from being inserted
            // at all.
            for (const QString& piece : pieces.isEmpty() ? QStringList{copy} : pieces)
                textCameIn = doc->AppendDocument(piece, name) || textCameIn;
            // The word list was appended for this document above, so its size minus one is the
            // document's index: 2 for the third document.
            if (!textCameIn)
                readNothing.insert(int(sourceWords.size() - 1));
        } catch (...) {
            // The pieces are passed along with the copy, because the office may have named either
            // in its message.
            RaiseNamingTheDocument(QStringList{copy} + pieces, name);
        }
        if (FPublishResult)
            ++FPublishResult->FCompiledFileCount;
    }

    // written beside the target under a name of its own, and renamed only once complete
    const QFileInfo target(aTarget);
    // The temporary file sits in the target's own folder, so the final rename stays on one file
    // system. For "Book.docx" the template is ".Book.XXXXXX.docx", in which Qt replaces the X's.
    QTemporaryFile temp(QzFileUtils::JoinPath(
        target.absolutePath(), QStringLiteral(".") + target.completeBaseName() + QStringLiteral(".XXXXXX.docx")));
    // Until the rename succeeds, each early return or exception deletes the file.
    temp.setAutoRemove(true);
    if (!temp.open())
        throw EAppBaseException(QStringLiteral("Could not create a file in the output folder: ")
                                + target.absolutePath());
    // Closing the handle keeps the name reserved and lets the office write to the file by its
    // path.
    temp.close();
    doc->StoreTo(temp.fileName(), QStringLiteral("MS Word 2007 XML"));
    // The sources are added before the checks, because this step may rewrite the file and the
    // checks should see what will be delivered.
    ApplyBibliographyFromProject(temp.fileName());
    const QStringList lost = DocumentsWithLostWords(docs, sourceWords, temp.fileName(), readNothing);
    if (!lost.isEmpty()) {
        // A document that lost words is no result: it goes with its temporary name, and nothing
        // stands under the target's.
        NotifyText(
            FillPct(Tr("lngCombinedWordsMissing",
                       "Words of these documents are missing from the combined document (% of %): %"),
                    {QString::number(lost.size()), QString::number(docs.size()), lost.join(QStringLiteral("; "))}),
            PublishState::Failed);
        return false;
    }
    // Every word came back, but a word inside a table of contents or an index is gone with the
    // writer's next update of the indexes: a source's text placed there is no result either.
    const QStringList swallowed = DocumentsWithTextInIndexes(docs, sourceWords, temp.fileName());
    if (!swallowed.isEmpty()) {
        NotifyText(FillPct(Tr("lngCombinedTextInIndex",
                              "Text of these documents went into a table of contents or an index of the combined "
                              "document, which an update of its indexes would delete (% of %): %"),
                           {QString::number(swallowed.size()), QString::number(docs.size()),
                            swallowed.join(QStringLiteral("; "))}),
                   PublishState::Failed);
        return false;
    }
    QzFileUtils::GiveNewFilePermissions(temp.fileName()); // the user's document, not a private file
    // QFile::rename does not replace an existing file. It relies on RecycleTarget having cleared
    // the path and fails if something has appeared there since.
    if (!QFile::rename(temp.fileName(), aTarget))
        throw EAppBaseException(QStringLiteral("Could not write the target document: ") + aTarget);
    // The file now lives under the target's name, so there is nothing left for the temporary
    // object to delete.
    temp.setAutoRemove(false);
    return true;
}

// Rewrites a .docx copy so that the office can take it in without losing or adding text. The
// result says whether comments were left out, not whether the copy changed: a copy that lost only
// a header reference is saved and still gives false. A .doc is left as it is.
bool TSingleWordDocCompilerImpl::PrepareCopyForInsertion(const QString& aCopy)
{
    if (QFileInfo(aCopy).suffix().compare(QLatin1String("docx"), Qt::CaseInsensitive) != 0)
        return false;
    auto pkg = TDocxPackage::Load(aCopy);
    pugi::xml_document* xml = pkg->Xml(pkg->MainDocumentPart());
    pugi::xml_node body = xml ? xml->document_element().child("w:body") : pugi::xml_node();
    if (!body)
        return false;
    bool changed = false;
    // The office ends while it takes in a comment: the copy's comments stay out (the document itself
    // keeps them, and the caller says so).
    std::vector<pugi::xml_node> marks;
    // The nodes are collected first and removed in a second loop, so the tree is not altered while
    // the query's result is being walked. The other removals below follow the same pattern.
    for (const pugi::xpath_node& x :
         body.select_nodes(".//w:commentRangeStart | .//w:commentRangeEnd | .//w:r[w:commentReference]"))
        marks.push_back(x.node());
    const bool commentsLeftOut = !marks.empty();
    // The removal stands before the ||, so it is carried out even when changed is already true.
    for (pugi::xml_node& m : marks)
        changed = m.parent().remove_child(m) || changed;
    // Headers and footers never go into the combined document (its pages are its own), but the
    // office pastes the text of a header's content control into the body: the copy names none.
    std::vector<pugi::xml_node> refs;
    // Only the references are removed; the header and footer parts stay in the package, unused by
    // the body.
    for (const pugi::xpath_node& x : body.select_nodes(".//w:sectPr/w:headerReference | .//w:sectPr/w:footerReference"))
        refs.push_back(x.node());
    for (pugi::xml_node& r : refs)
        changed = r.parent().remove_child(r) || changed;
    // The office joins a paragraph that names a style the document does not define to the paragraph
    // after it ("level" and "Since" become "levelSince"). Word shows such a paragraph in the default
    // style: the copy says so.
    QSet<QByteArray> paragraphStyles;
    const QString stylesPart = pkg->RelatedPart(pkg->MainDocumentPart(), QStringLiteral("styles"));
    // Without a styles part the set stays empty, and then every paragraph loses its named style.
    if (pugi::xml_document* styles = stylesPart.isEmpty() ? nullptr : pkg->Xml(stylesPart))
        for (pugi::xml_node st : styles->document_element().children("w:style"))
            if (std::strcmp(st.attribute("w:type").value(), "paragraph") == 0)
                paragraphStyles.insert(QByteArray(st.attribute("w:styleId").value()));
    std::vector<pugi::xml_node> undefined;
    for (const pugi::xpath_node& x : body.select_nodes(".//w:p/w:pPr/w:pStyle"))
        if (!paragraphStyles.contains(QByteArray(x.node().attribute("w:val").value())))
            undefined.push_back(x.node());
    for (pugi::xml_node& st : undefined)
        changed = st.parent().remove_child(st) || changed;
    // A table that begins or ends the document loses its first cell's text on insertion: an empty
    // paragraph before and after it keeps it.
    pugi::xml_node first, last;
    // The section properties are no content and are passed over, so a paragraph added after the
    // last block still stands before them. In a body of table, paragraph, w:sectPr, first is the
    // table and last the paragraph, so only the front gets an empty paragraph. A lone table is
    // both first and last and gets one on each side.
    for (pugi::xml_node n = body.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && std::strcmp(n.name(), "w:sectPr") != 0) {
            if (!first)
                first = n;
            last = n;
        }
    if (first && std::strcmp(first.name(), "w:tbl") == 0) {
        body.insert_child_before("w:p", first);
        changed = true;
    }
    if (last && std::strcmp(last.name(), "w:tbl") == 0) {
        body.insert_child_after("w:p", last);
        changed = true;
    }
    // False is also right for the comments here, since removing one would have set changed.
    if (!changed)
        return false;
    pkg->MarkDirty(pkg->MainDocumentPart());
    pkg->SaveToFile(aCopy);
    return commentsLeftOut;
}

// Cuts the copy behind each block in which an index ends, so that the text after an index is
// inserted separately. The pieces come back in document order and the caller deletes them; an
// empty list means the copy goes in whole. With six blocks and indexes ending in blocks 1 and 3,
// the pieces hold blocks 0-1, 2-3 and 4-5.
QStringList TSingleWordDocCompilerImpl::SplitCopyAfterIndexes(const QString& aCopy)
{
    if (QFileInfo(aCopy).suffix().compare(QLatin1String("docx"), Qt::CaseInsensitive) != 0)
        return {};
    // The blocks of the body (paragraphs, tables, content controls) after which an index ends.
    std::vector<int> ends;
    int blockCount = 0;
    {
        // The nodes collected here belong to this package and become invalid with it, so only
        // block numbers leave this scope.
        auto pkg = TDocxPackage::Load(aCopy);
        pugi::xml_document* xml = pkg->Xml(pkg->MainDocumentPart());
        const pugi::xml_node body = xml ? xml->document_element().child("w:body") : pugi::xml_node();
        if (!body)
            return {};
        std::vector<pugi::xml_node> blocks;
        for (pugi::xml_node n = body.first_child(); n; n = n.next_sibling())
            if (n.type() == pugi::node_element && std::strcmp(n.name(), "w:sectPr") != 0)
                blocks.push_back(n);
        blockCount = int(blocks.size());
        // Climbs from a nested node to the block directly under the body and gives its position. A
        // node outside the listed blocks, such as one in the section properties, yields
        // blocks.size(), which the filter on ends later discards.
        const auto blockOf = [&](pugi::xml_node n) {
            while (n && n.parent() != body)
                n = n.parent();
            return int(std::find(blocks.begin(), blocks.end(), n) - blocks.begin());
        };
        // A field that has begun but not yet ended. Fields nest, as when the entries of a table of
        // contents hold page reference fields, so they are kept on a stack.
        struct TOpenField
        {
            // Collected piece by piece, because Word may spread one instruction over several
            // w:instrText elements.
            std::string Instr;
            // True until the field's "separate" mark; what follows that mark is the field's
            // result, not its instruction.
            bool InInstr = true;
        };
        std::vector<TOpenField> open;
        pugi::xpath_node_set marks = body.select_nodes(".//w:fldChar | .//w:instrText | .//w:fldSimple");
        // The stack works only in document order, which an XPath union does not guarantee by
        // itself.
        marks.sort();
        for (const pugi::xpath_node& x : marks) {
            const pugi::xml_node n = x.node();
            if (std::strcmp(n.name(), "w:fldSimple") == 0) {
                // A simple field is a single element carrying its whole instruction, so it needs
                // no entry on the stack.
                if (DocxText::IsIndexInstruction(n.attribute("w:instr").value()))
                    ends.push_back(blockOf(n));
            } else if (std::strcmp(n.name(), "w:instrText") == 0) {
                // Text goes to the innermost open field only, so a nested field's instruction does
                // not mix with the outer one's.
                if (!open.empty() && open.back().InInstr)
                    open.back().Instr += n.text().get();
            } else {
                const char* type = n.attribute("w:fldCharType").value();
                if (std::strcmp(type, "begin") == 0) {
                    open.emplace_back();
                } else if (std::strcmp(type, "separate") == 0) {
                    if (!open.empty())
                        open.back().InInstr = false;
                } else if (std::strcmp(type, "end") == 0 && !open.empty()) {
                    // The inner fields of an index have been popped by now, so the instruction on
                    // top is the one this mark closes. An end mark without an open field is
                    // ignored by the condition above.
                    if (DocxText::IsIndexInstruction(open.back().Instr.c_str()))
                        ends.push_back(blockOf(n));
                    open.pop_back();
                }
            }
        }
    }
    // An index that ends the document needs no piece of its own.
    std::sort(ends.begin(), ends.end());
    // Two indexes ending in the same block call for one cut. With five blocks, ends of 4, 1, 1
    // become 1, 4 here and just 1 after the next line, as block 4 is the last.
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    ends.erase(std::remove_if(ends.begin(), ends.end(), [&](int e) { return e >= blockCount - 1; }), ends.end());
    if (ends.empty())
        return {};
    QStringList pieces;
    try {
        int from = 0;
        // The last block closes the final piece, so the text behind the last index is not dropped.
        ends.push_back(blockCount - 1);
        for (int last : ends) {
            // Each piece starts from the full copy and loses the blocks outside from..last, so it
            // keeps the section properties, the styles and the other parts of the package.
            auto pkg = TDocxPackage::Load(aCopy);
            const QString main = pkg->MainDocumentPart();
            pugi::xml_node body = pkg->Xml(main)->document_element().child("w:body");
            std::vector<pugi::xml_node> drop;
            int i = 0;
            for (pugi::xml_node n = body.first_child(); n; n = n.next_sibling())
                if (n.type() == pugi::node_element && std::strcmp(n.name(), "w:sectPr") != 0) {
                    if (i < from || i > last)
                        drop.push_back(n);
                    // Counts just the blocks that the first pass counted, so both passes number
                    // them alike.
                    ++i;
                }
            for (pugi::xml_node& n : drop)
                body.remove_child(n);
            pkg->MarkDirty(main);
            // The path is listed before the file is saved, so a half-written piece is also deleted
            // when saving fails.
            pieces << OfficeWordOps::MakeTempCopyPath(OfficeWordOps::PrivateTempFolder(), aCopy);
            pkg->SaveToFile(pieces.last());
            from = last + 1;
        }
    } catch (...) {
        // The caller never receives the list when this throws, so its own cleanup could not find
        // these files.
        for (const QString& piece : std::as_const(pieces))
            QFile::remove(piece);
        throw;
    }
    return pieces;
}

void TSingleWordDocCompilerImpl::NoteOfficeStoppedAfter(const QString& aLastIn)
{
    // The office went down after the document before this one went in: the writer learns which.
    if (!aLastIn.isEmpty())
        NotifyText(QStringLiteral("The office stopped after inserting %1").arg(aLastIn), PublishState::NonFatalError);
}

// Names the documents whose words are missing from the combined file. The indexes returned by the
// comparison refer to aWords, so aDocs must have the same order and length.
QStringList TSingleWordDocCompilerImpl::DocumentsWithLostWords(const QList<TCombinedDocEntry>& aDocs,
                                                               const QList<std::optional<QStringList>>& aWords,
                                                               const QString& aCombined, const QSet<int>& aReadNothing)
{
    const std::optional<QStringList> combined = CombinedDocCheck::CombinedWords(aCombined);
    QStringList names;
    if (!combined)
        return names;
    const QString prj = GetProjectFolder();
    for (int i : CombinedDocCheck::SourcesWithMissingWords(aWords, *combined)) {
        const QString name = TAppUtils::GetMeaningfullRepresentativeFileName(prj, aDocs[i].Path, true);
        names << name;
        // Said only where the office took in nothing: words it read but placed elsewhere are not that.
        if (aReadNothing.contains(i))
            NotifyText(
                QStringLiteral("LibreOffice cannot read %1: none of its words reached the combined document").arg(name),
                PublishState::NonFatalError);
    }
    return names;
}

// Repeats the comparison with only the words outside the indexes. It runs after
// DocumentsWithLostWords found nothing, so a document named here has its words in the file, but
// inside an index.
QStringList TSingleWordDocCompilerImpl::DocumentsWithTextInIndexes(const QList<TCombinedDocEntry>& aDocs,
                                                                   const QList<std::optional<QStringList>>& aWords,
                                                                   const QString& aCombined)
{
    const std::optional<QStringList> combined = CombinedDocCheck::CombinedWordsOutsideIndexes(aCombined);
    QStringList names;
    if (!combined)
        return names;
    const QString prj = GetProjectFolder();
    for (int i : CombinedDocCheck::SourcesWithMissingWords(aWords, *combined))
        names << TAppUtils::GetMeaningfullRepresentativeFileName(prj, aDocs[i].Path, true);
    return names;
}

// Ends the office before sending the final state, so a run reported as finished no longer holds
// one. The last compile data is saved only on success.
void TSingleWordDocCompilerImpl::FinishCompile(bool aSuccess)
{
    NotifyText(Tr("lngFinalizingWordInst", "Shutting down LibreOffice instance..."), PublishState::Undefined);
    CloseCompileWordApp();
    QString text;
    int state;
    const int count = FPublishResult ? FPublishResult->FCompiledFileCount : 0;
    if (aSuccess) {
        SaveLastCompileData(DestRootFolder());
        // A run that found no documents to merge still counts as succeeded, with a text of its
        // own.
        text = count <= 0 ? Tr("lngNoFilesChangedSinceLastCompile", "No documents were changed since last generation.")
                          : AppCommonTypes::FormatCount(count, Tr("lngMergedOneDoc", "Merged % document!"),
                                                        Tr("lngMergedXDocs", "Merged % documents!"));
        state = PublishState::Succeeded;
    } else {
        // The signal decides the wording: a run that fails after the user cancelled is shown as
        // cancelled, though its state is Failed as well.
        text = FTerminationSignal && FTerminationSignal->IsSignaled() ? Tr("lngUserCancelled", "User cancelled")
                                                                      : Tr("lngCompileFailed", "Compilation failed!");
        state = PublishState::Failed;
    }
    NotifyText(text + QStringLiteral(" ") + Tr("lngRightclickForActions", "Right click for actions"), state);
}

// A run that ended before the office was created has an empty pointer here, and resetting it does
// nothing.
void TSingleWordDocCompilerImpl::CloseCompileWordApp()
{
    // The instance's end stops its office, waits for it and then ends its process group.
    FOffice.reset();
}

bool TSingleWordDocCompilerImpl::CompileProject(TSQLPublishProcess* aPublishProcess, TQzWorkerThread* aWorker,
                                                const std::shared_ptr<TQzSignal>& aTerminationSignal,
                                                const QString& aDestRootFolder, const TPublishContext& aContext,
                                                TPublishResult* aPublishResult)
{
    TBaseProjectCompiler::CompileProject(aPublishProcess, aWorker, aTerminationSignal, aDestRootFolder, aContext,
                                         aPublishResult);
    LoadLastCompileData(aDestRootFolder);
    const QString name = aPublishProcess ? aPublishProcess->Settings.LocalTargetFileName().trimmed() : QString();
    // The name is joined to the output folder and whatever stands there is moved to the trash. A
    // "." would mean the output folder itself and "../notes.docx" a file outside it, so both are
    // refused before RecycleTarget runs.
    if (name.isEmpty() || name.contains(u'/') || name == QLatin1String(".") || name == QLatin1String(".."))
        throw EAppBaseException(
            Tr("lngPlzSetLocalFolderAndFileName", "Please setup the local output folder and filename!"));
    const QString target = QzFileUtils::JoinPath(aDestRootFolder, name);
    RecycleTarget(target);
    // Checked once more before any office is started; the earlier result is already in the trash
    // at this point.
    if (FTerminationSignal && FTerminationSignal->IsSignaled()) {
        FinishCompile(false);
        return false;
    }
    bool result = false;
    try {
        result = AssembleTargetDoc(target);
    } catch (...) {
        // The office is ended and the failure reported before the exception goes on to the caller.
        FinishCompile(false);
        throw;
    }
    // Announces the local output while the run is still open; the final state follows from
    // FinishCompile.
    if (result)
        NotifyText(QString(), PublishState::LocalOutputReady);
    FinishCompile(result);
    return result;
}

QString TSingleWordDocPublishImpl::GetDefaultOutputFileName(const QString& aProjectFolder)
{
    // A project in "/work/Thesis" gets "Thesis-compiled.docx".
    return QzFileUtils::GetLastPathElement(aProjectFolder) + QStringLiteral("-compiled.docx");
}

namespace SingleWordDocPublishing {

// Both factories build a new object per request. The compiler needs this, since it keeps the state
// of its run, such as the office instance, in its fields.
void Register()
{
    TProjectCompilerProvider::GetInst().RegisterProjectCompiler(TPublishType::ptCombinedWordDoc, [] {
        return std::shared_ptr<IProjectCompiler>(std::make_shared<TSingleWordDocCompilerImpl>());
    });
    TPublishServiceProvider::GetInst().RegisterPublishService(TPublishType::ptCombinedWordDoc, [] {
        return std::shared_ptr<IPublishService>(std::make_shared<TSingleWordDocPublishImpl>());
    });
}

} // namespace SingleWordDocPublishing
