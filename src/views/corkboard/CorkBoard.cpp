/*
 * Shows cards on a scrollable scene, places them in a grid and lets the user select, drag, add,
 * delete and edit them in place. The base board keeps the cards in FCardList, whose order drives
 * the layout, answers the cards' questions through callbacks set by the host, and reports changes
 * through further callbacks. ArrangeCards has CorkboardLayout compute a cell per list entry, then
 * moves the cards at once or in timer steps. Mouse and key handlers open an editor laid over the
 * viewport, and leaving it stores the text. The aligned board adds key navigation and reordering:
 * a drag shows a marker, and the release turns it into a new list order.
 */
#include "views/corkboard/CorkBoard.h"

#include "views/corkboard/CorkboardGraphics.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzCallbackGuard.h"

#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <utility>

TCorkBoard::TCorkBoard(QWidget* parent) : TQzImgView32(parent)
{
    // The scene has to be set before ResizeBoardBitmap runs at the end of the constructor, because
    // that method returns at once without one.
    setScene(new QGraphicsScene(this));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(40, 40);
    setMouseTracking(true);
    setBackgroundBrush(FBoardBgColor);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    FAnimationTimer = new QTimer(this);
    FAnimationTimer->setInterval(cAnimationIntervalMs);
    QzCallbackGuard::Connect(FAnimationTimer, &QTimer::timeout, this, QStringLiteral("TCorkBoard.AnimationTimerTick"),
                             [this] { AnimationTimerTick(); });
    FTextThrottle = new QTimer(this);
    FTextThrottle->setSingleShot(true);
    FTextThrottle->setInterval(cTextChangeThrottleMs);
    // Each textChanged restarts this single-shot timer, so it fires once typing has paused for
    // cTextChangeThrottleMs. FTextStored is set before the text is handed over, so that textEdited
    // stays true afterwards and Escape knows there is something to take back.
    QzCallbackGuard::Connect(FTextThrottle, &QTimer::timeout, this, QStringLiteral("TCorkBoard.TextChange"), [this] {
        if (FTextCard && textEdited() && FTextEditor->toPlainText() != FTextCard->Text()) {
            FTextStored = true;
            CardTextChanged(FTextCard, FTextEditor->toPlainText(), false);
        }
    });
    // The default clock is shared by the boards and starts at its first reading, so its value
    // means nothing by itself. The board uses it for differences between two clicks. Another
    // function may be put in its place to control the time.
    TickSource = [] {
        static QElapsedTimer clock = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return clock.elapsed();
    };
    ResizeBoardBitmap();
}

TCorkBoard::~TCorkBoard()
{
    // The editors' exit handlers must not reach cards being freed with the scene.
    if (FTitleEditor)
        FTitleEditor->removeEventFilter(this);
    if (FTextEditor)
        FTextEditor->removeEventFilter(this);
    // With both card pointers null, an exit handler or a text timer that still runs finds no card
    // to store on.
    FTitleCard = nullptr;
    FTextCard = nullptr;
}

qint64 TCorkBoard::now() const
{
    return TickSource ? TickSource() : 0;
}

void TCorkBoard::SetBoardBgColor(const QColor& c)
{
    FBoardBgColor = c;
    DrawCorkboardBackground();
}

// The cards are told of the new scale inside one update bracket, so the viewport is refreshed
// once. The arrangement runs even when the scale is unchanged, which makes a repeated call a way
// to lay the board out again.
void TCorkBoard::SetBoardScale(double scale)
{
    if (scale != FBoardScale) {
        BeginUpdate();
        FBoardScale = scale;
        for (TCardObject* c : std::as_const(FCardList))
            c->BoardScaleChanged();
        EndUpdate();
    }
    ArrangeCards(false, false, true);
}

// Null means no card is under the mouse. FHotCard is changed before the two repaints are
// requested, because the cards ask the board which one is hot, and the callback runs only on a
// real change.
void TCorkBoard::SetHotCard(TCardObject* card)
{
    if (FHotCard == card)
        return;
    TCardObject* old = FHotCard;
    FHotCard = card;
    if (old)
        old->update();
    if (card)
        card->update();
    if (AfterHotCardChanged)
        AfterHotCardChanged(card);
}

// Hands FHotCard to the callback, so the hot card must be set first, as mouseMoveEvent does. The
// comparison looks at the area alone: going from one card's title straight to another's raises no
// area event.
void TCorkBoard::SetCurrentCardArea(TCardArea area)
{
    if (FCurrentCardArea == area)
        return;
    FCurrentCardArea = area;
    if (AfterHotCardAreaChanged)
        AfterHotCardAreaChanged(FHotCard, area);
}

// ---- IBoard

QString TCorkBoard::GetCardText(const QGraphicsItem* aCard)
{
    if (!OnGetCardText)
        return QString();
    // The interface passes a plain graphics item, so the type is checked here. A null pointer
    // fails the cast too and throws, but only when a text handler is set; without one the answer
    // is an empty text.
    const auto* card = dynamic_cast<const TCardObject*>(aCard);
    if (!card)
        throw EAppBaseException(QStringLiteral("TCorkBoard.GetCardText: `aCard` must be TCardObject!"));
    return OnGetCardText(card);
}

QString TCorkBoard::GetCardTitle(const TCardObject* aCard)
{
    return OnGetCardTitle ? OnGetCardTitle(aCard) : QString();
}

bool TCorkBoard::CheckIsCardStack(const TCardObject* aCard)
{
    return OnCheckIsCardStack && OnCheckIsCardStack(aCard);
}

QString TCorkBoard::GetCardStampText(const TCardObject* aCard, QColor& aColor)
{
    return OnGetCardStampTextEvent ? OnGetCardStampTextEvent(aCard, aColor) : QString();
}

QString TCorkBoard::GetCardBkImageName(const TCardObject* aCard)
{
    return OnGetCardBkImageName ? OnGetCardBkImageName(aCard) : QString();
}

QString TCorkBoard::GetFileExt(const TCardObject* aCard)
{
    return OnGetFileExt ? OnGetFileExt(aCard) : QString();
}

QString TCorkBoard::GetCardTitleAsHtml(const TCardObject* aCard)
{
    return OnGetCardTitleAsHtml ? OnGetCardTitleAsHtml(aCard) : QString();
}

QString TCorkBoard::GetCardFooterAsHtml(const TCardObject* aCard)
{
    return OnGetCardFooterAsHtml ? OnGetCardFooterAsHtml(aCard) : QString();
}

QString TCorkBoard::GetCardTextAsHtml(const TCardObject* aCard)
{
    return OnGetCardTextAsHtml ? OnGetCardTextAsHtml(aCard) : QString();
}

bool TCorkBoard::IsCardSelected(const TCardObject* aCard) const
{
    // Compares pointers and never reads through aCard.
    return std::find(FSelectedCards.begin(), FSelectedCards.end(), aCard) != FSelectedCards.end();
}

// ---- cards

