/*
 * Runs full-text searches away from the window's thread and turns their hits into tree rows.
 * Typing arms a timer, its timeout calls TryStartSearch, and that queues a job on TSearchWorker
 * which posts ShowResults first and then AddSnippets for the remaining passages. Tree nodes carry
 * no hit: HitOf maps a node's position to FResults, so rows and results have to change together.
 * Of the view's fields the job reads only FIndexing; the rest it gets as copies, and its cancel
 * token is checked again when a post arrives. FormCreate has to run before a search can start,
 * since it creates the worker.
 */
#include "views/SearchResultList.h"

#include "foundation/QzAppHooks.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "app/IFileEditor.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "data/search/SearchUtils.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzThreadUtilsU.h"
#include "ui/QzStringTree.h"
#include "ui/QzUIScaleHelper.h"
#include "workspace/ViewHtml.h"
#include "workspace/ViewIcons.h"
#include "workspace/IWorkspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using QzAppHooks::Tr;

// ---- TSearchWorker

TSearchWorker::TSearchWorker() : FThread([this] { Run(); }) {}

TSearchWorker::~TSearchWorker()
{
    // Does nothing harmful when the owner has already called Stop: the second call finds no jobs
    // and a thread that is no longer joinable.
    Stop();
}

std::shared_ptr<TQzSignal> TSearchWorker::Queue(TJob aJob)
{
    auto token = std::make_shared<TQzSignal>();
    std::lock_guard lock(FLock);
    if (FStopping) {
        // A refused job still gets a token, already set, so the caller sees it as cancelled and
        // needs no null check.
        token->Signal();
        return token;
    }
    // A newer query makes every earlier one obsolete, running or waiting.
    if (FRunning)
        FRunning->Signal();
    // Waiting jobs are only marked here and stay in the queue; Run takes them out one by one and
    // drops them without running them.
    for (auto& [job, t] : FJobs)
        t->Signal();
    FJobs.emplace_back(std::move(aJob), token);
    FWake.notify_one();
    return token;
}

// Must not be called from inside a job, because the thread would then join itself.
void TSearchWorker::Stop()
{
    {
        std::lock_guard lock(FLock);
        FStopping = true;
        if (FRunning)
            FRunning->Signal();
        for (auto& [job, t] : FJobs)
            t->Signal();
        FJobs.clear();
        FWake.notify_all();
    }
    // The join happens after the lock is released: Run takes FLock once more when its job ends, so
    // joining while holding it would block both threads for good.
    if (FThread.joinable())
        FThread.join();
}

// Loops until FStopping is set. FThread is the last member declared, so the lock, the queue and
// the flags are already constructed when this starts on the new thread.
void TSearchWorker::Run()
{
    for (;;) {
        // Declared inside the loop so that a finished job and all it captured are released before
        // the thread waits for the next one.
        TJob job;
        std::shared_ptr<TQzSignal> token;
        {
            std::unique_lock lock(FLock);
            // The predicate covers spurious wake-ups and also a job queued before the thread got
            // here, whose notify nobody was waiting for.
            FWake.wait(lock, [this] { return FStopping || !FJobs.empty(); });
            if (FStopping)
                return;
            job = std::move(FJobs.front().first);
            token = std::move(FJobs.front().second);
            FJobs.pop_front();
            if (token->IsSignaled())
                continue; // made obsolete while it waited
            // Set under the same lock that took the job off the queue. Otherwise a Queue or Stop
            // in between would find the job in neither place and could not cancel it.
            FRunning = token;
        }
        try {
            // Runs without the lock, so Queue and Stop can get in and signal the token while the
            // job is busy.
            job(token);
        } catch (...) {
            // a job hands its own failures back; nothing may end this thread
        }
        std::lock_guard lock(FLock);
        FRunning.reset();
    }
}

// ---- TfrmSearchResultList

