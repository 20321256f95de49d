/*
 * Exercises an object list that either owns its items or only refers to them, and two string
 * lists, one holding decimal numbers and one holding sorted, caseless-unique tags. One-letter
 * named objects let a whole list be compared as a short string, and a shared counter shows when
 * items are freed. Much of the checking is about ownership: two owning lists must not hold the
 * same object, so plain copies between them raise.
 */
#include "foundation/Int64StringList.h"
#include "foundation/QzClassHelpers.h"
#include "foundation/QzObjectList.h"
#include "foundation/QzTagTypesU.h"

#include <gtest/gtest.h>

namespace {

// A named object that counts its destructions, so double frees and leaks show.
struct Named : TObject
{
    explicit Named(QString n, int* freed = nullptr) : Name(std::move(n)), Freed(freed) {}
    ~Named() override
    {
        // The counter is optional; objects made without one are simply not counted.
        if (Freed)
            ++*Freed;
    }
    // A clone shares the counter of its source, so its destruction is counted there too.
    TObject* Clone() const override { return new Named(Name, Freed); }
    const TPublishedProps* PublishedProps() const override
    {
        // Static, because the caller gets a pointer to the table, which must outlive this call. It
        // is built once and shared by all instances.
        static const TPublishedProps p = [] {
            TPublishedProps t;
            t.Field("Name", &Named::Name);
            return t;
        }();
        return &p;
    }
    QString Name;
    int* Freed;
};

QString names(const TQzObjectList& l)
{
    QString s;
    // The cast is unchecked, so a list passed here may hold Named objects only.
    for (TObject* o : l)
        s += static_cast<Named*>(o)->Name;
    return s;
}

void fill(TQzObjectList& l, const QString& letters, int* freed = nullptr)
{
    for (QChar c : letters)
        l.Add(new Named(c, freed));
}

} // namespace

TEST(TQzObjectList, CopyFromLeftAndRightTable)
{
    struct Case
    {
        bool fromRight;
        int count;
        bool extract;
        QString target, sourceAfter;
    };
    const Case cases[] = {
        {false, 2, true, "AB", "C"}, {true, 2, true, "BA", "C"},     {false, 0, true, "", "ABC"},
        {false, 3, true, "ABC", ""}, {false, 2, false, "AB", "ABC"},
    };
    // Both directions take objects from the front of the source: with a count of 2, A and B go and
    // C stays. The right-hand variant differs only in order, giving "BA" instead of "AB".
    for (const auto& c : cases) {
        TQzObjectList source(true);
        fill(source, "ABC");
        TQzObjectList target(c.extract); // a non-owning target when copying without extraction
        if (c.fromRight)
            target.CopyFromRight(c.count, source, c.extract);
        else
            target.CopyFromLeft(c.count, source, c.extract);
        EXPECT_EQ(names(target), c.target);
        EXPECT_EQ(names(source), c.sourceAfter);
    }
    // Too few objects: raises and copies nothing.
    TQzObjectList source(true), target(true);
    fill(source, "AB");
    try {
        target.CopyFromLeft(3, source, true);
        FAIL();
    } catch (const EObjectListError& e) {
        EXPECT_EQ(e.Message(), "Number of objects to extract must be less than the count of the target list!");
    }
    EXPECT_TRUE(target.IsEmpty());
    EXPECT_EQ(source.Count(), 2);
    // Copying references between two owning lists would give each object two owners.
    EXPECT_THROW(target.CopyFromLeft(1, source, false), EObjectListError);
}

TEST(TQzObjectList, MoveObjects)
{
    TQzObjectList l;
    fill(l, "ABCD");
    // The target index applies after the object has been taken out: without A the list is BCD, and
    // inserting at 2 gives BCAD.
    int to = 2;
    EXPECT_TRUE(l.MoveObject(0, to));
    EXPECT_EQ(names(l), "BCAD");
    // Moving an object onto its own index reports false, as does index 4, one past the last of
    // four items.
    to = 1;
    EXPECT_FALSE(l.MoveObject(1, to));
    to = 4;
    EXPECT_FALSE(l.MoveObject(0, to));

    TQzObjectList m;
    fill(m, "ABCD");
    EXPECT_EQ(m.MoveObjectsToPosition(1, {m[3], m[0]}), 2);
    EXPECT_EQ(names(m), "DBAC"); // D to index 1 (ADBC), then A to index 2
    // A position beyond the end moves nothing and returns a count of 0.
    EXPECT_EQ(m.MoveObjectsToPosition(9, {m[0]}), 0);
}

