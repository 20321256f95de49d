/*
 * Lists a folder's entries as tree rows that only borrow their objects: these belong to the child
 * list held by FRoot, so rows must go before the objects do. SetRootFolder starts a load on the
 * pool, where the worker uses nothing but values gathered on the UI thread and posts its list back
 * through the application object. Deliver compares tickets and ApplyLoadedChildren swaps the rows.
 * FLoading holds, for each row being read, the one load whose result is still wanted; a row
 * without an entry accepts nothing.
 */
#include "ui/QzBaseFolderViewerFormU.h"

#include "foundation/QzAppHooks.h"
#include "foundation/QzThreadPool.h"
#include "ui/QzShellIconServiceU.h"
#include "ui/QzUiUtils.h"
#include "foundation/QzCallbackGuard.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

TfrmQzBaseFolderViewer::TfrmQzBaseFolderViewer(QWidget* owner, TQzThreadPool* threadPool)
    : QWidget(owner), FThreadPool(threadPool), FRoot(std::make_unique<TFileSysObj>())
{
    setObjectName(QStringLiteral("frmQzBaseFolderViewer"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    treeOutline = new TQzStringTree(this);
    treeOutline->setObjectName(QStringLiteral("treeOutline"));
    treeOutline->setHeaderHidden(true);
    treeOutline->setRootIsDecorated(false);
    lay->addWidget(treeOutline);
    pmTreeview = new QMenu(this);
    treeOutline->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(treeOutline, &QWidget::customContextMenuRequested, this,
            QzCallbackGuard::Guard(QStringLiteral("QzBaseFolderViewerFormU"), [this](const QPoint& p) {
                // The menu is created empty, so a right click shows nothing until it has been
                // given actions.
                if (!pmTreeview->isEmpty())
                    pmTreeview->popup(treeOutline->viewport()->mapToGlobal(p));
            }));

    TQzTreeModel* model = treeOutline->Model();
    model->OnGetText = [this](PVirtualNode node, int column) {
        TFileSysObj* fso = FsoOf(node);
        return fso ? GetNodeText(fso, node, column) : QString();
    };
    model->OnGetIcon = [this](PVirtualNode node, int column) {
        TFileSysObj* fso = FsoOf(node);
        if (!FShellIconEnabled || column != GetMainColumnIndex() || !fso)
            return QIcon();
        TQzShellIconService& svc = TQzShellIconService::GetInst();
        return svc.SmallIcon(svc.GetShellSmallIconIndexFromPath(fso->FullPath()));
    };
    // a deleted row never receives a load started for it
    connect(model, &TQzTreeModel::NodeDeleting, this,
            QzCallbackGuard::Guard(QStringLiteral("QzBaseFolderViewerFormU"),
                                   [this](PVirtualNode node) { FLoading.remove(node); }));
    treeOutline->setIconSize(QSize(16, 16));
}

// Members are destroyed right after this body, but the tree is a child widget and goes later, in
// QWidget's destructor. Without the clear its rows would outlive FRoot.
TfrmQzBaseFolderViewer::~TfrmQzBaseFolderViewer()
{
    // the rows point into the root's children
    treeOutline->Model()->Clear();
}

TFileSysObjTypes TfrmQzBaseFolderViewer::GetFsoTypes() const
{
    return FileSysObjTypeBit(TFileSysObjType::ftFile) | FileSysObjTypeBit(TFileSysObjType::ftDir);
}

QString TfrmQzBaseFolderViewer::GetNodeText(TFileSysObj* fso, PVirtualNode node, int column) const
{
    Q_UNUSED(node);
    return column == GetMainColumnIndex() ? fso->GetFileNameAndExt() : QString();
}

void TfrmQzBaseFolderViewer::SetShellIconEnabled(bool enabled)
{
    FShellIconEnabled = enabled;
    // The flag is read whenever an icon is asked for, so a repaint is enough and the rows stay as
    // they are.
    treeOutline->viewport()->update();
}

TFileSysObj* TfrmQzBaseFolderViewer::FsoOf(PVirtualNode node) const
{
    if (!node)
        return nullptr;
    // The root node stands for the folder itself, whose object is kept in FRoot and not in the
    // node's Data.
    if (node == treeOutline->RootNode())
        return FRoot.get();
    return static_cast<TFileSysObj*>(node->Data);
}

void TfrmQzBaseFolderViewer::SetRootFolder(const QString& folder)
{
    if (QzFileUtils::IsExistingFolder(folder)) {
        // The new root is filled before the old state is touched, and the rows are cleared before
        // the assignment frees the objects they point to.
        auto root = std::make_unique<TFileSysObj>();
        TFileSysObjUtils::LoadSingleFileSysObj(folder, *root);
        treeOutline->Model()->Clear();
        FRoot = std::move(root);
        // The load is looked up by the root node, not by FRoot: if this same folder is still being
        // read for that node, the running load is kept and its result lands in the new FRoot.
        StartThreadToLoadDirectChildren(FRoot->FullPath(), treeOutline->RootNode());
        return;
    }
    treeOutline->SetEmptyListMessage(
        QzAppHooks::TranslateText(QStringLiteral("lngFolderNotExist"), QStringLiteral("Folder does not exist"))
        + QStringLiteral(": ") + folder);
    // nothing of the previous folder stays: its rows and any load still under way
    treeOutline->Model()->Clear();
    FLoading.remove(treeOutline->RootNode());
    // An empty object instead of null keeps RootFolderNode and FsoOf usable for callers that do
    // not check.
    FRoot = std::make_unique<TFileSysObj>();
}

void TfrmQzBaseFolderViewer::StartThreadToLoadDirectChildren(const QString& folder, PVirtualNode node)
{
    // Without a pool no entry is made in FLoading either, so IsLoading does not report a load that
    // can never finish.
    if (!FThreadPool)
        return;
    auto running = FLoading.constFind(node);
    if (running != FLoading.constEnd() && running.value().Folder == folder)
        return; // the same folder is on its way already
    // a load of another folder for this row is superseded: its result will be dropped
    const quint64 ticket = FNextTicket++;
    // Example: folder A is loading with ticket 1 when B is requested for the same row. B
    // overwrites the entry with ticket 2, so A's list, arriving with ticket 1, is deleted in
    // Deliver, whichever load ends first.
    FLoading.insert(node, {ticket, folder});
    const QPointer<TfrmQzBaseFolderViewer> self(this);
    // The virtual getters are called here, on the UI thread, because the form may be destroyed
    // while the worker runs.
    const TOnAcceptFileSysObjProc accept = MakeAcceptProc();
    const TFileSysObjTypes types = GetFsoTypes();
    const TFileSysObjClass nodeClass = GetFsoClass();
    FThreadPool->QueueAnonymousMethod([self, folder, node, ticket, accept, types, nodeClass] {
        struct THolder
        {
            std::unique_ptr<TFileSysObjList> List;
        };
        // The shared holder lets the closure be copied while the list inside keeps a single owner.
        auto list = std::make_shared<THolder>();
        list->List.reset(LoadDirectChildren(folder, accept, types, nodeClass));
        // The application object outlives every form; the form is looked up again on the UI thread.
        // An undelivered list is freed with the last copy of this procedure.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return; // the program is ending: nobody is left to show the rows
        QMetaObject::invokeMethod(app,
                                  QzCallbackGuard::Guard(QStringLiteral("TQzBaseFolderViewer"),
                                                         [self, node, ticket, list]() mutable {
                                                             // Ownership leaves the holder only when the form
                                                             // still exists; from here Deliver must free the list
                                                             // or pass it on.
                                                             if (self)
                                                                 self->Deliver(node, ticket, list->List.release());
                                                         }),
                                  Qt::QueuedConnection);
    });
}

TFileSysObjList* TfrmQzBaseFolderViewer::LoadDirectChildren(const QString& folder,
                                                            const TOnAcceptFileSysObjProc& accept,
                                                            TFileSysObjTypes types, const TFileSysObjClass& nodeClass)
{
    // The unique_ptr frees the list if the load throws; on success the caller owns the returned
    // pointer.
    auto list = std::make_unique<TFileSysObjList>(true, nullptr);
    TFileSysObjUtils::LoadFileSysObjList(folder, *list, accept, QString(), false, types, nodeClass);
    return list.release();
}

void TfrmQzBaseFolderViewer::Deliver(PVirtualNode node, quint64 ticket, TFileSysObjList* list)
{
    auto it = FLoading.constFind(node);
    // Finding an entry is not enough, since a new load for the row, or a new row at the same
    // address, has one too; only the ticket tells them apart.
    if (it == FLoading.constEnd() || it.value().Ticket != ticket) {
        delete list;
        return;
    }
    ApplyLoadedChildren(node, list);
}

void TfrmQzBaseFolderViewer::ApplyLoadedChildren(PVirtualNode node, TFileSysObjList* list)
{
    // Removing the entry first ends the loading state before any row is added, and makes a second
    // call for the same load free its list.
    if (!FLoading.remove(node)) {
        delete list;
        return;
    }
    TFileSysObj* fso = FsoOf(node);
    treeOutline->BeginUpdate();
    // Old rows go before SetChildren replaces the objects they point to. The new rows then borrow
    // the items of the list, which fso now holds.
    treeOutline->Model()->DeleteChildren(node);
    fso->SetChildren(list);
    for (int i = 0; i < list->Count(); ++i)
        treeOutline->Model()->AddChild(node, list->Items(i));
    treeOutline->EndUpdate();
}

void TfrmQzBaseFolderViewer::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    Q_UNUSED(aBaseFontSize);
    Q_UNUSED(aScale);
    QFont f = font();
    // Qt accepts only point sizes above zero, so a scaled size of 0 becomes 1.
    f.setPointSize(qMax(1, aScaledFontSize));
    setFont(f);
}

float TfrmQzBaseFolderViewer::GetCurrentMonitorDpiVsDesignTimeDpiRate()
{
    return QzUiUtils::ScreenFactor();
}
