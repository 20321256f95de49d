// The string tree on a 5,000-document project: 50 folders of 9 chapters of 10 scenes, HTML cells in
// 6 columns. Targets: a warm viewport paint under 16 ms, filtering under 50 ms.
#include "../BenchSize.h"
#include "ui/QzHtmlVirtualTreePainter.h"
#include "ui/VirtualTreeFilterImplementer.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Measures filling, painting, filtering and sorting a three-level string tree whose cells are
// drawn as HTML. Nodes hold no text of their own: plainText works it out from a node's place in
// the tree, and Support wraps the same text in markup for the painter. The fill benchmark builds
// its own trees, while the others share one Fixture made on first use, so each has to leave the
// tree in a state the next can start from. Sorting, which leaves the rows reordered, is registered
// last. main creates the application before any of this and drops the fixture before the
// application goes.
constexpr int kColumns = 6;

QString plainText(PVirtualNode n, int c)
{
    const int level = n->Level();
    const QString kind = level == 0 ? QStringLiteral("Folder")
        : level == 1                ? QStringLiteral("Chapter")
                                    : QStringLiteral("Scene");
    switch (c) {
    // Top-level nodes come through here too, so their Parent() must not be null. "Scene 7-3" is
    // the scene with index 3 in the chapter with index 7.
    case 0: return QStringLiteral("%1 %2-%3").arg(kind).arg(n->Parent()->Index()).arg(n->Index());
    case 1: return level == 2 ? QStringLiteral("Draft") : QStringLiteral("Revised");
    // Folder 16 gives 16 * 317 = 5072, which wraps to 72 and falls below folder 1's 317, so
    // sorting by this column really moves folders.
    case 2: return QString::number((n->Index() * 317 + level * 41) % 5000);
    // Both parts stay one digit, which keeps the date well formed: index 12 gives 1 + 3 and 2, so
    // 2026-04-12.
    case 3: return QStringLiteral("2026-0%1-1%2").arg(1 + n->Index() % 9).arg(n->Index() % 10);
    case 4: return QStringLiteral("Label %1").arg(n->Index() % 7);
    default: return QStringLiteral("notes about item %1").arg(n->Index());
    }
}

struct Support : IHtmlTreePainterSupport
{
    QString GetHtmlForCell(PVirtualNode n, int c, bool& handled, bool) override
    {
        handled = true;
        // Escaped before it goes into the markup below, so that a character such as < in a text
        // could not be read as a tag.
        const QString t = plainText(n, c).toHtmlEscaped();
        switch (c) {
        case 0: return QStringLiteral("<b>%1</b> <span style='color:#888888'>folder/path</span>").arg(t);
        case 1: return QStringLiteral("<span style='color:#2a7a2a'>&#9679;</span> %1").arg(t);
        case 2: return QStringLiteral("<i>%1</i> words").arg(t);
        case 3: return QStringLiteral("<span style='color:#555555'>%1</span>").arg(t);
        case 4: return QStringLiteral("<u>%1</u>").arg(t);
        default: return QStringLiteral("%1 <span style='color:#c00000'>match</span>").arg(t);
        }
    }
};

// At full size this makes 50 folders, 450 chapters and 4,500 scenes, 5,000 nodes in all; at the
// small size 2 + 18 + 36 = 56. Every AddChild falls between BeginUpdate and EndUpdate, which must
// stay paired.
void fill(TQzStringTree& tree)
{
    TQzTreeModel* m = tree.Model();
    m->BeginUpdate();
    for (int f = 0, folders = BenchSize::Of(50, 2); f < folders; ++f) {
        PVirtualNode folder = m->AddChild(nullptr);
        for (int c = 0; c < 9; ++c) {
            PVirtualNode chapter = m->AddChild(folder);
            for (int s = 0, scenes = BenchSize::Of(10, 2); s < scenes; ++s)
                m->AddChild(chapter);
        }
    }
    m->EndUpdate();
}

struct Fixture
{
    Support support;
    std::unique_ptr<TQzStringTree> tree = std::make_unique<TQzStringTree>();
    // Built with raw pointers to the tree and to support, so it is declared after both: members
    // are destroyed in reverse order and the painter goes first.
    std::unique_ptr<TQzHtmlVirtualTreePainter> painter;
    QImage image;

