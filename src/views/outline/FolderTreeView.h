#pragma once

// The outline: the documents and folders below one folder of a project as a multi-column tree (star,
// name, metadata summary, statistics and publishing columns), painted as HTML cells, kept in step
// with the other views through the buses, and edited in place. The same form serves the project's
// left pane (one column), the table view and folder tabs (the metadata column). Rows hold the
// project's tree nodes, which the workspace context owns; a rebuild makes the rows again from them.

#include "app/AppCommonTypes.h"
#include "app/QzEventBus.h"
#include "ui/FormBase.h"
#include "ui/QzHtmlVirtualTreePainter.h"
#include "ui/QzStringTree.h"
#include "views/outline/OutlineOptions.h"

#include <QIcon>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QStyle>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QMenu;
class QMimeData;
class QTimer;
class QToolButton;
class TFileSysObjEx;
class TFileSysObjExList;
class TOutlineHoverButtons;
enum class TFileSortKind : int;
class TProjectDb;
class TQzWorkItem;
class TSQLFileMeta;

enum class TFolderViewType : int { fvtSingleColumnTree, fvtMetadataAsOneColumn, fvtAllColumns };

namespace OutlineColumns {
enum : int {
    colStar = 0,
    colFileName,
    colMetadata,
    colStatus,
    colLabel,
    colTags,
    colWords,
    colChars,
    colPages,
    colNotes,
    colSynopsis,
    colPageTitle,
    colPageTemplate,
    colHtmlFileName,
    colMenuCaption,
    colPublish,
    colBreakType,
    colModified,
    colSize,
    colCount
};
/// Captions and design widths, by column index (the stored layout refers to these indexes).
QStringList Captions();
int DefaultWidth(int column);
bool VisibleByDefault(int column);
/// The columns the header's menu offers.
const QList<int>& MenuColumns();
/// The columns restored from the stored layout.
const QList<int>& RestoredColumns();
/// The stored layout's key.
QString LayoutKey();
} // namespace OutlineColumns

/// The questions some outline commands ask the user. The outline fills them with its windows; a
/// caller (a test, a host with windows of its own) may answer them instead.
struct TOutlineDialogs
{
    /// The template to copy; null when cancelled.
    std::function<TFileSysObjEx*()> ChooseTemplate;
    /// 0 the entire project, 1 only the selected branches, -1 cancelled; `aRecursive` in and out.
    std::function<int(bool& aRecursive)> ChooseSortScope;
    /// 0 all documents, 1 only the selected ones, -1 cancelled.
    std::function<int()> ChooseStyleTargets;
    /// The import instructions; true to open the folder.
    std::function<bool(const QString& aText)> ConfirmImportInstructions;
    /// The files to copy in; empty when cancelled.
    std::function<QStringList()> ChooseFilesToImport;
    /// Copies the styles into the documents (behind a wait form); the number that failed.
    std::function<int(const QString& aSource, const TFileSysObjExList& aDocs, QString& aErrorText)> CopyStyles;
    /// Opens a folder with the desktop.
    std::function<void(const QString& aFolder)> OpenFolder;
};

class TfrmFolderTreeView : public TfrmWorkspaceAware, public IHtmlTreePainterSupport, public IOutlineViewOptionsParent
{
    Q_OBJECT
public:
    TfrmFolderTreeView(TFolderViewType aFolderViewType, QObject* AOwner, TAppContext* aAppCtx,
                       std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                       TFileSelectorType ADocSelectorType, bool ARestoreExpandState, bool AIsMainNavOutlineView,
                       QWidget* aParent);
    ~TfrmFolderTreeView() override;

    bool NeedsWorkspaceEventBus() const override { return true; }
    void Clear() override;
    void ReloadDataToUI(bool aGenerateEvent) override;
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;

    TFolderViewType FolderViewType() const { return FFolderViewType; }
    void SetFolderViewType(TFolderViewType value);
    TFileSysObjEx* RootFSO() const { return FRootFso; }
    TFileSelectorType SelectorType() const { return FSelectorType; }
    bool ShouldRestoreTreeNodeExpandedState = true;
    bool OpenDocInNewTabByDefault = false;