TCardObject* TCorkBoard::AddCard(const QString& aDataSrc, const QPoint& aPoint, int aIndex, bool aSelectCard,
                                 bool aScrollCardIntoView, bool aGenerateEvents)
{
    // The card is added where aPoint says and is not arranged here; callers that want it in the
    // grid run ArrangeCards afterwards.
    BeginUpdate();
    auto* card = new TCardObject(this, ImagesProvider);
    card->SetDataSourceObj(aDataSrc);
    card->Position(aPoint);
    // FZ is the height of the card raised last. Qt draws items of equal height in the order they
    // were added, so a new card starts on top of that one.
    card->setZValue(FZ);
    // The scene takes ownership; FCardList and FSelectedCards merely point at the card, which is
    // why DeleteACard has to clear them before it deletes.
    scene()->addItem(card);
    // An index outside the list appends. With three cards, index 1 inserts before the second card,
    // while 3 or -1 puts the new one last.
    if (aIndex < 0 || aIndex >= FCardList.size())
        FCardList.append(card);
    else
        FCardList.insert(aIndex, card);
    EndUpdate();
    if (aSelectCard)
        SelectACard(card, aScrollCardIntoView, aGenerateEvents);
    return card;
}

// Returns whether a visible card's place, row or column differs from the computed layout. With
// aCalcOnly the cards do not move, yet their CalculatedPos, Row and Column and the board's column
// and row counts are still updated.
bool TCorkBoard::ArrangeCards(bool aCalcOnly, bool aForceDisableAnimation, bool aGenerateCardArrangedEvent)
{
    if (FCardList.isEmpty())
        return false;
    CorkboardLayout::TFlowParams p;
    p.ControlWidth = viewport()->width();
    p.Scale = FBoardScale;
    p.CardWidth = CardWidth;
    p.CardHeight = CardHeight;
    p.HorzSpacing = CardHorzSpacing;
    p.VertSpacing = CardVertSpacing;
    p.HorzMargin = HorzMargin;
    p.VertMargin = VertMargin;
    // The flags run parallel to FCardList, and the result's cells are read back by the same index,
    // so the list must not change between the two loops.
    std::vector<bool> visible;
    visible.reserve(size_t(FCardList.size()));
    for (TCardObject* c : std::as_const(FCardList))
        visible.push_back(c->isVisible());
    const CorkboardLayout::TFlowResult r = CorkboardLayout::Flow(p, visible);
    ActualHorzCardCount = r.ActualHorzCardCount;
    ActualVertCardCount = r.ActualVertCardCount;
    NextCardSlot = r.NextCardSlot;
    bool changed = false;
    for (int i = 0; i < FCardList.size(); ++i) {
        TCardObject* c = FCardList[i];
        const CorkboardLayout::TFlowCell& cell = r.Cells[size_t(i)];
        // A hidden card gets no slot. Row and column -1 take it out of the reach of
        // GetCardByRowAndColumn, and it does not count as a change.
        if (!cell.Visible) {
            c->Row = c->Column = -1;
            continue;
        }
        c->CalculatedPos = cell.Pos;
        if (c->TopLeft() != cell.Pos || c->Row != cell.Row || c->Column != cell.Column)
            changed = true;
        c->Row = cell.Row;
        c->Column = cell.Column;
    }
    // After a calculation-only run, cards that stand elsewhere than their cell still differ in
    // place, so a later full run will move them.
    if (!changed || aCalcOnly)
        return changed;
    // The event flag matters for the direct move. The animated one ends in AnimationTimerTick,
    // which raises AfterCardsArranged itself when the cards have arrived.
    if (!EnableAnimatedMove || aForceDisableAnimation)
        ApplyCalculatedPositions(aGenerateCardArrangedEvent);
    else
        StartAnimatedMove();
    return changed;
}

void TCorkBoard::ApplyCalculatedPositions(bool aGenerateCardArrangedEvent)
{
    BeginUpdate();
    for (TCardObject* c : std::as_const(FCardList))
        if (c->isVisible() && c->TopLeft() != c->CalculatedPos)
            c->Position(c->CalculatedPos);
    // Has to follow the moves, since the smallest board size is measured from where the cards
    // stand now.
    ResizeBoardBitmap();
    EndUpdate();
    if (aGenerateCardArrangedEvent && !FCardList.isEmpty() && AfterCardsArranged)
        AfterCardsArranged();
}

// Steps are computed from the cards' present places, so a new arrangement during a running move
// continues from wherever the cards have got to.
void TCorkBoard::StartAnimatedMove()
{
    for (TCardObject* c : std::as_const(FCardList)) {
        // The tick steps hidden cards as well. Without this line one of them would travel to a
        // CalculatedPos left from an earlier layout, or to the initial (-1, -1).
        if (!c->isVisible())
            c->CalculatedPos = c->TopLeft(); // a hidden card stays where it is
        c->CalcAnimatedMoveSteps();
        c->AnimatedMoveCurrentStep = 0;
    }
    FAnimationTimer->start();
}

bool TCorkBoard::IsAnimating() const
{
    return FAnimationTimer->isActive();
}

void TCorkBoard::AnimationTimerTick()
{
    BeginUpdate();
    bool finished = FCardList.isEmpty();
    // StartAnimatedMove gives the cards their steps together and resets their counters, so the
    // first card that reports no step left ends the move for the whole board. An empty list counts
    // as finished, which stops the timer when the cards were cleared during a move.
    for (TCardObject* c : std::as_const(FCardList))
        if (c->MoveToNextAnimatedStep()) {
            finished = true;
            break;
        }
    EndUpdate();
    if (!finished)
        return;
    FAnimationTimer->stop();
    ResizeBoardBitmap();
    if (!FCardList.isEmpty() && AfterCardsArranged)
        AfterCardsArranged();
    // An edit asked for by TryToAddNewBlankCard waits until here because the editor is placed on
    // the card's rectangle, which was still moving. The flag is cleared before the edit is posted,
    // so it opens once.
    if (PendingTitleEdit && GetLastSelectedCard()) {
        PendingTitleEdit = false;
        PostEditTitle(GetLastSelectedCard());
    }
}

// The old selection is copied because the list is emptied before the repaints are requested; the
// cards ask IsCardSelected when they paint. Returns whether something had been selected.
bool TCorkBoard::ClearSelection(bool aRepaint)
{
    const bool any = !FSelectedCards.isEmpty();
    const TPvCardList old = FSelectedCards;
    FSelectedCards.clear();
    if (aRepaint)
        for (TCardObject* c : old)
            c->update();
    return any;
}

// Returns whether the board is empty afterwards, so an already empty board gives true, without any
// event.
bool TCorkBoard::ClearCards(bool aRepaint, bool aGenEvent)
{
    if (FCardList.isEmpty())
        return true;
    BeginUpdate();
    ClearSelection(false);
    // Goes from the end because every DeleteACard call shortens the list.
    for (int i = FCardList.size() - 1; i >= 0; --i)
        DeleteACard(FCardList[i], false, false, aGenEvent);
    EndUpdate();
    if (aRepaint)
        viewport()->update();
    return FCardList.isEmpty();
}

