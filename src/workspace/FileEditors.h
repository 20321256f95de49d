#pragma once

// The thin layers between the editor base and the concrete editors: the base of every editor of a
// real file or folder (a breadcrumb of the path inside the project, the view-mode switch, full
// screen), the editor for files no other editor knows, and the base of the virtual tabs.

#include "ui/NavPathLabel.h"
#include "workspace/BaseEditor.h"

#include <QLabel>

class QAction;
class QPushButton;
class QToolButton;
class QMenu;

class TfrmBaseFileEditor : public TfrmBaseEditor
{
    Q_OBJECT
public:
    TfrmBaseFileEditor(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                       TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);

    bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                  const QString& AExtraParam, TFileViewMode aFileOpenMode) override;
    int GetViewModeImageIndex() const override;

    /// The breadcrumb text of a document: the project name for the project folder, the project name
    /// and the path inside the project for a path in it, else empty (compared without case).
    static QString CalcPathBarText(const QString& aDocPath, const QString& aProjectFolder);
    /// The full path of a breadcrumb item path (whose first element is the project's name).
    static QString PathBarItemToFullPath(const QString& aItemPath, const QString& aProjectFolder);
    /// The folder or file the view-mode switch opens: a file's folder for any mode but content.
    static QString ViewModeSwitchTarget(const QString& aFilePath, bool aNodeIsFile, TFileViewMode aMode);

    /// Opens the breadcrumb item: in a new project tab behind this one, or in the nearest container.
    void OpenPathBarItem(int aIndex, bool aInNewTab);
    void SwitchViewMode(TFileViewMode aMode);

    TNavPathLabel* PathBar = nullptr;
    QToolButton* btnSwitchView = nullptr;
    QToolButton* btnToggleFullScreen = nullptr;
    QAction* actFileContentView = nullptr;
    QAction* actMajorColOutliner = nullptr;
    QAction* actCorkboard = nullptr;
    QAction* actToggleFullScreen = nullptr;
    QAction* actOpenClickedPathInNewTab = nullptr;
    int ClickedPathIndex() const { return FClickedPathIndex; }

protected:
    QWidget* pnlFileEditorTopBar = nullptr;
    /// Where a descendant puts its own controls, below the top bar.
    QWidget* pnlBody = nullptr;

private:
    void updateViewModeActions();
    int FClickedPathIndex = -1;
    QMenu* pmFileViewModes = nullptr;
};

class TfrmAnyFileEditor : public TfrmBaseFileEditor
{
    Q_OBJECT
public:
    TfrmAnyFileEditor(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                      TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);

    bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                  const QString& AExtraParam, TFileViewMode aFileOpenMode) override;
    bool CloseFile(bool aSave, bool aAllowDelayedClosing) override;
    TFileViewMode GetEditorSupportedFileViewMode() const override;
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;

    /// Opens the file with the program the desktop gives it (asks first for anything that runs).
    void OpenWithShell();
    /// Shows the file selected in the file manager.
    void ShowFileInExplorer();

    QLabel* lblFilePath = nullptr;
    QLabel* lblExternalEditorHint = nullptr;
    QPushButton* btnOpenFile = nullptr;

private:
    QWidget* pnlFilePath = nullptr;
    QWidget* pnlExternalEditorHint = nullptr;
    QWidget* pnlOpenFile = nullptr;
};

class TfrmBaseVirtualFileEditor : public TfrmBaseEditor
{
    Q_OBJECT
public:
    using TfrmBaseEditor::TfrmBaseEditor;
    static bool IsVirtualFileEditor() { return true; }
    QString GetUrlForAddressBar() const override { return QString(); }
    bool NeedsWorkspaceEventBus() const override { return true; }
};

namespace WorkspaceShell {
/// True for what would run a program when opened: a file with an execute bit, a ".desktop" entry,
/// a shell script, an AppImage or an ELF binary.
bool IsExecutableLike(const QString& path);
/// A file kind the tabs cannot show: a notice, then the desktop's program for it on the next turn.
/// Anything that would run as a program is refused with a message instead.
void OpenWithAssociatedProgram(TAppContext* ctx, const QString& path);
} // namespace WorkspaceShell