TfrmSearchResultList::TfrmSearchResultList(QObject* AOwner, TAppContext* aAppCtx,
                                           std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                           TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseNavView(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmSearchResultList"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlTopBar"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(ScaleControlSize(4), ScaleControlSize(3), ScaleControlSize(4), ScaleControlSize(3));
    edtSearch = new QLineEdit(bar);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(Tr("lngTypeToSearchInDocs", "Type to search in documents..."));
    btnToggleExpansion = new QToolButton(bar);
    btnToggleExpansion->setObjectName(QStringLiteral("btnToggleExpansion"));
    btnToggleExpansion->setText(QStringLiteral("\u229F"));
    btnToggleExpansion->setToolTip(Tr("lngToggleExpansionHint", "Expand or collapse all"));
    // Stays disabled until the debounce timer fires with a non-empty query.
    btnToggleExpansion->setEnabled(false);
    btnGoBack = new QToolButton(bar);
    btnGoBack->setObjectName(QStringLiteral("btnGoBack"));
    btnGoBack->setText(Tr("lngGoBackCaption", "&Back"));
    btnGoBack->setToolTip(Tr("lngGoBackHint", "Go back"));
    h->addWidget(edtSearch, 1);
    h->addWidget(btnToggleExpansion);
    h->addWidget(btnGoBack);
    v->addWidget(bar);

    treeList = new TQzStringTree(this);
    treeList->setObjectName(QStringLiteral("treeList"));
    treeList->HideTreeviewHeader();
    treeList->ChangeDelay = 50;
    treeList->setMouseTracking(true);
    treeList->EnableCustomNodeHeight(true);
    v->addWidget(treeList, 1);
    // Giving the view focus puts the cursor into the search box, not into the tree.
    setFocusProxy(edtSearch);

    TQzTreeModel* m = treeList->Model();
    m->OnGetText = [this](PVirtualNode node, int) -> QString {
        const TSearchResult* hit = HitOf(node);
        return hit ? hit->GetDisplayCaption(GetProjectFolder(), false) : QString();
    };
    m->OnGetHint = [this](PVirtualNode node, int) -> QString {
        const TSearchResult* hit = HitOf(node);
        return hit && hit->ResultType() == TSearchResultType::srtSnippet
            ? Tr("lngDblClickToOpenDocInTabsAndMatch", "Double click to open in tabs and locate the matching text")
            : QString();
    };
    // Only document rows get an icon, in the first column; passages and nodes without a hit get an
    // empty one.
    m->OnGetIcon = [this](PVirtualNode node, int column) -> QIcon {
        const TSearchResult* hit = HitOf(node);
        if (column != 0 || !hit || hit->ResultType() != TSearchResultType::srtFile)
            return {};
        return ViewIcons::DocumentIcon(GetProjectFolder(), hit->FilePath, QFileInfo(hit->FilePath).isDir());
    };
    // Document rows are a little taller than passage rows: 29 against 26 units before scaling.
    treeList->OnMeasureItem = [this](TQzStringTree*, PVirtualNode node) -> int {
        return ScaleControlSize(node && node->Level() == 0 ? 29 : 26);
    };

    tmrDebounce = new QTimer(this);
    tmrDebounce->setSingleShot(true);
    tmrDebounce->setInterval(cDebounceMs);
    const QString where = QStringLiteral("TfrmSearchResultList");
    // Starting a running single-shot timer restarts it, so a burst of keystrokes ends in one
    // search, cDebounceMs after the last of them.
    QzCallbackGuard::Connect(edtSearch, &QLineEdit::textChanged, this, where, [this] { tmrDebounce->start(); });
    QzCallbackGuard::Connect(tmrDebounce, &QTimer::timeout, this, where, [this] {
        TryStartSearch(false);
        const bool any = !TrimmedQuery().isEmpty();
        edtSearch->setClearButtonEnabled(any);
        btnToggleExpansion->setEnabled(any);
    });
    // A click on the expand button only folds or unfolds the row and must not move the workspace
    // selection.
    QzCallbackGuard::Connect(treeList, &QTreeView::clicked, this, where, [this](const QModelIndex& i) {
        if (!treeList->LastMouseDownWasOnExpandButton())
            LocateHit(treeList->NodeOf(i));
    });
    // Qt reports the first press of a double click as an ordinary click, so LocateHit has usually
    // run for the row before OpenHit does.
    QzCallbackGuard::Connect(treeList, &QTreeView::doubleClicked, this, where,
                             [this](const QModelIndex& i) { OpenHit(treeList->NodeOf(i)); });
    QzCallbackGuard::Connect(btnToggleExpansion, &QToolButton::clicked, this, where, [this] { ToggleExpansion(); });
    QzCallbackGuard::Connect(btnGoBack, &QToolButton::clicked, this, where, [this] {
        if (NavParentForm())
            NavParentForm()->TryNavigateToPreviousFormInHistory();
    });
    edtSearch->installEventFilter(this);
    treeList->installEventFilter(this);
}

TfrmSearchResultList::~TfrmSearchResultList()
{
    // The worker goes first: a search still running ends at its next check and hands nothing back.
    if (FWorker)
        FWorker->Stop();
    // Jobs reach FIndexing through the captured view, so this point is only passed once the worker
    // has been joined. Unsubscribing next keeps index events from calling into a view being torn
    // down, and the painter goes while the tree it was given still exists.
    FSubscriptions.Clear();
    FPainter.reset();
}

void TfrmSearchResultList::FormCreate()
{
    // A search set beforehand through SetSearchFunction is kept together with its passage reader,
    // even when that reader is empty.
    if (!FSearchFn) {
        // Copied into both functions below, so the worker never touches AppCtx itself. The copy
        // holds plain pointers to the database managers, which therefore have to outlive the
        // worker's last job.
        TSearchAppCtx sctx;
        if (AppCtx()) {
            sctx.ProjectDbMgr = AppCtx()->ProjectDbMgr.get();
            sctx.MetadataDbMgr = AppCtx()->MetadataDbMgr.get();
        }
        sctx.IsAppClosing = [] { return AppGlobals::IsAppClosing(); };
        // The documents with the passages of the first screen only, in one query: reading every
        // passage of a broad query takes far longer than listing its documents; the others'
        // passages follow in portions.
        FSearchFn = [sctx](const QString& prj, const QString& query, TSearchResultList& out,
                           const TPassageGate& firstPassages, const std::shared_ptr<TQzSignal>& cancel) {
            if (!sctx.ProjectDbMgr || prj.isEmpty())
                return 0;
            QString err; // a query the index cannot parse: no hits, and the list says "No result"
            return TSearchUtils::FtsSearchWithFirstSnippets(prj, sctx, query, out, firstPassages, cancel, &err);
        };
        FSnippetFn = [sctx](const QString& prj, const QString& query, const std::vector<TSearchResult*>& hits,
                            const std::shared_ptr<TQzSignal>& cancel, const std::function<bool(int)>& onFilled) {
            if (sctx.ProjectDbMgr && !prj.isEmpty())
                TSearchUtils::ReadFilesMatchingSnippets(prj, sctx, query, hits, cancel, onFilled);
        };
    }
    FWorker = std::make_unique<TSearchWorker>();
    FPainter = std::make_unique<TQzHtmlVirtualTreePainter>(treeList, this, ViewHtml::PainterCss(AppCtx()),
                                                           &ViewHtml::SnippetImage);
    // Index status is listened for on the application's bus and on the workspace's own, each only
    // if it exists. The handler compares project folders, so events of other projects are ignored.
    if (AppCtx() && AppCtx()->GlobalEventBus)
        FSubscriptions += AppCtx()->GlobalEventBus->Subscribe<TEventFtsIndexStatusChanged>(
            static_cast<QObject*>(this), [this](TEventFtsIndexStatusChanged& e) { OnFtsIndexStatusChanged(e); },
            TThreadMode::Main, QStringLiteral("TfrmSearchResultList"));
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx()))
        FSubscriptions += bus->Subscribe<TEventFtsIndexStatusChanged>(
            static_cast<QObject*>(this), [this](TEventFtsIndexStatusChanged& e) { OnFtsIndexStatusChanged(e); },
            TThreadMode::Main, QStringLiteral("TfrmSearchResultList"));
    // Sets the initial font and row heights; it needs the tree from the constructor and uses a
    // base size of 9 points.
    PerformUserCustomScale(9, UIScaleHelper().UserCustomScale(), UIScaleHelper().FScaledFontSizeInPoint);
    UpdateEmptyListText();
}

