/*
 * Reads and writes single string, integer and Boolean settings in one INI file per root, addressed
 * by a key path that is turned into a QSettings group. The readers open the key first and answer
 * false when it is missing; the savers go through one shared path that creates the key, writes and
 * syncs. Every operation opens its own settings object, so no state is kept here between calls.
 */
#include "foundation/QzRegistryUtilsU.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// A key exists once it holds a value or a sub-key, or once it was created empty: an empty key
// gets a marker value so that a created key survives in the INI file.
const QString kKeyMarker = QStringLiteral(".key");

// The group is taken relative to where `s` stands now, so `s` must be at the top of its file. It
// is left there again on return.
bool groupExists(QSettings& s, const QString& group)
{
    // An empty group is the root itself, which exists even before its file does.
    if (group.isEmpty())
        return true;
    s.beginGroup(group);
    const bool exists = !s.childKeys().isEmpty() || !s.childGroups().isEmpty();
    s.endGroup();
    return exists;
}

std::unique_ptr<QSettings> openRoot(TRegistryRootType root)
{
    return std::make_unique<QSettings>(TQzRegistryUtils::RootFileName(root), QSettings::IniFormat);
}

} // namespace

// The group stays entered for the key's whole life, so callers of Settings() pass bare value
// names.
TQzRegistryKey::TQzRegistryKey(std::unique_ptr<QSettings> settings, QString group)
    : FSettings(std::move(settings)), FGroup(std::move(group))
{
    if (!FGroup.isEmpty())
        FSettings->beginGroup(FGroup);
}

// Defined here because the header only declares QSettings, and the unique_ptr needs the full type
// to delete it.
TQzRegistryKey::~TQzRegistryKey() = default;

bool TQzRegistryKey::ValueExists(const QString& valueName) const
{
    return FSettings->contains(valueName);
}

QString TQzRegistryUtils::RootFileName(TRegistryRootType root)
{
    // The order must match the enumerators of TRegistryRootType: rrtUsers is 3 and picks "users".
    static const char* const names[] = {"classes-root", "local-machine", "current-user", "users", "current-config"};
    int i = static_cast<int>(root);
    // Keeps the index within the five names: a cast value of 7 becomes 2, "current-user".
    if (i < 0 || i > 4)
        i = static_cast<int>(TRegistryRootType::rrtCurrentUser);
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/Quirewright/registry-") + QLatin1String(names[i]) + QStringLiteral(".ini");
}

// "\A\\B/" becomes "A/B", and "\" alone becomes the empty group, the root.
QString TQzRegistryUtils::KeyPathToGroup(const QString& keyPath)
{
    QString p = keyPath;
    p.replace(u'\\', u'/');
    return p.split(u'/', Qt::SkipEmptyParts).join(u'/');
}

// The value name is not looked at, so a returned key does not mean that the value exists.
std::unique_ptr<TQzRegistryKey> TQzRegistryUtils::OpenKeyForReading(const QString& keyPath, const QString&,
                                                                    TRegistryRootType root)
{
    auto s = openRoot(root);
    const QString group = KeyPathToGroup(keyPath);
    // A file that cannot be read or parsed is answered like a missing key.
    if (s->status() != QSettings::NoError || !groupExists(*s, group))
        return nullptr;
    return std::make_unique<TQzRegistryKey>(std::move(s), group);
}

std::unique_ptr<TQzRegistryKey> TQzRegistryUtils::OpenKeyForWriting(const QString& keyPath, const QString&,
                                                                    TRegistryRootType root)
{
    // The key is forced through a settings object of its own; the caller then gets a second one on
    // the same file.
    if (!ForcesKeyPath(keyPath, root))
        return nullptr;
    return std::make_unique<TQzRegistryKey>(openRoot(root), KeyPathToGroup(keyPath));
}

bool TQzRegistryUtils::ForcesKeyPath(const QString& keyPath, TRegistryRootType root)
{
    auto s = openRoot(root);
    const QString group = KeyPathToGroup(keyPath);
    // An existing key is answered without a write, so success here does not show that the file can
    // be written.
    if (groupExists(*s, group))
        return true;
    QDir().mkpath(QFileInfo(s->fileName()).absolutePath());
    s->beginGroup(group);
    // The marker gives the new group a child key, which is what groupExists looks for.
    s->setValue(kKeyMarker, true);
    s->endGroup();
    // setValue alone changes only memory; the sync makes the status tell whether the write worked.
    s->sync();
    return s->status() == QSettings::NoError && groupExists(*s, group);
}

bool TQzRegistryUtils::ReadStringValue(const QString& keyPath, const QString& valueName, QString& value,
                                       TRegistryRootType root)
{
    value.clear();
    auto key = OpenKeyForReading(keyPath, valueName, root);
    if (!key)
        return false;
    value = key->Settings().value(valueName).toString();
    return true;
}

bool TQzRegistryUtils::ReadIntegerValue(const QString& keyPath, const QString& valueName, int& value,
                                        TRegistryRootType root)
{
    value = 0;
    auto key = OpenKeyForReading(keyPath, valueName, root);
    if (!key)
        return false;
    bool ok = false;
    // Goes through text, the form INI values are read back in. "12" gives 12; "12a" fails, and so
    // does a missing value, which reads as empty text.
    const int v = key->Settings().value(valueName).toString().toInt(&ok);
    if (!ok)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(valueName));
    value = v;
    return true;
}

bool TQzRegistryUtils::ReadBooleanValue(const QString& keyPath, const QString& valueName, bool& value,
                                        TRegistryRootType root)
{
    value = false;
    auto key = OpenKeyForReading(keyPath, valueName, root);
    if (!key)
        return false;
    const QString text = key->Settings().value(valueName).toString().trimmed();
    bool ok = false;
    // Numbers are tried first: "0" is false, "2" and "-1" are true. Only then do the words count,
    // in any case, so " TRUE " is true after trimming, while "yes" or an empty text throws.
    const int v = text.toInt(&ok);
    if (ok)
        value = v != 0;
    else if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        value = true;
    else if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        value = false;
    else
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(valueName));
    return true;
}

namespace {

bool saveValue(const QString& keyPath, const QString& valueName, const QVariant& value, TRegistryRootType root)
{
    auto key = TQzRegistryUtils::OpenKeyForWriting(keyPath, valueName, root);
    if (!key)
        return false;
    key->Settings().setValue(valueName, value);
    // Without the sync, the status below would not yet show a failed write.
    key->Settings().sync();
    return key->Settings().status() == QSettings::NoError;
}

} // namespace

bool TQzRegistryUtils::SaveStringValue(const QString& keyPath, const QString& valueName, const QString& value,
                                       TRegistryRootType root)
{
    return saveValue(keyPath, valueName, value, root);
}

// A saved 0 or 1 also reads back through ReadBooleanValue, which takes numbers.
bool TQzRegistryUtils::SaveIntegerValue(const QString& keyPath, const QString& valueName, int value,
                                        TRegistryRootType root)
{
    return saveValue(keyPath, valueName, value, root);
}

namespace QzRegistryUtilsU {

QString RootTypeToHKey(TRegistryRootType root)
{
    return TQzRegistryUtils::RootFileName(root);
}

} // namespace QzRegistryUtilsU
