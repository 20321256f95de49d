// Pictures of the find pane: the list of kinds, each group-by view over a sample project, the search
// results of a word with their passages, and the quick file switcher narrowed by typing; and the
// project's "Detailed Outline" tab over the same project.
#include "ShotRegistry.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "data/search/SearchUtils.h"
#include "foundation/ParamManager.h"
#include "ui/QzStringTree.h"
#include "views/GroupByViews.h"
#include "views/NavViews.h"
#include "views/SearchResultList.h"
#include "views/TableViewEditor.h"
#include "app/GlobalDataModule.h"
#include "workspace/FileSwitcher.h"
#include "workspace/WorkspaceHooks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

// The application object for these shots. It inherits the base constructors, so it is built from
// the context's event bus and thread pool, and it overrides just the three answers about the main
// document type and the style template.
class TShotApp : public TBaseAppImpl
{
public:
    using TBaseAppImpl::TBaseAppImpl;
    QString GetMainDocFileExt() const override { return QStringLiteral(".docx"); }
    QString GetMainDocTypeName() const override { return QStringLiteral("Word Document (.docx)"); }
    QString GetProjectStyleTemplateFileName() const override { return QStringLiteral("Global-Styles.dotx"); }
};

// Plain pointers to the statics inside sample(), which keep ownership. Copies are cheap and stay
// usable until the program shuts down.
struct TSample
{
    TAppContext* Ctx = nullptr;
    TWorkSpaceContext* Ws = nullptr;
};

/// A sample project with statuses, labels, tags, stars and card colours set, and its text indexed.
TSample sample()
{
    static QTemporaryDir dir;
    static TParamManager store;
    static TAppContext ctx(QSize(1600, 900), &store);
    // Declared last so that it is destroyed first, before the context whose database manager it
    // was given.
    static std::unique_ptr<TWorkSpaceContext> ws;
    // A set workspace doubles as the mark that the sample is built. Returning here keeps a later
    // shot from adding the two tags and the tag IDs a second time.
    if (ws)
        return {&ctx, ws.get()};
    WorkspaceHooks::Install();
    // Registered before the first form is made, so that the pane finds its kinds of view.
    NavViews::Register();
    if (!TdmGlobal::Instance()) {
        auto* dm = new TdmGlobal(QCoreApplication::instance());
        dm->LoadIconFont();
    }
    if (!ctx.App)
        ctx.App = std::make_shared<TShotApp>(*ctx.GlobalEventBus, *ctx.ThreadPool);
    const QString prj = dir.path() + QStringLiteral("/The Long Winter");
    // The text is written to disk and also put into the search index from this same table, so the
    // two can't drift apart. The last text holds angle brackets, which would be lost if a passage
    // were drawn as unescaped rich text.
    const struct
    {
        const char* rel;
        const char* text;
        int status, label;
        const char* bg;
        bool star;
    } docs[] = {
        {"Writings/Part One/Chapter 1 - The First Snow.txt",
         "The first snow came early that year. Anna watched the snow from the kitchen window.", 3, 2, "", true},
        {"Writings/Part One/Chapter 2 - The Pass.txt", "The pass was closed by snow for a week.", 5, 3,
         "LIGHT_BLUE_CARD_BG", false},
        {"Writings/Part Two/Chapter 3 - Thaw.txt", "By March the snow turned to rain.", 0, 0, "LIGHT_GREEN_CARD_BG",
         true},
        {"Writings/Part Two/Chapter 4 - Spring.txt", "Spring came at last.", 2, 0, "", false},
        {"Research/Notes on the valley.txt", "Valley, river, the old mill <1890>.", 0, 4, "LIGHT_YELLOW_CARD_BG",
         false},
    };
    for (const auto& d : docs) {
        QDir().mkpath(QFileInfo(prj + u'/' + QString::fromLatin1(d.rel)).path());
        QFile f(prj + u'/' + QString::fromLatin1(d.rel));
        if (f.open(QIODevice::WriteOnly))
            f.write(d.text);
    }
    // Created after the files are written, so its tree can find them.
    ws = std::make_unique<TWorkSpaceContext>(prj, ctx.ProjectDbMgr.get());
    std::shared_ptr<TFileSysObjEx> root = ws->RootFso();
    std::shared_ptr<TProjectDb> db = ctx.ProjectDbMgr->GetProjectDb(prj, true);
    std::unique_ptr<TSQLTag> hero = db ? db->AddNewTag(QStringLiteral("Anna")) : nullptr;
    std::unique_ptr<TSQLTag> winter = db ? db->AddNewTag(QStringLiteral("winter")) : nullptr;
    // The search code needs only the two database managers here; both remain owned by the context.
    TSearchAppCtx sctx;
    sctx.ProjectDbMgr = ctx.ProjectDbMgr.get();
    sctx.MetadataDbMgr = ctx.MetadataDbMgr.get();
    // Counts the documents that got metadata, as skipped ones don't reach the increment. With all
    // five found, "Anna" goes to indexes 0 and 1 and "winter" to 0, 2 and 4, so Chapter 1 has both
    // tags and Chapter 4 has none.
    int i = 0;
    for (const auto& d : docs) {
        const QString path = prj + u'/' + QString::fromLatin1(d.rel);
        TFileSysObjEx* n = root ? root->FindByPath(path, true) : nullptr;
        std::shared_ptr<TSQLFileMeta> m = n ? n->MetaData() : nullptr;
        if (!m)
            continue;
        m->StatusId = d.status;
        m->LabelId = d.label;
        m->CardBkImgName = QString::fromLatin1(d.bg);
        m->IsStarred = d.star;
        if (hero && i < 2)
            m->TagIdList << QString::number(hero->ID);
        if (winter && i % 2 == 0)
            m->TagIdList << QString::number(winter->ID);
        // The text is stored under the metadata's ID straight away, so the search shot doesn't
        // depend on a separate indexing pass.
        TSearchUtils::SaveFileTextContent(prj, sctx, m->ID, path, QString::fromLatin1(d.text));
        ++i;
    }
    return {&ctx, ws.get()};
}