// Cuts code units up to 32 from both ends: for two blanks, "foo" and a tab, b stops at 2 and e at
// 5, which leaves "foo". With nothing but blanks b reaches e and the result is empty. Unlike
// QString::trimmed it also removes other control characters but keeps a no-break space.
QString TfrmSearchResultList::TrimmedQuery() const
{
    const QString t = edtSearch->text();
    qsizetype b = 0, e = t.size();
    while (b < e && t[b].unicode() <= 32)
        ++b;
    while (e > b && t[e - 1].unicode() <= 32)
        --e;
    return t.mid(b, e - b);
}

void TfrmSearchResultList::SetSearchText(const QString& aSearchText)
{
    // The search is started by textChanged, which Qt sends only when the text differs; setting the
    // same text again starts nothing.
    edtSearch->setText(aSearchText);
}

// FLastSearchText is left alone, so an unforced search for the same query will not refill the
// tree; OnFtsIndexStatusChanged forces one for that reason.
void TfrmSearchResultList::ClearResults()
{
    treeList->BeginUpdate();
    treeList->Model()->Clear();
    FResults.Clear();
    treeList->EndUpdate();
}

// An empty query is searched too once it differs from the last one: its job finds nothing and
// ShowResults then empties the tree. At the start the last query is empty as well, so an untouched
// box starts no search.
void TfrmSearchResultList::TryStartSearch(bool aForced)
{
    const QString query = TrimmedQuery();
    if (!aForced && query == FLastSearchText)
        return;
    FLastSearchText = query;
    ++FSearchesStarted;
    if (!FWorker)
        return;
    const QString prj = GetProjectFolder();
    // Copied here on the calling thread, so the job never reads the members while
    // SetSearchFunction might be replacing them.
    TSearchFn search = FSearchFn;
    TSnippetFn snippets = FSnippetFn;
    FWorker->Queue([this, prj, query, search, snippets](const std::shared_ptr<TQzSignal>& cancel) {
        if (AppGlobals::IsAppClosing())
            return;
        // Indexing writes the rows a search reads: wait for it, giving way to a newer query.
        while (FIndexing.load()) {
            // The short wait doubles as the cancel check. When indexing ends, the forced restart
            // in OnFtsIndexStatusChanged queues a new job and so releases one still waiting here.
            if (cancel->WaitFor(10) || AppGlobals::IsAppClosing())
                return;
        }
        auto list = std::make_shared<TSearchResultList>();
        // The passages of the documents on the first screen come with the documents, then the
        // tree shows: hits [0, next) have theirs.
        int passages = 0;
        bool open = true;
        // Remembers the latest counts for the steps after the search. With 20 rows and 39 passages
        // the sum is 59 and the gate stays open; with 40 passages it reaches 60 and closes.
        const TPassageGate gate = [&](int rows, int read) {
            passages = read;
            open = rows + read < cFirstFillRows;
            return open;
        };
        int next = 0;
        if (!query.isEmpty() && search) {
            try {
                next = search(prj, query, *list, gate, cancel);
            } catch (...) {
                list->Clear(); // a failing search shows no hits, never a stuck view
                next = 0;
            }
        }
        // From here on next is used as an index into the list, so whatever the search function
        // answers is forced into 0 to Count.
        next = qBound(0, next, list->Count());
        // A search that read no passages itself leaves those of the first screen to the passage
        // reader. A hit is at least one row, so the first `cFirstFillRows` hits are enough.
        if (snippets && open && next < list->Count() && next < cFirstFillRows) {
            std::vector<TSearchResult*> first;
            for (int i = next; i < list->Count() && i < cFirstFillRows; ++i)
                first.push_back(list->Items(i));
            const int from = next;
            next = from + int(first.size());
            // Counts documents and passages together after each hit. From 0 with ten passages per
            // document, the fifth gives 5 + 50 = 55 and reading goes on; the sixth gives 6 + 60 =
            // 66, so next becomes 6 and reading stops. If the callback never stops it, next keeps
            // the value set above, just past the last hit handed over.
            snippets(prj, query, first, cancel, [&](int i) {
                passages += first[size_t(i)]->GetChildMatchesCount();
                if (from + i + 1 + passages < cFirstFillRows)
                    return true;
                next = from + i + 1;
                return false;
            });
        }
        if (cancel->IsSignaled() || AppGlobals::IsAppClosing())
            return;
        // The documents still without passages, as stand-ins the worker fills.
        std::vector<std::unique_ptr<TSearchResult>> rest;
        std::vector<TSearchResult*> restHits;
        // Built before the list is posted: ShowResults swaps the hits out of it on the view's
        // side, so the worker must not read the list afterwards. Path and id are copied, and
        // without a passage reader nothing is collected.
        for (int i = next; snippets && i < list->Count(); ++i) {
            auto hit = std::make_unique<TSearchResult>();
            hit->SetResultType(TSearchResultType::srtFile);
            hit->FilePath = list->Items(i)->FilePath;
            hit->MetaId = list->Items(i)->MetaId;
            restHits.push_back(hit.get());
            rest.push_back(std::move(hit));
        }
        // Posted ahead of any portion, since AddSnippets needs the rows this creates. The token is
        // tested again on arrival because a newer query may have been queued in the meantime.
        QzCallbackGuard::Later(this, QStringLiteral("TfrmSearchResultList.ShowResults"), [this, list, cancel] {
            if (!cancel->IsSignaled() && !AppGlobals::IsAppClosing())
                ShowResults(list);
        });
        if (restHits.empty())
            return;
        // The other documents' passages in portions of a few milliseconds each, in the order of the
        // rows, so that the window keeps answering while a broad query fills in.
        auto portion = std::make_shared<TSnippetPortion>();
        int portionRows = 0;
        QElapsedTimer spent;
        spent.start();
        // Hands over the current portion and begins a new one. An empty portion returns early
        // without restarting the clock, so after a long stretch without passages the next hit that
        // has some is posted at once.
        auto post = [&] {
            if (portion->empty())
                return;
            QzCallbackGuard::Later(this, QStringLiteral("TfrmSearchResultList.AddSnippets"), [this, portion, cancel] {
                if (!cancel->IsSignaled() && !AppGlobals::IsAppClosing())
                    AddSnippets(*portion);
            });
            portion = std::make_shared<TSnippetPortion>();
            portionRows = 0;
            spent.restart();
        };
        snippets(prj, query, restHits, cancel, [&](int i) {
            if (cancel->IsSignaled() || AppGlobals::IsAppClosing())
                return false;
            TSearchResult* hit = restHits[size_t(i)];
            if (hit->GetChildMatchesCount() > 0) {
                portionRows += hit->GetChildMatchesCount();
                // The row is next + i because restHits begins at list index next. Ownership moves
                // to the portion, so the hit is not used here after this line.
                portion->emplace_back(next + i, std::move(rest[size_t(i)]));
            }
            // Tested after the hit was added, so a document's passages are never split between
            // portions: 990 rows followed by a hit with 40 go out together as 1030.
            if (spent.elapsed() >= cPortionMs || portionRows >= cPortionRows)
                post();
            return true;
        });
        // Sends what is left over when the reader finishes below both limits.
        if (!cancel->IsSignaled() && !AppGlobals::IsAppClosing())
            post();
    });
}

