#pragma once

// The recent projects of the central database, newest use first: a filter box over HTML rows (the
// name with the match in red, last use, notes, folder; bold when open, underlined under the mouse),
// a "Delete" link on the row under the mouse that removes only the listing, and opening on click or
// Enter, which asks the window to open the project in the current tab.

#include "data/project/CentralDb.h"
#include "ui/FormBase.h"
#include "ui/QzHtmlVirtualTreePainter.h"

#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class TVirtualTreeFilterImplementer;

class TfrmProjectList : public TfrmWorkspaceAware, public IHtmlTreePainterSupport
{
    Q_OBJECT
public:
    TfrmProjectList(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                    TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmProjectList() override;

    /// The first line of a row: every piece of text escaped, the matches of `search` (ignoring
    /// case) shown as typed in red, the last use unless it was never set, the notes in italics.
    static QString ProjectRowHtml(const TProjectInfo& item, const QString& search, bool hot, bool opened,
                                  bool selected);
    static QString ListCss(int fontSizePt);
    /// The folder icon of a project row (the desktop's large folder icon) in its first column; none
    /// elsewhere or without a project.
    static QIcon RowIcon(const TProjectInfo* item, int column);
    /// The hand over the "Delete" column of a row, else the default arrow.
    static Qt::CursorShape CursorFor(const TProjectInfo* item, int column);

    void ReloadDataToUI(bool aGenerateEvent = false) override;
    /// Shows these projects in place of the central database's (pictures of the page).
    void SetProjects(TProjectInfoList list);
    void SetFocus();
    /// Opens the node's project (the selected one without a node): queued, in the current tab; a
    /// folder that no longer exists gives an error notice instead.
    void TryOpenCurrentlySelectedProject(PVirtualNode aVTNode = nullptr);
    /// Asks first, then removes the focused row's project from the list (nothing on disk changes).
    void DeleteSelectedProject();
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;
    QString GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool forMeasuring) override;

    const TProjectInfoList& Projects() const { return FList; }
    /// The project of a node, null for none.
    const TProjectInfo* ProjectOf(PVirtualNode node) const;
    /// The search box's text without blanks and control characters at its ends.
    QString GetSearchText() const;

    TQzStringTree* treeList = nullptr;
    QWidget* pnlTopBar = nullptr; ///< holds the filter box
    QLineEdit* edtSearch = nullptr;
    QAction* actShowInWinExplorer = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetupTree();
    void treeListColumnClick(const QModelIndex& index);
    void treeListMouseMove(const QPoint& pos);
    void treeListMouseEnter();

    TProjectInfoList FList;
    std::unique_ptr<TQzHtmlVirtualTreePainter> FPainter;
    TVirtualTreeFilterImplementer* FFilter = nullptr;
    QMenu* pmProjectList = nullptr;
    int FFontSize = 13;
};