// Deletes the card even if it is not in FCardList; the result tells whether it was. Null gives
// false, which lets DeleteCardByDataObject pass on an unknown key unchecked.
bool TCorkBoard::DeleteACard(TCardObject* aCard, bool aRepaint, bool aReArrangeBoard, bool aGenEvent)
{
    if (!aCard)
        return false;
    BeginUpdate();
    // Pointers to the card are dropped before it is freed. FHotCard is cleared directly and not
    // through SetHotCard, so no hot card event is raised for a deletion.
    if (FHotCard == aCard)
        FHotCard = nullptr;
    if (LastMouseDownInfo.Card == aCard)
        LastMouseDownInfo.Card = nullptr;
    if (FTitleCard == aCard)
        FTitleCard = nullptr;
    if (FTextCard == aCard)
        FTextCard = nullptr;
    FSelectedCards.removeAll(aCard);
    const bool inList = FCardList.removeAll(aCard) > 0;
    // Copied, because DataSourceObj returns a reference into the card and the callback needs the
    // key after the card is gone.
    const QString key = aCard->DataSourceObj();
    delete aCard;
    if (aReArrangeBoard)
        ArrangeCards(false, false, true);
    EndUpdate();
    if (aRepaint)
        viewport()->update();
    if (aGenEvent && AfterCardDeleted)
        AfterCardDeleted(key);
    return inList;
}

bool TCorkBoard::DeleteSelectedCard(bool aGenEvent)
{
    if (FSelectedCards.isEmpty())
        return false;
    // Works on a copy, since DeleteACard takes cards out of FSelectedCards while the loop runs.
    const TPvCardList selected = FSelectedCards;
    for (int i = selected.size() - 1; i >= 0; --i) {
        TCardObject* card = selected[i];
        // A BeforeDeleteCard handler may already have removed further cards of the selection. The
        // list is searched by pointer, so such a card is skipped without being touched.
        if (!FCardList.contains(card))
            continue;
        // The handler can refuse the deletion, or report that it deleted the card itself. In that
        // second case the pointer may be dead and must not be used again. The method returns true
        // even if every deletion was refused.
        bool accepted = true, clientDeleted = false;
        if (aGenEvent && BeforeDeleteCard)
            BeforeDeleteCard(card, accepted, clientDeleted);
        if (accepted && !clientDeleted)
            DeleteACard(card, false, false, aGenEvent);
    }
    return true;
}

bool TCorkBoard::DeleteCardByDataObject(const QString& aDataSrc, bool aRepaint, bool aReArrangeBoard, bool aGenEvent)
{
    return DeleteACard(GetCardByDataObject(aDataSrc), aRepaint, aReArrangeBoard, aGenEvent);
}

// Makes aCard the sole selection. If it already was, nothing is repainted or raised, but
// AfterCardsSelected is still called when events are wanted.
bool TCorkBoard::SelectACard(TCardObject* aCard, bool aScrollCardIntoView, bool aGenerateEvents)
{
    if (!aCard)
        return false;
    if (aScrollCardIntoView)
        ScrollIntoView(aCard, true, true, 10, 10);
    if (!IsOnlySelectedCard(aCard)) {
        ClearSelection(true);
        // The counter only grows here, so the card selected last lies above those selected
        // earlier.
        aCard->setZValue(++FZ);
        FSelectedCards.append(aCard);
        aCard->update();
    }
    const bool only = IsOnlySelectedCard(aCard);
    if (only && aGenerateEvents && AfterCardsSelected)
        AfterCardsSelected(FSelectedCards);
    return only;
}

bool TCorkBoard::SelectACardByDataObject(const QString& aDataSrc, bool aScrollCardIntoView, bool aGenerateEvents)
{
    return SelectACard(GetCardByDataObject(aDataSrc), aScrollCardIntoView, aGenerateEvents);
}

bool TCorkBoard::SelectHotCard(bool aGenerateEvents)
{
    if (!FHotCard || IsOnlySelectedCard(FHotCard))
        return false;
    return SelectACard(FHotCard, false, aGenerateEvents);
}

bool TCorkBoard::IsOnlySelectedCard(const TCardObject* aCard) const
{
    return FSelectedCards.size() == 1 && FSelectedCards.first() == aCard;
}

TCardObject* TCorkBoard::GetCardByDataObject(const QString& aDataSrc) const
{
    // Cards without an item have an empty key; without this test an empty search would find one of
    // them.
    if (aDataSrc.isEmpty())
        return nullptr;
    for (TCardObject* c : FCardList)
        if (c->DataSourceObj() == aDataSrc)
            return c;
    return nullptr;
}

// Hidden cards are skipped. Null asks for the first visible card and falls back to the first of
// the list when all are hidden; the last visible card, or one that is not in the list, gives null.
TCardObject* TCorkBoard::NextCard(const TCardObject* aCard) const
{
    if (!aCard) {
        for (TCardObject* c : FCardList)
            if (c->isVisible())
                return c;
        return GetFirstCard();
    }
    const int i = FCardList.indexOf(const_cast<TCardObject*>(aCard));
    if (i < 0)
        return nullptr;
    for (int j = i + 1; j < FCardList.size(); ++j)
        if (FCardList[j]->isVisible())
            return FCardList[j];
    return nullptr;
}

TCardObject* TCorkBoard::PreviousCard(const TCardObject* aCard) const
{
    if (!aCard) {
        for (int j = FCardList.size() - 1; j >= 0; --j)
            if (FCardList[j]->isVisible())
                return FCardList[j];
        return GetLastCard();
    }
    const int i = FCardList.indexOf(const_cast<TCardObject*>(aCard));
    // For a card that is not in the list i is -1, so the loop does not run and the answer is null.
    for (int j = i - 1; j >= 0; --j)
        if (FCardList[j]->isVisible())
            return FCardList[j];
    return nullptr;
}

// Column 0 has no left neighbour, so this does not wrap to the row above, as PreviousCard would.
TCardObject* TCorkBoard::GetLeftCard(const TCardObject* aCard) const
{
    if (aCard && aCard->Column == 0)
        return nullptr;
    return PreviousCard(aCard);
}

// On a board four cards wide, column 2 gives the next card and column 3 gives null, even when
// another row follows.
TCardObject* TCorkBoard::GetRightCard(const TCardObject* aCard) const
{
    // A board that never wrapped has no row width: every card has a right neighbour but the last.
    if (ActualHorzCardCount == 0 || (aCard && aCard->Column < ActualHorzCardCount - 1))
        return NextCard(aCard);
    return nullptr;
}

TCardObject* TCorkBoard::GetAboveCard(const TCardObject* aCard) const
{
    if (!aCard)
        return GetLastCard();
    // For the top row the row asked for is -1, which GetCardByRowAndColumn turns into null.
    return GetCardByRowAndColumn(aCard->Row - 1, aCard->Column);
}

TCardObject* TCorkBoard::GetBelowCard(const TCardObject* aCard) const
{
    if (!aCard)
        return GetFirstCard();
    return GetCardByRowAndColumn(aCard->Row + 1, aCard->Column);
}

// Negative arguments are refused, which covers neighbours of a hidden card: its row and column are
// both -1, so the row below would be 0 but the column stays invalid.
TCardObject* TCorkBoard::GetCardByRowAndColumn(int aRow, int aCol) const
{
    if (aRow < 0 || aCol < 0)
        return nullptr;
    for (TCardObject* c : FCardList)
        if (c->isVisible() && c->Row == aRow && c->Column == aCol)
            return c;
    return nullptr;
}

