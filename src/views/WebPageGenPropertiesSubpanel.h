#pragma once

// The web page subpanel of a document's metadata: page template, page title, page file name, menu
// caption, inclusion in the site's main menu, in-document shortcodes and the table-of-contents
// menu. It is a nested page of the document subpanel of the metadata sidebar, which creates it with
// `Views::CreateWebPageGenPropertiesSubpanel`, hands it each item while it shows and shows it in
// place of its own page; Back asks that page to return. Like every metadata subpanel it reloads
// when someone else (the outline, a card) changes its item, also while it is hidden, and its typed
// text is stored at the first keystroke and then at most once per throttle interval. The stores
// themselves are `TWebPageGenProps`'s.

#include "views/DocMetadataSubpanel.h"
#include "views/WebPageGenProps.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmWebPageGenPropertiesSubpanel : public TfrmBaseDocMetadataSubpanel
{
    Q_OBJECT
public:
    TfrmWebPageGenPropertiesSubpanel(QObject* AOwner, TAppContext* aAppCtx,
                                     std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                     QWidget* aParent);
    ~TfrmWebPageGenPropertiesSubpanel() override;

    /// "HTML Page Generation".
    QString GetSubpanelCaption() const override;
    /// Down to the last check box, with a margin below it.
    int GetPreferredHeight() const override;
    /// Loads the row's values (handlers quiet); a null row empties the boxes and turns read-only.
    /// Text still waiting in a throttle is stored first, so a reload never takes back what was typed.
    void LoadMetadataToUI(const QString& aFilePath, const std::shared_ptr<TSQLFileMeta>& aMeta) override;
    void ClearUI() override;
    void SetReadOnly(bool aReadOnly) override;
    /// Stores the throttled text and a page name waiting for its deferred store now.
    void FlushPendingEdits() override;
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;

    TWebPageGenProps& Props() { return FProps; }
    /// The same as FlushPendingEdits (the sidebar calls it when the item changes; tests call it).
    void FlushPendingStores() { FlushPendingEdits(); }

    QWidget* pnlTopBar = nullptr;
    QPushButton* btnGoBack = nullptr;
    QLabel* lblTemplate = nullptr;
    QLineEdit* edtTemplate = nullptr;
    QPushButton* btnTemplate = nullptr;
    QLabel* lblPageTitle = nullptr;
    QLineEdit* edtPageTitle = nullptr;
    QLabel* lblHtmlPageName = nullptr;
    QLineEdit* edtHtmlPageName = nullptr;
    QLabel* lblMenuCaption = nullptr;
    QLineEdit* edtMenuCaption = nullptr;
    QCheckBox* chkIncludeInMainMenu = nullptr;
    QCheckBox* chkProcessInDocShortcodes = nullptr;
    QCheckBox* chkGenerateToc = nullptr;

signals:
    /// Back was pressed: the parent page returns to its previous page.
    void goBackRequested();

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void UseStoresOfContext();
    void QueuePageFileNameStore();
    void SavePageFileName();
    void ChooseTemplate();

    TWebPageGenProps FProps;
    std::function<void(QObject*)> FThrottledTemplate;
    std::function<void(QObject*)> FThrottledTitle;
    std::function<void(QObject*)> FThrottledCaption;
    std::function<void(QObject*)> FThrottledPageName;
    /// A page-name store queued on the UI thread and not run yet.
    bool FPageNameStoreQueued = false;
};

namespace Views {
/// Makes the web page subpanel for the metadata sidebar's document subpanel `aPage`, with its
/// context, project and workspace; `aParent` (a widget of `aPage`) owns it.
TfrmWebPageGenPropertiesSubpanel* CreateWebPageGenPropertiesSubpanel(TfrmBaseDocMetadataSubpanel* aPage,
                                                                     QWidget* aParent);
} // namespace Views
