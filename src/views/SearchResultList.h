#pragma once

// The search navigation view: a search box over a two-level tree of hits (a row per matching
// document, its matching passages below it). A query runs 500 ms after the last keystroke on the
// view's own worker thread, one search at a time; a newer query cancels the one running, and the
// hits reach the tree only while the view exists. The tree is filled in two steps: every matching
// document with the passages of the first screenful of rows at once, then the passages of the
// other documents in small portions, so that a broad query (a prefix matching most documents)
// shows its first screen without waiting for tens of thousands of passages. A click selects the document and jumps to the
// passage in the open editor; a double click opens the document in a tab at the passage.

#include "data/search/SearchResult.h"
#include "ui/QzHtmlVirtualTreePainter.h"
#include "views/NavViews.h"

#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QLineEdit;
class QToolButton;
class TQzSignal;
class TEventFtsIndexStatusChanged;

/// One thread that runs queued jobs in order. Each job has a token of its own: queueing a job
/// cancels every job queued or running before it, and a job whose token is set before it starts is
/// dropped. The destructor cancels everything and waits for the thread.
class TSearchWorker
{
public:
    using TJob = std::function<void(const std::shared_ptr<TQzSignal>& aCancel)>;
    TSearchWorker();
    ~TSearchWorker();
    TSearchWorker(const TSearchWorker&) = delete;
    TSearchWorker& operator=(const TSearchWorker&) = delete;

    /// Queues the job; answers its token.
    std::shared_ptr<TQzSignal> Queue(TJob aJob);
    /// Cancels every job and stops the thread; later jobs are refused.
    void Stop();

private:
    void Run();
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::pair<TJob, std::shared_ptr<TQzSignal>>> FJobs;
    std::shared_ptr<TQzSignal> FRunning;
    bool FStopping = false;
    std::thread FThread;
};

class TfrmSearchResultList : public TfrmBaseNavView, public IHtmlTreePainterSupport
{
    Q_OBJECT
public:
    /// Asked by a search before the row of each further hit whether it reads that hit's passages
    /// too, with the rows read so far and their passages: open while they fill less than the first
    /// screen (`cFirstFillRows`). Once it answers false it is not asked again.
    using TPassageGate = std::function<bool(int aRows, int aPassages)>;
    /// How a query is searched (the project's full-text search unless a test sets another): fills
    /// the hits, with the passages of the first ones as the gate allows, and answers how many
    /// leading hits had their passages read (0 for a search that reads none: the passage reader
    /// then reads those of the first screen); runs on the worker.
    using TSearchFn = std::function<int(const QString& aPrjFolder, const QString& aQuery, TSearchResultList& aOut,
                                        const TPassageGate& aFirstPassages, const std::shared_ptr<TQzSignal>& aCancel)>;
    /// How the passages of file hits are read (into their child lists), in the order of the hits;
    /// `aOnFilled` is told each hit filled by its index and stops the reading with false. Runs on
    /// the worker.
    using TSnippetFn = std::function<void(
        const QString& aPrjFolder, const QString& aQuery, const std::vector<TSearchResult*>& aFileHits,
        const std::shared_ptr<TQzSignal>& aCancel, const std::function<bool(int aIndex)>& aOnFilled)>;

    TfrmSearchResultList(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                         TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmSearchResultList() override;

    TNavViewType GetSupportedViewType() const override { return TNavViewType::nvtSearch; }
    bool NeedsWorkspaceEventBus() const override { return true; }
    void ReloadDataToUI(bool) override {}
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override;
    QString GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool forMeasuring) override;

    /// Puts the text into the search box (a search follows after the pause).
    void SetSearchText(const QString& aSearchText);
    void ClearResults();
    /// The box's text trimmed of blanks and control characters at both ends.
    QString TrimmedQuery() const;
    /// Starts a search for the trimmed query; nothing when it is the last one searched, unless forced.
    void TryStartSearch(bool aForced);
    /// What the tree shows when it has no rows.
    QString EmptyListText() const;
    void OnFtsIndexStatusChanged(TEventFtsIndexStatusChanged& e);

    /// Selects the row's document in the workspace and, for a passage, selects it in the middle
    /// pane's editor when that shows the document.
    void LocateHit(PVirtualNode node);
    /// Opens the row's document in a tab and selects the passage there.
    void OpenHit(PVirtualNode node);

    /// The file hit of a root row, the passage of a child row.
    TSearchResult* HitOf(PVirtualNode node) const;
    const TSearchResultList& Results() const { return FResults; }
    QString LastSearchText() const { return FLastSearchText; }
    int SearchesStarted() const { return FSearchesStarted; }
    int ResultsShown() const { return FResultsShown; }
    /// Replaces the search (tests); call before the first search. Without a passage reader, the
    /// search's own file hits are shown as they come.
    void SetSearchFunction(TSearchFn fn, TSnippetFn snippetFn = {})
    {
        FSearchFn = std::move(fn);
        FSnippetFn = std::move(snippetFn);
    }
    /// The portions of passages added after the first fill of the current results.
    int SnippetPortionsAdded() const { return FSnippetPortionsAdded; }

    QLineEdit* edtSearch = nullptr;
    QToolButton* btnToggleExpansion = nullptr;
    QToolButton* btnGoBack = nullptr;
    TQzStringTree* treeList = nullptr;
    QTimer* tmrDebounce = nullptr;

    static constexpr int cDebounceMs = 500;
    /// Rows (documents and passages) read before the tree first shows: more than a tall screen holds.
    static constexpr int cFirstFillRows = 60;
    /// A later portion of passages: at most this much of the worker's time, or this many rows.
    static constexpr int cPortionMs = 25;
    static constexpr int cPortionRows = 1000;

protected:
    void FormCreate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The passages of later documents: each pair is the document's row and a file hit holding them.
    using TSnippetPortion = std::vector<std::pair<int, std::unique_ptr<TSearchResult>>>;
    void ShowResults(std::shared_ptr<TSearchResultList> aList);
    void AddSnippets(TSnippetPortion& aPortion);
    void UpdateEmptyListText();
    void SelectPassageInMiddlePane(const QString& aFilePath, int aSnippetIdx, quint64 aGeneration, int aAttempt);
    void ToggleExpansion();

    TSearchResultList FResults;
    QString FLastSearchText;
    TSearchFn FSearchFn;
    TSnippetFn FSnippetFn;
    std::unique_ptr<TSearchWorker> FWorker;
    std::unique_ptr<TQzHtmlVirtualTreePainter> FPainter;
    TQzSubscriptions FSubscriptions;
    std::atomic<bool> FIndexing{false};
    quint64 FGeneration = 0; ///< counts the result sets shown
    int FSearchesStarted = 0;
    int FResultsShown = 0;
    int FSnippetPortionsAdded = 0;
    bool FExpandedAll = true;
};
