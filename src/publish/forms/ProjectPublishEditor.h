#pragma once

// The publish tab of a project ("<project>.Virtual_Publish"): a vertical list of the publish
// targets the application registered, each with its page, made the first time it is shown. The tab
// remembers the target shown last for the next window.

#include "publish/forms/PublishForms.h"
#include "workspace/FileEditors.h"

#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class TfrmBasePublishForm;

class TfrmProjectPublishEditor : public TfrmBaseVirtualFileEditor
{
    Q_OBJECT
public:
    TfrmProjectPublishEditor(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                             TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmProjectPublishEditor() override;
    static bool SupportsMetadata() { return false; }

    bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                  const QString& AExtraParam, TFileViewMode aFileOpenMode) override;
    QString GetCaptionForTabHeader(const QString& aFilePath, TAppContext* aAppCtx) const override;
    QIcon GetImageForTabHeader() const override;
    QString GetUrlForAddressBar() const override;
    QString GetFilePathForManipulation() const override { return QString(); }
    bool IsSingleton() const override { return true; }
    std::vector<TMainToolbarButton> GetSupportedTabToolbarButtons() const override;
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;
    /// A page a target opens (its settings) covers the target list; Back shows the list again.
    void NavigateToNewForm(QWidget* aNewForm, const QString& aNewFormParam) override;
    void TryNavigateToPreviousFormInHistory() override;

    /// One tab per registered target, once; the stored tab (0 when out of range) is shown.
    void BuildTargetTabs();
    /// The page's form, made (and prepared) the first time; null for a page without a class.
    TfrmBasePublishForm* EnsureTargetForm(int aIndex);
    /// The form of a page, null while it is not made.
    TfrmBasePublishForm* TargetForm(int aIndex) const;
    int TargetCount() const { return int(FItems.size()); }
    /// Every form made so far shows the open project's destinations.
    void PrepareAllTargetForms();
    /// The tab index a stored value gives for a number of tabs: 0 when out of range.
    static int ClampStoredTabIndex(int aStored, int aCount);

    QWidget* pnlTopbar = nullptr;
    QLabel* lblPickPublishTarget = nullptr;
    QPushButton* btnGoBack = nullptr;
    QLabel* lblProjectCaption = nullptr;
    QLabel* lblProjectName = nullptr;
    QListWidget* pcTargets = nullptr;
    QStackedWidget* pages = nullptr;
    QWidget* pnlMain = nullptr;

protected:
    void FormCreate() override;
    void showEvent(QShowEvent* e) override;

private:
    struct TItem
    {
        QString FormClass;
        TfrmBasePublishForm* Form = nullptr;
    };
    void pcTargetsChangePage(int aIndex);
    void FitTargetListWidth();
    void showCurrentForm();

    std::unique_ptr<TWorkSpaceContext> FOwnCtx;
    std::vector<TItem> FItems;
};
