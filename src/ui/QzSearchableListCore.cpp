/*
 * Turns paths into the text and HTML of list rows and moves the keyboard between a search box and
 * a tree. PathRowHtml cuts a row at its last delimiter and has MarkMatches convert each half.
 * TQzSearchListKeys filters the events of both widgets and passes key presses to SearchKey or
 * TreeKey, where true swallows the key and false lets the widget handle it. Keys that SearchKey
 * sends on to the tree pass through the same filter and so reach TreeKey first.
 */
#include "ui/QzSearchableListCore.h"
#include "foundation/QzFileUtils.h"

#include "ui/QzHtmlUtils.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <vector>

namespace QzChooserText {

QString RelativeToRoot(const QString& path, const QString& root)
{
    const QString base = QzFileUtils::RemoveTrailingPathDelimiters(root);
    if (base.isEmpty())
        return path;
    // This base itself ends in the delimiter, so the boundary test below would look for a second
    // "/" and fail; "/etc/x" gives "etc/x" here.
    if (base == QLatin1String("/"))
        return path.startsWith(u'/') ? path.mid(1) : path;
    if (path == base || path == base + u'/')
        return QString();
    // The character after the prefix must be "/": with base "/a/b", "/a/b/c" gives "c" but "/a/bc"
    // comes back whole.
    if (path.size() > base.size() && path.startsWith(base, Qt::CaseSensitive) && path.at(base.size()) == u'/')
        return path.mid(base.size() + 1);
    return path;
}

QString WithDelimiter(const QString& relativePath, const QString& delim)
{
    if (delim.isEmpty() || delim == QLatin1String("/"))
        return relativePath;
    QString s = relativePath;
    return s.replace(u'/', delim);
}

QString TrimSearch(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 32)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

QString MarkMatches(const QString& plain, const QString& search, const QString& open, const QString& close,
                    qsizetype from, qsizetype to)
{
    if (to < 0 || to > plain.size())
        to = plain.size();
    from = qBound<qsizetype>(0, from, to);
    std::vector<qsizetype> hits;
    // An empty search would match without advancing and never end the loop. Stepping by the search
    // length keeps hits apart: "aa" in "aaa" is found once.
    if (!search.isEmpty())
        for (qsizetype i = plain.indexOf(search, 0, Qt::CaseInsensitive); i >= 0;
             i = plain.indexOf(search, i + search.size(), Qt::CaseInsensitive))
            hits.push_back(i);
    QString html;
    qsizetype pos = from;
    for (qsizetype hit : hits) {
        // The hit is clipped to the range. For "ab/cd" and search "b/c" (hit 1), the range [0, 2)
        // marks "b" and [2, 5) marks "/c".
        const qsizetype a = qMax(hit, from), b = qMin(hit + search.size(), to);
        if (a >= b)
            continue;
        html += plain.mid(pos, a - pos).toHtmlEscaped();
        // the search text as typed stands in for the letters it matched
        html += open + search.mid(a - hit, b - a).toHtmlEscaped() + close;
        pos = b;
    }
    html += plain.mid(pos, to - pos).toHtmlEscaped();
    return html;
}

QString PathRowHtml(const QString& plain, const QString& delim, const QString& search)
{
    const QString b = QStringLiteral("<b>"), eb = QStringLiteral("</b>");
    // The delimiter goes to the second half: "ab/cd" has "ab" in grey and "/cd" outside it. A
    // delimiter at 0 leaves no folder part to grey.
    const qsizetype p = delim.isEmpty() ? -1 : plain.lastIndexOf(delim);
    if (p <= 0)
        return MarkMatches(plain, search, b, eb);
    return TQzHtmlUtils::WrapAsGraySpan(MarkMatches(plain, search, b, eb, 0, p)) + MarkMatches(plain, search, b, eb, p);
}

} // namespace QzChooserText

TQzSearchListKeys::TQzSearchListKeys(QLineEdit* search, TQzStringTree* tree, QObject* owner)
    : QObject(owner), FSearch(search), FTree(tree)
{
    search->installEventFilter(this);
    tree->installEventFilter(this);
}

bool TQzSearchListKeys::TryFocusSearch()
{
    if (!FSearch || !FSearch->isVisible() || !FSearch->isEnabled())
        return false;
    FSearch->setFocus(Qt::OtherFocusReason);
    return true;
}

bool TQzSearchListKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        if (watched == FSearch.data())
            return SearchKey(e);
        if (watched == FTree.data())
            return TreeKey(e);
    }
    return QObject::eventFilter(watched, event);
}

bool TQzSearchListKeys::SearchKey(QKeyEvent* e)
{
    // The keypad's Enter carries KeypadModifier, which must not count as a modifier held by the
    // user.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier || !FTree)
        return false;
    switch (e->key()) {
    case Qt::Key_Down:
        FTree->setFocus(Qt::OtherFocusReason);
        if (FTree->SelectedCount() == 0)
            FTree->SelectTopmostNode();
        return true;
    case Qt::Key_PageDown: {
        FTree->setFocus(Qt::OtherFocusReason);
        // The copy carries no text, so TreeKey lets it pass and the tree itself does the paging.
        QKeyEvent copy(QEvent::KeyPress, e->key(), e->modifiers());
        QCoreApplication::sendEvent(FTree.data(), &copy);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (OnSearchEnter) {
            OnSearchEnter();
            return true;
        }
        QKeyEvent copy(QEvent::KeyPress, e->key(), e->modifiers());
        QCoreApplication::sendEvent(FTree.data(), &copy);
        return true;
    }
    case Qt::Key_Escape: return OnSearchEscape ? OnSearchEscape() : false;
    default: return false;
    }
}

bool TQzSearchListKeys::TreeKey(QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const int key = e->key();
    if (mods == Qt::NoModifier) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return OnTreeEnter ? OnTreeEnter() : false;
        if (key == Qt::Key_Escape) {
            if (OnTreeEscape)
                return OnTreeEscape();
            TryFocusSearch();
            return true;
        }
        if (key == Qt::Key_Up) {
            const TQzPVirtualNodeList sel = FTree->SelectedNodes();
            PVirtualNode first = FTree->GetFirstVisibleChild(FTree->RootNode());
            // Only the top row hands Up over; on other rows, or when the box cannot take the
            // focus, the key is left to the tree.
            if (first && !sel.isEmpty() && sel.first() == first && TryFocusSearch())
                return true;
            return false;
        }
    }
    if (!FSearch || !FSearch->isVisible() || !FSearch->isEnabled())
        return false;
    if (key == Qt::Key_Backspace && mods == Qt::NoModifier) {
        TryFocusSearch();
        // end(false) drops a selection, so backspace removes the last character rather than the
        // selected text.
        FSearch->end(false);
        FSearch->backspace();
        return true;
    }
    const QString text = e->text();
    // Shift may be held, but not Ctrl, Alt or Meta. Codes below 32 and 127 (Delete) stay with the
    // tree, as does text of two UTF-16 units.
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && text.size() == 1
        && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127) {
        TryFocusSearch();
        FSearch->setText(text);
        FSearch->end(false);
        return true;
    }
    return false;
}
