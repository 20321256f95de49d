#pragma once

// Document properties, view modes and the display options of the project's outline: shared by the
// databases that store them and the views and indexers that read them. Ordinals are stored, so the
// enumerations keep their order.

#include "data/QzRecordJson.h"

#include <initializer_list>

enum class TDocPropType : int {
    dptUndefined,
    dptAllProps,
    dptDocContent,
    dptFileName,
    dptNotes,
    dptStar,
    dptStatus,
    dptLabel,
    dptTags,
    dptWordCount,
    dptCharCount,
    dptFileModTime,
    dptFileCreationTime,
    dptSynopsis,
    dptPageTitle,
    dptPageCount,
    dptBibliography
};

/// A set of document properties: bit n for the property of ordinal n (the stored form).
class TDocPropTypes
{
public:
    constexpr TDocPropTypes() = default;
    constexpr TDocPropTypes(std::initializer_list<TDocPropType> items)
    {
        for (TDocPropType t : items)
            FBits |= Bit(t);
    }
    static constexpr TDocPropTypes FromBits(qint64 bits)
    {
        TDocPropTypes r;
        r.FBits = bits;
        return r;
    }
    constexpr qint64 Bits() const { return FBits; }
    constexpr bool Contains(TDocPropType t) const { return (FBits & Bit(t)) != 0; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr void Include(TDocPropType t) { FBits |= Bit(t); }
    constexpr void Exclude(TDocPropType t) { FBits &= ~Bit(t); }
    constexpr bool operator==(const TDocPropTypes&) const = default;

private:
    static constexpr qint64 Bit(TDocPropType t) { return qint64(1) << static_cast<int>(t); }
    qint64 FBits = 0;
};

enum class TFileViewMode : int { fvmUndefined, fvmDocContent, fvmMajorColOutliner, fvmAllColOutliner, fvmCorkboard };

/// A set of view modes: bit n for the mode of ordinal n.
class TFileViewModes
{
public:
    constexpr TFileViewModes() = default;
    constexpr TFileViewModes(std::initializer_list<TFileViewMode> items)
    {
        for (TFileViewMode m : items)
            FBits |= Bit(m);
    }
    constexpr int Bits() const { return FBits; }
    constexpr bool Contains(TFileViewMode m) const { return (FBits & Bit(m)) != 0; }
    constexpr void Include(TFileViewMode m) { FBits |= Bit(m); }
    constexpr bool operator==(const TFileViewModes&) const = default;

private:
    static constexpr int Bit(TFileViewMode m) { return 1 << static_cast<int>(m); }
    int FBits = 0;
};

/// The display options of an outline, stored as a JSON object in the project's settings row.
class TOutlineViewOptions : public TQzJsonObject
{
public:
    TDocPropType MetadataColumnTextSource = TDocPropType::dptSynopsis;
    TDocPropType SecondLineTextSource = TDocPropType::dptUndefined;
    TDocPropTypes VisibleColumns;

    QString JsonClassName() const override { return QStringLiteral("TOutlineViewOptions"); }
    void WriteJsonMembers(TJson& obj) const override;
    void ReadJsonMembers(const TJson& obj) override;
    std::unique_ptr<TQzJsonObject> CloneJsonObject() const override
    {
        return std::make_unique<TOutlineViewOptions>(*this);
    }
};
