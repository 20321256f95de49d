#pragma once

// Single settings values kept where the Windows program used the registry: one INI file per root
// under the user's configuration folder, read and written through QSettings. A key path such as
// "Software\Quirewright\Standard\" becomes the settings group "Software/Quirewright/Standard".

#include "foundation/AppBaseException.h"

#include <QString>
#include <memory>

class QSettings;

/// A value that is missing or cannot be read as the asked type.
QUIRE_DECLARE_EXCEPTION(ERegistryException, EAppBaseException)

enum class TRegistryRootType : int { rrtClassesRoot, rrtLocalMachine, rrtCurrentUser, rrtUsers, rrtCurrentConfig };

/// An opened key: the settings file of the root with the key's group entered.
class TQzRegistryKey
{
public:
    TQzRegistryKey(std::unique_ptr<QSettings> settings, QString group);
    ~TQzRegistryKey();
    QSettings& Settings() const { return *FSettings; }
    const QString& Group() const { return FGroup; }
    bool ValueExists(const QString& valueName) const;

private:
    std::unique_ptr<QSettings> FSettings;
    QString FGroup;
};

class TQzRegistryUtils
{
public:
    /// False (value empty) when the key is missing; else true with the value's text (empty when
    /// the value does not exist).
    static bool ReadStringValue(const QString& keyPath, const QString& valueName, QString& value,
                                TRegistryRootType root = TRegistryRootType::rrtCurrentUser);
    /// False (value 0) when the key is missing; throws ERegistryException when the value is missing
    /// or not an integer.
    static bool ReadIntegerValue(const QString& keyPath, const QString& valueName, int& value,
                                 TRegistryRootType root = TRegistryRootType::rrtCurrentUser);
    /// False (value false) when the key is missing; throws ERegistryException when the value is
    /// missing or not a Boolean.
    static bool ReadBooleanValue(const QString& keyPath, const QString& valueName, bool& value,
                                 TRegistryRootType root = TRegistryRootType::rrtCurrentUser);
    /// Writes a text value, creating the key; false when the settings file cannot be written.
    static bool SaveStringValue(const QString& keyPath, const QString& valueName, const QString& value,
                                TRegistryRootType root = TRegistryRootType::rrtCurrentUser);
    static bool SaveIntegerValue(const QString& keyPath, const QString& valueName, int value,
                                 TRegistryRootType root = TRegistryRootType::rrtCurrentUser);
    /// The opened key when it exists, else null.
    static std::unique_ptr<TQzRegistryKey> OpenKeyForReading(
        const QString& keyPath, const QString& valueName, TRegistryRootType root = TRegistryRootType::rrtCurrentUser);
    /// The opened key (created when missing), or null when the settings file is not writable.
    static std::unique_ptr<TQzRegistryKey> OpenKeyForWriting(
        const QString& keyPath, const QString& valueName, TRegistryRootType root = TRegistryRootType::rrtCurrentUser);
    /// Creates the key path when missing; true when it exists afterwards.
    static bool ForcesKeyPath(const QString& keyPath, TRegistryRootType root = TRegistryRootType::rrtCurrentUser);

    /// The settings file that stands for a root ("<config>/Quirewright/registry-<root>.ini").
    static QString RootFileName(TRegistryRootType root);
    /// The settings group of a key path: "\" and "/" separate groups, empty pieces are dropped.
    static QString KeyPathToGroup(const QString& keyPath);
};

namespace QzRegistryUtilsU {

/// The store that stands for a registry root: its settings file. Values outside the known roots
/// mean the current user's.
QString RootTypeToHKey(TRegistryRootType root);

} // namespace QzRegistryUtilsU