    void OpenRootFolder(TFileSysObjEx* aRootFso, const QString& aFileToSelect, bool aForcedReload,
                        bool aGenerateSelectEvent);
    void CloseRootFolder();
    QString GetSelectedFilePath() const;
    QString GetCurrentlySelectedFilePath() const { return GetSelectedFilePath(); }
    QString GetSelectedFolder() const;
    void SelectNodeByFilePath(const QString& aPath, bool aGenerateEvent, bool aForceSelectedNodeVisible);
    PVirtualNode GetNodeByFullPath(const QString& aPath) const;
    QString GetPathByNode(PVirtualNode aNode) const;
    TFileSysObjEx* GetFileSysObjByNode(PVirtualNode aNode) const;
    int GetFileNameColumn() const { return OutlineColumns::colFileName; }
    int CalcFileCount() const;
    void TrySelectWorkSpaceActiveDoc();
    int GetWidthForWorkingAsLeftSidebarMode() const;
    void OnChangeSidebarMode(bool aEnterSidebarMode) { FSidebarMode = aEnterSidebarMode; }
    void FullExpandTreeView();
    void FullCollapseTreeView();
    bool IsRootTheProjectFolder() const;

    /// Makes every row again from the root, keeping the scroll position; selects the file (or the
    /// workspace's current one) when given.
    void RebuildTree(const QString& aFileToSelect, bool aGenerateEvent);
    /// Brings the rows in line with the project's tree after its structure changed, touching only
    /// what differs: a row whose item went elsewhere moves there with its expanded rows, new items
    /// get rows, rows of items that are gone are removed, and the rows of the folders involved
    /// repaint (their display order cells). The number of rows placed, made or removed.
    int SyncRowsWithTree();
    void SendDocSelectedEventForCurrentNode(bool aForce, bool aQueued);

    /// The items of the selected rows in tree order.
    QList<TFileSysObjEx*> SelectedFsos() const;
    /// Moves the selected rows above, below or into the row (a drop); the number moved.
    int MoveSelectedNodes(int aDropMode, PVirtualNode aTarget);
    bool TryMoveUpSelectedNodes(bool aIsUp);
    bool TryIndentSelectedNodes(bool aIsIndent);
    /// Where a drop at a point of the viewport lands: the row and the mode (TOutlineDropMode).
    PVirtualNode DropTargetAt(const QPoint& aViewportPos, int& aDropMode) const;
    /// Ends a cell edit in progress, keeping the typed text (a new name is applied at once).
    void EndCellEdit();
    /// The MIME type of a drag of outline rows.
    static QString RowsMimeType();
    /// The MIME type that names the outline a drag of rows started in.
    static QString SourceMimeType();
    /// This outline's name in its drags: a drop is taken only when it came from this tree, since
    /// a move acts on this tree's selection.
    QByteArray DragSourceToken() const { return FDragSourceToken; }
    QAction* actMoveUp = nullptr;
    QAction* actMoveDown = nullptr;
    QAction* actIndent = nullptr;
    QAction* actOutdent = nullptr;
    QAction* actRename = nullptr;
    /// Every command of the context menu by TOutlineCommand, with its shortcut.
    QList<QAction*> CommandActions;
    QAction* CommandAction(int aCommand) const { return CommandActions.value(aCommand); }
    /// Enables and shows the commands for the current selection.
    void UpdateActions();
    /// The context menu (pmOutline), its commands updated.
    QMenu* BuildContextMenu(QWidget* aParent);
    /// Runs a command as its menu item does.
    void ExecuteCommand(int aCommand);
    /// What a click on a cell does (star, status, label, tags, publish flag).
    void HandleColumnClick(PVirtualNode aNode, int aColumn);
    void SaveFolderExpandedFlag(TFileSysObjEx* aFso, bool aExpanded);

