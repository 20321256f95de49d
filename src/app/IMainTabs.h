#pragma once

// The contracts between a top-level window, the project tabs and the editors. The forms behind
// them do not count references: holding one of these pointers neither keeps the form alive nor
// frees it, and a holder drops it when the form closes.

#include "app/AppCommonTypes.h"
#include "data/DocPropTypes.h"

#include <QString>

class QObject;
class QWidget;
class IFileEditor;
class TChromeTab;
class TfrmBaseEditor;
class TWorkSpaceContext;

/// Anything that can show a file in an editor (a top-level window, a project tab).
class IEditorContainer
{
public:
    virtual ~IEditorContainer() = default;
    /// Shows the file in an editor of this container; null when an existing tab was activated
    /// instead or nothing opened.
    virtual IFileEditor* OpenFileInContainer(const QString& aFilePath, const QString& aPrjFolder,
                                             bool aOpenInCurrentTab, bool aFocusEditor, const QString& AExtraParam,
                                             TWorkSpaceContext* aWorkspaceCtx, QObject* aSender,
                                             TFileViewMode aFileViewMode) = 0;
};

/// A top-level window with its document tabs. A view mode of fvmUndefined in a query means any.
class IMainTabs : public IEditorContainer
{
public:
    virtual QString GetActiveFilePath() const = 0;
    virtual void UpdateAddressBar(const QString& aUrl) = 0;
    virtual bool CloseFileByFullPath(const QString& aFileFullPath, TFileViewMode aFileViewMode) = 0;
    virtual int CloseAllFilesInFolder(const QString& aDir, bool aAllowDelayedClosing,
                                      const QString& aExcludedFiles) = 0;
    virtual bool IsFileOpened(const QString& aFilePath, TFileViewMode aFileViewMode,
                              bool aAlsoCheckInPrjWorkspaces) const = 0;
    virtual TChromeTab* GetTabHeaderByFilePath(const QString& aFilePath, TFileViewMode aFileViewMode) const = 0;
    virtual QWidget* GetActiveEditorControl() const = 0;
    virtual void UpdateMainFormCaption(const QString& aPostfix) = 0;
    virtual bool CloseActiveTab() = 0;
    virtual bool CloseEditorTab(TfrmBaseEditor* aEditor) = 0;
    virtual void BringMainFormToFront() = 0;
    virtual bool IsProjectOpened(const QString& aPrjFolder) const = 0;
    virtual void ActivateMainWindow(bool aSetFocus) = 0;
    virtual bool ActivateTabByFilePath(const QString& aFilePath, TEditorActivationCause aCause,
                                       TFileViewMode aFileViewMode, bool aFocusEditor) = 0;
    virtual IFileEditor* GetFileEditorByFilePath(const QString& aFileFullPath, TFileViewMode aFileViewMode) const = 0;
    virtual IFileEditor* OpenProjectInTab(const QString& aPrjFolder, bool aOpenInCurrentTab, bool aSkipActivation,
                                          const QString& aFileToOpen, TFileViewMode aFileViewMode) = 0;
    virtual void UpdateTabCaption(TfrmBaseEditor* aEditor, const QString& aCaption, bool aUpdateImage) = 0;
    virtual int CountTabsOfFile(const QString& aFilePath) const = 0;
    virtual void CloseMainWindow() = 0;
};