void TfrmSearchResultList::ShowResults(std::shared_ptr<TSearchResultList> aList)
{
    // Makes passage selections still being retried for the previous results give up, see
    // SelectPassageInMiddlePane.
    ++FGeneration;
    ++FResultsShown;
    treeList->BeginUpdate();
    treeList->Model()->Clear();
    FResults.Clear();
    // Every hit at once: taken one by one from the front, they cost a move of all the others each.
    FResults.Swap(*aList);
    TQzTreeModel* m = treeList->Model();
    std::vector<PVirtualNode> expand;
    for (int i = 0; i < FResults.Count(); ++i) {
        PVirtualNode n = m->AddChild(nullptr);
        const int kids = FResults.Items(i)->GetChildMatchesCount();
        for (int k = 0; k < kids; ++k)
            m->AddChild(n);
        if (kids > 0)
            expand.push_back(n);
    }
    treeList->EndUpdate();
    // Rows are expanded only after EndUpdate, when the tree has all of them.
    for (PVirtualNode n : expand)
        treeList->SetNodeExpanded(n, true);
    // New results start expanded whatever the button said before, and later portions follow this
    // flag.
    FExpandedAll = true;
    FSnippetPortionsAdded = 0;
    btnToggleExpansion->setText(QStringLiteral("\u229F"));
    UpdateEmptyListText();
}

