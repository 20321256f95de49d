/*
 * Keeps named parameters and moves their values between callers and small INI files. A registered
 * item takes calls under the manager's lock and passes them to virtual hooks: the base hooks use a
 * member in memory, while the local item's hooks read or rewrite a file on every access. Values go
 * to a file as text and come back as text, and the numeric getters parse that text again. A
 * parameter has to be registered before it can be looked up by name.
 */
#include "foundation/ParamManager.h"

#include "foundation/QzFileOps.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStringList>

#include <cmath>

namespace {

// Checked at registration, counted in QString characters; exactly 100 is still accepted.
constexpr int kMaxNameLength = 100;
constexpr int kMaxReadLength = 2047;
const QString kSection = QStringLiteral("Params");

// Days since 30 December 1899 with the time of day as fraction, in local time: how a date-time
// parameter is stored.
double toDayNumber(const QDateTime& dt)
{
    // The time of day is taken from the wall clock, so noon is .5 on every day. Example: 1 January
    // 1900, 06:00 local time, is 2 days after the base date and 21600000 of 86400000 ms into the
    // day, giving 2.25.
    const QDateTime local = dt.toLocalTime();
    const qint64 days = QDate(1899, 12, 30).daysTo(local.date());
    return double(days) + double(local.time().msecsSinceStartOfDay()) / 86400000.0;
}

double parseNumber(const QString& text, bool* ok)
{
    // Failure yields 0.0; a caller that must tell this from a real zero passes `ok`, which may be
    // null.
    const QString t = text.trimmed();
    bool good = false;
    double v = QLocale::c().toDouble(t, &good);
    if (!good) {
        // A value written by a comma locale ("1,25").
        QString swapped = t;
        swapped.replace(u',', u'.');
        v = QLocale::c().toDouble(swapped, &good);
    }
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

QStringList readLines(const QString& fileName)
{
    // A file that does not exist yields an empty list, so a lookup finds nothing and a write
    // starts from scratch. Line ends are reduced to "\n", which is also what a later write puts
    // back.
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.split(u'\n');
}

QString sectionName(const QString& line)
{
    // "[ Params ]" gives "Params". The empty result stands both for "[]" and for a line that is no
    // header, which is why callers ask isSection first.
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']'))
        return t.mid(1, t.size() - 2).trimmed();
    return QString();
}

bool isSection(const QString& line)
{
    const QString t = line.trimmed();
    return t.startsWith(u'[') && t.endsWith(u']');
}

} // namespace

// ---- INI files ----

