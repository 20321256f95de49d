#include "word/SplitMsWordImporter.h"

#include "foundation/QzAppHooks.h"
#include "data/QzDataHooks.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "docx/DocxPackage.h"
#include "docx/DocxSplit.h"
#include "docx/DocxStyles.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzStrUtils.h"
#include "office/OfficeWordOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

using namespace DocxSplit;
using QzAppHooks::Tr;

int TSplitInfo::ChildCount()
{
    return GetChildrenCount(false);
}

TSplitInfo* TSplitInfo::ChildAt(int i)
{
    return static_cast<TSplitInfo*>(ChildrenEx()->Items(i));
}

TSplitMsWordImporter::TSplitMsWordImporter(TAppContext& ctx) : FCtx(ctx) {}

TSplitMsWordImporter::~TSplitMsWordImporter() = default;

QString TSplitMsWordImporter::MakeNodeName(const QString& headingText, int siblingIndex)
{
    // cut first, then clean: the name a heading gets does not depend on what follows its 60th character.
    // The cut falls between whole characters: half of an emoji would reach the disk as U+FFFD while the
    // plan (and the display order written from it) kept the half, so the two names would differ.
    qsizetype cut = std::min<qsizetype>(kMaxNameLength, headingText.size());
    if (cut > 0 && cut < headingText.size() && headingText[cut - 1].isHighSurrogate()
        && headingText[cut].isLowSurrogate())
        --cut;
    QString name = QzFileUtils::ToValidFileName(headingText.left(cut));
    // A name beginning with a dot is a hidden entry, which the project's tree leaves out
    // ("...And Then There Were None", ".NET Basics", ". . . And Then the Rain"): the dots in front go,
    // with the blanks between and after them.
    qsizetype lead = 0;
    while (lead < name.size() && (name[lead] == u'.' || name[lead].isSpace()))
        ++lead;
    if (lead > 0)
        name = QzStrUtils::TrimBlanks(name.mid(lead));
    if (name.isEmpty())
        name = QStringLiteral("Split") + QString::number(siblingIndex);
    return name;
}

namespace {

/// True when a document or a folder of that name is there (a node with children becomes a folder).
bool TakenOnDisk(const QString& folder, const QString& name)
{
    const QString base = QzFileUtils::JoinPath(folder, name);
    return QzFileUtils::PathExists(base + QzDataHooks::cMainDocFileExt) || QzFileUtils::PathExists(base);
}

void PlanChildren(TSplitInfo& parent, const QString& folder, const std::vector<TSplitBlock>& blocks,
                  const std::vector<TOutlineSection>& sections)
{
    QSet<QString> taken; // lower-cased names of the siblings planned so far
    // Every folder's own text is its default document (Writings' too, which the tree and the
    // combined book put first): a heading of that name gets another one.
    const QString own = QFileInfo(TAppUtils::DefaultDocName()).completeBaseName();
    if (!own.isEmpty())
        taken.insert(own.toLower());
    int index = 0;
    for (const TOutlineSection& s : sections) {
        const QString text = s.Start >= 0 && s.Start < int(blocks.size()) ? blocks[size_t(s.Start)].Text : QString();
        const QString base = TSplitMsWordImporter::MakeNodeName(text, index);
        QString name = base;
        for (int n = 2; taken.contains(name.toLower()) || TakenOnDisk(folder, name); ++n)
            name = base + QString::number(n).rightJustified(2, u'0');
        taken.insert(name.toLower());
        auto node = std::make_unique<TSplitInfo>();
        node->SetFileName(name);
        node->SetFileExt(QzDataHooks::cMainDocFileExt);
        node->FContentParaStart = s.Start + 1;
        node->FContentParaEnd = s.End + 1;
        TSplitInfo* raw = static_cast<TSplitInfo*>(parent.AddChild(std::move(node)));
        if (!s.Children.empty())
            PlanChildren(*raw, QzFileUtils::JoinPath(folder, name), blocks, s.Children);
        ++index;
    }
}

void CollectLongPaths(TSplitInfo& node, const QString& folder, QStringList& out)
{
    for (int i = 0; i < node.ChildCount(); ++i) {
        TSplitInfo* c = node.ChildAt(i);
        const QString path = QzFileUtils::JoinPath(folder, c->FileName());
        if ((path + QzDataHooks::cMainDocFileExt).size() >= TSplitMsWordImporter::kMaxPathLength)
            out << path + QzDataHooks::cMainDocFileExt;
        if (c->ChildCount() > 0) {
            // the folder's default document and the sub-documents live inside the folder
            const QString inner = TAppUtils::CalcFolderDefaultDocumentPath(path);
            if (inner.size() >= TSplitMsWordImporter::kMaxPathLength)
                out << inner;
            CollectLongPaths(*c, path, out);
        }
    }
}

} // namespace

