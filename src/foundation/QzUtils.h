#pragma once

// The most basic module: shared enumerations, small bases, the process-unique 64-bit id generator,
// the program's string list, the retry runner and a family of small routines.

#include "foundation/AppBaseException.h"
#include "foundation/Object.h"
#include "foundation/StringList.h"

#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariant>
#include <exception>
#include <functional>
#include <mutex>
#include <type_traits>

class QObject;

enum class TNodeVisitOrder : int { nvoPreOrder, nvoInOrder, nvoPostOrder };
enum class TBinaryBitness : int { bbUnknown, bb32bit, bb64bit };
enum class TNotificationType : int { ntInfo, ntSuccess, ntError, ntWarning };
enum class TFileOperationType : int { fotUndefined, fotOpenFile, fotSaveFile };
enum class TActionState : int {
    asUndefined,
    asIdle,
    asQueued,
    asWorking,
    asFailed,
    asSucceeded,
    asCancelled,
    asTemp_NonFatalError,
    asTemp_Debug,
    asTemp_SendingData
};

using TStringFunc = std::function<QString()>;
/// Called by TQzRetryExec::RetryExec after each failed attempt (attempt counts from 1). Clearing
/// `goOnRetrying` ends the retries: the exception is raised again while `reRaise` stays set, else
/// dropped.
using TErrorHandlingProc =
    std::function<void(const std::exception& error, int attempt, bool& reRaise, bool& goOnRetrying)>;

/// Lets an owner hand its services to an object (a form) created with it as owner.
class IDependencyInjector
{
public:
    virtual ~IDependencyInjector() = default;
    virtual void InjectDependencies(QObject* obj) = 0;
};

/// A base whose objects are never freed through interface references (tree nodes).
class TNonRefCountingObj : public TObject
{};

/// A signed 64-bit number as the object of a string-list line.
class TInt64Obj : public TObject
{
public:
    explicit TInt64Obj(qint64 value = 0) : FValue(value) {}
    qint64 Value() const { return FValue; }
    void SetValue(qint64 value) { FValue = value; }
    TObject* Clone() const override { return new TInt64Obj(FValue); }

private:
    qint64 FValue;
};

/// A base that carries one re-entrant lock; its users take it.
class TLockableObject : public TObject
{
public:
    std::recursive_mutex& Locker() const { return FLocker; }

private:
    mutable std::recursive_mutex FLocker;
};

/// A known failure carried from a worker thread to the main window.
class TKnownExceptionInfo : public TObject
{
public:
    TKnownExceptionInfo(const QString& exceptionClass, const QString& exceptionMsg, const QString& context)
        : FExceptionClassName(exceptionClass), FExceptionMsg(exceptionMsg), FContext(context)
    {}
    QString FExceptionClassName;
    QString FExceptionMsg;
    QString FContext;
};

/// Process-unique 64-bit ids: whole UTC milliseconds since 1 January of a base year shifted left by
/// 22 bits, or-ed with a random number below 0x3FFFFF. The ids stay positive and grow with time.
class TUIDUtils
{
public:
    /// A new id never issued before in this process. Thread-safe.
    static qint64 Generate64BitUUIDAndCheckDuplicate(int aOffsetFromYear = 2000);
    /// Prepares the issued-id set (done on first use as well).
    static void Init();
    /// Forgets the ids issued so far.
    static void Finalize();
};

QUIRE_DECLARE_EXCEPTION(ERetryExecError, EAppBaseException)

class TQzRetryExec
{
public:
    /// Runs `proc` until it completes, at most `totalRetry` attempts (1 or less: one attempt), pausing
    /// `sleepMs` between them. Only std::exception failures are retried; anything else passes at
    /// once. The final failure carries the history of earlier distinct messages in front of its own:
    /// an EAppBaseException keeps its class; another std::exception arrives as ERetryExecError with
    /// the original nested (std::rethrow_if_nested).
    static void RetryExec(const std::function<void()>& proc, const TErrorHandlingProc& onError, int totalRetry,
                          int sleepMs, const QString& errMsgSeparator = QStringLiteral("; "));
};

/// The program's string list: lines may carry a TInt64Obj giving the line a 64-bit number.
class TQzStringList : public TStringList
{
public:
    using TStringList::TStringList;

