#pragma once

// A form with one tree listing the entries of a folder with the desktop's file icons. The entries
// are read on a worker of the given pool, so the form never waits for the disk; the result comes
// back to the UI thread and is dropped when the form or the tree row it was for is gone.

#include "foundation/QzFileSysObjUtilsU.h"
#include "ui/QzStringTree.h"

#include <QHash>
#include <QWidget>

#include <memory>

class QMenu;
class TQzThreadPool;

class TfrmQzBaseFolderViewer : public QWidget
{
    Q_OBJECT
public:
    /// `threadPool` is not owned and must outlive the loads the form starts.
    TfrmQzBaseFolderViewer(QWidget* owner, TQzThreadPool* threadPool);
    ~TfrmQzBaseFolderViewer() override;

    /// Lists the folder; a folder that does not exist empties the tree and says so.
    void SetRootFolder(const QString& folder);
    TFileSysObj* RootFolderNode() const { return FRoot.get(); }
    bool ShellIconEnabled() const { return FShellIconEnabled; }
    void SetShellIconEnabled(bool enabled);
    /// Whether the children of the tree node are being read.
    bool IsLoading(PVirtualNode node) const { return FLoading.contains(node); }

    virtual QString GetNodeText(TFileSysObj* fso, PVirtualNode node, int column) const;
    virtual void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize);
    static float GetCurrentMonitorDpiVsDesignTimeDpiRate();

    TQzStringTree* treeOutline = nullptr;
    QMenu* pmTreeview = nullptr;

protected:
    /// Puts a loaded list under the tree node (the form takes the list); a list for a node that
    /// is no longer loading is freed.
    virtual void ApplyLoadedChildren(PVirtualNode node, TFileSysObjList* list);
    virtual TFileSysObjTypes GetFsoTypes() const;
    /// The node class of loaded entries (plain TFileSysObj when empty).
    virtual TFileSysObjClass GetFsoClass() const { return {}; }
    virtual int GetMainColumnIndex() const { return 0; }
    /// The filter of loaded entries. It runs on the worker, so it must not use the form: the form is
    /// asked for it on the UI thread before the load starts. Empty accepts everything.
    virtual TOnAcceptFileSysObjProc MakeAcceptProc() const { return {}; }
    /// The load itself; runs on a worker with what the UI thread gathered.
    static TFileSysObjList* LoadDirectChildren(const QString& folder, const TOnAcceptFileSysObjProc& accept,
                                               TFileSysObjTypes types, const TFileSysObjClass& nodeClass);
    void StartThreadToLoadDirectChildren(const QString& folder, PVirtualNode node);
    TFileSysObj* FsoOf(PVirtualNode node) const;

private:
    void Deliver(PVirtualNode node, quint64 ticket, TFileSysObjList* list);

    TQzThreadPool* FThreadPool;
    std::unique_ptr<TFileSysObj> FRoot;
    /// Tree nodes whose children are being read, with the ticket of their load: a node deleted
    /// and another made at its address never takes the old load's result.
    struct TLoad
    {
        quint64 Ticket = 0;
        QString Folder;
    };
    QHash<PVirtualNode, TLoad> FLoading;
    quint64 FNextTicket = 1;
    bool FShellIconEnabled = true;
};
