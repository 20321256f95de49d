// quire_dbcheck <file>: checks the integrity of one of the program's database files ("file.metad",
// "project.metad", "UserCentralDB.metad", ...) with the program's own collations, which a stock
// sqlite3 shell lacks. Prints what the check finds ("ok" when sound). A file left with the journal of
// an unfinished write is checked from a private copy rolled back as the program would; a note on
// the error output says so.
// Exit codes: 0 sound, 1 problems found, 2 the file could not be checked.

#include "data/QzDbIntegrity.h"

#include <QString>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s <database file>\n", argc > 0 ? argv[0] : "quire_dbcheck");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    try {
        QString note;
        const QStringList lines = QzDbIntegrity::CheckDatabaseIntegrity(path, &note);
        if (!note.isEmpty())
            std::fprintf(stderr, "%s\n", note.toLocal8Bit().constData());
        for (const QString& line : lines)
            std::printf("%s\n", line.toLocal8Bit().constData());
        return lines == QStringList{QStringLiteral("ok")} ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