QString TParamManager::ReadIniValue(const QString& fileName, const QString& section, const QString& key)
{
    // The first matching key wins, even if the section header occurs more than once. An absent key
    // and a key with an empty value both return an empty string.
    const QStringList lines = readLines(fileName);
    bool inSection = false;
    for (const QString& line : lines) {
        if (isSection(line)) {
            inSection = sectionName(line).compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        // Only the first "=" separates, so "a=b=c" is key "a" with value "b=c". A key containing
        // "=" could therefore never be found again, and writing refuses it.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.trimmed().startsWith(u';'))
            continue;
        if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed().left(kMaxReadLength);
    }
    return QString();
}

void TParamManager::WriteIniValue(const QString& fileName, const QString& section, const QString& key,
                                  const QString& value)
{
    // A line break would end the value and start a key of its own.
    if (value.contains(u'\n') || value.contains(u'\r') || key.contains(u'\n') || key.contains(u'='))
        throw EAppBaseException(QStringLiteral("A parameter cannot hold a line break: %1").arg(key));
    // The whole file is read, changed in memory and written back, so other sections, comments and
    // keys survive.
    QStringList lines = readLines(fileName);
    // Without this, the empty piece after the final line break would add a blank line to the file
    // on each write.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    const QString entry = key + u'=' + value;
    // -1 means the section has not been met yet. Only its first occurrence is edited, which
    // suffices because reading takes the first match in file order.
    int sectionStart = -1;
    int insertAt = -1;
    bool written = false;
    for (int i = 0; i < lines.size() && !written; ++i) {
        if (isSection(lines[i])) {
            if (sectionStart >= 0)
                break; // the next section: our section ends here
            if (sectionName(lines[i]).compare(section, Qt::CaseInsensitive) == 0) {
                sectionStart = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionStart < 0)
            continue;
        const qsizetype eq = lines[i].indexOf(u'=');
        if (eq >= 0 && !lines[i].trimmed().startsWith(u';')
            && lines[i].left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            // The whole line is replaced, so the key takes on the caller's spelling and any blanks
            // around "=" go.
            lines[i] = entry;
            written = true;
        } else if (!lines[i].trimmed().isEmpty()) {
            // Follows the last non-blank line of the section, so a new key lands before the blank
            // lines that separate it from the next one. With "[Params]", "A=1", "", "[Other]" it
            // ends at 2, and "B=2" is inserted right after "A=1".
            insertAt = i + 1;
        }
    }
    if (!written) {
        if (sectionStart < 0) {
            if (!lines.isEmpty())
                lines << QString();
            lines << u'[' + section + u']' << entry;
        } else {
            lines.insert(insertAt, entry);
        }
    }
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // Written beside and renamed over the old file: a crash or a full disk never leaves half a file.
    try {
        QzFileUtils::WriteFileReplacing(fileName, (lines.join(u'\n') + u'\n').toUtf8(), 0600);
    } catch (const EFileOpError& e) {
        // Callers thus get the same exception type for a rejected value and for a failed write.
        throw EAppBaseException(QStringLiteral("Cannot write the parameter file: ") + e.Message());
    }
}

QString TParamManager::ValueToText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    // Numbers use the C locale and the shortest text that reads back as the same double, so the
    // file does not depend on the user's language settings.
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: return QLocale::c().toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        return QLocale::c().toString(toDayNumber(value.toDateTime()), 'g', QLocale::FloatingPointShortest);
    default: return value.toString();
    }
}

// ---- TParamItem ----

TParamItem::TParamItem(TParamManager* manager) : ParamManager(manager) {}

QVariant TParamItem::InternalGetValue(const QString&, const QVariant&) const
{
    // A null value counts as "not set", so storing null brings the default back.
    return FValue.isNull() ? DefaultValue : FValue;
}

QVariant TParamItem::Value() const
{
    // ValueByCompany locks again on the same thread, which works only because the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> g(ParamManager->Lock());
    return ValueByCompany(ParamManager->CompanyID);
}

QVariant TParamItem::ValueByCompany(const QVariant& companyId) const
{
    std::lock_guard<std::recursive_mutex> g(ParamManager->Lock());
    return InternalGetValue(ParamName, companyId);
}

void TParamItem::SetValue(const QVariant& value)
{
    std::lock_guard<std::recursive_mutex> g(ParamManager->Lock());
    // The conversion comes before storing, so a session parameter also returns a date-time as a
    // number, not as a QDateTime.
    if (value.typeId() == QMetaType::QDateTime)
        FValue = QVariant(toDayNumber(value.toDateTime()));
    else
        FValue = value;
    // For a session item this hook does nothing and FValue is the store; a local item writes its
    // file here and never reads FValue back.
    InternalSetValue(ParamName, FValue);
}

int TParamItem::AsInteger() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool)
        return v.toInt();
    bool ok = false;
    // Whole numbers are parsed directly; other text goes through the floating-point parser. "2.6"
    // fails here, parses as 2.6 and rounds to 3; halves round away from zero, so "-2.5" gives -3.
    const int i = v.toString().trimmed().toInt(&ok);
    if (ok)
        return i;
    const double d = parseNumber(v.toString(), &ok);
    return ok ? int(std::lround(d)) : 0;
}

void TParamItem::SetAsInteger(int value)
{
    SetValue(QVariant(value));
}

double TParamItem::AsFloat() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return v.toDouble();
    // Text that is no number gives 0.0 without any sign of the failure.
    return parseNumber(v.toString(), nullptr);
}

QString TParamItem::BlobAsString() const
{
    std::lock_guard<std::recursive_mutex> g(ParamManager->Lock());
    return InternalGetBlobAsString();
}

void TParamItem::SetBlobAsString(const QString& value)
{
    std::lock_guard<std::recursive_mutex> g(ParamManager->Lock());
    InternalSetBlobAsString(value);
}

// ---- TLocalParamItem ----

