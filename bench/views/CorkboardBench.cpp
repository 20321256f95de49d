// The corkboard with 1,000 cards. Targets: laying the board out takes under 50 ms; painting one
// viewport of cards takes under 16 ms; one step of a drag (the card moved, the insert marker found,
// the viewport painted) stays under 16 ms, so a drag keeps 60 frames a second.
#include "../BenchSize.h"
#include "views/corkboard/CorkBoard.h"
#include "views/corkboard/CorkboardGraphics.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Board
{
    std::unique_ptr<TCorkBoardAligned> board = std::make_unique<TCorkBoardAligned>();
    QImage frame = QImage(1200, 800, QImage::Format_ARGB32_Premultiplied);

    Board()
    {
        board->ImagesProvider = &TdmCorkboardGraphics::GetInstance();
        board->EnableAnimatedMove = false;
        board->OnGetCardTitleAsHtml = [](const TCardObject* c) { return "<b>" + c->DataSourceObj() + "</b>"; };
        board->OnGetCardTextAsHtml = [](const TCardObject*) {
            return QStringLiteral("The first snow came early that year, before the last of the apples were in.");
        };
        board->resize(1200, 800);
        board->show();
        QApplication::processEvents();
        for (int i = 0, cards = BenchSize::Of(1000, 12); i < cards; ++i)
            board->AddCard(QStringLiteral("Card %1").arg(i), QPoint(), -1, false, false, false);
    }
    void paint()
    {
        QPainter p(&frame);
        board->render(&p);
    }
};

void BM_CorkboardLayout1000(benchmark::State& state)
{
    Board b;
    for (auto _ : state) {
        // Move every card away first so that each run lays out all of them.
        for (TCardObject* c : b.board->CardList())
            c->Position(QPointF(0, 0));
        b.board->ArrangeCards(false, true, false);
    }
}

void BM_CorkboardPaintViewport(benchmark::State& state)
{
    Board b;
    b.board->ArrangeCards(false, true, false);
    for (auto _ : state)
        b.paint();
}

void BM_CorkboardDragStep(benchmark::State& state)
{
    Board b;
    b.board->ArrangeCards(false, true, false);
    TCardObject* dragged = b.board->CardList().at(5);
    const QPoint from = b.board->CardPosToControlPos(dragged->GetTextRect().center());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(b.board->viewport(), &press);
    int step = 0;
    for (auto _ : state) {
        const QPointF to(from.x() + (step % 400), from.y() + (step % 300));
        ++step;
        QMouseEvent move(QEvent::MouseMove, to, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b.board->viewport(), &move);
        b.paint();
    }
}

} // namespace

BENCHMARK(BM_CorkboardLayout1000)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(20));
BENCHMARK(BM_CorkboardPaintViewport)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(30));
BENCHMARK(BM_CorkboardDragStep)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(60));