    /// The questions of the commands (templates, sort scope, style targets, files to import).
    TOutlineDialogs Dialogs;
    /// Opens the row (the given one, else the hot one, else the first selected) in an editor: its
    /// content, or for a folder the view of the enclosing editor; a tab that shows it already is
    /// activated instead (false).
    bool OpenNodeInEditor(bool aEditContent, PVirtualNode aNode, bool aNewTab);
    /// A blank document of the main kind named "New Document", added as the last row of the view's
    /// root with no row selected. Its path; empty when none was made.
    QString AddNewMainDocAtBottom();
    /// Stores every row's index among its siblings as its display order, in the background (a row
    /// is made for a document without one). The work item; null when there is nothing to do.
    std::shared_ptr<TQzWorkItem> EnsureAllFilesDisplayPositionsAreSaved();
    /// A template copied as the last child of the row (the first selected without one, the root
    /// without a selection), its name then edited.
    void InsertChildFromTemplate(PVirtualNode aNode);
    void InsertSiblingBelowFromTemplate();
    void InsertNewFromTemplate(TFileSysObjEx* aTargetParent, int aIndex, bool aEditAfter);
    void DuplicateSelected();
    void ConvertSelectedFoldersToDocs();
    /// Every row but the Trash.
    void SelectAllRows();
    void SortChildren(TFileSortKind aKind);
    void ShowImportInstructions();
    void ImportDocs();
    void ApplyProjectGlobalStyles();
    void CopyStylesToSelectedDocsFrom(const QString& aSourcePath);
    /// -2 collapses everything, -1 expands every level, n >= 0 expands down to that level.
    void ExpandToLevel(int aLevel);
    /// The row of the website's root folder ("Writings"), else null.
    PVirtualNode SiteRootNode() const;
    /// pmExpandCollapse: Collapse All and the expand levels.
    QMenu* ExpandCollapseMenu() const { return pmExpandCollapse; }

    // IOutlineViewOptionsParent
    TOutlineViewOptions* GetOutlineViewOptions() override;
    void ExecuteOutlineViewCommand(const QString& aCommand) override;
    void OutlineViewOptionsClosed(bool aChanged) override;
    /// Drops the display options down under the anchor (made on first use from the form class
    /// registered as "outlineOptionsForm").
    void ShowOptionsPopupForm(QWidget* aAnchorCtrl);
    /// The options drop-down once made.
    TfrmBaseOutlineOptions* OptionsForm() const { return FOptionsForm; }
    /// The form-class name of the display options drop-down.
    static QString OptionsFormClassName() { return QStringLiteral("outlineOptionsForm"); }
    QToolButton* btnConfigOutlineView = nullptr;
    /// The buttons on the row under the mouse.
    TOutlineHoverButtons* HoverButtons = nullptr;

    // IHtmlTreePainterSupport
    QString GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool forMeasuring) override;

    /// The plain text of a cell (what the tree shows where no HTML is drawn).
    QString CellText(PVirtualNode aNode, int aColumn) const;
    /// The node's metadata row, or, when its row cannot be had, a blank one that only shows it.
    static std::shared_ptr<TSQLFileMeta> RowToShow(TFileSysObjEx* aFso);
    /// The grey static text drawn after a cell's text.
    QString StaticText(PVirtualNode aNode, int aColumn) const;
    /// The header's column menu (the four columns it offers), built for the current visibility.
    QMenu* BuildHeaderMenu(QWidget* aParent);

    /// The stored layout of the project's database: restored once for the metadata-column view.
    void RestoreColumnLayout();
    void SaveColumnLayout();
    /// Saves the layout once the header's resizes settle: a window's layout passes resize the
    /// columns many times in a row, and each save is a commit to the project's database.
    void SaveColumnLayoutSoon();
    /// Saves at once a layout whose save is still waiting.
    void FlushColumnLayout();
    /// The project's database (null when the project is not open).
    TProjectDb* ProjectDb() const;

    TQzStringTree* treeOutline = nullptr;
    QFrame* pnlTopBar = nullptr;
    QToolButton* btnExpand = nullptr;
    QToolButton* btnFullExpand = nullptr;

Q_SIGNALS:
    /// The column layout was written to the project's database.
    void ColumnLayoutSaved();

protected:
    void FormCreate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    /// Whether a cell may be edited in place (the name and the typed metadata columns).
    virtual bool CanEditCell(PVirtualNode aNode, int aColumn) const;
    /// Stores a cell's new text: a rename for the name column, a metadata field otherwise.
    virtual void SaveCellText(PVirtualNode aNode, int aColumn, const QString& aText);

