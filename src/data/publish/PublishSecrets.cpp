/*
 * Keeps upload passwords in one JSON file, nested as "publish", then the project key, then the
 * publish target. Every public read or change takes the same lock, loads the whole file and works
 * on that copy in memory. Changes are written back as a whole file that replaces the old one, and
 * only when there is something to change. A file that exists but cannot be understood reads as
 * having no passwords, while storing into it is refused.
 */
#include "data/publish/PublishSecrets.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

#include <cstring>
#include <mutex>
#include <sys/stat.h>

using nlohmann::json;

namespace {

// Held across load, change and save, so that two threads cannot each load the old content and lose
// one of the changes. The helpers below do not take it; their callers must hold it.
std::mutex gSecretsLock;

// Joins the two names with "/", so one publish type can hold a separate password for each
// protocol. Changing either name would orphan the passwords already stored under it.
std::string TargetKey(TPublishType type, TFileServerProtocol protocol)
{
    return (AppCommonTypes::GetPublishTypeName(type) + u'/' + AppCommonTypes::GetFileServerProtocolName(protocol))
        .toStdString();
}

/// The whole file; an empty object when there is none. `ok` turns false when a file exists but
/// cannot be read or parsed, so that a write does not replace what it could not read.
json LoadAll(const QString& path, bool* ok = nullptr)
{
    if (ok)
        *ok = true;
    QFile f(path);
    if (!f.exists())
        return json::object();
    if (!f.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return json::object();
    }
    // A file that others can read is narrowed to its owner before anything else.
    if (f.permissions()
        & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther))
        ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR);
    const QByteArray data = f.readAll();
    // The last argument turns parse exceptions off: bad text gives a discarded value, which is not
    // an object. A file of zero bytes or one holding a plain array therefore also ends with `ok`
    // false.
    json all = json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (all.is_object())
        return all;
    if (ok)
        *ok = false;
    return json::object();
}

void SaveAll(const QString& path, const json& all)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw EAppBaseException(QStringLiteral("Cannot create the folder of the secrets file: ") + dir);

    // Written to a private new file (0600 from the start, never wider) and renamed over the old one.
    const std::string text = all.dump(1);
    // The file error is turned into the exception type that callers of the store are told to
    // expect.
    try {
        QzFileUtils::WriteFileReplacing(path, QByteArray(text.data(), qsizetype(text.size())), 0600);
    } catch (const EFileOpError& e) {
        throw EAppBaseException(QStringLiteral("Cannot write the secrets file: ") + e.Message());
    }
}

} // namespace

QString TPublishSecrets::FilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/secrets.json");
}

QString TPublishSecrets::ReadPassword(const QString& aProjectFolder, TPublishType aType, TFileServerProtocol aProtocol)
{
    // Each level is checked for its type before going deeper, since taking a string from another
    // JSON type would throw. An unreadable file gives an empty password, just like a missing
    // entry.
    std::lock_guard lock(gSecretsLock);
    const json all = LoadAll(FilePath());
    const auto pub = all.find("publish");
    if (pub == all.end() || !pub->is_object())
        return {};
    const auto prj = pub->find(QzFileUtils::ProjectKey(aProjectFolder).toStdString());
    if (prj == pub->end() || !prj->is_object())
        return {};
    const auto it = prj->find(TargetKey(aType, aProtocol));
    if (it == prj->end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

void TPublishSecrets::WritePasswords(const QString& aProjectFolder, const std::vector<TEntry>& aEntries)
{
    std::lock_guard lock(gSecretsLock);
    const QString path = FilePath();
    bool readable = true;
    json all = LoadAll(path, &readable);
    if (!readable)
        throw EAppBaseException(QStringLiteral("The secrets file cannot be read; it was left as it is: ") + path);
    // A reference into `all`, so edits made through it reach the save below. A missing "publish"
    // is created here as null and then becomes an object.
    json& pub = all["publish"];
    if (!pub.is_object())
        pub = json::object();
    const std::string prjKey = QzFileUtils::ProjectKey(aProjectFolder).toStdString();
    json prj = pub.contains(prjKey) && pub[prjKey].is_object() ? pub[prjKey] : json::object();
    const json before = prj;
    for (const TEntry& e : aEntries) {
        const std::string key = TargetKey(e.PublishType, e.Protocol);
        if (e.Password.isEmpty())
            prj.erase(key);
        else
            prj[key] = e.Password.toStdString();
    }
    // Storing the password that is already there, or removing one that never was, ends here
    // without a write.
    if (prj == before && (pub.contains(prjKey) || prj.empty()))
        return; // nothing changed: the file is left alone
    // Removing a project's last password drops its key too, so no empty entry stays behind.
    if (prj.empty())
        pub.erase(prjKey);
    else
        pub[prjKey] = prj;
    SaveAll(path, all);
}

void TPublishSecrets::ForgetProject(const QString& aProjectFolder)
{
    std::lock_guard lock(gSecretsLock);
    const QString path = FilePath();
    // No readable flag is needed: an unreadable file loads as an empty object, has no "publish"
    // and returns below before the save.
    json all = LoadAll(path);
    const auto pub = all.find("publish");
    if (pub == all.end() || !pub->is_object() || !pub->contains(QzFileUtils::ProjectKey(aProjectFolder).toStdString()))
        return;
    pub->erase(QzFileUtils::ProjectKey(aProjectFolder).toStdString());
    SaveAll(path, all);
}