// Fills in passages for documents already on show. A portion entry is used only if its row still
// holds the same document and has no passages yet; otherwise it is skipped and the rest of the
// portion goes on.
void TfrmSearchResultList::AddSnippets(TSnippetPortion& aPortion)
{
    TQzTreeModel* m = treeList->Model();
    std::vector<PVirtualNode> expand;
    treeList->BeginUpdate();
    for (auto& [row, hit] : aPortion) {
        // The results shown may have been cleared (indexing started) since the portion was read.
        PVirtualNode n = m->RootNode()->Child(row);
        TSearchResult* file = row < FResults.Count() ? FResults.Items(row) : nullptr;
        if (!n || !file || file->FilePath != hit->FilePath || !file->ChildMatches() || !hit->ChildMatches()
            || file->GetChildMatchesCount() > 0 || n->ChildCount() > 0)
            continue;
        // Takes over the whole child list in one step; the child nodes added next must match its
        // count, because HitOf finds a passage by its index.
        file->ChildMatches()->Swap(*hit->ChildMatches());
        for (int k = file->GetChildMatchesCount(); k > 0; --k)
            m->AddChild(n);
        m->InvalidateNode(n); // its caption counts the passages
        expand.push_back(n);
    }
    treeList->EndUpdate();
    // If the user has collapsed everything, passages arriving later must not open the rows again.
    if (FExpandedAll) {
        for (PVirtualNode n : expand)
            treeList->SetNodeExpanded(n, true);
    }
    ++FSnippetPortionsAdded;
}