std::unique_ptr<TSplitInfo> TSplitMsWordImporter::PlanTree(const std::vector<TSplitBlock>& aBlocks,
                                                           const std::vector<TOutlineSection>& aSections,
                                                           const QString& aDestRootFolder)
{
    auto root = std::make_unique<TSplitInfo>();
    root->SetParentFolder(aDestRootFolder);
    PlanChildren(*root, aDestRootFolder, aBlocks, aSections);
    return root;
}

QStringList TSplitMsWordImporter::TooLongPaths(TSplitInfo& aRoot)
{
    QStringList out;
    CollectLongPaths(aRoot, aRoot.ParentFolder(), out);
    return out;
}

bool TSplitMsWordImporter::Import(const QString& aSrcFile, const QString& aPrjFolder, const QString& aDestRootFolder,
                                  QString& aErrorText, const TProgressFn& aProgress)
{
    FPrjFolder = aPrjFolder;
    FDestRootFolder = aDestRootFolder;
    FProgress = aProgress;
    aErrorText.clear();
    const auto progress = [this](const QString& text) {
        if (FProgress)
            FProgress(text);
    };

    // a .doc is read through a .docx the office converts it to; the copy goes however the import ends
    QString source = aSrcFile;
    QString converted;
    const auto removeConverted = qScopeGuard([&] {
        if (!converted.isEmpty())
            QFile::remove(converted);
    });
    if (QFileInfo(aSrcFile).suffix().compare(QLatin1String("doc"), Qt::CaseInsensitive) == 0) {
        progress(Tr("lngStartingMsWordNewInstance", "Starting new LibreOffice instance") + QStringLiteral("..."));
        converted = OfficeWordOps::MakeTempCopyPath(OfficeWordOps::PrivateTempFolder(), QStringLiteral("split.docx"));
        if (!OfficeWordOps::ConvertFile(aSrcFile, converted, QStringLiteral(".docx"), nullptr, true,
                                        QString::fromLatin1(OfficeWordOps::DummyDocPassword), false))
            throw EAppBaseException(QStringLiteral("Could not convert the document to .docx: ") + aSrcFile);
        source = converted;
    }

    progress(Tr("lngOpenSrcDoc", "Open the source document") + QStringLiteral("..."));
    TDocxSplitSource src(source);
    const std::vector<TSplitBlock>& blocks = src.Blocks();

    progress(Tr("lngDetectOutmostOutlineLevel", "Detecting the outmost outline level") + QStringLiteral("..."));
    const int level = OutmostOutlineLevel(blocks);
    if (level >= 10) {
        aErrorText = Tr("lngNoOutlineStructInDoc",
                        "No outline structure (heading 1, heading 2, and so on) was found in the document");
        return false;
    }
    const int start = SkipBlankBlocks(blocks, 0);
    if (start >= int(blocks.size())) {
        aErrorText = Tr("lngDocumentIsBlank", "The document is blank!");
        return false;
    }

    progress(Tr("lngParseDocOutlineStruct", "Parse the document's outline structure") + QStringLiteral("..."));
    const std::vector<TOutlineSection> sections = ParseOutline(blocks, start, level);
    progress(AppLang::FillPercentPlaceholders(
        Tr("lngParsingDocOutlineProcessedXOfYParas", "Parsing document outline: Processed % of % paragraphs"),
        {QString::number(blocks.size()), QString::number(blocks.size())}));
    std::unique_ptr<TSplitInfo> root = PlanTree(blocks, sections, aDestRootFolder);
    const QStringList tooLong = TooLongPaths(*root);
    if (!tooLong.isEmpty()) {
        aErrorText = Tr("lngFollowingPathsExceedLengthLimit", "The following paths exceed the length limit")
            + QStringLiteral(":\n\n") + tooLong.join(QLatin1Char('\n'));
        return false;
    }

    progress(Tr("lngImportingDocumentStyles", "Importing document styles..."));
    if (!QDir().mkpath(aDestRootFolder) || !QDir().mkpath(aPrjFolder))
        throw EAppBaseException(QStringLiteral("Failed creating folder: ") + aDestRootFolder);
    if (FCtx.App && FCtx.MetadataDbMgr) {
        const QString styleFile = FCtx.App->GetProjectStyleTemplateFilePath(aPrjFolder);
        // without the installed default template there is nothing to start the project's from; the
        // documents keep their styles all the same
        if (QzFileUtils::IsExistingFile(FCtx.App->GetDefaultStyleTemplateFilePath()))
            TAppUtils::EnsureProjectStyleTemplateFileExist(*FCtx.App, *FCtx.MetadataDbMgr, aPrjFolder, styleFile, 0);
        if (QzFileUtils::IsExistingFile(styleFile)) {
            auto tmpl = TDocxPackage::Load(styleFile);
            const QString tmplMain = tmpl->MainDocumentPart();
            const QString srcMain = src.Package().MainDocumentPart();
            // the style names Word shows, which the organizer's copy matches without regard to case
            for (const QString& id : DocxStyles::StyleIds(src.Package(), srcMain)) {
                const pugi::xml_node style = DocxStyles::FindById(src.Package(), srcMain, id);
                const QString name = QString::fromUtf8(style.child("w:name").attribute("w:val").value());
                if (!name.isEmpty())
                    DocxStyles::CopyStyle(src.Package(), srcMain, *tmpl, tmplMain, name);
            }
            tmpl->SaveToFile(styleFile);
        }
    }

    const int total = root->GetChildrenCount(true);
    if (total > 0) {
        int counter = 1;
        SaveSplitDocs(*root, aDestRootFolder, src, total, counter);
    }
    return true;
}

