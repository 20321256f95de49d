#pragma once

#include "data/publish/PublishTypes.h"

#include <QString>
#include <vector>

/// The user's own store of upload passwords: one JSON file, readable by the user alone (mode 0600),
/// in the user's configuration folder, keyed by project folder and publish target. Passwords never
/// travel with the project folder, so a project copied elsewhere asks for them again.
class TPublishSecrets
{
public:
    struct TEntry
    {
        TPublishType PublishType;
        TFileServerProtocol Protocol;
        QString Password;
    };

    /// The stored password of that target of the project; empty when none is stored.
    static QString ReadPassword(const QString& aProjectFolder, TPublishType aType, TFileServerProtocol aProtocol);
    /// Stores the passwords of the listed targets of the project in one write; an empty password
    /// removes its entry. Raises `EAppBaseException` when the file cannot be written.
    static void WritePasswords(const QString& aProjectFolder, const std::vector<TEntry>& aEntries);
    /// Forgets every password of the project (the project was removed).
    static void ForgetProject(const QString& aProjectFolder);

    /// The secrets file: the user's configuration folder + "/secrets.json".
    static QString FilePath();
};
