#pragma once

// Folder entries whose names cannot be read as text. Linux stores a name as bytes; this program
// works with names as text (UTF-8), and a name that is not valid UTF-8 does not come back from
// its text: a path built from it names no file. Walks leave such entries out and note them here,
// and the project tells the writer which names to rename. Nothing on disk is changed.

#include <QByteArray>
#include <QString>
#include <QStringList>

class TUnreadableNames
{
public:
    /// True when `rawName`, as the folder stores it, does not come back from its text.
    static bool IsUnreadable(const QByteArray& rawName);
    /// `rawName` shown to people: its text where it is text, each other byte as "\xHH".
    static QString Shown(const QByteArray& rawName);
    /// Remembers the entry `rawName` of `folder`, found by a walk.
    static void Note(const QString& folder, const QByteArray& rawName);
    /// The entries noted in `folder` and below it, shown relative to it and sorted; they are
    /// forgotten (a later walk notes them again).
    static QStringList Take(const QString& folder);
    /// The message for the writer about the entries noted in the project `folder` and below, also
    /// written to the log; empty when there are none. The entries are forgotten.
    static QString TakeNotice(const QString& folder);
};