int TCorkBoard::GetVisibleCardCount() const
{
    return int(std::count_if(FCardList.begin(), FCardList.end(), [](TCardObject* c) { return c->isVisible(); }));
}

// The start rectangle is null, and united with a null rectangle gives the other one, so the result
// begins at the first card and not at the origin. Hidden cards are included, and an empty board
// gives a rectangle of no size.
QRect TCorkBoard::GetCardsActualRect() const
{
    QRect r(0, 0, 0, 0);
    for (TCardObject* c : FCardList)
        r = r.united(c->GetCardRect(false));
    return r;
}

QRect TCorkBoard::GetCardsCalculatedRect() const
{
    QRect r(0, 0, 0, 0);
    for (TCardObject* c : FCardList)
        r = r.united(c->GetCardCalculatedRect());
    return r;
}

TCardObject* TCorkBoard::CardAt(const QPoint& aViewportPos) const
{
    // Qt lists the items topmost first, so overlapping cards give the one on top. The drop marker
    // is no TCardObject and is passed over.
    for (QGraphicsItem* item : items(aViewportPos))
        if (auto* card = dynamic_cast<TCardObject*>(item))
            return card;
    return nullptr;
}

void TCorkBoard::MoveCardInList(TCardObject* aCard, int aNewIndex)
{
    const int i = FCardList.indexOf(aCard);
    if (i < 0)
        return;
    // The new index counts in the list without the card. In A B C D, moving A to 2 first leaves B
    // C D and ends as B C A D; an index out of range is clamped to the ends.
    FCardList.removeAt(i);
    FCardList.insert(std::clamp(aNewIndex, 0, int(FCardList.size())), aCard);
}

// The host creates the item in OnAddCard and answers with its key; an empty key cancels the whole
// operation.
bool TCorkBoard::TryToAddNewBlankCard(int aIndex, bool aSelectCard)
{
    if (!OnAddCard)
        return false;
    if (aIndex < 0 || aIndex > FCardList.size())
        aIndex = int(FCardList.size());
    QString key;
    bool editTitle = true;
    // This is the last mouse press in viewport coordinates. The handler gets it as it is, while
    // the card's own place needs the conversion below.
    const QPoint pt(LastMouseDownInfo.X, LastMouseDownInfo.Y);
    OnAddCard(key, editTitle, pt, aIndex);
    if (key.isEmpty())
        return false;
    TCardObject* card = AddCard(key, VclControlPosToCardPos(pt), aIndex, aSelectCard, false, true);
    ResizeBoardBitmap();
    if (AfterCardAdded)
        AfterCardAdded(card);
    if (editTitle) {
        // On an animated grid the new card is about to move, so the title edit waits for
        // AnimationTimerTick. That edits the last selected card, so the new card is found there
        // only if aSelectCard was set.
        if (AlignToGrid && EnableAnimatedMove)
            PendingTitleEdit = true;
        else
            PostEditTitle(card);
    }
    return true;
}

void TCorkBoard::SetCssStyles(const QString& aCss)
{
    if (aCss == FCssStyles)
        return;
    FCssStyles = aCss;
    RepaintAllCards();
}

void TCorkBoard::RepaintAllCards()
{
    for (TCardObject* c : std::as_const(FCardList))
        c->update();
}

void TCorkBoard::RepaintCardByDataObject(const QString& aDataSrc)
{
    if (TCardObject* c = GetCardByDataObject(aDataSrc))
        c->update();
}

// ---- board size

int TCorkBoard::GetBoardPixWidth() const
{
    // With a fixed count of 3, cards 100 wide, gaps of 10 and margins of 20 the width is 300 + 20
    // + 40 = 360. A count of 0 follows the viewport. Either way the board never gets smaller than
    // its cards need.
    const int n = HorzCardCount;
    const int w = n > 0 ? GetScaledCardWidth() * n + (n - 1) * GetScaledCardHorzSpacing() + 2 * GetScaledHorzMargin()
                        : viewport()->width();
    return std::max(w, GetMinBoardPixWidth());
}

int TCorkBoard::GetBoardPixHeight() const
{
    const int n = VertCardCount;
    // Scaled sizes and the vertical gap (a fixed-size board is only used with a count set).
    const int h = n > 0 ? GetScaledCardHeight() * n + (n - 1) * CardVertSpacing + 2 * GetScaledVertMargin()
                        : viewport()->height();
    return std::max(h, GetMinBoardPixHeight());
}

int TCorkBoard::GetMinBoardPixWidth() const
{
    const QRect r = GetCardsActualRect();
    return std::max(GetScaledCardWidth() + 2 * GetScaledCardHorzSpacing(),
                    r.left() + r.width() + GetScaledCardHorzSpacing());
}

int TCorkBoard::GetMinBoardPixHeight() const
{
    const QRect r = GetCardsActualRect();
    return std::max(CardHeight + 2 * CardVertSpacing, r.top() + r.height() + CardVertSpacing);
}

bool TCorkBoard::IsBitmapResizeNeeded() const
{
    // The scene rectangle holds floating point sizes, so they are cut to whole pixels before they
    // are compared with the computed ones.
    const QRectF s = sceneRect();
    return int(s.width()) != GetBoardPixWidth() || int(s.height()) != GetBoardPixHeight();
}

void TCorkBoard::ResizeBoardBitmap()
{
    if (!scene())
        return;
    if (IsBitmapResizeNeeded())
        setSceneRect(0, 0, GetBoardPixWidth(), GetBoardPixHeight());
    DrawCorkboardBackground();
}

void TCorkBoard::DrawCorkboardBackground()
{
    setBackgroundBrush(FBoardBgColor);
}

// Brackets nest, as when ClearCards calls DeleteACard: the viewport is refreshed when the
// outermost one closes. A surplus EndUpdate is ignored, and the count cannot go below zero.
void TCorkBoard::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        viewport()->update();
}

void TCorkBoard::resizeEvent(QResizeEvent* event)
{
    // The previous value is put back instead of false, because TCorkBoardAligned::resizeEvent
    // calls this with the flag already set and still needs it for its own arranging. While it is
    // set, scrollContentsBy moves the open editors along and does not end them.
    const bool wasResizing = std::exchange(FResizing, true);
    TQzImgView32::resizeEvent(event);
    ResizeBoardBitmap();
    FResizing = wasResizing;
    placeOpenEditors();
}

// ---- mouse and keys

