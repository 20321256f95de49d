/*
 * Checks three helpers: a holder that frees its object, a guard that silences an event for the
 * length of a scope, and access to properties, methods and events by name. RttiProbe supplies the
 * Qt meta-object data those names are looked up in, while a plain data object supplies its own
 * table instead. The guard and the handlers set by name meet on the same signal, so they are also
 * tested together. The moc output is included at the end because the Q_OBJECT class lives in a
 * .cpp file.
 */
#include "foundation/Object.h"
#include "foundation/QzFastRttiUtilsU.h"
#include "foundation/QzGC.h"
#include "foundation/QzSuspendEvent.h"

#include <QObject>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct Counted
{
    // Keeps a reference to the caller's counter, so the count can be read after the object is
    // gone. The counter must outlive the object.
    explicit Counted(int& f) : freed(f) {}
    ~Counted() { ++freed; }
    int& freed;
};

} // namespace

// A control-like object with an enumeration, a flag set and a signal.
class RttiProbe : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Mode mode READ mode WRITE setMode)
    Q_PROPERTY(qint64 size READ size WRITE setSize)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    // Q_ENUM puts the names of the values into the meta-object, which is how reading the property
    // can give "mdBusy" instead of 1.
    enum Mode { mdIdle, mdBusy };
    Q_ENUM(Mode)
    Mode mode() const { return FMode; }
    void setMode(Mode m) { FMode = m; }
    qint64 size() const { return FSize; }
    void setSize(qint64 s) { FSize = s; }
    QString caption() const { return FCaption; }
    void setCaption(const QString& c) { FCaption = c; }
    // Q_INVOKABLE is what makes the method reachable by name; a plain method is not in the
    // meta-object.
    Q_INVOKABLE void bump() { ++bumps; }
    int bumps = 0;
Q_SIGNALS:
    void changed(int value);

private:
    Mode FMode = mdBusy;
    qint64 FSize = 42;
    QString FCaption = "Hello";
};

