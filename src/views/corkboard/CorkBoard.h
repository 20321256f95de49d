#pragma once

// The corkboard: cards on a scene, laid out in rows, moved to their places in ten steps on a 25 ms
// timer, one selected card, a hot card under the mouse, in-place editors for a card's title and
// text, adding by double click, deleting, and the neighbour lookups the grid keys use. The board
// knows nothing of documents: each card carries its host's key, and every text comes from the
// host through the callbacks below. The aligned variant adds the grid keys and drag-to-reorder.

#include "views/corkboard/CardObject.h"
#include "views/corkboard/CorkboardLayout.h"
#include "views/corkboard/QzImgView32.h"

#include <QPointer>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QTimer;

struct TMouseInfo
{
    Qt::MouseButton Button = Qt::NoButton;
    Qt::KeyboardModifiers Shift;
    int X = 0, Y = 0; ///< viewport pixels
    QPointer<TCardObject> Card;
    TCardArea CardArea = TCardArea::caUnknown;
    qint64 Tick = 0;
};

class TCorkBoard : public TQzImgView32, public IBoard
{
    Q_OBJECT
public:
    static constexpr int cAnimationIntervalMs = 25;
    static constexpr int cSlowSecondClickMs = 500;
    static constexpr int cTextChangeThrottleMs = 500;

    explicit TCorkBoard(QWidget* parent = nullptr);
    ~TCorkBoard() override;

    // ---- properties
    int VertCardCount = 0, HorzCardCount = 0;
    int CardHorzSpacing = 10, CardVertSpacing = 10;
    int HorzMargin = 20, VertMargin = 20;
    int CardWidth = 260, CardHeight = 190;
    bool EnableAnimatedMove = true;
    bool AlignToGrid = false;
    int ActualHorzCardCount = 0, ActualVertCardCount = 0;
    QRect NextCardSlot;
    bool PendingTitleEdit = false;
    TMouseInfo LastMouseDownInfo, LastMouseUpInfo;
    const TPvCardList& CardList() const { return FCardList; }
    const TPvCardList& SelectedCards() const { return FSelectedCards; }
    QColor BoardBgColor() const { return FBoardBgColor; }
    void SetBoardBgColor(const QColor& c);
    ICorkboardImageProvider* ImagesProvider = nullptr;
    double BoardScale() const { return FBoardScale; }
    /// Stores the scale (cards told), then re-arranges.
    void SetBoardScale(double scale);
    TCardObject* HotCard() const { return FHotCard; }
    void SetHotCard(TCardObject* card);
    TCardArea CurrentCardArea() const { return FCurrentCardArea; }
    void SetCurrentCardArea(TCardArea area);
    /// The clock of the slow-second-click rule (milliseconds, monotonic); replaceable in tests.
    std::function<qint64()> TickSource;

    // ---- host callbacks (unset: empty answers, nothing happens)
    std::function<QString(const TCardObject*)> OnGetCardText, OnGetCardTitle, OnGetCardBkImageName, OnGetFileExt,
        OnGetCardTitleAsHtml, OnGetCardFooterAsHtml, OnGetCardTextAsHtml;
    std::function<bool(const TCardObject*)> OnCheckIsCardStack;
    std::function<QString(const TCardObject*, QColor&)> OnGetCardStampTextEvent;
    std::function<void(TCardObject*, const QString&, bool&Accepted)> OnCardTextChanged, OnCardTitleChanged;
    /// Asked for the key of a new card; an empty key adds nothing.
    std::function<void(QString& aCardDataSourceObj, bool& aEditTitleImmediately, QPoint aPos, int aCardIndex)>
        OnAddCard;
    std::function<void(TCardObject*, const QRect& OldLoc, QRect& NewLoc)> OnCardMoving;
    std::function<void(TCardObject*)> AfterCardAdded;
    std::function<void(const QString& aCardDataSourceObj)> AfterCardDeleted;
    std::function<void()> AfterCardsArranged;
    std::function<void(const TPvCardList&)> AfterCardsSelected;
    std::function<void(TCardObject*, bool& Accepted, bool& aClientDeletedTheCard)> BeforeDeleteCard;
    std::function<void(TCardObject*)> AfterHotCardChanged;
    std::function<void(TCardObject*, TCardArea)> AfterHotCardAreaChanged;
    std::function<void()> OnClick;

