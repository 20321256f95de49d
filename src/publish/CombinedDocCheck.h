#pragma once

// The guard of a combined Word document against words the office lost: every word of each source
// document must come back, in order, in the combined document. What the office shows in another
// form is read the way it shows it: a drop cap runs on into its word, a symbol-font character is its
// character; a source's field results are not required (the office updates dates and the like), while
// in the combined document a word counts wherever it stands, a field's result included (the office
// writes links as fields); text the combined document has beyond the sources' (breaks, updated
// fields) is no loss. A field's or a link's edge ends a word on both sides, and a source's word the
// office joined to such extra text (a field's result moved out of its field) is found inside it.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace CombinedDocCheck {

/// The words of a document's body, tables' cells included, in document order, read as the guard
/// compares them (for the sources and the combined document alike); nothing for a file our engine
/// does not read (a .doc); raises when a .docx cannot be read.
std::optional<QStringList> Words(const QString& aDocxPath);

/// The words of the combined document as `Words` reads them, fields' results included.
std::optional<QStringList> CombinedWords(const QString& aDocxPath);

/// The words of the combined document as `CombinedWords` reads them, but none of a table of
/// contents' or an index's result: an update of the indexes replaces it, so a source's text that went
/// into one is text the writer loses.
std::optional<QStringList> CombinedWordsOutsideIndexes(const QString& aDocxPath);

/// The indexes of the sources some of whose words are missing from `aCombined`: each source's words
/// are looked for in order after those of the sources before it; words of the combined document
/// that belong to no source are passed over. A source given as nothing (unread) is not checked.
/// `aNoneFound`, when given, receives those of them of which no word came back at all; `aFound`, how
/// many words of each source came back.
QList<int> SourcesWithMissingWords(const QList<std::optional<QStringList>>& aSources, const QStringList& aCombined,
                                   QList<int>* aNoneFound = nullptr, QList<qsizetype>* aFound = nullptr);

} // namespace CombinedDocCheck
