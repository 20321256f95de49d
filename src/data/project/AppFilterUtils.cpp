/*
 * Builds the filters a project offers and decides which metadata rows pass them. A filter stores a
 * kind and a row id; caption and icon are looked up again in the database's caches, with the
 * values stored at construction as fallback. The filters of a list are alternatives: matching
 * stops at the first one that admits the row. The file test only fetches the metadata row and
 * hands it to the row test.
 */
#include "data/project/AppFilterUtils.h"

#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/MetadataDb.h"
#include "foundation/QzAppHooks.h"

namespace {
constexpr int cStarImageIndex = 21;
constexpr int cTagImageIndex = 24;
constexpr qint64 cNoneId = 1; // the seeded "No Status" / "No Label" rows
} // namespace

TFilterObject::TFilterObject(TFilterKind kind, qint64 id, QString caption, int iconIndex)
    : FKind(kind), FId(id), FCaption(std::move(caption)), FIconIndex(iconIndex)
{}

std::unique_ptr<TFilterObject> TFilterObject::CreateStarFilter()
{
    return std::make_unique<TFilterObject>(TFilterKind::fkStar, 0);
}

// The cached name wins over FCaption, so a filter made before a rename shows the new name once the
// cache has it.
QString TFilterObject::GetCaption(TProjectDb* db) const
{
    switch (FKind) {
    case TFilterKind::fkStar: return QzAppHooks::TranslateText(QStringLiteral("lngStarred"), QStringLiteral("Starred"));
    case TFilterKind::fkStatus:
        if (db)
            if (auto s = db->GetCachedStatus(FId, true))
                return s->StatusName;
        return FCaption;
    case TFilterKind::fkLabel:
        if (db)
            if (auto l = db->GetCachedLabel(FId, true))
                return l->LabelName;
        return FCaption;
    case TFilterKind::fkTag:
        if (db)
            if (auto t = db->GetCachedTagById(FId))
                return t->TagName;
        return FCaption;
    case TFilterKind::fkNone: break;
    }
    return QString();
}

int TFilterObject::GetImageIndex(TFilterImageList& imageList, TProjectDb* db) const
{
    // Set first so that the caller's variable is defined on the paths that choose no list.
    imageList = TFilterImageList::ilNone;
    switch (FKind) {
    case TFilterKind::fkStar: imageList = TFilterImageList::ilNormal; return cStarImageIndex;
    case TFilterKind::fkTag: imageList = TFilterImageList::ilNormal; return cTagImageIndex;
    case TFilterKind::fkStatus:
    case TFilterKind::fkLabel: {
        int icon = FIconIndex;
        if (db) {
            if (FKind == TFilterKind::fkStatus) {
                if (auto s = db->GetCachedStatus(FId, true))
                    icon = s->IconIndex;
            } else if (auto l = db->GetCachedLabel(FId, true)) {
                icon = l->IconIndex;
            }
        }
        // An index of 1000 or more is still returned but leaves the list at ilNone, so callers
        // must look at both results: a status icon 7 gives ilStatus and 7, while 1000 gives ilNone
        // and 1000.
        if (icon < 1000)
            imageList = FKind == TFilterKind::fkStatus ? TFilterImageList::ilStatus : TFilterImageList::ilLabel;
        return icon;
    }
    case TFilterKind::fkNone: break;
    }
    return -1;
}

void TFilterObject::AssignFrom(const TFilterObject& src)
{
    *this = src;
}

std::unique_ptr<TFilterObject> TFilterObject::CreateClone() const
{
    return std::make_unique<TFilterObject>(*this);
}

bool TFilterObject::Admits(const TSQLFileMeta* row) const
{
    if (!row)
        return true;
    switch (FKind) {
    case TFilterKind::fkStar: return row->IsStarred;
    // Ids below 1 count as the seeded row: filter id 1 admits StatusId 0 and 1 but not 2, and
    // filter id 2 admits 2 alone. Labels follow the same rule.
    case TFilterKind::fkStatus: return row->StatusId == FId || (FId == cNoneId && row->StatusId < 1);
    case TFilterKind::fkLabel: return row->LabelId == FId || (FId == cNoneId && row->LabelId < 1);
    case TFilterKind::fkTag: return row->ContainsTagId(FId);
    case TFilterKind::fkNone: break;
    }
    // A filter of kind fkNone restricts nothing, so one in a list lets every row through.
    return true;
}

TFilterObject* TFilterObjectList::Add(std::unique_ptr<TFilterObject> f)
{
    FItems.push_back(std::move(f));
    // The pointer stays good while the list grows, since only the owning pointers move; Delete or
    // Clear of the entry ends it.
    return FItems.back().get();
}

// Entries already in the list stay, so filling the same list twice doubles its filters.
void TAppFilterUtils::PopulateFilterObjectList(TFilterObjectList& aFilterObjList, TProjectDb* aPrjDb)
{
    aFilterObjList.Add(TFilterObject::CreateStarFilter());
    if (!aPrjDb)
        return;
    // The loaded list supplies only the ids and their order. Name and icon come from the cached
    // record, and an id the cache does not return gets no filter.
    auto statuses = aPrjDb->CreateAndLoadStatusList(true, QStringLiteral("ID"));
    while (statuses->FillOne())
        if (auto s = aPrjDb->GetCachedStatus(statuses->ID, true))
            aFilterObjList.Add(
                std::make_unique<TFilterObject>(TFilterKind::fkStatus, s->ID, s->StatusName, s->IconIndex));
    auto labels = aPrjDb->CreateAndLoadLabelList(true, QStringLiteral("ID"));
    while (labels->FillOne())
        if (auto l = aPrjDb->GetCachedLabel(labels->ID, true))
            aFilterObjList.Add(
                std::make_unique<TFilterObject>(TFilterKind::fkLabel, l->ID, l->LabelName, l->IconIndex));
    auto tags = aPrjDb->CreateAndLoadTags(QStringLiteral("ID"), QStringLiteral("TagName"));
    while (tags->FillOne())
        if (auto t = aPrjDb->GetCachedTagById(tags->ID))
            aFilterObjList.Add(std::make_unique<TFilterObject>(TFilterKind::fkTag, t->ID, t->TagName));
}

bool TAppFilterUtils::RowMatchesFilterObjects(const TSQLFileMeta* aRow, const TFilterObjectList& aFilterObjList)
{
    for (int i = 0; i < aFilterObjList.Count(); ++i)
        if (aFilterObjList.Items(i)->Admits(aRow))
            return true;
    return false;
}

bool TAppFilterUtils::FileMatchesFilterObjects(TFileSysObjEx& aFso, const TFilterObjectList& aFilterObjList)
{
    if (aFilterObjList.IsEmpty())
        return false;
    const auto row = aFso.MetaData(); // held while the filters look at it
    return RowMatchesFilterObjects(row.get(), aFilterObjList);
}