TEST(QzGC, FreesExactlyOnceOnNormalAndExceptionalExit)
{
    EXPECT_EQ(QzGC::GC<Counted>(nullptr), nullptr);
    int freed = 0;
    {
        auto g = QzGC::GC(new Counted(freed));
        // A second owner of the same holder. Both go at the end of the block, and the count must
        // then be 1, not 2.
        std::shared_ptr<IGarbo> copy = g; // held through the interface
        EXPECT_EQ(copy->Obj(), g->Obj());
        EXPECT_EQ(freed, 0);
    }
    EXPECT_EQ(freed, 1);
    try {
        // Unwinding the stack destroys g before the handler runs, which brings the count from 1 to
        // 2.
        auto g = QzGC::GC(new Counted(freed));
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {}
    EXPECT_EQ(freed, 2);
}

TEST(TQzSuspendEvent, NestedSuspensionsRestoreInReverseOrder)
{
    int calls = 0;
    std::function<void()> onChange = [&] { ++calls; };
    {
        TQzSuspendEvent outer(onChange);
        EXPECT_FALSE(onChange);
        {
            // The inner guard finds the handler already emptied and puts that empty one back. The
            // real handler returns only when the outer guard ends, so guards must end in reverse
            // order, as nested scopes do.
            TQzSuspendEvent inner(onChange);
            EXPECT_FALSE(onChange);
        }
        EXPECT_FALSE(onChange); // still suspended by the outer guard
    }
    ASSERT_TRUE(onChange);
    onChange();
    EXPECT_EQ(calls, 1);

    RttiProbe probe;
    {
        // For a signal there is no variable to empty, so the suspension is known by object and
        // event name. It lasts until the last of the nested guards is gone.
        TQzSuspendEvent a(&probe, "changed");
        {
            TQzSuspendEvent b(&probe, "changed");
            EXPECT_TRUE(TQzSuspendEvent::IsSuspended(&probe, "changed"));
        }
        EXPECT_TRUE(TQzSuspendEvent::IsSuspended(&probe, "changed"));
        EXPECT_FALSE(TQzSuspendEvent::IsSuspended(&probe, "other"));
    }
    EXPECT_FALSE(TQzSuspendEvent::IsSuspended(&probe, "changed"));
}

TEST(TQzFastRttiUtils, QObjectProperties)
{
    RttiProbe probe;
    EXPECT_TRUE(TQzFastRttiUtils::HasPublishedProp(&probe, "Caption"));
    EXPECT_EQ(TQzFastRttiUtils::GetPublishedPropValue(&probe, "mode"), "mdBusy"); // enum as its name
    EXPECT_EQ(TQzFastRttiUtils::GetPublishedPropValue(&probe, "missing"), "");
    EXPECT_EQ(TQzFastRttiUtils::GetPublishedInt64PropertyValue(&probe, "size"), 42);
    // By default -1 stands for both a missing property and one that is not a number, so it can't
    // be told from a stored -1. Passing true raises an error for the missing one.
    EXPECT_EQ(TQzFastRttiUtils::GetPublishedInt64PropertyValue(&probe, "missing"), -1);
    EXPECT_EQ(TQzFastRttiUtils::GetPublishedInt64PropertyValue(&probe, "caption"), -1);
    EXPECT_THROW(TQzFastRttiUtils::GetPublishedInt64PropertyValue(&probe, "missing", true), EPropertyError);
    TQzFastRttiUtils::SetPublishedPropValue(&probe, "CAPTION", QString("Set"));
    EXPECT_EQ(probe.caption(), "Set");
    EXPECT_THROW(TQzFastRttiUtils::SetPublishedPropValue(&probe, "missing", 1), EPropertyError);

    EXPECT_TRUE(TQzFastRttiUtils::CallMethodByName(&probe, "bump"));
    EXPECT_FALSE(TQzFastRttiUtils::CallMethodByName(&probe, "nothing"));
    EXPECT_EQ(probe.bumps, 1);

    int first = 0, second = 0;
    // The handler takes no arguments although the signal carries an int; the value is dropped.
    TQzFastRttiUtils::SetEventHandler(
        &probe, [&] { ++first; }, "changed");
    emit probe.changed(1);
    TQzFastRttiUtils::SetEventHandler(
        &probe, [&] { ++second; }, "changed"); // replaces the first
    emit probe.changed(2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    {
        // a guard on the event silences the installed handler too, whichever name it uses
        TQzSuspendEvent guard(&probe, "changed");
        emit probe.changed(3);
    }
    {
        // The handler is replaced while the guard is active and must stay silent as well. The
        // count of second goes 1 after the second emit, unchanged by 3 and 4, then 2 after the
        // fifth, when no guard is left.
        TQzSuspendEvent guard(&probe, "Changed"); // the name the handler was installed by differs in case
        TQzFastRttiUtils::SetEventHandler(
            &probe, [&] { ++second; }, "Changed");
        emit probe.changed(4);
    }
    emit probe.changed(5);
    EXPECT_EQ(second, 2);
    EXPECT_THROW(TQzFastRttiUtils::SetEventHandler(
                     &probe, [] {}, "nosuch"),
                 EPropertyError);
}

TEST(TQzFastRttiUtils, DataObjectProperties)
{
    enum class TState : int { stNew, stDone };
    struct Row : TObject
    {
        qint64 Id = 7;
        bool Done = true;
        TState State = TState::stDone;
        const TPublishedProps* PublishedProps() const override
        {
            // Built once and shared by all rows. It holds pointers to members, not to one object,
            // so it fits each instance. The enumeration names are listed in the order of their
            // values: stNew is 0, stDone is 1.
            static const TPublishedProps p = [] {
                TPublishedProps t;
                t.Field("Id", &Row::Id).Field("Done", &Row::Done).Enum("State", &Row::State, {"stNew", "stDone"});
                return t;
            }();
            return &p;
        }
    } row;
    EXPECT_TRUE(TQzFastRttiUtils::HasPublishedProp(&row, "id"));
    EXPECT_EQ(TQzFastRttiUtils::GetPublishedPropValue(&row, "Done"), "True");
    EXPECT_EQ(TQzFastRttiUtils::GetPublishedPropValue(&row, "Missing"), "");
    EXPECT_EQ(TQzFastRttiUtils::GetPublishedInt64PropertyValue(&row, "Id"), 7);
    TQzFastRttiUtils::SetPublishedPropValue(&row, "Id", 9);
    EXPECT_EQ(row.Id, 9);
    EXPECT_EQ(TQzFastRttiUtils::GetPublishedPropValue(&row, "state"), "stDone"); // an enumeration as its name
    TQzFastRttiUtils::SetPublishedPropValue(&row, "State", "stNew");
    EXPECT_EQ(row.State, TState::stNew);
    // A TObject that declares no table of its own has no properties to find.
    TObject plain;
    EXPECT_FALSE(TQzFastRttiUtils::HasPublishedProp(&plain, "Id"));
}

#include "QzGCTest.moc"
