#pragma once

// The general page of a main document's metadata (and of a folder that holds its default
// document): star, publishing, times, status, label, the word, character and page counts against
// their targets, the break to insert before the document when documents are combined, tags,
// synopsis and notes. A link opens the web page settings of the same document in place of this page.

#include "views/DocMetadataSubpanel.h"
#include "views/WebPageGenPropertiesSubpanel.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;
class QStackedWidget;
class QTextEdit;
class QToolButton;

class TfrmMainDocMetadataSubpanel : public TfrmBaseDocMetadataSubpanel
{
    Q_OBJECT
public:
    /// Which count a count box shows and which target column it edits.
    enum class TCountKind { Words, Chars, Pages };

    TfrmMainDocMetadataSubpanel(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmMainDocMetadataSubpanel() override;

    QString GetSubpanelCaption() const override;
    int GetPreferredHeight() const override;
    void FocusFirstControl() override;
    bool IsMainDocSubpanel() const override { return true; }
    void HandleFileSelection(TFileSysObjEx* aFso) override;
    void LoadMetadataToUI(const QString& aFilePath, const std::shared_ptr<TSQLFileMeta>& aMeta) override;
    void ClearUI() override;
    void SetReadOnly(bool aReadOnly) override;
    void FlushPendingEdits() override;
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;

    void UpdateCountBox(TCountKind aKind);
    /// The own target to store for a number typed as the item's total target: the typed total
    /// less what the descendants already carry, never below 0.
    static qint64 OwnTargetForTypedTotal(qint64 aTypedTotal, qint64 aShownTotal, qint64 aOwnTarget);
    void ShowCharCountOptions();
    void ConvertSynopsisToContent();
    void OpenWebPageSettings();
    /// Back from the web page settings to the general page.
    void ShowGeneralPage();
    TfrmWebPageGenPropertiesSubpanel* WebPageSubpanel() const { return FWebPageSubpanel; }
    bool IsWebPageShown() const;

    QStackedWidget* stkPages = nullptr;
    QWidget* pnlClient = nullptr;
    QLabel* lblGotoPageProps = nullptr;
    QToolButton* btnStar = nullptr;
    QCheckBox* chkPublish = nullptr;
    QLabel* lblCreated = nullptr;
    QLabel* lblModDate = nullptr;
    QToolButton* btnStatus = nullptr;
    QToolButton* btnLabel = nullptr;
    QLineEdit* edtWordCount = nullptr;
    QLineEdit* edtCharCount = nullptr;
    QLineEdit* edtPageCount = nullptr;
    QComboBox* cmbBreakType = nullptr;
    QWidget* pnlTagsParent = nullptr;
    QSplitter* SplitterTop = nullptr;
    QWidget* pnlMemos = nullptr;
    QLabel* lblSynopsis = nullptr;
    QToolButton* btnConvertSynopsisToContent = nullptr;
    QTextEdit* memPageDesc = nullptr;
    QSplitter* SplitterMain = nullptr;
    QLabel* lblNotes = nullptr;
    QTextEdit* memNotes = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    /// Empties the fields and makes them read-only; the item stays.
    void ClearFields();
    QLineEdit* BoxOf(TCountKind aKind) const;
    void CountBoxChanged(TCountKind aKind);
    void CountBoxEntered(TCountKind aKind);
    void LoadPublishState();
    void SaveMemo(QTextEdit* aMemo, const char* aColumn);
    void OnApplicationStateChanged(Qt::ApplicationState aState);
    void BalanceMemoHeights();
    /// Shows the text in the memo without it counting as typing; with `aKeepCaret` the caret and
    /// selection stay where they were (as far as the new text reaches).
    static void SetMemoText(QTextEdit* aMemo, const QString& aText, bool aKeepCaret = false);

    QPointer<TfrmWebPageGenPropertiesSubpanel> FWebPageSubpanel;
    /// The last scale the sidebar asked for, given to the web page settings when they are made.
    struct
    {
        bool Known = false;
        int BaseFontSize = 0;
        float Scale = 1.0f;
        int ScaledFontSize = 0;
    } FScale;
    std::function<void(QObject*)> FThrottledNotes;
    std::function<void(QObject*)> FThrottledPageDesc;
    bool FLoading = false;
    QString FMemosPath; ///< the item whose texts the memos show; empty when cleared
};