void TCorkBoard::mousePressEvent(QMouseEvent* event)
{
    // An editor that had the keyboard loses it here, and the FocusOut branch of eventFilter
    // commits its text before the selection changes.
    setFocus(Qt::MouseFocusReason);
    CardWasDragged = false;
    const QPoint vp = event->position().toPoint();
    TCardObject* card = CardAt(vp);
    // Other modifier bits, such as the keypad's, are masked out. With Shift, Alt or Ctrl held, a
    // press changes neither the selection nor starts a drag, but it is still recorded below.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    const Qt::MouseButton button = event->button();
    if (mods == Qt::NoModifier) {
        if (!card && (button == Qt::LeftButton || button == Qt::RightButton)) {
            EndAllTextEditors();
            ClearSelection(true);
        } else if (card && button == Qt::LeftButton) {
            // A press on the card already selected raises no new selection event; it just closes
            // an open editor.
            if (GetLastSelectedCard() != card) {
                EndAllTextEditors();
                SelectACard(card, false, true);
            } else if (AnyTextEditorVisible()) {
                EndAllTextEditors();
            }
            // Every left press on a card prepares a drag. It becomes one in mouseMoveEvent, once
            // the card's place really changes.
            FDragCard = card;
            FDragStartScene = mapToScene(vp);
            FDragStartPos = card->TopLeft();
        } else if (card && button == Qt::RightButton) {
            EndAllTextEditors();
            SelectACard(card, false, true);
        }
    }
    const QPoint bp = VclControlPosToCardPos(vp);
    // X and Y are viewport coordinates here, whereas LastMouseUpInfo keeps board coordinates. The
    // clicked area is worked out from the board position.
    LastMouseDownInfo = {button, event->modifiers(),
                         vp.x(), vp.y(),
                         card,   card ? card->GetCardAreaByPosition(bp.x(), bp.y()) : TCardArea::caUnknown,
                         now()};
    event->accept();
}

void TCorkBoard::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint vp = event->position().toPoint();
    if (FDragCard && (event->buttons() & Qt::LeftButton)) {
        // The move is measured from the press and not from the previous event, so rounding does
        // not add up. Pressed at (100, 50) with the card at (90, 40), a mouse at (130, 55) gives a
        // delta of (30, 5) and puts the card at (120, 45).
        const QPointF delta = mapToScene(vp) - FDragStartScene;
        const QPoint to = FDragStartPos + delta.toPoint();
        if (to != FDragCard->TopLeft()) {
            CardWasDragged = true;
            const QRect oldLoc(FDragCard->TopLeft(), QSize(GetScaledCardWidth(), GetScaledCardHeight()));
            QRect newLoc(to, oldLoc.size());
            // The handler sees the old and the intended rectangle. The card then goes to the top
            // left of newLoc as it stands after the call, and Position raises negative coordinates
            // to 0.
            if (OnCardMoving)
                OnCardMoving(FDragCard, oldLoc, newLoc);
            FDragCard->Position(newLoc.topLeft());
            FDragCard->setOpacity(150.0 / 255.0);
            viewport()->setCursor(Qt::ClosedHandCursor);
        }
    }
    TCardObject* card = CardAt(vp);
    // The hot card is set before the area, because the area callback passes it on. Over empty
    // ground the area keeps its last value.
    SetHotCard(card);
    if (card) {
        const QPoint bp = VclControlPosToCardPos(vp);
        SetCurrentCardArea(card->GetCardAreaByPosition(bp.x(), bp.y()));
    }
    event->accept();
}

void TCorkBoard::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint vp = event->position().toPoint();
    const QPoint bp = VclControlPosToCardPos(vp);
    if (FDragCard) {
        FDragCard->setOpacity(1.0);
        viewport()->unsetCursor();
        FDragCard = nullptr;
    }
    TCardObject* last = GetLastSelectedCard();
    // The order of the branches matters: a double click wins over the slow second click, and a
    // plain click is reported only if neither applies. A release after a drag does none of the
    // last two.
    if (PendingDblClick) {
        HandleCardDblClick();
        PendingDblClick = false;
    } else if (!CardWasDragged && event->button() == Qt::LeftButton
               && !(event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)) && last
               && last == LastMouseUpInfo.Card && now() - LastMouseUpInfo.Tick >= cSlowSecondClickMs
               && last->GetCardAreaByPosition(bp.x(), bp.y()) == LastMouseUpInfo.CardArea) {
        // The slow second click on the selected card: edit what was clicked.
        if (LastMouseUpInfo.CardArea == TCardArea::caCardTitle)
            StartEditCardTitle(last);
        else if (LastMouseUpInfo.CardArea == TCardArea::caCardText)
            StartEditCardText(last);
    } else if (!CardWasDragged && OnClick) {
        OnClick();
    }
    // Written last, because the test above compares this release with the one before. It holds the
    // last selected card, not necessarily the one under the mouse: the first click on a card
    // records it, and a later click in the same area can then open the editor.
    LastMouseUpInfo = {event->button(),
                       event->modifiers(),
                       bp.x(),
                       bp.y(),
                       last,
                       last ? last->GetCardAreaByPosition(bp.x(), bp.y()) : TCardArea::caUnknown,
                       now()};
    event->accept();
}

void TCorkBoard::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Handled at the next mouse-up, so the release of this click cannot undo what it starts.
    PendingDblClick = true;
    event->accept();
}

void TCorkBoard::HandleCardDblClick()
{
    // Qt sends the double click event in place of the second press, so LastMouseDownInfo still
    // describes the first press of the pair.
    const QPoint vp(LastMouseDownInfo.X, LastMouseDownInfo.Y);
    TCardObject* card = CardAt(vp);
    if (!card) {
        PostAddCard(vp);
        return;
    }
    const QPoint bp = VclControlPosToCardPos(vp);
    if (card->IsPointInTitleRect(bp))
        PostEditTitle(card);
    else if (card->IsPointInTextRect(bp))
        PostEditText(card);
}

void TCorkBoard::PostEditTitle(TCardObject* aCard)
{
    // The card is held by a weak pointer. If it is deleted before the callback runs, the pointer
    // reads null and no editor opens.
    QzCallbackGuard::Later(this, QStringLiteral("TCorkBoard.EditTitle"), [this, c = QPointer<TCardObject>(aCard)] {
        if (c)
            StartEditCardTitle(c);
    });
}

void TCorkBoard::PostEditText(TCardObject* aCard)
{
    QzCallbackGuard::Later(this, QStringLiteral("TCorkBoard.EditText"), [this, c = QPointer<TCardObject>(aCard)] {
        if (c)
            StartEditCardText(c);
    });
}

void TCorkBoard::PostAddCard(const QPoint&)
{
    QzCallbackGuard::Later(this, QStringLiteral("TCorkBoard.AddCard"), [this] { TryToAddNewBlankCard(-1, true); });
}

void TCorkBoard::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Delete: DeleteSelectedCard(true); break;
    case Qt::Key_F2: StartEditCardTitle(GetLastSelectedCard()); break;
    case Qt::Key_Space: StartEditCardText(GetLastSelectedCard()); break;
    // Keys not handled here go to the base class, which decides about accepting the event; hence
    // the return instead of a break.
    default: TQzImgView32::keyPressEvent(event); return;
    }
    event->accept();
}

void TCorkBoard::scrollContentsBy(int dx, int dy)
{
    TQzImgView32::scrollContentsBy(dx, dy);
    // While the cards are made anew, or the board is resized (its window laid out, a pane shown
    // beside it), the board may scroll on its own: the open editor stays open and goes with its
    // card (a detached one is placed again afterwards). A scroll of the writer's ends it.
    if (FResizing)
        placeOpenEditors();
    else if (!FEditorDetached)
        EndAllTextEditors();
}

bool TCorkBoard::focusNextPrevChild(bool)
{
    return false; // Tab moves between cards, not out of the board
}

