// Pictures of the string tree: HTML cells with a hot row and row colours, a filter applied, and the
// cell text viewer.
#include "ShotRegistry.h"

#include "ui/QzHtmlVirtualTreePainter.h"
#include "ui/VirtualTreeFilterImplementer.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Draws one sample tree in two states, with a hot row and with a filter, and a separate text
// viewer that needs no tree. The texts are kept in a hash keyed by node, and the tree's own text
// callback and the HTML callback both read it. A cell is first offered to the HTML callback, which
// either returns markup or leaves the cell to the tree. The filter is set up after the rows exist,
// and only when a search box was asked for.
struct Row
{
    QString name, status, words, note;
};

class SampleTree : public QWidget, public IHtmlTreePainterSupport
{
public:
    // Order matters here: the text callback is set before the first node is added, and the filter
    // is made last, over a finished tree.
    explicit SampleTree(bool withSearch)
    {
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(6, 6, 6, 6);
        if (withSearch) {
            search = new QLineEdit(this);
            search->setPlaceholderText(QStringLiteral("Filter"));
            lay->addWidget(search);
        }
        tree = new TQzStringTree(this);
        lay->addWidget(tree);
        tree->Model()->SetColumns(
            {QStringLiteral("Name"), QStringLiteral("Status"), QStringLiteral("Words"), QStringLiteral("Note")});
        tree->Model()->OnGetText = [this](PVirtualNode n, int c) {
            // Indexing a QHash that is not const adds an empty row for an unknown node. A text
            // asked for between AddChild and insert therefore comes out empty, and the insert then
            // replaces that entry.
            const Row& r = rows[n];
            switch (c) {
            case 0: return r.name;
            case 1: return r.status;
            case 2: return r.words;
            default: return r.note;
            }
        };
        tree->EnableHtmlTags = true;                  // the Note column carries tagged text
        tree->EnableHotNodeBackgroundColor(0xFFF3E5); // a lighter blue than the selection
        // Colours are written blue, green, red, as the light blue above shows, so 0xE0E0FF is a
        // pale red. "04 Night watch" is the one sample row with the status Cut.
        tree->RowBackgroundConditionList() << TQzTreeRowColorCondition{1, QStringLiteral("Cut"), 0xE0E0FF};
        tree->OnBeforeCellPaint = &TQzVirtualTreeUtils::EventHandler_BeforeCellPaint;
        painter = std::make_unique<TQzHtmlVirtualTreePainter>(tree, this, QStringLiteral(".path { color: #808080; }"));

        // Puts a node and its texts in together, so that both callbacks find the row under the
        // node's pointer. A null parent makes a top-level row.
        auto add = [this](PVirtualNode parent, Row r) {
            PVirtualNode n = tree->Model()->AddChild(parent);
            rows.insert(n, std::move(r));
            return n;
        };
        PVirtualNode book = add(nullptr, {"The Lighthouse Keeper", "", "84,210", "<B>Book</B> one of two"});
        PVirtualNode p1 = add(book, {"Part One: Arrival", "", "41,380", ""});
        add(p1, {"01 Storm over the harbour", "Final", "3,412", "Opening <I>scene</I>"});
        add(p1, {"02 The keeper's log", "Draft", "2,877", "<FONT COLOR=#C00000>check dates</FONT COLOR>"});
        add(p1, {"03 Letters from Anna", "Revised", "4,105", ""});
        add(p1, {"04 Night watch", "Cut", "1,960", "moved to part two"});
        PVirtualNode p2 = add(book, {"Part Two: The Long Winter", "", "42,830", ""});
        add(p2, {"05 Ice on the rocks", "Draft", "3,020", ""});
        add(p2, {"06 The supply boat", "Final", "2,544", "<B>key</B> turning point"});
        add(p2, {"07 A light goes out", "Draft", "3,988", ""});
        PVirtualNode notes = add(nullptr, {"Research notes", "", "12,045", ""});
        add(notes, {"Lighthouse history", "Final", "5,230", ""});
        add(notes, {"Winter storms of 1911", "Revised", "6,815", "sources in <U>library</U>"});
        tree->expandAll();
        tree->header()->resizeSection(0, 250);
        tree->header()->resizeSection(1, 90);
        tree->header()->resizeSection(2, 70);
        if (search)
            filter = std::make_unique<TVirtualTreeFilterImplementer>(tree, search, QList<int>{0}, true);
    }