// Indexing comes before the query: while it runs the tree is empty whatever was typed, and "No
// result" would mislead.
QString TfrmSearchResultList::EmptyListText() const
{
    if (FIndexing.load())
        return Tr("lngFtsIndexInBackground", "Wait, full-text indexing documents in background...");
    if (!TrimmedQuery().isEmpty())
        return Tr("lngNoResult", "No result...");
    return Tr("lngTypeToSearchInDocs", "Type to search in documents...");
}

void TfrmSearchResultList::UpdateEmptyListText()
{
    treeList->SetEmptyListMessage(EmptyListText());
}

void TfrmSearchResultList::OnFtsIndexStatusChanged(TEventFtsIndexStatusChanged& e)
{
    try {
        if (!QzFileUtils::PathsEqual(e.ProjectFolder, GetProjectFolder()))
            return;
        if (e.Status == TFtsIndexStatus::fisStarted) {
            // Set before the results are cleared, so that the empty-list text is already the one
            // for indexing and a job starting now waits.
            FIndexing = true;
            ClearResults();
            UpdateEmptyListText();
        } else {
            // Any status other than started counts as the end of indexing. The flag has to be down
            // before the search is queued, or the new job would wait on it.
            FIndexing = false;
            if (!TrimmedQuery().isEmpty()) {
                treeList->SetEmptyListMessage(Tr("lngResearching", "Restarting the search..."));
                // Forced because the query is usually the same as the last one, which an unforced
                // call would ignore.
                TryStartSearch(true);
            } else {
                UpdateEmptyListText();
            }
        }
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("TfrmSearchResultList.OnFtsIndex"));
    }
}

// Resolves a node by position: a top-level node by its index in FResults, a passage through its
// parent's hit. Answers null for no node, the root, or an index outside the results, so callers
// have to test it.
TSearchResult* TfrmSearchResultList::HitOf(PVirtualNode node) const
{
    if (!node || node->IsRoot())
        return nullptr;
    if (node->Level() == 0)
        return node->Index() < FResults.Count() ? FResults.Items(node->Index()) : nullptr;
    TSearchResult* file = HitOf(node->Parent());
    if (!file || !file->ChildMatches() || node->Index() >= file->ChildMatches()->Count())
        return nullptr;
    return file->ChildMatches()->Items(node->Index());
}