// ---- in-place editors

QLineEdit* TCorkBoard::GetTitleEditor()
{
    // Created at first use. As a child of the viewport the editor is placed in viewport
    // coordinates, and its focus and key events reach the board through the event filter.
    if (!FTitleEditor) {
        FTitleEditor = new QLineEdit(viewport());
        FTitleEditor->setFrame(false);
        FTitleEditor->hide();
        FTitleEditor->installEventFilter(this);
    }
    return FTitleEditor;
}

QPlainTextEdit* TCorkBoard::GetTextEditor()
{
    if (!FTextEditor) {
        FTextEditor = new QPlainTextEdit(viewport());
        FTextEditor->setFrameShape(QFrame::NoFrame);
        FTextEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FTextEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab leaves the editor instead of inserting a tab character, and losing the focus commits
        // the text.
        FTextEditor->setTabChangesFocus(true);
        FTextEditor->hide();
        FTextEditor->installEventFilter(this);
        QzCallbackGuard::Connect(FTextEditor, &QPlainTextEdit::textChanged, this,
                                 QStringLiteral("TCorkBoard.TextEdited"), [this] {
                                     // FTextCard is null while StartEditCardText fills the editor
                                     // and while the editor is detached, so those changes do not
                                     // start the timer.
                                     if (FTextCard)
                                         FTextThrottle->start();
                                 });
    }
    return FTextEditor;
}

namespace {
// The font follows the board scale: 12 pixels at 1.0, 18 at 1.5. At 0.05 the product is cut to 0
// and raised to 1, since Qt does not accept a pixel size of 0.
void styleEditor(QWidget* editor, const QColor& bg, double scale)
{
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Base, bg);
    pal.setColor(QPalette::Text, Qt::black);
    editor->setPalette(pal);
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(std::max(1, int(12 * scale)));
    editor->setFont(f);
}
} // namespace

void TCorkBoard::StartEditCardTitle(TCardObject* aCard)
{
    if (!aCard)
        return;
    QLineEdit* ed = GetTitleEditor();
    // An editor that is already open keeps its card and its text and merely gets the focus,
    // whatever card was asked for.
    if (ed->isVisible()) {
        ed->setFocus();
        return;
    }
    // The other editor is committed first, so at most one is open.
    if (FTextEditor && FTextEditor->isVisible())
        textEditorExit();
    styleEditor(ed, aCard->GetCardBackgroundImageColor(), FBoardScale);
    ed->setText(aCard->Title());
    FTitleCard = aCard;
    FTitleEscaped = false;
    placeTitleEditor(aCard);
    ed->show();
    ed->setFocus();
    ed->selectAll();
}

void TCorkBoard::StartEditCardText(TCardObject* aCard)
{
    if (!aCard)
        return;
    QPlainTextEdit* ed = GetTextEditor();
    if (ed->isVisible()) {
        ed->setFocus();
        return;
    }
    if (FTitleEditor && FTitleEditor->isVisible())
        titleEditorExit();
    styleEditor(ed, aCard->GetCardBackgroundImageColor(), FBoardScale);
    const QString text = aCard->Text();
    FTextCard = nullptr; // no change events for the text we put in
    ed->setPlainText(text);
    // Three things are kept for the end of the edit: the text as the editor gives it back, to tell
    // real changes; the card's own text, to restore on Escape; and whether something was stored in
    // between.
    FTextShown = ed->toPlainText();
    FTextOpened = text;
    FTextStored = false;
    FTextCard = aCard;
    FTextEscaped = false;
    placeTextEditor(aCard);
    ed->show();
    ed->setFocus();
    if (!text.isEmpty())
        ed->selectAll();
}

void TCorkBoard::placeTitleEditor(TCardObject* aCard)
{
    const QRect r = aCard->GetTitleRect(true);
    FTitleEditor->setGeometry(QRect(CardPosToControlPos(r.topLeft()), r.size()));
}

void TCorkBoard::hideEditor(QWidget* aEditor)
{
    aEditor->hide();
    // A hidden editor that kept the keyboard (its window was not the active one, say) would take
    // the writer's next keys with no card to store them on: the board has them instead.
    if (aEditor->hasFocus() || aEditor->window()->focusWidget() == aEditor)
        setFocus(Qt::OtherFocusReason);
}

// A detached editor has no card and is left where it is until ReattachOpenEditor places it.
void TCorkBoard::placeOpenEditors()
{
    if (FTitleEditor && FTitleEditor->isVisible() && FTitleCard)
        placeTitleEditor(FTitleCard);
    if (FTextEditor && FTextEditor->isVisible() && FTextCard)
        placeTextEditor(FTextCard);
}

void TCorkBoard::placeTextEditor(TCardObject* aCard)
{
    // Moves the left edge 8 pixels outwards and keeps the right one: a text area from 20 with a
    // width of 100 gives an editor from 12 with a width of 108.
    const QRect r = aCard->GetTextRect().adjusted(-8, 0, 0, 0);
    FTextEditor->setGeometry(QRect(CardPosToControlPos(r.topLeft()), r.size()));
}

bool TCorkBoard::textEdited() const
{
    // Compared with what the editor showed, not with the card's text: read back, that may differ
    // without a key pressed (line breaks and spaces the editor normalises), and such a text is not
    // the writer's. A text stored meanwhile and then typed back to what was shown is theirs again.
    return FTextEditor && (FTextStored || FTextEditor->toPlainText() != FTextShown);
}

// Call this before the cards are made anew, and ReattachOpenEditor afterwards with the new card.
// The editor stays visible without a card meanwhile, and the card is remembered by key because the
// object itself may be deleted.
TCorkBoard::TOpenEditor TCorkBoard::DetachOpenEditor()
{
    TOpenEditor open;
    FEditorDetached = false;
    if (FTitleEditor && FTitleEditor->isVisible() && FTitleCard) {
        // A half-typed title is no name yet: it is not applied, only carried over.
        open = {FTitleCard->DataSourceObj(), true};
        FTitleCard = nullptr;
    } else if (FTextEditor && FTextEditor->isVisible() && FTextCard) {
        // The waiting timer would find no card once the editor is detached, so a pending text is
        // stored here, at once.
        FTextThrottle->stop();
        if (textEdited() && FTextEditor->toPlainText() != FTextCard->Text()) {
            FTextStored = true;
            CardTextChanged(FTextCard, FTextEditor->toPlainText(), false);
        }
        open = {FTextCard->DataSourceObj(), false};
        FTextCard = nullptr;
    }
    // An empty key could not be matched to a new card, so it does not count as detached, and a
    // scroll may then end the editor.
    FEditorDetached = !open.Path.isEmpty();
    return open;
}