    Fixture()
    {
        QStringList cols;
        for (int i = 0; i < kColumns; ++i)
            cols << QStringLiteral("Column %1").arg(i);
        tree->Model()->SetColumns(cols);
        tree->Model()->OnGetText = plainText;
        painter =
            std::make_unique<TQzHtmlVirtualTreePainter>(tree.get(), &support, QStringLiteral("b { color: #202020; }"));
        fill(*tree);
        tree->expandAll();
        // Six columns of 170 take 1020 of the 1050 pixels set below, so every column is in view
        // and gets painted.
        for (int i = 0; i < kColumns; ++i)
            tree->header()->resizeSection(i, 170);
        // about 40 rows visible
        tree->resize(1050, tree->header()->sizeHint().height() + 40 * tree->DefaultNodeHeight() + 4);
        tree->show();
        // Showing and resizing take effect through events; they are handled here so that the image
        // is made at the viewport's final size.
        QApplication::processEvents();
        image = QImage(tree->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    void paint()
    {
        QPainter p(&image);
        tree->viewport()->render(&p);
    }
};

// Made on first use, gone before the application object.
std::unique_ptr<Fixture> gFixture;

Fixture& fixture()
{
    if (!gFixture)
        gFixture = std::make_unique<Fixture>();
    return *gFixture;
}

// The timed part covers making and destroying the tree as well as filling it, since the tree lives
// inside the loop.
void BM_ModelFill(benchmark::State& state)
{
    for (auto _ : state) {
        TQzStringTree tree;
        tree.Model()->SetColumns({"a", "b", "c", "d", "e", "f"});
        fill(tree);
        benchmark::DoNotOptimize(tree.Model()->rowCount());
    }
}
BENCHMARK(BM_ModelFill)->Unit(benchmark::kMillisecond);

void BM_ViewportPaintCold(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.painter->ResetCachedImages(); // drops every laid-out document
        state.ResumeTiming();
        f.paint();
    }
}
BENCHMARK(BM_ViewportPaintCold)->Unit(benchmark::kMillisecond);

void BM_ViewportPaintWarm(benchmark::State& state)
{
    Fixture& f = fixture();
    // One untimed paint fills the painter's cache, so the loop does not pay for laying out the
    // cells.
    f.paint();
    for (auto _ : state)
        f.paint();
    // rows in the viewport, to show what one paint covers
    int rows = 0;
    // Walks down from the top row until one starts below the viewport, so a row cut off at the
    // bottom edge still counts. 40 rows would give 240 cells.
    for (QModelIndex i = f.tree->indexAt(QPoint(1, 1));
         i.isValid() && f.tree->visualRect(i).top() < f.tree->viewport()->height(); i = f.tree->indexBelow(i))
        ++rows;
    state.counters["rows"] = rows;
    state.counters["cells"] = rows * kColumns;
}
BENCHMARK(BM_ViewportPaintWarm)->Unit(benchmark::kMillisecond);

void BM_FilterByText(benchmark::State& state)
{
    Fixture& f = fixture();
    QLineEdit box;
    TVirtualTreeFilterImplementer filter(f.tree.get(), &box, {}, true);
    for (auto _ : state) {
        // Aimed at the scenes under each folder's chapter 7, 50 * 10 = 500 rows at full size. The
        // cell text has a capital S, so the match must ignore case.
        filter.PerformFilter(QStringLiteral("scene 7-"));
        // Laying out at once puts that cost inside the timing and not in some later event.
        f.tree->doItemsLayout();
        state.PauseTiming();
        filter.PerformFilter(QString());
        f.tree->doItemsLayout();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FilterByText)->Unit(benchmark::kMillisecond);

void BM_FilterClear(benchmark::State& state)
{
    Fixture& f = fixture();
    QLineEdit box;
    TVirtualTreeFilterImplementer filter(f.tree.get(), &box, {}, true);
    for (auto _ : state) {
        // The reverse of BM_FilterByText: the filter is set and laid out untimed, and just its
        // removal is measured. The tree ends unfiltered for the next benchmark.
        state.PauseTiming();
        filter.PerformFilter(QStringLiteral("scene 7-"));
        f.tree->doItemsLayout();
        state.ResumeTiming();
        filter.PerformFilter(QString());
        f.tree->doItemsLayout();
    }
}
BENCHMARK(BM_FilterClear)->Unit(benchmark::kMillisecond);

void BM_SortByColumn(benchmark::State& state)
{
    Fixture& f = fixture();
    bool asc = true;
    for (auto _ : state) {
        // The direction flips on each run, so no run is handed rows already in the order it asks
        // for by the run before.
        f.tree->sortByColumn(2, asc ? Qt::AscendingOrder : Qt::DescendingOrder);
        f.tree->doItemsLayout();
        asc = !asc;
    }
}
BENCHMARK(BM_SortByColumn)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform when constructed. A platform already
    // set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A global would otherwise be destroyed after main returns, when app is gone, and widgets must
    // not outlive their application object.
    gFixture.reset();
    return 0;
}