QString TLocalParamItem::fileName() const
{
    // Worked out on each access, so Encryption must be set before the first read or write;
    // changing it later makes the item look in the other file.
    return Encryption == TParamEncryption::peEncryptionOn ? ParamManager->SecretsFileName()
                                                          : ParamManager->ParamFileName();
}

QVariant TLocalParamItem::InternalGetValue(const QString& name, const QVariant&) const
{
    const QString text = TParamManager::ReadIniValue(fileName(), kSection, name);
    // An empty stored text counts as not set, so writing null or an empty string makes the default
    // readable again.
    return text.isEmpty() ? DefaultValue : QVariant(text);
}

void TLocalParamItem::InternalSetValue(const QString& name, const QVariant& value)
{
    TParamManager::WriteIniValue(fileName(), kSection, name, TParamManager::ValueToText(value));
}

// ---- TParamManager ----

TParamManager::TParamManager() = default;
TParamManager::~TParamManager() = default;

TParamManager& TParamManager::GetInstance()
{
    // C++ makes the initialisation of a local static thread-safe, so the first calls may come from
    // several threads.
    static TParamManager instance;
    return instance;
}

QString TParamManager::GetExeBaseName()
{
    // The path is available from Qt only once the application object exists; before that the
    // kernel's link to the running executable is used.
    QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (exe.isEmpty())
        exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // Cuts at the last dot only: "tool-1.2" becomes "tool-1". The result names the settings
    // folder, so a renamed executable uses a different one.
    return QFileInfo(exe).completeBaseName();
}

QString TParamManager::AppDataFolder() const
{
    // AppDataCompanyFolder is read on every call, so it should be set before parameters are used;
    // a later change switches to other files.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/';
    if (!AppDataCompanyFolder.isEmpty())
        folder += AppDataCompanyFolder + u'/';
    folder += GetExeBaseName() + u'/';
    if (!QDir().mkpath(folder))
        throw EAppBaseException(QStringLiteral("Cannot create the folder %1").arg(folder));
    return folder;
}

std::unique_ptr<TParamItem> TParamManager::CreateParamItem(TParamPersistenceScope scope)
{
    switch (scope) {
    case TParamPersistenceScope::psLocal: return std::make_unique<TLocalParamItem>(this);
    case TParamPersistenceScope::psSession: return std::make_unique<TParamItem>(this);
    case TParamPersistenceScope::psRemote: break;
    }
    // Reached by the remote scope, so registering such a parameter fails before anything is added.
    throw EAppBaseException(QStringLiteral("No remote parameter provider is installed."));
}

TParamItem& TParamManager::RegisterParam(const QString& paramName, const QVariant& defaultValue,
                                         TParamSystemScope systemScope, TParamPersistenceScope persistenceScope,
                                         TParamEncryption encryption)
{
    if (paramName.size() > kMaxNameLength)
        throw EAppBaseException(QStringLiteral("Length of ParamName cannot exceed 100 chars: %1").arg(paramName));
    // The lookup ignores case, so "Volume" and "volume" collide.
    if (FindParam(paramName))
        throw EParamAlreadyRegistered(QStringLiteral("Parameter '%1' is already registered.").arg(paramName));
    std::shared_ptr<TParamItem> item = CreateParamItem(persistenceScope);
    // The item is filled in before it enters the table, so no lookup can meet it without its name,
    // default or file choice.
    item->ParamName = paramName;
    item->DefaultValue = defaultValue;
    item->SystemScope = systemScope;
    item->Encryption = encryption;
    std::lock_guard<std::recursive_mutex> g(FLock);
    // The table holds shared pointers, so the returned reference stays good when the hash grows
    // and moves its entries.
    FParams.insert(paramName.toLower(), item);
    return *item;
}

TParamItem* TParamManager::FindParam(const QString& name) const
{
    std::lock_guard<std::recursive_mutex> g(FLock);
    auto it = FParams.constFind(name.toLower());
    // The pointer is borrowed; the manager keeps ownership.
    return it == FParams.cend() ? nullptr : it.value().get();
}

TParamItem& TParamManager::ParamByName(const QString& name) const
{
    if (TParamItem* item = FindParam(name))
        return *item;
    throw EParamNotFound(QStringLiteral("Parameter '%1' not found.").arg(name));
}