private:
    void buildTree();
    void subscribe(TQzEventBus& bus);
    /// Drops every row and the root before the project's nodes are freed or replaced; the root's
    /// path is kept for findNodesAgain.
    void letGoOfNodes();
    /// Finds the root again by its path, builds the rows and selects the workspace's selection.
    void findNodesAgain();
    void addChildren(PVirtualNode aParent, TFileSysObjEx* aFso, bool aRestoreExpanded);
    void addChildLevel(PVirtualNode aParent, TFileSysObjEx* aFso);
    void ExpandFoldersIn(PVirtualNode aParent, const QSet<QString>& aPaths);
    void applyWorkspaceFilter();
    bool applyFilterTo(PVirtualNode aNode);
    void onTreeChange();
    void onExpandedChanged(const QModelIndex& index, bool expanded);
    void setLayoutHandlersAttached(bool aAttached);
    void singleColumnFit();
    void afterMove(int aMoved, const QString& aSelect);
    /// After rows went to the Trash: the row `RowToShowAfterTrashing` named becomes the selection,
    /// here and in the workspace.
    void showAfterTrashing(const QString& aRow);
    void selectPaths(const QString& aFocused, const QStringList& aPaths);
    void runPendingRename();
    struct TPendingRename
    {
        QString OldPath, Text, WasOpen;
    };
    std::optional<TPendingRename> FPendingRename;
    void buildCommands();
    /// The new row selected and shown; its name edited next when the command came from the tree
    /// (`aFromTree`: the tree held the focus when the command began).
    void afterInsert(const QString& aNewPath, bool aFromTree);
    void afterCopy(const QString& aNewPath, bool aEditAfter);
    /// The tree has the focus, or keeps its window's focus while another window gives it back.
    bool treeHoldsFocus() const;
    void installDefaultDialogs();
    bool viewportDoubleClick(QMouseEvent* event);
    QMenu* pmExpandCollapse = nullptr;
    QPointer<TfrmBaseOutlineOptions> FOptionsForm;
    bool viewportDragEvent(QEvent* event);
    bool isOwnDrag(const QMimeData* aMime) const;
    void startRowDrag();
    QPoint FPressPos;
    bool FPressed = false;
    /// The last press on the rows was not the left button's, and no key came after it: what it
    /// selected stays in this tree.
    bool FSelectedByOtherButton = false;
    void drawPlainCell(QPainter* painter, PVirtualNode node, int column, const QString& text, const QRect& rect,
                       bool& defaultDraw);
    QIcon cellIcon(PVirtualNode node, int column) const;
    QIcon standardIcon(QStyle::StandardPixmap aKind) const;
    QString cellHint(PVirtualNode node, int column) const;
    QIcon imageListIcon(const QString& list, int index) const;

    TFolderViewType FFolderViewType = TFolderViewType::fvtSingleColumnTree;
    TFileSysObjEx* FRootFso = nullptr;
    QString FReloadRootPath;
    QSet<QString> FOpenFolders; // by path, kept across rebuilds
    QString FBuiltRootPath;     // the root the rows were last built from
    TFileSelectorType FSelectorType = TFileSelectorType::dstMainNavOutline;
    bool FRestoreExpand = false;
    bool FIsMainNav = false;
    bool FSidebarMode = false;
    bool FOpening = false;
    bool FBulkChange = false;
    bool FFirstOpenDone = false;
    bool FLayoutHandlersAttached = false;
    bool FRebuilding = false;
    QTimer* FColumnLayoutSave = nullptr; ///< the waiting save of SaveColumnLayoutSoon
    std::unique_ptr<TQzHtmlVirtualTreePainter> FPainter;
    mutable QHash<QString, QIcon> FIconCache;
    mutable QHash<int, QIcon> FStandardIcons; ///< of FIconStyle, by QStyle::StandardPixmap
    mutable QStyle* FIconStyle = nullptr;
    TQzSubscriptions FSubscriptions;
    QByteArray FDragSourceToken;
};