// Leaves handled untouched and returns an empty string for other columns or nodes without a hit.
// Titles are marked with FLastSearchText, the query last searched, and not with what is being
// typed during the pause.
QString TfrmSearchResultList::GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool)
{
    const TSearchResult* hit = HitOf(node);
    if (column != 0 || !hit)
        return QString();
    handled = true;
    if (hit->ResultType() == TSearchResultType::srtSnippet)
        return QStringLiteral("<p>") + hit->GetDisplayCaption(GetProjectFolder(), true) + QStringLiteral("</p>");
    // The caption is plain text: escaped first, then the query marked in it, so a query such as
    // "span" or "<" never reaches the markup.
    return ViewHtml::TitleWithCount(
        ViewHtml::HighlightPlain(hit->GetDisplayCaption(GetProjectFolder(), false), FLastSearchText),
        hit->GetChildMatchesCount(), QStringLiteral("bigTitle"), ScaleFontSize(ViewHtml::kRowCountPt));
}

void TfrmSearchResultList::LocateHit(PVirtualNode node)
{
    const TSearchResult* hit = HitOf(node);
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!hit || !ws)
        return;
    const bool isSnippet = node->Level() == 1;
    const int snippetIdx = isSnippet ? node->Index() : 0;
    if (!isSnippet && node->ChildCount() > 0 && !treeList->IsNodeExpanded(node))
        treeList->SetNodeExpanded(node, true);
    // The parent's hit cannot be null here, because HitOf found the passage through it.
    const QString path = isSnippet ? HitOf(node->Parent())->FilePath : hit->FilePath;
    std::shared_ptr<TFileSysObjEx> root = ws->RootFso();
    TFileSysObjEx* fso = root ? root->FindByPath(path, true) : nullptr;
    if (!fso)
        return;
    TAppUtils::SelectFSOInWorkspace(*ws, fso, this, TFileSelectorType::dstSearchResultList, true, false,
                                    isSnippet ? TFileViewMode::fvmDocContent : TFileViewMode::fvmUndefined);
    // Comes after the selection, which is what brings the document into the middle pane. The
    // current generation goes along so that retries can tell whether the results have changed.
    if (isSnippet)
        SelectPassageInMiddlePane(path, snippetIdx, FGeneration, 0);
}

void TfrmSearchResultList::SelectPassageInMiddlePane(const QString& aFilePath, int aSnippetIdx, quint64 aGeneration,
                                                     int aAttempt)
{
    if (aGeneration != FGeneration)
        return; // other hits are shown by now
    IWorkspace* ws = WorkspaceOf(GetWorkspaceCtx());
    IFileEditor* ed = ws ? ws->GetMiddlePaneEditor() : nullptr;
    const QString real = TAppUtils::GetRealDocumentContentFilePath(aFilePath, true);
    if (ed && QzFileUtils::PathsEqual(ed->GetFilePath(), real)) {
        // Looks the document up by path each time, so no hit pointer has to survive the delay
        // between attempts.
        for (int i = 0; i < FResults.Count(); ++i) {
            TSearchResult* file = FResults.Items(i);
            if (file->FilePath == aFilePath && file->ChildMatches()) {
                ed->SelectSearchResult(file->ChildMatches(), aSnippetIdx);
                if (AppCtx() && AppCtx()->App && AppCtx()->App->IsOfficeHostApp())
                    ed->FocusEditor();
                return;
            }
        }
        return;
    }
    // The selection opens the document through the project's bus: give the middle pane a moment.
    if (aAttempt < 10)
        QTimer::singleShot(200, this, QzCallbackGuard::Guard(QStringLiteral("TfrmSearchResultList.Passage"), [=, this] {
                               SelectPassageInMiddlePane(aFilePath, aSnippetIdx, aGeneration, aAttempt + 1);
                           }));
}

