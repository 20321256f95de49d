#pragma once

// The check of a combined Word document: each source document's text must come back, paragraph by
// paragraph and in order, as its part of the combined document. Paragraphs are compared by their
// visible text with blanks collapsed (breaks and tabs count as blanks); paragraphs without text are
// left out, since the breaks put between the documents add some.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace CombinedDocCheck {

/// The body paragraphs of a .docx that hold visible text, tables' cells included, in document
/// order; nothing for a file our engine does not read (a .doc); raises when a .docx cannot be read.
std::optional<QStringList> BodyParagraphs(const QString& aDocxPath);

/// The indexes of the sources whose text does not come back as their part of `aCombined`: a source
/// whose paragraphs are not found in order after the part before it, the two parts around text that
/// belongs to no source (the first or the last one when the text comes before or after every part). A source given as nothing (unread) is not
/// checked: whatever stands between its neighbours is taken as its part.
QList<int> DifferingParts(const QList<std::optional<QStringList>>& aSources, const QStringList& aCombined);

} // namespace CombinedDocCheck
