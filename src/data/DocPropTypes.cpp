/*
 * Writes and reads an outline's display options as JSON numbers: enumerations by ordinal, the
 * column set as a bit mask.
 */
#include "data/DocPropTypes.h"

#include <nlohmann/json.hpp>

void TOutlineViewOptions::WriteJsonMembers(TJson& obj) const
{
    // Written in full (no default left out): other builds read these with their own defaults.
    obj["MetadataColumnTextSource"] = static_cast<int>(MetadataColumnTextSource);
    obj["SecondLineTextSource"] = static_cast<int>(SecondLineTextSource);
    // For example, dptNotes (4) and dptStar (5) together are stored as 16 + 32 = 48.
    obj["VisibleColumns"] = VisibleColumns.Bits();
}

void TOutlineViewOptions::ReadJsonMembers(const TJson& obj)
{
    // These fallbacks repeat the header's initial values, so change both together.
    MetadataColumnTextSource = static_cast<TDocPropType>(
        JsonGetInt(obj, "MetadataColumnTextSource", static_cast<int>(TDocPropType::dptSynopsis)));
    SecondLineTextSource = static_cast<TDocPropType>(
        JsonGetInt(obj, "SecondLineTextSource", static_cast<int>(TDocPropType::dptUndefined)));
    VisibleColumns = TDocPropTypes::FromBits(JsonGetInt(obj, "VisibleColumns", 0));
}
