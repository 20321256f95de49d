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
    void Clear();
    void ReloadDataToUI();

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
    bool IsLoadingCards() const { return FIsLoadingCards; }
    quint32 LoadTick() const { return FLoadTick; }

    // ---- card texts (answers to the board)
    QString GetCardTextFromMetadata(const TCardObject* aCard) const;
    /// The card's text as the HTML the card paints (escaped, line breaks kept).
    static QString CardTextToHtml(const QString& aText);
    static QString CardTitleToHtml(const QString& aTitle, int aChildCount);

    // ---- what is stored
    bool SaveDisplayOrder();
    void SaveCardMetaField(TFileSysObjEx* aNode, const QString& aFields, bool aIsTextField);
    void NotifyOutlineStructChanged();
    void NotifyBeforeOutlineStructChange();

    // ---- commands
    void InsertNewCard();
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
    void UpOneLevel();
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

    TCorkBoardAligned* Corkboard = nullptr;
    QLabel* lblHint = nullptr;
    QToolButton* btnSelectCardBg = nullptr;
    QToolButton* btnIncrease = nullptr;
    QToolButton* btnDecrease = nullptr;
    QToolButton* btnReset = nullptr;
    QToolButton* btnSetBoardBackColor = nullptr;
    QToolButton* btnConfigure = nullptr;
    QMenu* pmCorkboad = nullptr;
    QAction* actInsertNewDocCardAfter = nullptr;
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
    bool isOwnPathOrBelow(const QString& aPath) const;

    QString FRootPath;
    QHash<QString, QString> FLastSelectedCardByFolder;
    quint32 FLoadTick = 0;
    bool FIsLoadingCards = false;
    TQzSubscriptions FSubscriptions;
};
