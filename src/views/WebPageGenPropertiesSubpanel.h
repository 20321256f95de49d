#pragma once

// The web page subpanel of a document's metadata: page template, page title, page file name, menu
// caption, inclusion in the site's main menu, in-document shortcodes and the table-of-contents
// menu. It is a nested page of the document subpanel of the metadata sidebar, which creates it with
// `Views::CreateWebPageGenPropertiesSubpanel`, hands it each item and shows it in place of its own
// page; Back asks the sidebar to return. The stores themselves are `TWebPageGenProps`'s.

#include "views/WebPageGenProps.h"

#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TAppContext;

class TfrmWebPageGenPropertiesSubpanel : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmWebPageGenPropertiesSubpanel(QWidget* aParent = nullptr);

    /// The context and project whose metadata is stored (the application's database managers).
    void SetContext(TAppContext* aAppCtx, const QString& aProjectFolder);
    /// The caption the sidebar shows: "HTML Page Generation".
    QString GetSubpanelCaption() const;
    /// Loads the row's values (handlers quiet); a null row clears the boxes and turns read-only.
    void LoadMetadataToUI(const QString& aFilePath, std::shared_ptr<TSQLFileMeta> aRow);
    void ClearUI();
    void SetReadOnly(bool aReadOnly);
    TWebPageGenProps& Props() { return FProps; }
    /// Waits no longer for the throttled stores: runs those pending now (the sidebar calls it when
    /// the item changes; tests call it).
    void FlushPendingStores();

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
    QTimer* Throttle(const std::function<void()>& aStore);
    void SavePageFileName();
    void ChooseTemplate();

    TWebPageGenProps FProps;
    TAppContext* FAppCtx = nullptr;
    QString FProjectFolder;
    QTimer* FTemplateTimer = nullptr;
    QTimer* FTitleTimer = nullptr;
    QTimer* FCaptionTimer = nullptr;
    QTimer* FPageNameTimer = nullptr;
    std::vector<std::pair<QTimer*, std::function<void()>>> FThrottled;
};

namespace Views {
/// Makes the web page subpanel for the metadata sidebar's document subpanel, which owns it.
TfrmWebPageGenPropertiesSubpanel* CreateWebPageGenPropertiesSubpanel(QWidget* aParent, TAppContext* aAppCtx,
                                                                     const QString& aProjectFolder);
} // namespace Views