    // ---- IBoard
    QString GetCardText(const QGraphicsItem* aCard) override;
    QString GetCardTitle(const TCardObject* aCard) override;
    bool CheckIsCardStack(const TCardObject* aCard) override;
    QString GetCardStampText(const TCardObject* aCard, QColor& aColor) override;
    int GetCardHeight() const override { return CardHeight; }
    int GetCardWidth() const override { return CardWidth; }
    double GetBoardScale() const override { return FBoardScale; }
    QString GetCardBkImageName(const TCardObject* aCard) override;
    QString GetFileExt(const TCardObject* aCard) override;
    int GetScaledCardHeight() const override { return Scaled(CardHeight); }
    int GetScaledCardWidth() const override { return Scaled(CardWidth); }
    TCardObject* GetHotCard() const override { return FHotCard; }
    QString GetCardTitleAsHtml(const TCardObject* aCard) override;
    QString GetCardFooterAsHtml(const TCardObject* aCard) override;
    QString GetCardTextAsHtml(const TCardObject* aCard) override;
    bool IsCardSelected(const TCardObject* aCard) const override;
    QString GetCardCssStyles() const override { return FCssStyles; }
    QImage GetCardHtmlImage(const QString& aSrc) const override { return OnGetImage ? OnGetImage(aSrc) : QImage(); }

    /// The style sheet of the card snippets; a change repaints every card.
    const QString& CssStyles() const { return FCssStyles; }
    void SetCssStyles(const QString& aCss);
    /// Answers the images the card snippets name.
    TGetImageEvent OnGetImage;

    int Scaled(int n) const { return CorkboardLayout::Scaled(FBoardScale, n); }
    int GetScaledHorzMargin() const { return Scaled(HorzMargin); }
    int GetScaledVertMargin() const { return Scaled(VertMargin); }
    int GetScaledCardHorzSpacing() const { return Scaled(CardHorzSpacing); }

    // ---- cards
    TCardObject* AddCard(const QString& aDataSrc, const QPoint& aPoint, int aIndex, bool aSelectCard,
                         bool aScrollCardIntoView, bool aGenerateEvents);
    /// Flow layout; true when any card's place, row or column changed.
    virtual bool ArrangeCards(bool aCalcOnly, bool aForceDisableAnimation, bool aGenerateCardArrangedEvent);
    bool ClearCards(bool aRepaint, bool aGenEvent);
    bool ClearSelection(bool aRepaint);
    virtual bool DeleteACard(TCardObject* aCard, bool aRepaint, bool aReArrangeBoard, bool aGenEvent);
    virtual bool DeleteSelectedCard(bool aGenEvent);
    bool DeleteCardByDataObject(const QString& aDataSrc, bool aRepaint, bool aReArrangeBoard, bool aGenEvent);
    bool SelectACard(TCardObject* aCard, bool aScrollCardIntoView, bool aGenerateEvents);
    bool SelectACardByDataObject(const QString& aDataSrc, bool aScrollCardIntoView, bool aGenerateEvents);
    bool SelectHotCard(bool aGenerateEvents);
    bool IsOnlySelectedCard(const TCardObject* aCard) const;
    TCardObject* GetLastSelectedCard() const { return FSelectedCards.isEmpty() ? nullptr : FSelectedCards.last(); }
    TCardObject* GetCardByDataObject(const QString& aDataSrc) const;
    TCardObject* GetFirstCard() const { return FCardList.isEmpty() ? nullptr : FCardList.first(); }
    TCardObject* GetLastCard() const { return FCardList.isEmpty() ? nullptr : FCardList.last(); }
    TCardObject* NextCard(const TCardObject* aCard) const;
    TCardObject* PreviousCard(const TCardObject* aCard) const;
    TCardObject* GetLeftCard(const TCardObject* aCard) const;
    TCardObject* GetRightCard(const TCardObject* aCard) const;
    TCardObject* GetAboveCard(const TCardObject* aCard) const;
    TCardObject* GetBelowCard(const TCardObject* aCard) const;
    TCardObject* GetCardByRowAndColumn(int aRow, int aCol) const;
    int GetVisibleCardCount() const;
    QRect GetCardsActualRect() const;
    QRect GetCardsCalculatedRect() const;
    /// The card under a viewport point (the marker and the frame do not count).
    TCardObject* CardAt(const QPoint& aViewportPos) const;
    /// Moves a card inside the list (reorders without layout).
    void MoveCardInList(TCardObject* aCard, int aNewIndex);
    /// Adds a blank card through the host; true when the host gave it a key.
    virtual bool TryToAddNewBlankCard(int aIndex, bool aSelectCard);
    void RepaintAllCards();
    void RepaintCardByDataObject(const QString& aDataSrc);
    bool IsAnimating() const;
    /// One animation tick (the timer's work; public so that tests can step it).
    void AnimationTimerTick();

    // ---- board size
    int GetBoardPixWidth() const;
    int GetBoardPixHeight() const;
    int GetMinBoardPixWidth() const;
    int GetMinBoardPixHeight() const;
    bool IsBitmapResizeNeeded() const;
    void ResizeBoardBitmap();
    void ResizeBoardPixSizeByCardPositions() { ResizeBoardBitmap(); }
    void DrawCorkboardBackground();
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    bool IsUpdating() const { return FUpdateCount > 0; }

