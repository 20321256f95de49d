#pragma once

// The left pane of a project tab shows one of two views, the project outline or the find view.
// Each is a form derived from TfrmBaseLeftPaneView, found through the left-pane registry by its
// view type, so the project tab makes a view the first time it is asked for and never knows its
// class.

#include "app/AppCommonTypes.h"
#include "ui/FormBase.h"
#include "workspace/FormClassRegistry.h"

class TfrmBaseLeftPaneView : public TfrmWorkspaceAware
{
    Q_OBJECT
public:
    TfrmBaseLeftPaneView(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                         TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);

    /// Shows the project in the view; the base does nothing and answers false.
    virtual bool OpenProject(const QString& aPrjFolder, const QString& aFileToSelect, bool aForceReopen,
                             bool aGenerateSelectEvent);
    virtual TLeftPaneView GetSupportedViewType() const { return TLeftPaneView::lpvUndefined; }
    /// The project is closing.
    virtual void CloseProject() {}
    /// Whether the view may close now.
    virtual bool FormCloseQuery() { return true; }

    /// The folder an outline shows for a request: the given folder, else (empty or a virtual path)
    /// the workspace's selected path, else the project folder; a file, or a folder that holds
    /// nothing but its default document, gives its parent folder. Empty when none.
    static QString OutlineFolderFor(TWorkSpaceContext* aWorkspaceCtx, const QString& aPrjFolder);
};

using TLeftPaneViewFormClass = TViewFormClass<TfrmBaseLeftPaneView>;

/// The left-pane registry: `TLeftPaneView` -> form class, the first registration of a type wins.
class TLeftPaneViewFormClassProvider : public TFormClassRegistry<TLeftPaneView, TLeftPaneViewFormClass>
{
public:
    static TLeftPaneViewFormClassProvider& GetInst();
    const TLeftPaneViewFormClass* GetViewFormClass(TLeftPaneView aViewType) const { return GetFormClass(aViewType); }
    bool IsLeftPaneViewTypeSupported(TLeftPaneView aViewType) const { return GetFormClass(aViewType) != nullptr; }
};
