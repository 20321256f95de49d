#pragma once

// The "Detailed Outline" tab of a project: the outline of one folder with the documents' metadata
// in columns, opened as a main tab for the project folder followed by ".Virtual_TableView". It
// shows the folder of the document selected in the project (the whole project when nothing is),
// keeps the current document selected, and opens documents in new tabs. Each project has its own
// tab: a tab answers only for its own project's path.

#include "workspace/FileEditors.h"

class TfrmFolderTreeView;

class TfrmTableViewEditor : public TfrmBaseVirtualFileEditor
{
    Q_OBJECT
public:
    TfrmTableViewEditor(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                        TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);

    static constexpr const char* VirtualExt = ".Virtual_TableView";
    /// The virtual path of a project's table view.
    static QString TableViewPathOf(const QString& aProjectFolder);
    /// Whether the path is the table view of that project: the project's folder exactly (names are
    /// exact on Linux), the extension in any case.
    static bool IsTableViewPathOf(const QString& aFilePath, const QString& aProjectFolder);

    bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                  const QString& AExtraParam, TFileViewMode aFileOpenMode) override;
    bool CloseFile(bool aSave, bool aAllowDelayedClosing) override;
    /// Builds the shown folder's rows again.
    void ReloadDataToUI();
    using TfrmBaseVirtualFileEditor::ReloadDataToUI;
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;
    QString GetCaptionForTabHeader(const QString& aFilePath, TAppContext* aAppCtx) const override;
    QIcon GetImageForTabHeader() const override;
    QString GetUrlForAddressBar() const override;
    QString GetFilePathForManipulation() const override;
    void AfterEditorTabActivated(TEditorActivationCause aCause) override;
    bool IsYourFile(const QString& aFilePath) const override;
    bool IsSingleton() const override { return true; }
    int GetWidthForWorkingAsLeftSidebarMode() const override;
    void OnChangeSidebarMode(bool aEnterSidebarMode) override;
    bool FormCloseQuery() override;
    bool FocusEditor() override;

    /// The folder the outline shows for a path: a document's folder, a folder holding only its
    /// default document is shown by its parent; anything else shows itself.
    static QString FolderToShow(const QString& aPath);

    TfrmFolderTreeView* Outline() const { return FOutline; }

private:
    TfrmFolderTreeView* FOutline = nullptr;
};
