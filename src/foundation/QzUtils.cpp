/*
 * Issues 64-bit ids, reruns failing calls, adds lookup and line editing to the string list, and
 * turns values, exceptions and object names into text. The id generator is one shared object
 * behind a mutex, created on first use. The list methods hold no state of their own: they search
 * through Strings and Objects and hand the index to the base class for the change. The retry loop
 * leans on the routines at the end for its pause and for the class name and message of each
 * failure.
 */
#include "foundation/QzUtils.h"

#include "foundation/QzDateTimeUtilsU.h"
#include "foundation/QzStrUtils.h"

#include <QFile>
#include <QObject>
#include <QTimeZone>
#include <QUuid>
#include <random>
#include <thread>
#include <typeinfo>
#include <unordered_set>

namespace {

struct IdGenerator
{
    std::mutex lock;
    std::unordered_set<qint64> issued;
    // Seeded once: reseeding from the clock before each draw repeats the same number within one tick.
    std::mt19937_64 random{std::random_device{}()};
};

// A function-local static is built once, on first call, even when several threads arrive together.
// Code running during static initialisation can therefore draw ids too.
IdGenerator& idGenerator()
{
    static IdGenerator g;
    return g;
}

// Set while static initialisation runs, which happens on the main thread.
const std::thread::id gMainThreadId = std::this_thread::get_id();

} // namespace

// ---- TUIDUtils