void TfrmSearchResultList::OpenHit(PVirtualNode node)
{
    const TSearchResult* hit = HitOf(node);
    IWorkspace* ws = WorkspaceOf(GetWorkspaceCtx());
    if (!hit || !ws)
        return;
    const bool isSnippet = node->Level() == 1;
    // For a passage the document comes from the parent row, whose child list is also what the
    // editor gets along with the passage's index.
    TSearchResult* file = isSnippet ? HitOf(node->Parent()) : const_cast<TSearchResult*>(hit);
    IFileEditor* ed = ws->OpenFileInContainer(file->FilePath, GetProjectFolder(), true, false, QString(),
                                              GetWorkspaceCtx(), this, TFileViewMode::fvmDocContent);
    if (isSnippet && ed && file->ChildMatches()) {
        ed->SelectSearchResult(file->ChildMatches(), node->Index());
        if (AppCtx() && AppCtx()->App && AppCtx()->App->IsOfficeHostApp())
            ed->FocusEditor();
    }
}

void TfrmSearchResultList::ToggleExpansion()
{
    // The flag changes only here and in ShowResults, not when single rows are folded, so the
    // button acts on the whole tree regardless of how rows stand.
    FExpandedAll = !FExpandedAll;
    btnToggleExpansion->setText(FExpandedAll ? QStringLiteral("\u229F") : QStringLiteral("\u229E"));
    if (FExpandedAll)
        treeList->expandAll();
    else
        treeList->collapseAll();
}

// Links the search box and the tree into one keyboard path. Returning true consumes the key;
// whatever is not handled goes on to the base class.
bool TfrmSearchResultList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return TfrmBaseNavView::eventFilter(watched, event);
    auto* k = static_cast<QKeyEvent*>(event);
    // Keys on the numeric keypad carry a modifier of their own and count as plain.
    const bool plain = k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier;
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (watched == edtSearch) {
        if (k->key() == Qt::Key_Down && plain) {
            treeList->setFocus();
            if (treeList->SelectedCount() == 0)
                treeList->SelectTopmostNode();
            return true;
        }
        if (enter && plain) {
            LocateHit(treeList->GetFocusedOrSelectedNode());
            return true;
        }
        if (k->key() == Qt::Key_PageDown && plain) {
            treeList->setFocus();
            // The tree gets its own copy of the key, so the first Page Down already scrolls. The
            // copy passes through this filter again as a tree event, where no case matches it.
            // sendEvent returns after delivery, so a local object is enough.
            QKeyEvent copy(QEvent::KeyPress, k->key(), k->modifiers());
            QCoreApplication::sendEvent(treeList, &copy);
            return true;
        }
        if (k->key() == Qt::Key_Backspace && k->modifiers() == Qt::ControlModifier) {
            QzCallbackGuard::Later(this, QStringLiteral("TfrmSearchResultList.Clear"), [this] { edtSearch->clear(); });
            return true;
        }
        if (k->key() == Qt::Key_Escape && plain) {
            // The first Escape empties the box, a second one moves to the tree; Escape in the tree
            // leads back to the box.
            if (!edtSearch->text().isEmpty())
                edtSearch->clear();
            else
                treeList->setFocus();
            return true;
        }
    } else if (watched == treeList) {
        if (enter && plain) {
            LocateHit(treeList->GetFocusedOrSelectedNode());
            return true;
        }
        const bool ctrlF = k->key() == Qt::Key_F && k->modifiers() == Qt::ControlModifier;
        // Up on the first row leaves the tree for the search box, the reverse of Down in the box.
        const bool upAtTop = k->key() == Qt::Key_Up && plain
            && treeList->GetFocusedOrSelectedNode() == treeList->GetFirstVisibleChild(nullptr);
        if (ctrlF || (k->key() == Qt::Key_Escape && plain) || upAtTop) {
            edtSearch->setFocus();
            return true;
        }
    }
    return TfrmBaseNavView::eventFilter(watched, event);
}

void TfrmSearchResultList::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmBaseNavView::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    treeList->BeginUpdate();
    QFont f = treeList->font();
    f.setPointSize(ScaleFontSize(aBaseFontSize));
    treeList->setFont(f);
    treeList->SetDefaultNodeHeight(ScaleControlSize(26));
    treeList->EndUpdate();
    // Heights given by OnMeasureItem depend on the scale, so existing rows have to be measured
    // again; the new default height alone would not change them.
    treeList->ReMeasureHeightAllNodes(nullptr, true);
}