TEST(TQzObjectList, IndexHelpers)
{
    TQzObjectList l;
    int i = 5;
    l.EnsureIndexInRange(i);
    EXPECT_EQ(i, 5); // an empty list leaves it
    // A negative index becomes 0 even while the list is empty, so the corrected index does not
    // prove that an item exists there.
    i = -3;
    l.EnsureIndexInRange(i);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(l.GetNextIndex(0, true), -1);
    fill(l, "ABC");
    i = 7;
    l.EnsureIndexInRange(i);
    EXPECT_EQ(i, 2);
    // The second argument asks for wrapping: from the last index, 2, the next is 0 with it and
    // stays 2 without it. An empty list gave -1 above.
    EXPECT_EQ(l.GetNextIndex(0, false), 1);
    EXPECT_EQ(l.GetNextIndex(2, true), 0);
    EXPECT_EQ(l.GetNextIndex(2, false), 2);
    EXPECT_EQ(l.ExtractByIndex(3), nullptr);
    // Extraction hands the object to the caller without freeing it, so the test must take
    // ownership here.
    std::unique_ptr<TObject> b(l.ExtractByIndex(1));
    EXPECT_EQ(names(l), "AC");
    int visited = 0;
    // Setting stop ends the walk after the current object and makes Each return false; a complete
    // walk returns true.
    EXPECT_FALSE(l.Each([&](TObject*, bool& stop) { stop = ++visited == 1; }));
    EXPECT_EQ(visited, 1);
    EXPECT_TRUE(l.Each([&](TObject*, bool&) { ++visited; }));
}

TEST(TQzObjectList, UpdateByListFreesRemovedOnce)
{
    int freed = 0;
    TQzObjectList owner(true);
    fill(owner, "ABC", &freed);
    TQzObjectList view(false); // the source of an update holds references only
    view.Add(owner[1]);
    // D has no owner until the update puts it into the owning list. From then on that list frees
    // it.
    auto* d = new Named("D", &freed);
    view.Add(d);
    EXPECT_TRUE(owner.UpdateByList(view));
    EXPECT_EQ(names(owner), "BD");
    EXPECT_EQ(freed, 2); // A and C, once each
    // The contents already match, so the second update reports no change.
    EXPECT_FALSE(owner.UpdateByList(view));
    TQzObjectList otherOwner(true);
    EXPECT_THROW(owner.UpdateByList(otherOwner), EObjectListError);
    // This frees B and D, raising the count from 2 to 4. The view still holds their addresses, so
    // its items must not be used after this.
    owner.FreeAllItems();
    EXPECT_EQ(freed, 4);
    EXPECT_TRUE(owner.IsEmpty());

    // An object listed twice is freed once (ASan reports a second delete).
    auto* e = new Named("E", &freed);
    owner.Add(e);
    owner.Add(new Named("F", &freed));
    owner.Add(e);
    owner.Clear();
    // Three entries but two objects: E and F add 2 to the earlier 4.
    EXPECT_EQ(freed, 6);
}

