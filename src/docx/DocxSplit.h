#pragma once

// Cutting one word-processing document into several by its outline headings. The body's top-level
// blocks (paragraphs, tables, content controls) are read once; each slice is a copy of the whole
// package whose body keeps only a run of those blocks and the final section properties, so styles,
// numbering, headers, footers and pictures come along untouched. Pictures, embedded objects and
// links the slice no longer refers to are dropped with their relationships.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TDocxPackage;

namespace DocxSplit {

/// One top-level block of the body.
struct TSplitBlock
{
    /// 1-9 for a heading, 10 for body text (tables and content controls are body text).
    int OutlineLevel = 10;
    /// The block's text as Word's Range.Text gives it (paragraph marks as CR).
    QString Text;
    /// True for a paragraph whose trimmed text is empty and that holds no picture or object.
    bool Blank = false;
};

/// A run of blocks that becomes one document: the heading (or, before the first heading, the first
/// block that is not blank) and the body text that follows it up to the next heading; sections of
/// deeper headings that follow are its children.
struct TOutlineSection
{
    int Start = -1; ///< 0-based index of the first block
    int End = -1;   ///< 0-based index of the last block
    std::vector<TOutlineSection> Children;
};

/// The lowest outline level of the blocks; 10 when there is no heading.
int OutmostOutlineLevel(const std::vector<TSplitBlock>& blocks);

/// The outline tree of the blocks, starting at `start` (0-based) at `level`: a heading deeper than
/// its predecessor becomes its child however many levels it skips, and one that returns to an outer
/// level ends every deeper section. Blank blocks between sections belong to no section.
std::vector<TOutlineSection> ParseOutline(const std::vector<TSplitBlock>& blocks, int start, int level);

/// The index of the first block at or after `index` that is not blank; the block count when none.
int SkipBlankBlocks(const std::vector<TSplitBlock>& blocks, int index);

class TDocxSplitSource
{
public:
    /// Reads a .docx file. Raises as TDocxPackage::Load does.
    explicit TDocxSplitSource(const QString& path);
    ~TDocxSplitSource();
    TDocxSplitSource(const TDocxSplitSource&) = delete;
    TDocxSplitSource& operator=(const TDocxSplitSource&) = delete;

    const std::vector<TSplitBlock>& Blocks() const { return FBlocks; }
    /// The source package (for copying its styles).
    TDocxPackage& Package() { return *FPackage; }

    /// Writes blocks `first`..`last` (0-based, inclusive) as a new document at `path` (written
    /// atomically; an existing file is replaced). Raises EOleException naming the first block that
    /// could not be copied: no block is ever left out silently.
    void WriteSlice(int first, int last, const QString& path);

private:
    QByteArray FBytes;
    std::unique_ptr<TDocxPackage> FPackage;
    QString FMainPart;
    std::vector<TSplitBlock> FBlocks;
    std::vector<const void*> FBlockNodes; // pugi node handles of FPackage's main part, one per block
};

/// The relationships of `partName` that no attribute of the part names any more and that point to
/// pictures, media, embedded objects or hyperlinks are removed; their target parts go too when no
/// other relationship of the package points to them. Answers the parts removed.
QStringList PruneUnreferencedMedia(TDocxPackage& pkg, const QString& partName);

} // namespace DocxSplit
