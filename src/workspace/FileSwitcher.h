#pragma once

// The quick file switcher of a project tab: a resizable drop-down with every document of the
// project, flat and sorted by name, and a search box on top. Typing narrows the list; Enter or a
// click brings the document up through the client (the project tab's body), a double click opens
// it in the window's tabs. The list is collected again at every drop-down and keeps documents by
// path, so a node freed meanwhile is never reached.

#include "ui/FormBase.h"
#include "ui/QzHtmlVirtualTreePainter.h"

#include <memory>
#include <vector>

class QAction;
class QLineEdit;
class QSizeGrip;
class QToolButton;
class TFileSysObjEx;
class TFileSysObjExList;

/// The one who is told of the user's choice.
class IFileSwitcherClient
{
public:
    virtual ~IFileSwitcherClient() = default;
    /// The user picked the document of this full path.
    virtual void OnUserSelectFileInFileSwitcher(const QString& aFilePath) = 0;
    /// The full path of the document to preselect when the list drops down (may be empty).
    virtual QString GetFileSwitcherInitialText() = 0;
};

/// One listed document.
struct TSwitcherEntry
{
    QString Path;
    QString Name;        ///< without extension (what the row shows)
    QString NameWithExt; ///< what typing matches
    QString Key;         ///< NameWithExt case-folded, made once per reload
    bool IsDir = false;  ///< a folder that stands for its default document
};

class TfrmFileSwitcher : public TfrmWorkspaceAware, public IHtmlTreePainterSupport
{
    Q_OBJECT
public:
    TfrmFileSwitcher(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                     IFileSwitcherClient* AClient, TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmFileSwitcher() override;

    /// The documents below the nodes of `aSrcList`, depth first: Trash and everything below it is
    /// left out, the site root folder itself too; a file, or a folder that stands for its default
    /// document, is listed. (Always walks the whole tree.)
    static void DoPopulateList(std::vector<TSwitcherEntry>& aDestList, TFileSysObjExList* aSrcList);
    /// Reloads the list and shows it at the screen point (below the anchor control).
    void DropDownTheList(QWidget* aAnchorCtrl, int aScreenX, int aScreenY);
    /// Collects the documents again (sorted by name) and applies the search text.
    void ReloadDataToUI(bool aGenerateEvent) override;
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;
    QString GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool forMeasuring) override;

    /// Shows only the rows whose name with extension contains the search text (ignoring case) and
    /// selects the first of them. The rows are the matching entries alone, so a keystroke costs the
    /// matches, not the whole project; a text that extends the previous one searches only among the
    /// previous matches.
    void ApplyFilter();
    /// Hands the first selected row to the client and closes; false when nothing was picked.
    bool PickSelected();
    /// Opens the row's document in the window's tabs.
    void OpenInWindow(PVirtualNode node);
    /// Activates the tab that shows the selected document, else opens the project in a new tab
    /// with it; then closes.
    void OpenSelectedInNewTab();

    const std::vector<TSwitcherEntry>& Entries() const { return FEntries; }
    const TSwitcherEntry* EntryOf(PVirtualNode node) const;
    /// The paths of the rows shown now, in order.
    QStringList VisiblePaths() const;

    QLineEdit* edtSearch = nullptr;
    QToolButton* btnToggleExpansion = nullptr;
    TQzStringTree* treeList = nullptr;
    QSizeGrip* LowerRightReSizeBox = nullptr;
    QAction* actOpenInNewTab = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IFileSwitcherClient* FClient;
    std::vector<TSwitcherEntry> FEntries;
    /// The entries the rows stand for, by row, and the case-folded text they were chosen by.
    std::vector<int> FShown;
    QString FShownFor;
    std::unique_ptr<TQzHtmlVirtualTreePainter> FPainter;
};
