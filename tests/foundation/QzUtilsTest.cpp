#include "foundation/QzQueue.h"
#include "foundation/QzUtils.h"
#include "TestUtils.h"

#include <QFile>
#include <QObject>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <thread>

QUIRE_DECLARE_EXCEPTION(ETestRetry, EAppBaseException)

TEST(TUIDUtils, UniquePositiveOrderedAcrossThreads)
{
    constexpr int threads = 8, perThread = 2000;
    std::vector<std::vector<qint64>> drawn(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                drawn[size_t(t)].push_back(TUIDUtils::Generate64BitUUIDAndCheckDuplicate(2000));
        });
    for (auto& w : workers)
        w.join();
    std::set<qint64> all;
    for (const auto& v : drawn) {
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_GT(v[i], 0);
            EXPECT_LT(v[i] & 0x3FFFFF, 0x3FFFFF);
            if (i > 0) { // the time field never goes back within one thread
                EXPECT_GE(v[i] >> 22, v[i - 1] >> 22);
            }
        }
        all.insert(v.begin(), v.end());
    }
    EXPECT_EQ(all.size(), size_t(threads * perThread));
}

TEST(TUIDUtils, TimeFieldIsUtcMillisecondsSinceBaseYear)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const qint64 id = TUIDUtils::Generate64BitUUIDAndCheckDuplicate(2000);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const qint64 base = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    EXPECT_GE(id >> 22, before - base);
    EXPECT_LE(id >> 22, after - base);
}