    // Sets handled to true at the start, so an empty string returned with it means a blank cell
    // and not a cell for the tree to draw. Sample text from the name and status columns is escaped
    // because the result is read as HTML.
    QString GetHtmlForCell(PVirtualNode n, int c, bool& handled, bool) override
    {
        const Row& r = rows[n];
        handled = true;
        switch (c) {
        case 0:
            // Rows with children get a bold name and a count: "Part One: Arrival" has four
            // children and ends in (4), while "04 Night watch" has none and shows its plain name.
            if (n->ChildCount() > 0)
                return QStringLiteral("<b>%1</b> <span class='path'>(%2)</span>")
                    .arg(r.name.toHtmlEscaped())
                    .arg(n->ChildCount());
            return r.name.toHtmlEscaped();
        case 1: {
            if (r.status.isEmpty())
                return QString();
            // A status that is none of the three named here takes the last colour, as "Revised"
            // does.
            const char* colour = r.status == QLatin1String("Final") ? "#2a8a2a"
                : r.status == QLatin1String("Draft")                ? "#c07000"
                : r.status == QLatin1String("Cut")                  ? "#a00000"
                                                                    : "#2050c0";
            // Both values go in with one arg call, so a percent sign in the status cannot be taken
            // for a place marker.
            return QStringLiteral("<span style='color:%1'>&#9679;</span> %2")
                .arg(QLatin1String(colour), r.status.toHtmlEscaped());
        }
        case 2: return QStringLiteral("<span style='color:#505050'>%1</span>").arg(r.words);
        default: handled = false; return QString(); // tagged text, drawn by the tree
        }
    }

    // Makes the row with this name hot by sending the viewport a mouse move without buttons, aimed
    // at the middle of its first cell. The row must be on view, or visualRect has no place to
    // give. A name that no row has does nothing.
    void hover(const QString& name)
    {
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            if (it.value().name != name)
                continue;
            const QPoint at = tree->visualRect(tree->IndexOf(it.key())).center();
            QMouseEvent move(QEvent::MouseMove, at, tree->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(tree->viewport(), &move);
        }
    }

    TQzStringTree* tree = nullptr;
    QLineEdit* search = nullptr;
    QHash<PVirtualNode, Row> rows;
    // The painter and the filter are members, so they are destroyed before QWidget deletes its
    // children, the tree and the search box they were given.
    std::unique_ptr<TQzHtmlVirtualTreePainter> painter;
    std::unique_ptr<TVirtualTreeFilterImplementer> filter;
};

} // namespace

QUIRE_SHOT(StringTreeHtmlCells, 640, 360)
{
    auto* w = new SampleTree(false);
    w->tree->SelectByCellText(QStringLiteral("03 Letters from Anna"), 0, false);
    // The move waits for the event loop, so it comes after the caller has the widget and can lay
    // it out. Passing w as context drops the call if the widget is deleted first.
    QTimer::singleShot(0, w, [w] { w->hover(QStringLiteral("06 The supply boat")); });
    return w;
}

QUIRE_SHOT(StringTreeFiltered, 640, 260)
{
    auto* w = new SampleTree(true);
    // The text is set after the constructor has tied the filter to the box. The spaces around the
    // word are part of the sample.
    w->search->setText(QStringLiteral("  the "));
    return w;
}

QUIRE_SHOT(StringTreeCellTextViewer, 603, 374)
{
    return TQzStringTree::CreateCellTextViewer(
        QStringLiteral("02 The keeper's log\n\nThe log begins on the first of November. Every entry names the "
                       "weather, the oil used and the ships that passed. Check the dates against the harbour "
                       "records before the second draft."));
}