void TCorkBoard::ReattachOpenEditor(const TOpenEditor& aOpen, TCardObject* aCard)
{
    FEditorDetached = false;
    if (aOpen.Path.isEmpty())
        return;
    QWidget* ed = aOpen.Title ? static_cast<QWidget*>(FTitleEditor) : static_cast<QWidget*>(FTextEditor);
    // Closed meanwhile (the focus went elsewhere), or taken up for another card.
    if (!ed || !ed->isVisible() || (aOpen.Title ? FTitleCard : FTextCard))
        return;
    // The new card must carry the remembered key. If the item is gone, the editor is hidden, as
    // its content belongs to no card on the board.
    if (!aCard || aCard->DataSourceObj() != aOpen.Path) {
        ed->hide();
        return;
    }
    if (aOpen.Title) {
        FTitleCard = aCard;
        placeTitleEditor(aCard);
    } else {
        FTextCard = aCard;
        placeTextEditor(aCard);
        // Keys typed while detached started no timer because there was no card. Starting it now
        // gets that text stored.
        if (textEdited())
            FTextThrottle->start();
    }
}

bool TCorkBoard::AnyTextEditorVisible() const
{
    return (FTitleEditor && FTitleEditor->isVisible()) || (FTextEditor && FTextEditor->isVisible());
}

void TCorkBoard::EndAllTextEditors()
{
    // Handing over a text or hiding an editor can lead back here, for instance through a lost
    // focus. The flag makes such inner calls do nothing, so a text is not committed twice.
    if (FEndingEditors)
        return;
    if (FTitleEditor && FTitleEditor->isVisible())
        titleEditorExit();
    if (FTextEditor && FTextEditor->isVisible())
        textEditorExit();
}

void TCorkBoard::titleEditorExit()
{
    if (FEndingEditors || !FTitleEditor)
        return;
    FEndingEditors = true;
    // After Escape, or with an unchanged title, the host is not called.
    if (!FTitleEscaped && FTitleCard && FTitleEditor->text() != FTitleCard->Title())
        CardTitleChanged(FTitleCard, FTitleEditor->text());
    FTitleCard = nullptr;
    FTitleEscaped = false;
    hideEditor(FTitleEditor);
    FEndingEditors = false;
}

void TCorkBoard::textEditorExit()
{
    if (FEndingEditors || !FTextEditor)
        return;
    FEndingEditors = true;
    // Stopped first, so that no delayed store follows the final one and writes to a card that is
    // no longer being edited.
    FTextThrottle->stop();
    // The final store happens even if the timer already stored the same text, because this one
    // also repaints the card.
    if (!FTextEscaped && FTextCard && textEdited())
        CardTextChanged(FTextCard, FTextEditor->toPlainText(), true);
    else if (FTextEscaped && FTextCard && FTextStored)
        // Escape leaves the card as it was: what was stored while the writer paused is taken back.
        CardTextChanged(FTextCard, FTextOpened, true);
    FTextCard = nullptr;
    FTextEscaped = false;
    hideEditor(FTextEditor);
    FEndingEditors = false;
}

void TCorkBoard::CardTitleChanged(TCardObject* aCard, const QString& aTitle)
{
    if (!aCard)
        return;
    // A blank title starts out as refused, but the handler is still asked and has the last word.
    // The card is repainted only for an accepted title.
    bool accepted = !aTitle.trimmed().isEmpty();
    if (OnCardTitleChanged)
        OnCardTitleChanged(aCard, aTitle, accepted);
    if (accepted)
        aCard->update();
}

// The timer passes false for aRepaint, as the open editor lies over the card's text; the final
// store passes true. The repaint depends on that flag alone.
void TCorkBoard::CardTextChanged(TCardObject* aCard, const QString& aText, bool aRepaint)
{
    if (!aCard)
        return;
    bool accepted = !aText.trimmed().isEmpty();
    if (OnCardTextChanged)
        OnCardTextChanged(aCard, aText, accepted);
    if (aRepaint)
        aCard->update();
}

// Returning true swallows a key, returning false leaves it to the editor. Events of other objects
// go to the base class.
bool TCorkBoard::eventFilter(QObject* watched, QEvent* event)
{
    const bool isTitle = FTitleEditor && watched == FTitleEditor;
    const bool isText = FTextEditor && watched == FTextEditor;
    if (!isTitle && !isText)
        return TQzImgView32::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        // The window left for another (a toast, another program) keeps the editor open: the keys
        // come back to it with the window, and an editor closed meanwhile would take them hidden,
        // with no card to store them on.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        // Leaving an editor commits it (Escape set its flag first, so nothing is kept then).
        if (isTitle && FTitleEditor->isVisible())
            titleEditorExit();
        else if (isText && FTextEditor->isVisible())
            textEditorExit();
        // A focus change is never swallowed, since the editor has to handle it too, for example to
        // stop its cursor.
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    const int key = ke->key();
    if (isTitle) {
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Has to be set before the exit call, which reads the flag to decide whether the title
            // is kept.
            FTitleEscaped = key == Qt::Key_Escape;
            titleEditorExit();
            setFocus();
            return true;
        }
        if (key == Qt::Key_Tab || key == Qt::Key_Down) {
            // The text editor opens before the next key is read: a writer who types on at once
            // after Tab types into it, not into whatever had the focus in between.
            QPointer<TCardObject> card = FTitleCard;
            // The exit clears FTitleCard and runs the host's handler, which might delete the card.
            // The weak copy outlives the first and notices the second.
            titleEditorExit();
            if (card)
                StartEditCardText(card);
            return true;
        }
        return false;
    }
    if (key == Qt::Key_Escape) {
        FTextEscaped = true;
        textEditorExit();
        setFocus();
        return true;
    }
    // Up leaves for the title only from the very first visual line. In a first paragraph wrapped
    // over three lines, a cursor on the second has line number 1, so the key moves the cursor as
    // usual.
    if (key == Qt::Key_Up && FTextEditor->textCursor().blockNumber() == 0 && FTextEditor->textCursor().block().layout()
        && FTextEditor->textCursor()
                .block()
                .layout()
                ->lineForTextPosition(FTextEditor->textCursor().positionInBlock())
                .lineNumber()
            == 0) {
        QPointer<TCardObject> card = FTextCard;
        textEditorExit();
        if (card)
            StartEditCardTitle(card);
        return true;
    }
    if (key == Qt::Key_Backtab) {
        QPointer<TCardObject> card = FTextCard;
        textEditorExit();
        if (card)
            StartEditCardTitle(card);
        return true;
    }
    // Only Ctrl with Enter ends the edit; Enter alone goes to the editor and makes a new line.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (ke->modifiers() & Qt::ControlModifier)) {
        textEditorExit();
        setFocus();
        return true;
    }
    return false;
}

// ---- the aligned board

TCorkBoardAligned::TCorkBoardAligned(QWidget* parent) : TCorkBoard(parent)
{
    AlignToGrid = true;
}

// Created at the first drag that needs it and then reused; the scene owns it.
TCardInsertPointObject* TCorkBoardAligned::InsertIndicator()
{
    if (!FInsertIndicator) {
        FInsertIndicator = new TCardInsertPointObject(this);
        scene()->addItem(FInsertIndicator);
    }
    return FInsertIndicator;
}

bool TCorkBoardAligned::DeleteACard(TCardObject* aCard, bool aRepaint, bool aReArrangeBoard, bool aGenEvent)
{
    if (FInsertIndicator && FInsertIndicator->InsertAfterCard == aCard)
        FInsertIndicator->InsertAfterCard = nullptr;
    return TCorkBoard::DeleteACard(aCard, aRepaint, aReArrangeBoard, aGenEvent);
}

