#pragma once

// The corkboard editor: one project folder as a board of index cards, one card per document or
// subfolder directly inside it, in the folder's display order. Card texts are the documents'
// synopses (or notes), card backgrounds and places live in their metadata rows, and every change
// goes through the same project operations the outline uses (display orders, rename, trash,
// metadata saves with their events), so the two views never disagree. One instance is re-targeted
// to whichever folder must be shown.

#include "views/corkboard/CardBgPickers.h"
#include "views/corkboard/CorkBoard.h"

#include "app/QzEventBus.h"
#include "workspace/FileEditors.h"

#include <QHash>

#include <functional>

class QLabel;
class QMenu;
class QToolButton;
class TFileSysObjEx;
class TFileSysObjExList;
class TNavPathLabel;
class TSQLProjectData;

class TfrmCorkboardEditor : public TfrmBaseFileEditor,
                            public ICardBackgroundSelectionClient,
                            public ICorkboardBackColorDropDownListClient,
                            public ICorkboardOptionsClient
{
    Q_OBJECT
public:
    TfrmCorkboardEditor(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                        TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmCorkboardEditor() override;

    // ---- the editor contract
    bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                  const QString& AExtraParam, TFileViewMode aFileOpenMode) override;
    bool CloseFile(bool aSave, bool aAllowDelayedClosing) override;
    QString GetCaptionForTabHeader(const QString& aFilePath, TAppContext* aAppCtx) const override;
    QString GetUrlForAddressBar() const override;
    QString GetFilePathForManipulation() const override;
    bool IsYourFile(const QString& aFilePath) const override;
    bool IsSingleton() const override { return true; }
    TFileViewMode GetEditorSupportedFileViewMode() const override { return TFileViewMode::fvmCorkboard; }
    bool HandleChildFileSelection(const QString& aFilePath, TFileSelectorType aSelectorType) override;
    int GetWidthForWorkingAsLeftSidebarMode() const override;
    bool NeedsWorkspaceEventBus() const override { return true; }
    bool FocusEditor() override;
    /// Brings the workspace's current document's card into view.
    void AfterEditorTabActivated(TEditorActivationCause aCause) override;
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;
    void OnChangeSidebarMode(bool aEnterSidebarMode) override;
    void Clear() override;
    void ReloadDataToUI();
    using TfrmBaseFileEditor::ReloadDataToUI;

    /// The folder a path shows: a document's folder, a folder holding only its default document
    /// shows its parent (not the website root); anything else shows itself.
    static QString ResolveFolderToShow(const QString& aPath, const QString& aProjectFolder);

    // ---- what is shown
    /// The folder node on the board (looked up now, never kept); null while none is shown.
    TFileSysObjEx* RootFSO() const;
    const QString& RootPath() const { return FRootPath; }
    TFileSysObjEx* GetFileSysObjByCard(const TCardObject* aCard) const;
    TFileSysObjEx* GetSelectedFileSysObj() const;
    QString GetSelectedFilePath() const;
    TCardObject* FindCardByPath(const QString& aPath) const;
    bool SelectCardByPath(const QString& aPath, bool aScrollCardIntoView);
    void LoadCards();
    /// Shows the folder's cards again after a change of the tree (loaded again when the change is
    /// not older than the board's load, else only drawn anew); a board whose folder went is cleared.
    void ReloadCardsInPlace(const QString& aFolder);
    bool IsLoadingCards() const { return FIsLoadingCards; }
    quint32 LoadTick() const { return FLoadTick; }

    // ---- card texts (answers to the board)
    QString GetCardTextFromMetadata(const TCardObject* aCard) const;
    /// The card's parts as the HTML the card paints, from the views' one snippet builder: the name
    /// with its child count, the footer of star, status, label and tags, and the card text.
    QString GetCardTitleAsHtml(const TCardObject* aCard) const;
    QString GetCardFooterAsHtml(const TCardObject* aCard) const;
    QString GetCardTextAsHtml(const TCardObject* aCard) const;
    /// The stamp across a card: its status name, in translucent blue.
    QString GetCardStampText(const TCardObject* aCard, QColor& aColor) const;
    static QColor StampColor() { return QColor(0x00, 0x00, 0xFF, 0x48); }
    /// The card snippets' style sheet at the screen's resolution, the user's scale and the board's
    /// own card size (which grows the text more slowly than the cards).
    void UpdateCssStyles();

    // ---- what is stored
    bool SaveDisplayOrder();
    void SaveCardMetaField(TFileSysObjEx* aNode, const QString& aFields, bool aIsTextField);
    void NotifyOutlineStructChanged();
    void NotifyBeforeOutlineStructChange();

    // ---- commands
    /// Adds a card after the selected one (at the end without a selection): a document made from a
    /// chosen template, or for the kind ".Virtual_folder" a new empty folder.
    void InsertNewCard(const QString& aKind = QString());
    static constexpr const char* FolderCardKind = ".Virtual_folder";
    /// Trashes the selected card's document (refused with a message when the rules or a lock say so).
    void TrashSelectedCard();
    void SetCardBackground(const QString& aName, bool aAllCards);
    void ShowCardBackgroundDialog();
    void ShowCardBgDropDown();
    void ChangeCardSize(float aDelta);
    void SetAdditionalScale(float x);
    double AdditionalScale() const;
    void ShowBoardColorDropDown();
    void ShowOptionsDropDown();
    void ToggleFreeForm();
    void OpenSelectedCard(bool aInNewTab);
    /// Opens the selected card's document: with the desktop's program when no tab can show it.
    void OpenCardFile();
    void UpOneLevel();
    /// Makes the card texts the content of their empty documents, for the scope the user picks.
    void ConvertSynopsisToDocContent();
    /// Shows the cards the workspace's filter accepts, re-flowed.
    void ApplyDocumentFilter();
    /// The hidden hover buttons: the board's menu, the status chooser for the selected cards.
    void ShowCardMenuFromButton();
    void ShowStatusChooserFromButton();
    /// Opens the folder of a clicked breadcrumb segment (a path below the project folder's parent).
    void OpenNavPathSegment(const QString& aSegmentPath);
    void UpdateHintLabel();
    void UpdateActions();

    // ---- client interfaces of the pickers
    void CardBackgroundSelected(const QString& aName, bool aForAllCards) override;
    void BoardBackColorSelected(const QColor& aColor, bool aFlag) override;
    void CardTextSourceChanged(TDocPropType aProp) override;

    /// Choosers of the add-card handshake; replaceable so that the flow runs without a modal loop.
    std::function<bool(QString& aName)> ChooseCardBackground;
    std::function<TFileSysObjEx*()> ChooseDocTemplate;
    /// Asked before a background is set for all cards.
    std::function<bool()> ConfirmSetBgForAll;
    /// Asks which cards become document content: -1 this board, -2 the project, -3 the selected
    /// card, anything else cancels.
    std::function<int()> AskConversionScope;
    /// Writes the synopses of the listed nodes into their empty documents.
    std::function<void(TFileSysObjExList& aList)> ConvertSynopses;

    TCorkBoardAligned* Corkboard = nullptr;
    QLabel* lblHint = nullptr;
    QToolButton* btnSelectCardBg = nullptr;
    QToolButton* btnIncrease = nullptr;
    QToolButton* btnDecrease = nullptr;
    QToolButton* btnReset = nullptr;
    QToolButton* btnSetBoardBackColor = nullptr;
    QToolButton* btnConfigure = nullptr;
    // Hidden in this design; their handlers are kept.
    QToolButton* btnCardMenuBtn = nullptr;
    QToolButton* btnSelectStatus = nullptr;
    QWidget* pnlTopToolbar = nullptr;
    TNavPathLabel* NavPath = nullptr;
    QToolButton* btnClearFilter = nullptr;
    QToolButton* btnUpOneLevel = nullptr;
    QMenu* pmCorkboad = nullptr;
    QAction* actInsertNewDocCardAfter = nullptr;
    QAction* actInsertNewFolderCardAfter = nullptr;
    QAction* actConvertToDocContent = nullptr;
    QAction* actTrashCard = nullptr;
    QAction* actEditTitle = nullptr;
    QAction* actEditSynopsis = nullptr;
    QAction* actEditDocContent = nullptr;
    QAction* actOpenCardStack = nullptr;
    QAction* actUpOnelevel = nullptr;
    QAction* actOpenInNewTab = nullptr;
    QAction* actModalSelectCardBackground = nullptr;
    QAction* actDropdownSelectCardBackground = nullptr;
    QAction* actIncreaseCardSize = nullptr;
    QAction* actDecreaseCardSize = nullptr;
    QAction* actResetCardSize = nullptr;
    QAction* actSetBoardBackColor = nullptr;
    QAction* actConfigure = nullptr;
    QAction* actToggleFreeForm = nullptr;

    TfrmEditCardBgList* CardBgDropDown = nullptr;
    TfrmCorkboardBackColorDropDown* BackColorDropDown = nullptr;
    TfrmCorkboardOptions* OptionsDropDown = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void wireBoard();
    void createActions();
    void subscribe();
    std::shared_ptr<TSQLProjectData> projectData() const;
    QString projectFolder() const;
    void onAddCard(QString& aKey, bool& aEditTitle, QPoint aPos, int aIndex);
    void onCardTitleChanged(TCardObject* aCard, const QString& aText, bool& Accepted);
    void onCardTextChanged(TCardObject* aCard, const QString& aText, bool& Accepted);
    void onBeforeDeleteCard(TCardObject* aCard, bool& Accepted, bool& aClientDeleted);
    void onAfterCardDeleted(const QString& aKey);
    void onCardsSelected();
    void applyBoardScale();
    void hideHoverButtons();
    TFileSysObjEx* createFolderCardNode(TFileSysObjEx* aRoot);
    bool isOwnPathOrBelow(const QString& aPath) const;

    QString FRootPath;
    QHash<QString, QString> FLastSelectedCardByFolder;
    quint32 FLoadTick = 0;
    bool FIsLoadingCards = false;
    QString FInsertKind;
    TQzSubscriptions FSubscriptions;
};