void TSplitMsWordImporter::SaveSplitDocs(TSplitInfo& aNode, const QString& folder, TDocxSplitSource& aSource,
                                         int aTotal, int& aCounter)
{
    const int count = aNode.ChildCount();
    if (count == 0)
        return;
    if (!QDir().mkpath(folder))
        throw EAppBaseException(QStringLiteral("Failed creating folder: ") + folder);
    for (int i = 0; i < count; ++i) {
        TSplitInfo* child = aNode.ChildAt(i);
        if (FProgress)
            FProgress(AppLang::FillPercentPlaceholders(aTotal == 1
                                                           ? Tr("lngSplittingXOfOneFile", "Splitting % of % document")
                                                           : Tr("lngSplittingXOfYFiles", "Splitting % of % documents"),
                                                       {QString::number(aCounter), QString::number(aTotal)}));
        const QString path = QzFileUtils::JoinPath(folder, child->FileName() + child->FileExt());
        try {
            // planned names are free, but the disk may have changed since: never write over a file
            if (QzFileUtils::PathExists(path))
                throw EAppBaseException(QStringLiteral("A file of that name exists already"));
            aSource.WriteSlice(child->FContentParaStart - 1, child->FContentParaEnd - 1, path);
            QString rowPath = path;
            if (child->ChildCount() > 0) {
                TFileSysObjEx doc;
                doc.UpdateFileNameRelatedProps(path);
                if (!TAppUtils::ConvertDocAsBranchable(FPrjFolder, &doc, FCtx, false))
                    throw EAppBaseException(QStringLiteral("Could not turn the document into a folder"));
                rowPath = QzFileUtils::JoinPath(folder, child->FileName());
            }
            if (FCtx.MetadataDbMgr) {
                TSQLFileMeta meta;
                if (FCtx.MetadataDbMgr->LoadFileMetadata(FPrjFolder, rowPath, meta, QString(), true)) {
                    meta.DisplayOrder = i;
                    FCtx.MetadataDbMgr->UpdateMetadata(meta, rowPath, QStringLiteral("DisplayOrder"), false);
                }
            }
            ++aCounter;
            if (child->ChildCount() > 0)
                SaveSplitDocs(*child, rowPath, aSource, aTotal, aCounter);
        } catch (const std::exception& e) {
            QString msg = QString::fromUtf8(e.what());
            if (!msg.contains(QLatin1String(": File Name: ")))
                msg += QStringLiteral(": File Name: ") + path;
            throw EAppBaseException(msg);
        }
    }
}
