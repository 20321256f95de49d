#pragma once

// Named settings with defaults for the whole process. Local parameters live in "Params.ini",
// section "Params", in the user's configuration folder; nothing is cached, the file is the one
// source of truth. Names compare without case, in the list and in the file.

#include "foundation/AppBaseException.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <mutex>

QUIRE_DECLARE_EXCEPTION(EParamNotFound, EAppBaseException)
QUIRE_DECLARE_EXCEPTION(EParamAlreadyRegistered, EAppBaseException)

enum class TParamSystemScope : int { ssGlobal, ssCompany, ssUser, ssUserCompany };
enum class TParamPersistenceScope : int { psLocal, psRemote, psSession };
enum class TParamEncryption : int { peEncryptionOff, peEncryptionOn };

class TParamManager;

/// One registered parameter. The base keeps its value in memory only (session parameters).
class TParamItem
{
public:
    explicit TParamItem(TParamManager* manager);
    virtual ~TParamItem() = default;
    TParamItem(const TParamItem&) = delete;
    TParamItem& operator=(const TParamItem&) = delete;

    /// The value (under the manager's lock): a stored value reads as text, else the default with
    /// its own type.
    QVariant Value() const;
    /// Stores a value (under the manager's lock); a date-time is kept as its day number.
    void SetValue(const QVariant& value);
    QVariant ValueByCompany(const QVariant& companyId) const;
    /// The value as an integer (a text with a fraction is rounded); 0 when it is no number.
    int AsInteger() const;
    void SetAsInteger(int value);
    /// The value as a number, read with "." and, failing that, with "," as decimal separator.
    double AsFloat() const;
    QString BlobAsString() const;
    void SetBlobAsString(const QString& value);

    QVariant DefaultValue;
    TParamEncryption Encryption = TParamEncryption::peEncryptionOff;
    TParamManager* ParamManager;
    QString ParamName;
    TParamSystemScope SystemScope = TParamSystemScope::ssGlobal;

protected:
    virtual QString InternalGetBlobAsString() const { return QString(); }
    virtual QVariant InternalGetValue(const QString& name, const QVariant& companyId) const;
    virtual void InternalSetValue(const QString& name, const QVariant& value) {}
    virtual void InternalSetBlobAsString(const QString& value) {}
    /// Stream and blob hooks of remote items; local and session items keep nothing there.
    virtual void SaveToStream() {}
    virtual void LoadFromStream() {}
    virtual void SetBlobNull() {}

    QVariant FValue;
};

/// A parameter kept in "Params.ini" (or, for one that holds a secret, in the user's private
/// "Secrets.ini" beside it, mode 0600).
class TLocalParamItem : public TParamItem
{
public:
    using TParamItem::TParamItem;

protected:
    QVariant InternalGetValue(const QString& name, const QVariant& companyId) const override;
    void InternalSetValue(const QString& name, const QVariant& value) override;

private:
    QString fileName() const;
};

class TParamManager
{
public:
    TParamManager();
    ~TParamManager();
    TParamManager(const TParamManager&) = delete;
    TParamManager& operator=(const TParamManager&) = delete;

    /// The process-wide manager.
    static TParamManager& GetInstance();

    /// Registers a parameter. Throws for a name over 100 characters and for a name registered
    /// already (the first registration stays).
    TParamItem& RegisterParam(const QString& paramName, const QVariant& defaultValue,
                              TParamSystemScope systemScope = TParamSystemScope::ssGlobal,
                              TParamPersistenceScope persistenceScope = TParamPersistenceScope::psLocal,
                              TParamEncryption encryption = TParamEncryption::peEncryptionOff);
    /// Throws EParamNotFound ("Parameter '%s' not found.") for an unknown name.
    TParamItem& ParamByName(const QString& name) const;
    bool HasParam(const QString& name) const { return FindParam(name) != nullptr; }
    TParamItem* FindParam(const QString& name) const;
    QVariant GetParamValue(const QString& name) const { return ParamByName(name).Value(); }
    void SetParamValue(const QString& name, const QVariant& value) { ParamByName(name).SetValue(value); }
    /// Nothing to reload: no remote parameters are kept.
    void Refresh() {}

    /// The folder of the parameter file, with a trailing "/": the user's configuration folder
    /// [+ AppDataCompanyFolder] + the executable's base name; created when missing, on every call.
    QString AppDataFolder() const;
    QString ParamFileName() const { return AppDataFolder() + QStringLiteral("Params.ini"); }
    QString SecretsFileName() const { return AppDataFolder() + QStringLiteral("Secrets.ini"); }
    static QString GetExeBaseName();

    /// Section and key helpers of our own caseless INI files (no cache; writes are atomic).
    static QString ReadIniValue(const QString& fileName, const QString& section, const QString& key);
    static void WriteIniValue(const QString& fileName, const QString& section, const QString& key,
                              const QString& value);
    /// A value as the text stored for it: numbers with ".", Booleans "True"/"False", null empty.
    static QString ValueToText(const QVariant& value);

    QString AppDataCompanyFolder;
    QVariant CompanyID;
    QVariant UserID;

    /// The lock of every value operation (re-entrant).
    std::recursive_mutex& Lock() const { return FLock; }

private:
    std::unique_ptr<TParamItem> CreateParamItem(TParamPersistenceScope scope);

    QHash<QString, std::shared_ptr<TParamItem>> FParams; // by lower-case name
    mutable std::recursive_mutex FLock;
};
