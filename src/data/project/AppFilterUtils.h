#pragma once

// Filters of a project's outline and corkboard: the starred documents, one status, one label or one
// tag. A filter keeps what it stands for as a kind and a row id, never a pointer into the project
// database's caches (which a reload replaces); its caption and icon are looked up when asked.

#include <QString>

#include <memory>
#include <vector>

class TFileSysObjEx;
class TProjectDb;
class TSQLFileMeta;

/// The marker the star filter stands for.
class TStarFilter
{};

enum class TFilterKind : int { fkNone, fkStar, fkStatus, fkLabel, fkTag };

/// The image list an icon index belongs to (the lists of the user interface's global data module).
enum class TFilterImageList : int { ilNone, ilNormal, ilStatus, ilLabel };

class TFilterObject
{
public:
    TFilterObject() = default;
    /// A filter of that kind over the row with that id; `caption` and `iconIndex` are what the row
    /// said when the filter was made (used when no database is at hand to ask again).
    TFilterObject(TFilterKind kind, qint64 id, QString caption = QString(), int iconIndex = -1);
    static std::unique_ptr<TFilterObject> CreateStarFilter();

    TFilterKind Kind() const { return FKind; }
    qint64 Id() const { return FId; }

    /// "Starred" (translated) for the star filter, else the row's current name from `db` (the name it
    /// had when the filter was made when `db` is null or no longer has the row); empty for none.
    QString GetCaption(TProjectDb* db = nullptr) const;
    /// The icon index and its list: star 21 and tag 24 in the normal list; a status or label its
    /// row's icon index, in the status or label list only below 1000.
    int GetImageIndex(TFilterImageList& imageList, TProjectDb* db = nullptr) const;
    void AssignFrom(const TFilterObject& src);
    std::unique_ptr<TFilterObject> CreateClone() const;

    /// Whether the filter lets a node with this metadata row through (every filter admits a node
    /// without a row).
    bool Admits(const TSQLFileMeta* row) const;

private:
    TFilterKind FKind = TFilterKind::fkNone;
    qint64 FId = 0;
    QString FCaption;
    int FIconIndex = -1;
};

/// An owning list of filters.
class TFilterObjectList
{
public:
    int Count() const { return int(FItems.size()); }
    TFilterObject* Items(int i) const { return FItems[size_t(i)].get(); }
    TFilterObject* Add(std::unique_ptr<TFilterObject> f);
    void Delete(int i) { FItems.erase(FItems.begin() + i); }
    void Clear() { FItems.clear(); }
    bool IsEmpty() const { return FItems.empty(); }

private:
    std::vector<std::unique_ptr<TFilterObject>> FItems;
};

class TAppFilterUtils
{
public:
    /// Appends every possible filter of the project: the star, then enabled statuses and enabled
    /// labels in id order, then tags by name. Without a database only the star.
    static void PopulateFilterObjectList(TFilterObjectList& aFilterObjList, TProjectDb* aPrjDb);
    /// True when at least one filter of the list admits the node; false for an empty list.
    static bool FileMatchesFilterObjects(TFileSysObjEx& aFso, const TFilterObjectList& aFilterObjList);
    /// The same test on a metadata row (nullptr: a node without a row).
    static bool RowMatchesFilterObjects(const TSQLFileMeta* aRow, const TFilterObjectList& aFilterObjList);
};