TEST(TQzObjectList, PropertyLookupCloneAndCsv)
{
    TQzObjectList l;
    EXPECT_EQ(l.GetOneFieldValueForAllObjectsAsCSV("Name", ","), "");
    fill(l, "aBc");
    l.Add(new TObject);                                                // no such property: an empty entry
    EXPECT_EQ(l.GetObjectByStringPropValue("name", "b", false), l[1]); // names caseless
    EXPECT_EQ(l.GetObjectByStringPropValue("Name", "b", true), nullptr);
    EXPECT_EQ(l.GetObjectByStringPropValue("Missing", "b", false), nullptr);
    EXPECT_EQ(l.GetOneFieldValueForAllObjectsAsCSV("Name", ","), "a,B,c,");

    TQzObjectList copy;
    fill(copy, "x");
    // The first three objects can be cloned and the fourth cannot, yet none of them may reach the
    // target: cloning either adds everything or nothing.
    EXPECT_THROW(copy.CloneFrom(l), EObjectListError); // TObject cannot be copied
    EXPECT_EQ(names(copy), "x");                       // and nothing was added
    l.Delete(3);
    copy.CloneFrom(l);
    EXPECT_EQ(names(copy), "xaBc");
    EXPECT_NE(copy[1], l[0]);
    // With true the target is emptied first, so "x" and the earlier copies are gone.
    copy.CloneFrom(l, true);
    EXPECT_EQ(names(copy), "aBc");
    EXPECT_EQ(copy.AddRange(l, true), 3);
    TQzObjectList view(false);
    // A list that does not own its items may take the same references; the owning one below
    // refuses unless it is told to clone.
    EXPECT_EQ(view.AddRange(l), 3);
    EXPECT_THROW(copy.AddRange(l), EObjectListError);
}

TEST(TInt64StringList, DecimalLines)
{
    TInt64StringList l;
    EXPECT_EQ(l.AddInt64(-7), 0);
    l.Add("abc");
    EXPECT_EQ(l[0], "-7");
    EXPECT_EQ(l.GetInt64(0), -7);
    // Text that is not a number reads as -1, so this result looks the same as a stored -1.
    EXPECT_EQ(l.GetInt64(1), -1);
    EXPECT_TRUE(l.Contains(qint64(-7)));
    EXPECT_EQ(l.RemoveInt64(-7), 0);
    EXPECT_EQ(l.RemoveInt64(-7), -1);
    EXPECT_EQ(QzClassHelpers::JoinStrings(l, ", "), "abc");
    l.AddInt64(5);
    EXPECT_EQ(QzClassHelpers::JoinStrings(l, ", "), "abc, 5");
}

TEST(TStringTagList, AddingTable)
{
    struct Case
    {
        QString csv;
        QChar delim;
        QStringList expected;
    };
    // Tags come back sorted with digit runs compared as numbers, which puts "Chapter 2" ahead of
    // "Chapter 10".
    const Case cases[] = {
        {"a,b,A", u',', {"a", "b"}},       // a duplicate in the other case is refused
        {"\"x,y\",z", u',', {"x,y", "z"}}, // quoted field holds the delimiter
        {" lead, ", u',', {" lead"}},      // blanks kept; a blank-only field is not a tag
        {"Chapter 10;Chapter 2", u';', {"Chapter 2", "Chapter 10"}},
    };
    for (const auto& c : cases) {
        TStringTagList tags;
        tags.AddTagsFromCsvString(c.csv, false, c.delim);
        QStringList got;
        for (TStringTag* t : tags)
            got << t->FTagName;
        EXPECT_EQ(got, c.expected) << c.csv.toStdString();
    }
    TStringTagList tags;
    EXPECT_TRUE(tags.AddTag("poem"));
    EXPECT_FALSE(tags.AddTag("Poem"));
    EXPECT_EQ(tags.Count(), 1);
    EXPECT_EQ(tags.IndexOfNoCase("POEM"), 0);
    tags.AddFromStringList(QStringList(), true); // an empty source changes nothing
    EXPECT_EQ(tags.Count(), 1);
    tags.AddByStringArray({"b", "a"});
    EXPECT_EQ(tags.ConvertToCsvString(", "), "a, b, poem");
    // The sorted order is a, b, poem, so the caseless search for "B" must find index 1.
    EXPECT_EQ(tags.GetObjectByStringPropValue("TagName", "B", false), tags[1]);
    tags.AddFromStringList(QStringList{"z"}, true);
    EXPECT_EQ(tags.ConvertToCsvString(","), "z");
    TStringTagList empty;
    EXPECT_EQ(empty.ConvertToCsvString(","), "");
}