    bool IsEmpty() const { return Count() < 1; }
    /// Adds the text formatted with QString::arg-style placeholders ("%1 of %2"); numbers and other
    /// values are turned into text first.
    template <typename... Args>
    int AddFmt(const QString& fmt, const Args&... args)
    {
        if constexpr (sizeof...(Args) == 0)
            return Add(fmt);
        else
            return Add(fmt.arg(argText(args)...));
    }
    QString First() const;
    QString Last() const;
    int LastIndex() const { return Count() - 1; }
    TObject* LastObject() const;
    /// True when the last line has an object of class `T` (or a descendant).
    template <class T>
    bool LastObjectIs() const
    {
        return dynamic_cast<T*>(LastObject()) != nullptr;
    }
    bool IsIndexValid(int aIdx) const { return aIdx >= 0 && aIdx < Count(); }
    /// The line at aIdx; empty text when the index is not valid.
    QString GetStringByIdx(int aIdx) const;
    QString TryGetString(int aIdx) const { return GetStringByIdx(aIdx); }
    /// IndexOfCaseless when aCaseless, else the list's own IndexOf.
    bool Contains(const QString& aStr, bool aCaseless = true) const;
    /// First line equal to aStr ignoring the case of A to Z; -1 when none.
    int IndexOfCaseless(const QString& aStr) const;
    int IndexOfLineContains(const QString& aSubStr, bool aCaseSensitive) const;
    int GetItemIndexByInt64Value(qint64 aValue) const;
    /// The number of the line's TInt64Obj; -1 for a negative index or a line without one.
    qint64 GetInt64ValueByIndex(int aIdx) const;
    /// Replaces the object of the line found by IndexOf; False when absent.
    bool SetObjectByStringValue(const QString& aString, TObject* aObj, bool aFreeOldObj);
    /// Deletes the line found (IndexOf when aCaseSensitive, else IndexOfCaseless); the index found.
    int TryDeleteString(const QString& aString, bool aCaseSensitive);
    /// Every line followed by aSeparator; one trailing separator removed unless asked to keep it.
    QString GetJoinedText(const QString& aSeparator, bool aKeepLastSeparator = false) const;
    /// Index of the aOccurrence-th line (from 1) that, trimmed of blanks and control characters,
    /// equals aLine ignoring ASCII case; -1 when none or aOccurrence is 0.
    int GetLineIndex(int aOccurrence, const QString& aLine) const;
    bool ReplaceLine(int aOccurrence, const QString& aOldLine, const QString& aNewLine, int aOffset = 0);
    bool InsertLine(int aOccurrence, const QString& aReferenceLine, int aOffset, const QString& aNewLine);
    bool RemoveLines(int aOccurrence, const QString& aReferenceLine, int aOffset, int aCount);
    /// Deletes every line that is empty once trimmed; the number deleted.
    int DeleteEmptyLines();

private:
    template <typename T>
    static QString argText(const T& v)
    {
        if constexpr (std::is_constructible_v<QString, const T&>)
            return QString(v);
        else if constexpr (std::is_arithmetic_v<T>)
            return QString::number(v);
        else
            return QVariant::fromValue(v).toString();
    }
};

/// Ids and the main-thread test.
class TQzUtils
{
public:
    static bool IsMainThread();
    /// A deep copy of the object through its Clone(); False (and null) when it cannot be copied.
    static bool TryCloneObject(const TObject* aSrcObj, TObject*& aDestObj);
};

namespace QzUtils {

/// The text of one value: numbers in decimal, booleans "False"/"True", texts as they are, dates and
/// other types by their variant text; an invalid variant gives empty text.
QString VarRecToStr(const QVariant& value);
/// True when the value equals any element.
bool VarInArray(const QVariant& value, const QVariantList& values);
bool SameRect(const QRect& a, const QRect& b);
bool SamePoint(const QPoint& a, const QPoint& b);
bool IsZeroPoint(const QPoint& p);
/// value + magnitude, or value - magnitude when value is negative.
int AddAwayFromZero(int value, int magnitude);
/// Raises the value to the minimum, then lowers it to the maximum.
void ClampInt(int& value, int minimum, int maximum);
/// Number of decimal digits of a non-negative number (0 has one).
int DecimalDigitCount(quint32 value);
/// The local time converted to UTC; an invalid QDateTime when it cannot be converted (a time in the
/// gap of a change to daylight-saving time).
QDateTime LocalTimeToUtc(const QDateTime& local);
/// The UTC time converted to local time; an invalid QDateTime when it cannot be converted.
QDateTime UtcTimeToLocal(const QDateTime& utc);
bool IsMainThread();
/// Sleeps that long; 0 yields the processor.
void SleepOrYield(int ms);
/// A new GUID as "{XXXXXXXX-...}" (38 characters, upper case), without the braces on request.
QString CreateGuidStr(bool removeBraces = false);
/// The bytes of a resource (":/name" or a full ":/path") decoded as UTF-8; empty when absent.
QString LoadResourceString(const QString& resourceName);
/// The class name of an exception (EAppBaseException's own, else the C++ type name).
QString ExceptionClassName(const std::exception& e);
/// The message of an exception.
QString ExceptionMessage(const std::exception& e);
/// "Class: message".
QString ExceptionToStr(const std::exception& e);
/// What a writer reads of an exception: its message in words; the class name only when there is
/// no message at all.
QString ExceptionTextForUser(const std::exception& e);
/// The object's name prefixed by the names of all its parents, outermost first, joined by ".".
QString GetControlPath(const QObject* control);
/// "64" followed by the suffix.
QString GetBitnessText(const QString& suffix = QString());
QString BinaryBitnessToStr(TBinaryBitness bitness);
QString BoolToYN(bool value);

} // namespace QzUtils
