#pragma once

// What the searchable pickers share: the text of a row relative to the folder being listed, the
// HTML of a row with the search text marked and the folder part grey, and the keys that move
// between the search box and the list (typing in the list goes on in the search box).

#include "ui/QzStringTree.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLineEdit;

namespace QzChooserText {

/// The path below `root`: the root removed once, as a prefix that ends at a "/" boundary, with
/// exact case (names that differ in case are different folders here). Inner occurrences of the
/// root's text stay. Empty for the root itself; the path unchanged when it is not below the root.
/// The value written into settings, so it must never lose more than the root.
QString RelativeToRoot(const QString& path, const QString& root);
/// A relative path with "/" written as `delim` (callers that store "\" in older settings).
QString WithDelimiter(const QString& relativePath, const QString& delim);
/// Blanks and control characters removed at both ends.
QString TrimSearch(const QString& text);
/// The plain text as HTML: escaped, each occurrence of `search` (case ignored) shown as the search
/// text as typed between `open` and `close`. Only [from, to) of the text is converted; matches are
/// found on the whole text, so a match across `from` or `to` is marked on both sides.
QString MarkMatches(const QString& plain, const QString& search, const QString& open, const QString& close,
                    qsizetype from = 0, qsizetype to = -1);
/// A path row: matches in bold and the folder part (up to its last `delim`) grey.
QString PathRowHtml(const QString& plain, const QString& delim, const QString& search);

} // namespace QzChooserText

/// Keys of a search box over a list: Down and Page Down go to the list (Down selects the top row when
/// nothing is selected); in the list, Up on the top row and Esc go back to the search box, and a
/// typed character or Backspace continues in the search box (a character replaces the whole search
/// text). Enter is handed to the form's handlers. Esc in the search box is left to the form.
class TQzSearchListKeys : public QObject
{
    Q_OBJECT
public:
    TQzSearchListKeys(QLineEdit* search, TQzStringTree* tree, QObject* owner);

    /// Enter (no modifier) in the list; answers whether the key is consumed.
    std::function<bool()> OnTreeEnter;
    /// Enter in the search box; without a handler the key goes to the list.
    std::function<void()> OnSearchEnter;
    /// Esc in the search box; without a handler the form handles it.
    std::function<bool()> OnSearchEscape;
    /// Esc in the list; without a handler it focuses the search box.
    std::function<bool()> OnTreeEscape;

    /// Focuses the search box when it can take the focus; answers whether it did.
    bool TryFocusSearch();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool SearchKey(QKeyEvent* e);
    bool TreeKey(QKeyEvent* e);

    QPointer<QLineEdit> FSearch;
    QPointer<TQzStringTree> FTree;
};