// Creates a form on the shared sample with no tabs behind it. T can't be deduced and must be named
// by the caller.
template <class T>
T* make()
{
    const TSample s = sample();
    return TfrmBase::CreateForm<T>(static_cast<QObject*>(nullptr), s.Ctx, std::shared_ptr<IMainTabs>(), s.Ws, nullptr);
}

// For views with a treeList member: opens the groups, so that the files inside them are in the
// picture and not just the headings.
template <class T>
QWidget* expanded()
{
    T* v = make<T>();
    v->treeList->expandAll();
    return v;
}

} // namespace

QUIRE_SHOT(NavViewTypeList, 320, 420)
{
    return make<TfrmNavViewsContainer>();
}

QUIRE_SHOT(GroupByStatusView, 340, 520)
{
    return expanded<TfrmGroupByStatusView>();
}

QUIRE_SHOT(GroupByLabelView, 340, 520)
{
    return expanded<TfrmGroupByLabelView>();
}

QUIRE_SHOT(GroupByTagView, 340, 360)
{
    auto* v = make<TfrmGroupByTagView>();
    v->treeList->expandAll();
    // The typed text is part of "Anna", apart from the capital, and not of "winter", so the filter
    // has one tag to keep and one to drop.
    v->edtSearch->setText(QStringLiteral("ann"));
    return v;
}

QUIRE_SHOT(GroupByStarView, 340, 360)
{
    return make<TfrmGroupByStarView>();
}

QUIRE_SHOT(GroupByCardColorView, 340, 520)
{
    return expanded<TfrmGroupByCardBackgroundView>();
}

QUIRE_SHOT(SearchResultsWithSnippets, 380, 420)
{
    auto* v = make<TfrmSearchResultList>();
    v->SetSearchText(QStringLiteral("snow"));
    // Results arrive while events are processed, so the loop keeps the event queue running until
    // the first ones show. Three of the five sample texts contain "snow". The five-second limit
    // ends the wait if nothing comes, and the list is then pictured as it is.
    v->TryStartSearch(true);
    QDeadlineTimer until(5000);
    while (v->ResultsShown() == 0 && !until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return v;
}

QUIRE_SHOT(FileSwitcherFiltered, 420, 300)
{
    auto* sw = new TfrmFileSwitcher(nullptr, sample().Ctx, std::shared_ptr<IMainTabs>(), nullptr, sample().Ws, nullptr);
    // The switcher is built with new and not through CreateForm, so this step is called by hand,
    // before any data is loaded.
    sw->AfterConstruction();
    sw->setWindowFlags(Qt::Widget);
    sw->ReloadDataToUI(false);
    // Typed after the list is filled, so there is something to narrow: the four chapters contain
    // these letters and the valley notes don't.
    sw->edtSearch->setText(QStringLiteral("cha"));
    return sw;
}

QUIRE_SHOT(TableViewTab, 1000, 360)
{
    const TSample s = sample();
    auto* t = TfrmBase::CreateForm<TfrmTableViewEditor>(static_cast<QObject*>(nullptr), s.Ctx,
                                                        std::shared_ptr<IMainTabs>(), s.Ws, nullptr);
    // The selection is in place while the tab opens and is cleared right after, because the
    // workspace is shared and later shots should start with nothing selected.
    s.Ws->SetSingleSelectedPath(s.Ws->ProjectFolder() + QStringLiteral("/Writings/Part One/Chapter 2 - The Pass.txt"));
    // The tab has no document file of its own; its path is derived from the project folder.
    t->OpenFile(TfrmTableViewEditor::TableViewPathOf(s.Ws->ProjectFolder()), s.Ws->ProjectFolder(), false, false,
                QString(), TFileViewMode::fvmUndefined);
    s.Ws->SetSingleSelectedPath(QString());
    return t;
}
