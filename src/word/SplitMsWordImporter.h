#pragma once

// Turning one long Word document into a project: the document is cut at its outline headings into
// one document per heading (by slicing the package, so styles, numbering and pictures stay as they
// were), laid out as a folder tree that mirrors the headings, their order stored as display order,
// and the source's styles become the project's style template.

#include "data/project/FileSysObjEx.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TAppContext;
namespace DocxSplit {
struct TSplitBlock;
struct TOutlineSection;
class TDocxSplitSource;
} // namespace DocxSplit

/// One node of the planned file tree: the blocks (1-based, as Word numbers paragraphs) its document
/// is made of.
class TSplitInfo : public TFileSysObjEx
{
public:
    TSplitInfo() = default;
    int FContentParaStart = -1;
    int FContentParaEnd = -1;
    TSplitInfo* ChildAt(int i);
    int ChildCount();
};

class TSplitMsWordImporter
{
public:
    /// Receives the progress texts (any thread).
    using TProgressFn = std::function<void(const QString&)>;

    explicit TSplitMsWordImporter(TAppContext& ctx);
    ~TSplitMsWordImporter();

    /// Splits `aSrcFile` (.docx, or .doc converted by the office first) into the project at
    /// `aPrjFolder`, its documents below `aDestRootFolder`. False with `aErrorText` for a document
    /// without headings, a blank one, or planned paths that are too long (then nothing is written);
    /// raises when the source cannot be read or a document cannot be written.
    bool Import(const QString& aSrcFile, const QString& aPrjFolder, const QString& aDestRootFolder, QString& aErrorText,
                const TProgressFn& aProgress = nullptr);

    /// The name of a node: the first 60 characters of the heading's text made a valid file name;
    /// "Split" + the node's index among its siblings when nothing is left.
    static QString MakeNodeName(const QString& headingText, int siblingIndex);
    /// The planned tree below a root whose parent folder is `aDestRootFolder`. Names are unique among
    /// siblings (letter case ignored, and a document and a folder made from one name count as one)
    /// and against what exists on disk, by appending 02, 03...
    static std::unique_ptr<TSplitInfo> PlanTree(const std::vector<DocxSplit::TSplitBlock>& aBlocks,
                                                const std::vector<DocxSplit::TOutlineSection>& aSections,
                                                const QString& aDestRootFolder);
    /// Planned paths that are too long to be safe (250 characters or more).
    static QStringList TooLongPaths(TSplitInfo& aRoot);

    static constexpr int kMaxNameLength = 60;
    static constexpr int kMaxPathLength = 250;

private:
    void SaveSplitDocs(TSplitInfo& aNode, const QString& aFolder, DocxSplit::TDocxSplitSource& aSource, int aTotal,
                       int& aCounter);

    TAppContext& FCtx;
    QString FPrjFolder;
    QString FDestRootFolder;
    TProgressFn FProgress;
};