qint64 TUIDUtils::Generate64BitUUIDAndCheckDuplicate(int aOffsetFromYear)
{
    // UTC, so the clock change in autumn does not repeat an hour of ids.
    const qint64 base = QDateTime(QDate(aOffsetFromYear, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    IdGenerator& g = idGenerator();
    std::lock_guard<std::mutex> guard(g.lock);
    // The largest draw, 0x3FFFFE, fits in 22 bits, so it cannot touch the millisecond part: with
    // ms = 1 the ids lie from 4194304 to 8388606. That leaves 41 bits for milliseconds, about 69
    // years after the base year, before the sign bit is reached.
    std::uniform_int_distribution<qint64> draw(0, 0x3FFFFE);
    for (;;) {
        const qint64 ms = QDateTime::currentMSecsSinceEpoch() - base;
        const qint64 id = (ms << 22) | draw(g.random);
        // The insert tests and records in one step under the lock. On a duplicate the loop reads
        // the clock again as well as drawing again. Two ids from the same millisecond have no
        // fixed order between them.
        if (g.issued.insert(id).second)
            return id;
    }
}

void TUIDUtils::Init()
{
    idGenerator();
}

void TUIDUtils::Finalize()
{
    IdGenerator& g = idGenerator();
    std::lock_guard<std::mutex> guard(g.lock);
    // Only the memory of issued ids goes; the random generator keeps its state, so later ids do
    // not restart the same sequence.
    g.issued.clear();
}

// ---- TQzRetryExec

void TQzRetryExec::RetryExec(const std::function<void()>& proc, const TErrorHandlingProc& onError, int totalRetry,
                             int sleepMs, const QString& errMsgSeparator)
{
    int counter = 0;
    QString history;
    QString lastMessage;
    bool haveLast = false;
    for (;;) {
        try {
            // With totalRetry = 3 and failures "a", "a", "b", the history after two attempts is
            // "1: Class: a; " and the third failure leaves with the message "1: Class: a; b".
            proc();
            return;
        } catch (std::exception& e) {
            ++counter;
            if (onError) {
                bool reRaise = true;
                bool goOn = true;
                // The handler runs before the limit is checked, so it also sees the last failure.
                // Stopping here with reRaise set raises the original message without the history;
                // with reRaise cleared, the caller sees a normal return.
                onError(e, counter, reRaise, goOn);
                if (!goOn) {
                    if (reRaise)
                        throw;
                    return;
                }
            }
            const QString message = QzUtils::ExceptionMessage(e);
            if (counter >= totalRetry) {
                // Each earlier failure has left a non-empty history unless this is the first
                // attempt, so a single-attempt run passes its exception on unchanged.
                if (history.isEmpty())
                    throw;
                if (auto* app = dynamic_cast<EAppBaseException*>(&e)) {
                    // The exception is caught by reference, so the bare throw that follows carries
                    // the changed message and keeps the class.
                    app->SetMessage(history + message);
                    throw;
                }
                std::throw_with_nested(ERetryExecError(history + message));
            }
            // Only the previous message is compared: "a", "b", "a" gives three entries. haveLast
            // lets an empty first message still be recorded.
            if (!haveLast || message != lastMessage) {
                history += QString::number(counter) + QStringLiteral(": ") + QzUtils::ExceptionClassName(e)
                    + QStringLiteral(": ") + message + errMsgSeparator;
                lastMessage = message;
                haveLast = true;
            }
        }
        QzUtils::SleepOrYield(std::max(0, sleepMs));
    }
}

// ---- TQzStringList

QString TQzStringList::First() const
{
    // Strings raises an exception for an index outside the list; the test turns an empty list into
    // empty text instead.
    return IsEmpty() ? QString() : Strings(0);
}

QString TQzStringList::Last() const
{
    return IsEmpty() ? QString() : Strings(Count() - 1);
}

TObject* TQzStringList::LastObject() const
{
    return IsEmpty() ? nullptr : Objects(Count() - 1);
}

QString TQzStringList::GetStringByIdx(int aIdx) const
{
    return IsIndexValid(aIdx) ? Strings(aIdx) : QString();
}

bool TQzStringList::Contains(const QString& aStr, bool aCaseless) const
{
    // IndexOf compares by the list's own case setting, so aCaseless = false means that setting,
    // not necessarily an exact match.
    return (aCaseless ? IndexOfCaseless(aStr) : IndexOf(aStr)) >= 0;
}

int TQzStringList::IndexOfCaseless(const QString& aStr) const
{
    for (int i = 0; i < Count(); ++i)
        if (QzStrUtils::SameTextAscii(Strings(i), aStr))
            return i;
    return -1;
}

int TQzStringList::IndexOfLineContains(const QString& aSubStr, bool aCaseSensitive) const
{
    for (int i = 0; i < Count(); ++i)
        if (QzStrUtils::Contains(Strings(i), aSubStr, aCaseSensitive))
            return i;
    return -1;
}

int TQzStringList::GetItemIndexByInt64Value(qint64 aValue) const
{
    for (int i = 0; i < Count(); ++i)
        if (auto* o = dynamic_cast<TInt64Obj*>(Objects(i)); o && o->Value() == aValue)
            return i;
    return -1;
}

qint64 TQzStringList::GetInt64ValueByIndex(int aIdx) const
{
    if (aIdx < 0)
        return -1;
    // An index past the end still raises the list's exception; only negative ones are answered
    // above. The cast gives null for a line with no object or one of another class.
    auto* o = dynamic_cast<TInt64Obj*>(Objects(aIdx));
    return o ? o->Value() : -1;
}

bool TQzStringList::SetObjectByStringValue(const QString& aString, TObject* aObj, bool aFreeOldObj)
{
    const int i = IndexOf(aString);
    if (i < 0)
        return false;
    TObject* old = Objects(i);
    SetObjects(i, aObj);
    // SetObjects frees nothing, so the old object is deleted here on request. The comparison keeps
    // an object that is set again on its own line from being destroyed.
    if (aFreeOldObj && old && old != aObj)
        delete old;
    return true;
}

int TQzStringList::TryDeleteString(const QString& aString, bool aCaseSensitive)
{
    const int i = aCaseSensitive ? IndexOf(aString) : IndexOfCaseless(aString);
    if (IsIndexValid(i))
        Delete(i);
    return i;
}

QString TQzStringList::GetJoinedText(const QString& aSeparator, bool aKeepLastSeparator) const
{
    QString r;
    for (int i = 0; i < Count(); ++i)
        r += Strings(i) + aSeparator;
    return aKeepLastSeparator ? r : QzStrUtils::RemoveSuffix(r, aSeparator);
}

int TQzStringList::GetLineIndex(int aOccurrence, const QString& aLine) const
{
    if (aOccurrence <= 0)
        return -1;
    int seen = 0;
    for (int i = 0; i < Count(); ++i) {
        // The count rises only on a match, because && stops at the first false test: in "x", " X
        // ", "y" the second "x" is index 1. Only the stored line is trimmed, so aLine must come
        // without outer blanks.
        if (QzStrUtils::SameTextAscii(QzStrUtils::TrimBlanks(Strings(i)), aLine) && ++seen == aOccurrence)
            return i;
    }
    return -1;
}

bool TQzStringList::ReplaceLine(int aOccurrence, const QString& aOldLine, const QString& aNewLine, int aOffset)
{
    const int ref = GetLineIndex(aOccurrence, aOldLine);
    // A missing reference line is ruled out first; otherwise -1 plus an offset of 1 would pass as
    // index 0.
    if (ref < 0 || !IsIndexValid(ref + aOffset))
        return false;
    Put(ref + aOffset, aNewLine);
    return true;
}

bool TQzStringList::InsertLine(int aOccurrence, const QString& aReferenceLine, int aOffset, const QString& aNewLine)
{
    const int ref = GetLineIndex(aOccurrence, aReferenceLine);
    if (ref < 0 || !IsIndexValid(ref + aOffset))
        return false;
    Insert(ref + aOffset, aNewLine);
    return true;
}

bool TQzStringList::RemoveLines(int aOccurrence, const QString& aReferenceLine, int aOffset, int aCount)
{
    const int ref = GetLineIndex(aOccurrence, aReferenceLine);
    // The index stays fixed while deleting, since each deletion moves the next line into its
    // place.
    const int i = ref + aOffset;
    if (ref < 0 || !IsIndexValid(i))
        return false;
    // Lines past the end are not there to delete.
    for (int k = 0; k < aCount && i < Count(); ++k)
        Delete(i);
    return true;
}

int TQzStringList::DeleteEmptyLines()
{
    int deleted = 0;
    BeginUpdate();
    // Walking backwards keeps the indexes of the lines still to be visited unchanged by a
    // deletion.
    for (int i = Count() - 1; i >= 0; --i) {
        if (QzStrUtils::TrimBlanks(Strings(i)).isEmpty()) {
            Delete(i);
            ++deleted;
        }
    }
    EndUpdate();
    return deleted;
}

// ---- TQzUtils

bool TQzUtils::IsMainThread()
{
    return QzUtils::IsMainThread();
}

bool TQzUtils::TryCloneObject(const TObject* aSrcObj, TObject*& aDestObj)
{
    // The copy belongs to the caller. Whatever aDestObj pointed to before is overwritten, not
    // freed.
    aDestObj = aSrcObj ? aSrcObj->Clone() : nullptr;
    return aDestObj != nullptr;
}

// ---- QzUtils

namespace QzUtils {

QString VarRecToStr(const QVariant& value)
{
    if (!value.isValid())
        return QString();
    switch (value.typeId()) {
    // Booleans are written out here because QVariant's own text for them is in lower case.
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: return QString::number(value.toDouble());
    default: return value.toString();
    }
}

bool VarInArray(const QVariant& value, const QVariantList& values)
{
    for (const auto& v : values)
        if (v == value)
            return true;
    return false;
}

bool SameRect(const QRect& a, const QRect& b)
{
    return a == b;
}

bool SamePoint(const QPoint& a, const QPoint& b)
{
    return a == b;
}

bool IsZeroPoint(const QPoint& p)
{
    return p.x() == 0 && p.y() == 0;
}

int AddAwayFromZero(int value, int magnitude)
{
    return value < 0 ? value - magnitude : value + magnitude;
}

void ClampInt(int& value, int minimum, int maximum)
{
    // The maximum is applied last and wins when the bounds cross: 5 with minimum 10 and maximum 3
    // ends as 3.
    if (value < minimum)
        value = minimum;
    if (value > maximum)
        value = maximum;
}

int DecimalDigitCount(quint32 value)
{
    int n = 1;
    // 1234 shrinks to 123, 12 and 1, giving 4; the largest 32-bit value gives 10.
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

QDateTime LocalTimeToUtc(const QDateTime& local)
{
    return TQzDateTimeUtils::LocalToUtc(local, true);
}

QDateTime UtcTimeToLocal(const QDateTime& utc)
{
    return TQzDateTimeUtils::UtcToLocal(utc, true);
}

bool IsMainThread()
{
    return std::this_thread::get_id() == gMainThreadId;
}

void SleepOrYield(int ms)
{
    if (ms <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

QString CreateGuidStr(bool removeBraces)
{
    const QUuid id = QUuid::createUuid();
    if (id.isNull())
        return QString();
    return id.toString(removeBraces ? QUuid::WithoutBraces : QUuid::WithBraces).toUpper();
}

QString LoadResourceString(const QString& resourceName)
{
    QFile f(resourceName.startsWith(u':') ? resourceName : QStringLiteral(":/") + resourceName);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QString ExceptionClassName(const std::exception& e)
{
    if (auto* app = dynamic_cast<const EAppBaseException*>(&e))
        return app->ClassName();
    // typeid on a reference to a polymorphic class names the object's real class, not
    // std::exception.
    return DemangledTypeName(typeid(e).name());
}

QString ExceptionMessage(const std::exception& e)
{
    if (auto* app = dynamic_cast<const EAppBaseException*>(&e))
        return app->Message();
    return QString::fromUtf8(e.what());
}

QString ExceptionToStr(const std::exception& e)
{
    return QStringLiteral("%1: %2").arg(ExceptionClassName(e), ExceptionMessage(e));
}

QString ExceptionTextForUser(const std::exception& e)
{
    const QString message = ExceptionMessage(e).trimmed();
    return message.isEmpty() ? ExceptionClassName(e) : message;
}

QString GetControlPath(const QObject* control)
{
    QStringList names;
    // An unnamed object still adds an empty part, as in "main..ok"; a null control gives empty
    // text.
    for (const QObject* o = control; o; o = o->parent())
        names.prepend(o->objectName());
    return names.join(u'.');
}

QString GetBitnessText(const QString& suffix)
{
    return QStringLiteral("64") + suffix;
}

QString BinaryBitnessToStr(TBinaryBitness bitness)
{
    switch (bitness) {
    case TBinaryBitness::bb32bit: return QStringLiteral("32-Bit");
    case TBinaryBitness::bb64bit: return QStringLiteral("64-Bit");
    default: return QStringLiteral("Unknown");
    }
}

QString BoolToYN(bool value)
{
    return value ? QStringLiteral("Y") : QStringLiteral("N");
}

} // namespace QzUtils
