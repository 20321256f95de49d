#pragma once

// The folder tab: what a folder opens into among the main tabs (the metadata-column outline view
// mode). It embeds an outline rooted at the folder, which follows the project's selection.

#include "workspace/FileEditors.h"

class QToolButton;
class TFileSysObjEx;
class TfrmFolderTreeView;

class TfrmFolderEditor : public TfrmBaseFileEditor
{
    Q_OBJECT
public:
    TfrmFolderEditor(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                     TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmFolderEditor() override;

    /// Roots the outline at the folder (a document's folder for a document; the project folder when
    /// neither exists). Always true.
    bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                  const QString& AExtraParam, TFileViewMode aFileOpenMode) override;
    bool CloseFile(bool aSave, bool aAllowDelayedClosing) override;
    QString GetUrlForAddressBar() const override;
    QString GetFilePathForManipulation() const override;
    void ReloadDataToUI(bool aGenerateEvent) override;
    TFileViewMode GetEditorSupportedFileViewMode() const override { return TFileViewMode::fvmMajorColOutliner; }
    /// The tab keeps itself for a row below its root, except a folder with children chosen in the
    /// project's outline, which opens that folder instead.
    bool HandleChildFileSelection(const QString& aFilePath, TFileSelectorType aSelectorType) override;
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;
    bool NeedsWorkspaceEventBus() const override { return true; }

    /// The folder a path roots the outline at.
    static QString FolderToShow(const QString& aDocPath, const QString& aProjectFolder);

    TfrmFolderTreeView* Outline() const { return FOutline; }
    QToolButton* btnExpand = nullptr;
    QToolButton* btnFullExpand = nullptr;
    QToolButton* btnConfigOutlineView = nullptr;

private:
    /// The outline's root as it is in the project's tree now (looked up by path: the tree may have
    /// been loaded again since).
    TFileSysObjEx* rootNow() const;
    TfrmFolderTreeView* FOutline = nullptr;
    QString FRootPath;
};