TEST(TQzRetryExec, RetryTable)
{
    // Succeeds on the second try.
    int calls = 0;
    TQzRetryExec::RetryExec(
        [&] {
            if (++calls < 2)
                throw ETestRetry("busy");
        },
        nullptr, 3, 0);
    EXPECT_EQ(calls, 2);

    // The same message three times: one history entry in front of the final message, class kept.
    calls = 0;
    try {
        TQzRetryExec::RetryExec([&] { ++calls, throw ETestRetry("locked"); }, nullptr, 3, 0, "; ");
        FAIL();
    } catch (const ETestRetry& e) {
        EXPECT_EQ(e.Message(), "1: ETestRetry: locked; locked");
        EXPECT_EQ(calls, 3);
    }

    // Distinct messages are all kept; a plain std::exception arrives nested in ERetryExecError.
    calls = 0;
    try {
        TQzRetryExec::RetryExec([&] { throw std::runtime_error(std::to_string(++calls)); }, nullptr, 3, 0, "|");
        FAIL();
    } catch (const ERetryExecError& e) {
        EXPECT_EQ(e.Message(), "1: std::runtime_error: 1|2: std::runtime_error: 2|3");
        EXPECT_THROW(std::rethrow_if_nested(e), std::runtime_error);
    }

    // A total of 1 or less means one attempt, and the exception passes unchanged.
    for (int total : {1, 0, -2}) {
        calls = 0;
        EXPECT_THROW(TQzRetryExec::RetryExec([&] { ++calls, throw ETestRetry("x"); }, nullptr, total, 0), ETestRetry);
        EXPECT_EQ(calls, 1);
    }

    // A handler that clears both flags: returns after the first failure.
    calls = 0;
    int handled = 0;
    TQzRetryExec::RetryExec([&] { ++calls, throw ETestRetry("x"); },
                            [&](const std::exception&, int attempt, bool& reRaise, bool& goOn) {
                                handled = attempt;
                                reRaise = false;
                                goOn = false;
                            },
                            5, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(handled, 1);

    // A handler that stops retrying but leaves re-raise set raises at once.
    calls = 0;
    EXPECT_THROW(TQzRetryExec::RetryExec([&] { ++calls, throw ETestRetry("x"); },
                                         [&](const std::exception&, int, bool&, bool& goOn) { goOn = false; }, 5, 0),
                 ETestRetry);
    EXPECT_EQ(calls, 1);

    // Anything not derived from std::exception passes at once.
    calls = 0;
    EXPECT_THROW(TQzRetryExec::RetryExec([&] { ++calls, throw 42; }, nullptr, 5, 0), int);
    EXPECT_EQ(calls, 1);
}

TEST(TQzStringList, LineLookupTable)
{
    TQzStringList l;
    for (const char* s : {" X", "y", "x ", "z"})
        l.Add(s);
    EXPECT_EQ(l.GetLineIndex(2, "x"), 2);
    EXPECT_EQ(l.GetLineIndex(1, "X"), 0);
    EXPECT_EQ(l.GetLineIndex(0, "x"), -1);
    EXPECT_EQ(l.GetLineIndex(3, "x"), -1);

    EXPECT_TRUE(l.ReplaceLine(2, "x", "new", 1)); // the line after the second x
    EXPECT_EQ(l.ToStringList(), QStringList({" X", "y", "x ", "new"}));
    EXPECT_FALSE(l.ReplaceLine(1, "x", "past", 4));
    EXPECT_FALSE(l.ReplaceLine(1, "missing", "n", 0));

    EXPECT_TRUE(l.InsertLine(1, "y", 0, "before y"));
    EXPECT_EQ(l.ToStringList(), QStringList({" X", "before y", "y", "x ", "new"}));
    EXPECT_FALSE(l.InsertLine(1, "y", -5, "nope"));

    EXPECT_TRUE(l.RemoveLines(1, "y", -1, 2));
    EXPECT_EQ(l.ToStringList(), QStringList({" X", "x ", "new"}));
    EXPECT_FALSE(l.RemoveLines(2, "y", 0, 1));
}

TEST(TQzStringList, JoinedTextAndEmptyLines)
{
    TQzStringList l;
    EXPECT_EQ(l.GetJoinedText(", "), "");
    EXPECT_EQ(l.First(), "");
    EXPECT_EQ(l.LastObject(), nullptr);
    l.Add("a");
    l.Add("b");
    EXPECT_EQ(l.GetJoinedText(", "), "a, b");
    EXPECT_EQ(l.GetJoinedText(", ", true), "a, b, ");
    l.Add("  \t");
    l.Insert(0, "");
    EXPECT_EQ(l.DeleteEmptyLines(), 2);
    EXPECT_EQ(l.ToStringList(), QStringList({"a", "b"}));
    EXPECT_EQ(l.GetStringByIdx(5), "");
    EXPECT_EQ(l.Last(), "b");
}

TEST(TQzStringList, ObjectsAndCaseRules)
{
    TQzStringList l(true); // owns its objects
    l.AddObject("One", new TInt64Obj(10));
    l.AddObject("Two", new TInt64Obj(-7));
    l.Add("Three");
    EXPECT_EQ(l.GetItemIndexByInt64Value(-7), 1);
    EXPECT_EQ(l.GetInt64ValueByIndex(0), 10);
    EXPECT_EQ(l.GetInt64ValueByIndex(2), -1); // no TInt64Obj
    EXPECT_EQ(l.GetInt64ValueByIndex(-1), -1);
    EXPECT_FALSE(l.LastObjectIs<TInt64Obj>());
    EXPECT_TRUE(l.Contains("two", true));
    EXPECT_TRUE(l.Contains("two", false)); // the list's own comparison is caseless by default
    l.SetCaseSensitive(true);
    EXPECT_FALSE(l.Contains("two", false));
    EXPECT_EQ(l.IndexOfLineContains("HRE", false), 2);
    EXPECT_TRUE(l.SetObjectByStringValue("One", new TInt64Obj(11), true)); // old one freed (ASan)
    EXPECT_EQ(l.GetInt64ValueByIndex(0), 11);
    EXPECT_FALSE(l.SetObjectByStringValue("none", nullptr, true));
    EXPECT_EQ(l.TryDeleteString("TWO", false), 1); // frees its object
    EXPECT_EQ(l.TryDeleteString("TWO", false), -1);
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(l.AddFmt("%1 of %2", 3, 4), 2);
    EXPECT_EQ(l.Last(), "3 of 4");

    // A moved list takes the lines and their objects along; the source is left empty.
    TQzStringList moved(std::move(l));
    EXPECT_EQ(moved.Count(), 3);
    EXPECT_EQ(moved.GetInt64ValueByIndex(0), 11);
    EXPECT_EQ(l.Count(), 0);
}

TEST(TStringList, SortedDuplicatesAndDelimitedText)
{
    TStringList s(true, false, TDuplicates::dupIgnore);
    EXPECT_EQ(s.Add("b"), 0);
    EXPECT_EQ(s.Add("a"), 0);
    EXPECT_EQ(s.Add("B"), 1); // caseless: a duplicate of "b"
    EXPECT_EQ(s.Count(), 2);
    s.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(s.Add("A"), EStringListError);
    EXPECT_THROW(s.Insert(0, "x"), EStringListError);

    TStringList d;
    d.SetCommaText("a, \"b c\",,\"d\"\"e\"");
    EXPECT_EQ(d.ToStringList(), QStringList({"a", "b c", "", "d\"e"}));
    EXPECT_EQ(d.CommaText(), "a,\"b c\",,\"d\"\"e\"");
    d.SetText("l1\r\nl2\nl3\r");
    EXPECT_EQ(d.ToStringList(), QStringList({"l1", "l2", "l3"}));
    EXPECT_EQ(d.Text(), "l1\nl2\nl3\n");
    d.SetValues("key", "v");
    EXPECT_EQ(d.Values("KEY"), "v");
    d.SetValues("key", "");
    EXPECT_EQ(d.IndexOfName("key"), -1);
}

TEST(TStringList, SaveWithAndWithoutBom)
{
    QuireTest::TempDir dir;
    TQzStringList l;
    l.Add("ä");
    l.SaveToFile(dir.file("a.txt"));
    l.SaveToFile(dir.file("b.txt"), QStringConverter::Utf8, true);
    QFile a(dir.file("a.txt")), b(dir.file("b.txt"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("\xC3\xA4\n"));
    EXPECT_EQ(b.readAll(), QByteArray("\xEF\xBB\xBF\xC3\xA4\n"));
    TQzStringList r;
    r.LoadFromFile(dir.file("b.txt"));
    EXPECT_EQ(r.ToStringList(), QStringList({"ä"}));
    EXPECT_THROW(l.SaveToFile(dir.file("missing/x.txt")), EStringListError);
}

TEST(QzUtils, SmallRoutines)
{
    EXPECT_EQ(QzUtils::DecimalDigitCount(0), 1);
    EXPECT_EQ(QzUtils::DecimalDigitCount(9), 1);
    EXPECT_EQ(QzUtils::DecimalDigitCount(10), 2);
    EXPECT_EQ(QzUtils::DecimalDigitCount(2147483647u), 10);
    EXPECT_EQ(QzUtils::AddAwayFromZero(-3, 2), -5);
    EXPECT_EQ(QzUtils::AddAwayFromZero(3, 2), 5);
    int v = 50;
    QzUtils::ClampInt(v, 0, 10);
    EXPECT_EQ(v, 10);
    EXPECT_EQ(QzUtils::BinaryBitnessToStr(TBinaryBitness::bbUnknown), "Unknown");
    EXPECT_EQ(QzUtils::BinaryBitnessToStr(TBinaryBitness::bb32bit), "32-Bit");
    EXPECT_EQ(QzUtils::BoolToYN(true), "Y");
    EXPECT_EQ(QzUtils::GetBitnessText(" bit"), "64 bit");
    EXPECT_EQ(QzUtils::ExceptionToStr(ETestRetry("m")), "ETestRetry: m");
    EXPECT_EQ(QzUtils::VarRecToStr(true), "True");
    EXPECT_EQ(QzUtils::VarRecToStr(qint64(-5)), "-5");
    EXPECT_TRUE(QzUtils::VarInArray(3, {1, "x", 3}));
    const QString g = QzUtils::CreateGuidStr();
    EXPECT_EQ(g.size(), 38);
    EXPECT_EQ(g, g.toUpper());
    EXPECT_EQ(QzUtils::CreateGuidStr(true).size(), 36);
    EXPECT_TRUE(QzUtils::IsMainThread());
    bool other = true;
    std::thread([&] { other = QzUtils::IsMainThread(); }).join();
    EXPECT_FALSE(other);
    QObject parent;
    parent.setObjectName("frmMain");
    QObject child(&parent);
    child.setObjectName("btnOk");
    EXPECT_EQ(QzUtils::GetControlPath(&child), "frmMain.btnOk");
    TObject* copy = nullptr;
    TInt64Obj src(9);
    ASSERT_TRUE(TQzUtils::TryCloneObject(&src, copy));
    EXPECT_EQ(static_cast<TInt64Obj*>(copy)->Value(), 9);
    delete copy;
    TObject plain;
    EXPECT_FALSE(TQzUtils::TryCloneObject(&plain, copy));
    EXPECT_EQ(copy, nullptr);
}

TEST(TQzQueue, FifoWithInternalListNewestFirst)
{
    TQzQueue<int> q;
    for (int i = 1; i <= 3; ++i)
        q.Push(i);
    EXPECT_EQ(q.GetInternalItems().front(), 3);                   // newest at index 0
    EXPECT_EQ(q.GetInternalItems().back(), 1);                    // oldest last
    q.GetInternalItems().erase(q.GetInternalItems().begin() + 1); // callers may delete entries
    EXPECT_EQ(q.Pop(), 1);
    EXPECT_EQ(q.Peek(), 3);
    EXPECT_EQ(q.Pop(), 3);
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_THROW(q.Pop(), std::out_of_range);
}