bool TCorkBoardAligned::DeleteSelectedCard(bool aGenEvent)
{
    const bool r = TCorkBoard::DeleteSelectedCard(aGenEvent);
    // The base class deletes the cards without arranging, so several deletions cause a single new
    // layout here.
    if (r && AlignToGrid)
        ArrangeCards(false, false, true);
    return r;
}

bool TCorkBoardAligned::TryToAddNewBlankCard(int aIndex, bool aSelectCard)
{
    // The base call comes first, as it adds the card and may set PendingTitleEdit. The arrangement
    // then moves the card, and the end of that move opens the editor.
    const bool r = TCorkBoard::TryToAddNewBlankCard(aIndex, aSelectCard);
    if (AlignToGrid)
        ArrangeCards(false, false, true);
    return r;
}

void TCorkBoardAligned::resizeEvent(QResizeEvent* event)
{
    // The flag covers the arranging too, as new card places can change the board size and scroll
    // the view. The editors are placed again at the end because the base class placed them before
    // the cards were arranged.
    const bool wasResizing = std::exchange(FResizing, true);
    TCorkBoard::resizeEvent(event);
    if (!FCardList.isEmpty() && AlignToGrid)
        ArrangeCards(false, false, true);
    FResizing = wasResizing;
    placeOpenEditors();
}

bool TCorkBoardAligned::HandleGridKey(int key, Qt::KeyboardModifiers mods)
{
    // Drops the keypad bit, so the keypad's arrow keys work like the others.
    mods &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    TCardObject* last = GetLastSelectedCard();
    if (key == Qt::Key_Insert && mods == Qt::NoModifier) {
        TryToAddNewBlankCard(-1, true);
        return true;
    }
    if (!AlignToGrid)
        return false;
    TCardObject* target = nullptr;
    // Qt usually reports Shift+Tab as Backtab with Shift held; both forms step back. Left does the
    // same without Shift, so at the start of a row it goes on to the end of the row above.
    if ((key == Qt::Key_Backtab || key == Qt::Key_Tab) && mods == Qt::ShiftModifier)
        target = PreviousCard(last);
    else if (mods != Qt::NoModifier)
        return false;
    else if (key == Qt::Key_Left)
        target = PreviousCard(last);
    else if (key == Qt::Key_Tab || key == Qt::Key_Right)
        target = NextCard(last);
    else if (key == Qt::Key_Up)
        target = GetAboveCard(last);
    else if (key == Qt::Key_Down)
        target = GetBelowCard(last);
    else if (key == Qt::Key_Home && !FCardList.isEmpty())
        target = GetFirstCard();
    else if (key == Qt::Key_End && !FCardList.isEmpty())
        target = GetLastCard();
    else
        return false;
    // At the edge of the grid there is no target: the selection stays, but the key counts as
    // handled and does not scroll the view.
    if (target)
        SelectACard(target, true, true);
    return true;
}

void TCorkBoardAligned::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Delete || key == Qt::Key_F2 || key == Qt::Key_Space) {
        TCorkBoard::keyPressEvent(event);
        return;
    }
    if (HandleGridKey(key, event->modifiers()))
        event->accept();
    else
        TCorkBoard::keyPressEvent(event);
}

void TCorkBoardAligned::mousePressEvent(QMouseEvent* event)
{
    TCorkBoard::mousePressEvent(event);
    // Read after the base class has handled the press, which may have selected a card or cleared
    // the selection. A plain press on empty ground thus cannot start a reordering.
    DragCandidate = !FSelectedCards.isEmpty();
    if (FInsertIndicator) {
        FInsertIndicator->InsertAfterCard = nullptr;
        FInsertIndicator->hide();
    }
}

void TCorkBoardAligned::mouseMoveEvent(QMouseEvent* event)
{
    TCorkBoard::mouseMoveEvent(event);
    if (!AlignToGrid || !DragCandidate || !(event->buttons() & Qt::LeftButton))
        return;
    if (GetVisibleCardCount() != FCardList.size())
        return; // a filter hides cards: the list order cannot be shown, so no reordering
    FindInsertPosition(VclControlPosToCardPos(event->position().toPoint()));
}

// The marker is hidden and reset first, so a position without a valid drop place leaves it hidden,
// and DropSelectedCards then keeps the order.
void TCorkBoardAligned::FindInsertPosition(const QPoint& aScenePt)
{
    TCardInsertPointObject* marker = InsertIndicator();
    marker->hide();
    marker->InsertAfterCard = nullptr;
    CorkboardLayout::TInsertQuery q;
    // The cards go in by list order, so the index in the result points straight into FCardList.
    for (TCardObject* c : std::as_const(FCardList))
        q.Cards.push_back({c->GetCardRect(false), c->Column, IsCardSelected(c)});
    q.ActualHorzCardCount = ActualHorzCardCount;
    q.BitmapRect = sceneRect().toRect();
    q.NextCardSlot = NextCardSlot;
    q.HorzSpacing = CardHorzSpacing;
    q.VertSpacing = CardVertSpacing;
    q.CardWidth = GetScaledCardWidth();
    q.MouseDownIndex = LastMouseDownInfo.Card ? int(FCardList.indexOf(LastMouseDownInfo.Card.data())) : -1;
    q.Point = aScenePt;
    const CorkboardLayout::TInsertResult r = CorkboardLayout::FindInsertPosition(q);
    if (!r.Show)
        return;
    marker->InsertAfterCard = r.InsertAfter >= 0 ? FCardList[r.InsertAfter] : nullptr;
    marker->Position(r.Pos);
    // Far above the card heights, which rise by one per selection, so the marker is not covered.
    marker->setZValue(1e9);
    marker->show();
}

// The marker's visibility decides whether the order changes. It is read once at the start and the
// marker is hidden at the end.
void TCorkBoardAligned::DropSelectedCards()
{
    const bool shown = FInsertIndicator && FInsertIndicator->isVisible();
    TCardObject* after = shown ? FInsertIndicator->InsertAfterCard.data() : nullptr;
    if (shown) {
        // The selected cards are taken out before the target index is looked up, since their
        // removal shifts it. With A B C D, A selected and the marker after C, the rest is B C D, C
        // has index 1, A goes in at 2, and the result is B C A D.
        for (TCardObject* c : std::as_const(FSelectedCards))
            FCardList.removeAll(c);
        int at = after ? int(FCardList.indexOf(after)) + 1 : 0;
        for (TCardObject* c : std::as_const(FSelectedCards))
            FCardList.insert(at++, c);
    }
    // Runs without a reordering too: a card dropped where no marker shows goes back to its old
    // slot.
    ArrangeCards(false, false, true);
    if (shown && AfterCardGridPosChanged)
        AfterCardGridPosChanged(FSelectedCards, after);
    if (FInsertIndicator)
        FInsertIndicator->hide();
}

void TCorkBoardAligned::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class ends the drag first, restoring opacity and cursor, before the list order is
    // changed.
    TCorkBoard::mouseReleaseEvent(event);
    if (AlignToGrid && DragCandidate)
        DropSelectedCards();
    DragCandidate = false;
}