    // ---- in-place editors
    QLineEdit* GetTitleEditor();
    QPlainTextEdit* GetTextEditor();
    void StartEditCardTitle(TCardObject* aCard);
    void StartEditCardText(TCardObject* aCard);
    void StartEditSelectedCardTitle() { StartEditCardTitle(GetLastSelectedCard()); }
    void StartEditSelectedCardText() { StartEditCardText(GetLastSelectedCard()); }
    /// Commits whichever editor is open.
    void EndAllTextEditors();
    bool AnyTextEditorVisible() const;
    void CardTextChanged(TCardObject* aCard, const QString& aText, bool aRepaint);
    void CardTitleChanged(TCardObject* aCard, const QString& aTitle);
    /// The card an editor is bound to (null: none).
    TCardObject* TitleEditorCard() const { return FTitleCard; }
    TCardObject* TextEditorCard() const { return FTextCard; }
    /// The open editor while the cards are made anew: the document of its card, and which editor.
    struct TOpenEditor
    {
        QString Path;
        bool Title = false;
    };
    /// Lets the open editor go of its card, still open with what the writer typed (the text typed
    /// so far is stored first); the cards may then be cleared.
    TOpenEditor DetachOpenEditor();
    /// Binds the editor detached before to `aCard`, the new card of the same document, and places it
    /// there; without a card it closes.
    void ReattachOpenEditor(const TOpenEditor& aOpen, TCardObject* aCard);

    /// Board pixels of a viewport point and back.
    QPoint VclControlPosToCardPos(const QPoint& p) const { return mapToScene(p).toPoint(); }
    QPoint CardPosToControlPos(const QPoint& p) const { return mapFromScene(QPointF(p)); }

protected:
    /// The open editor placed again on its card (the board was resized and its cards moved).
    void placeOpenEditors();
    /// The board is being resized: a scroll it makes meanwhile is its own, not the writer's.
    bool FResizing = false;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    virtual void HandleCardDblClick();
    void PostEditTitle(TCardObject* aCard);
    void PostEditText(TCardObject* aCard);
    void PostAddCard(const QPoint& aPoint);
    void ApplyCalculatedPositions(bool aGenerateCardArrangedEvent);
    void StartAnimatedMove();

    bool CardWasDragged = false;
    bool PendingDblClick = false;
    TPvCardList FCardList;
    TPvCardList FSelectedCards;

private:
    void titleEditorExit();
    void textEditorExit();
    /// Whether the writer changed the text editor's text since it opened.
    bool textEdited() const;
    void placeTitleEditor(TCardObject* aCard);
    void placeTextEditor(TCardObject* aCard);
    void hideEditor(QWidget* aEditor);
    qint64 now() const;

    double FBoardScale = 1.0;
    QString FCssStyles;
    QColor FBoardBgColor = QColor(0xBF, 0xBF, 0xBF);
    QPointer<TCardObject> FHotCard;
    TCardArea FCurrentCardArea = TCardArea::caUnknown;
    QTimer* FAnimationTimer = nullptr;
    QTimer* FTextThrottle = nullptr;
    int FUpdateCount = 0;
    qreal FZ = 1;
    QLineEdit* FTitleEditor = nullptr;
    QPlainTextEdit* FTextEditor = nullptr;
    QPointer<TCardObject> FTitleCard, FTextCard;
    bool FTitleEscaped = false, FTextEscaped = false;
    // What the text editor showed when it opened, and whether a text of the writer's was stored
    // since.
    QString FTextShown;
    QString FTextOpened; ///< the card's text when the editor opened: what Escape puts back
    bool FTextStored = false;
    bool FEditorDetached = false;
    bool FEndingEditors = false;
    // A card drag in progress: the card, where the mouse went down (scene) and the card's start.
    QPointer<TCardObject> FDragCard;
    QPointF FDragStartScene;
    QPoint FDragStartPos;
};

/// The board of the corkboard editor: re-arranges after every change, moves the selection with the
/// keys, and reorders by dropping the selected card onto the insert marker.
class TCorkBoardAligned : public TCorkBoard
{
    Q_OBJECT
public:
    explicit TCorkBoardAligned(QWidget* parent = nullptr);

    /// After a drop on the marker: the moved cards and the card they now follow (null: the front).
    std::function<void(const TPvCardList& aChangedCards, TCardObject* aInsertAfter)> AfterCardGridPosChanged;
    TCardInsertPointObject* InsertIndicator();
    bool DragCandidate = false;

    bool DeleteACard(TCardObject* aCard, bool aRepaint, bool aReArrangeBoard, bool aGenEvent) override;
    bool DeleteSelectedCard(bool aGenEvent) override;
    bool TryToAddNewBlankCard(int aIndex, bool aSelectCard) override;
    /// Shows the marker where a drop at the scene point would go (hidden where none applies).
    void FindInsertPosition(const QPoint& aScenePt);
    /// Puts the selected cards after the marker's card when the marker shows; re-arranges always.
    void DropSelectedCards();
    /// The grid keys; true when the key was one of them.
    bool HandleGridKey(int key, Qt::KeyboardModifiers mods);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TCardInsertPointObject* FInsertIndicator = nullptr;
};
