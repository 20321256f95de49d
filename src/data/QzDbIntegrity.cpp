#include "data/QzDbIntegrity.h"

#include "data/QzRecordCodecs.h"
#include "data/QzSQLRestServerDB.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>

namespace QzDbIntegrity {

namespace {

// The journal a rollback-journal database leaves beside itself while a write is open; after a crash
// it is still there ("hot") and the next writer rolls the interrupted write back.
QString JournalOf(const QString& filePath)
{
    return filePath + QStringLiteral("-journal");
}

} // namespace

QStringList CheckDatabaseIntegrity(const QString& filePath, QString* note)
{
    if (note)
        note->clear();
    QString checked = filePath;
    QTemporaryDir copyDir;
    if (QFileInfo(JournalOf(filePath)).size() > 0 && QFileInfo::exists(filePath)) {
        // A journal left by a crash (or by a write under way): a read-only connection may not roll
        // it back and fails. The file is checked as the program would find it, from a private copy
        // of the file and its journal, which the copy's own connection rolls back; the original
        // stays as it is.
        if (!copyDir.isValid())
            throw EQzDbError(QStringLiteral("Cannot make a private copy to check ") + filePath);
        checked = copyDir.filePath(QStringLiteral("check.db"));
        if (!QFile::copy(filePath, checked) || !QFile::copy(JournalOf(filePath), JournalOf(checked)))
            throw EQzDbError(QStringLiteral("Cannot make a private copy to check ") + filePath);
        QFile::setPermissions(checked, QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(JournalOf(checked), QFile::ReadOwner | QFile::WriteOwner);
        if (note)
            *note = QStringLiteral("The file has a journal left by an unfinished write; a private copy was checked "
                                   "after rolling that write back, as the program does when it opens the file.");
    }
    sqlite3* raw = nullptr;
    // The file itself read-only: checking must never change it, nor create one that is missing.
    const int flags = checked == filePath ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    const int rc = sqlite3_open_v2(QFile::encodeName(checked).constData(), &raw, flags, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, &sqlite3_close_v2);
    const auto fail = [&](const QString& what) {
        const QString msg = raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString::fromUtf8(sqlite3_errstr(rc));
        throw EQzDbError(what + QStringLiteral(" ") + filePath + QStringLiteral(": ") + msg);
    };
    if (rc != SQLITE_OK)
        fail(QStringLiteral("Cannot open"));
    sqlite3_busy_timeout(raw, TQzSQLRestServerDB::cBusyTimeoutMs);
    if (QzRecordCodecs::RegisterCollations(raw) != SQLITE_OK)
        fail(QStringLiteral("Cannot register the collations for"));
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
        fail(QStringLiteral("Cannot check"));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(st, &sqlite3_finalize);
    QStringList lines;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(st)) == SQLITE_ROW)
        lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    if (step != SQLITE_DONE)
        fail(QStringLiteral("Cannot check"));
    return lines;
}

} // namespace QzDbIntegrity
