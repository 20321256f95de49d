// The list-picking form and the status, label, break and tag choosers over a real project
// database in a temporary folder.

#include "TestUtils.h"
#include "data/MetadataDbMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzThreadPool.h"
#include "ui/QzMetadataChoosersU.h"
#include "ui/QzStringTree.h"
#include "ui/QzTagsChooserFormU.h"
#include "ui/QzUiApplication.h"
#include "ui/Wait.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Ids are given from 1 in list order, so row i starts with id i + 1.
std::unique_ptr<TStringTagList> Rows(const QStringList& names)
{
    auto l = std::make_unique<TStringTagList>();
    qint64 id = 1;
    for (const QString& n : names)
        l->AddTag(n, id++);
    return l;
}

// Records what the selection callback received. Calls tells "not called" apart from "called with a
// null row", which is how a request for a new name arrives. Row is borrowed from the form's own
// rows and must not be deleted or kept past the next load.
struct TSelection
{
    int Calls = 0;
    TStringTag* Row = nullptr;
    QString NewName;
};

// The selection is captured by reference, so it has to exist whenever the form can still fire the
// callback. Returning true accepts the choice, and the form then closes.
void Wire(TfrmQzTagsChooser& f, TSelection& sel)
{
    f.OnTagSelected = [&sel](TfrmQzTagsChooser*, TStringTag* t, const QString& n) {
        ++sel.Calls;
        sel.Row = t;
        sel.NewName = n;
        return true;
    };
}

QStringList VisibleNames(TfrmQzTagsChooser& f)
{
    QStringList out;
    // Filtering hides nodes but keeps the rows, so visibility is asked of each row's node and the
    // names come out in row order.
    for (int i = 0; i < f.TagList().Count(); ++i)
        if (f.treeTags->IsNodeVisible(f.NodeOfRow(i)))
            out << f.TagList().Items(i)->FTagName;
    return out;
}

void Type(TfrmQzTagsChooser& f, const QString& text)
{
    // Replaces the whole search text at once instead of adding keystrokes to it; the events are
    // then run so that queued work is done before the caller checks the form.
    f.edtSearch->setText(text);
    QApplication::processEvents();
}

} // namespace

TEST(TfrmQzTagsChooser, FilterShowsMatchesAndCreateNewOnlyWhenNothingMatches)
{
    TfrmQzTagsChooser f(nullptr, TFormMode::fmDropdownList, false);
    TSelection sel;
    Wire(f, sel);
    auto rows = Rows({QStringLiteral("Poetry"), QStringLiteral("Report"), QStringLiteral("Notes")});
    f.DropdownAt(*rows, nullptr, 10, 10, true);
    EXPECT_EQ(rows->Count(), 0); // the rows moved to the form
    rows.reset();                // freeing the caller's list leaves them intact
    EXPECT_EQ(f.TagList().Count(), 3);

    // Matching ignores case and finds text anywhere in a name: "po" starts Poetry and sits inside
    // Report, but does not occur in Notes.
    Type(f, QStringLiteral("po"));
    EXPECT_EQ(VisibleNames(f), (QStringList{QStringLiteral("Poetry"), QStringLiteral("Report")}));
    EXPECT_FALSE(f.btnCreateTag->isVisible());

    // The search text is trimmed before use: "  x " searches for "x", which no row contains, so
    // the create button appears.
    Type(f, QStringLiteral("  x "));
    EXPECT_TRUE(VisibleNames(f).isEmpty());
    EXPECT_TRUE(f.btnCreateTag->isVisible());
    // With no match left, Enter takes the create route: the callback gets a null row and the
    // trimmed name, and once it accepts, the form hides and clears the search box.
    QTest::keyClick(f.edtSearch, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(sel.Calls, 1);
    EXPECT_EQ(sel.Row, nullptr);
    EXPECT_EQ(sel.NewName, QStringLiteral("x"));
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.edtSearch->text().isEmpty());

    // Without "Create New", a search that matches nothing shows no button and Enter does nothing.
    f.CreateNewButtonEnabled = false;
    // The earlier search left the button wanted, so it is hidden here by hand; the check further
    // down then shows that filtering does not bring it back.
    f.btnCreateTag->hide();
    auto again = Rows({QStringLiteral("Poetry")});
    f.DropdownAt(*again, nullptr, 10, 10, false);
    Type(f, QStringLiteral("zzz"));
    EXPECT_FALSE(f.btnCreateTag->isVisible());
    QTest::keyClick(f.edtSearch, Qt::Key_Return);
    QApplication::processEvents();
    // Still the one call from the first half, so this Enter never reached the callback.
    EXPECT_EQ(sel.Calls, 1);
    EXPECT_TRUE(f.isVisible());
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
}

TEST(TfrmQzTagsChooser, ChoosingARowReportsItAndCloses)
{
    TfrmQzTagsChooser f(nullptr, TFormMode::fmDropdownList, false);
    TSelection sel;
    Wire(f, sel);
    auto rows = Rows({QStringLiteral("A"), QStringLiteral("B")});
    f.DropdownAt(*rows, nullptr, 10, 10, false);
    // Row 1 is "B". Return is sent to the tree, not the search box, so this covers choosing the
    // current row from the list itself.
    f.treeTags->setCurrentIndex(f.treeTags->IndexOf(f.NodeOfRow(1)));
    f.treeTags->setFocus();
    QTest::keyClick(f.treeTags, Qt::Key_Return);
    // These two stop the test before a missing row could be dereferenced.
    ASSERT_EQ(sel.Calls, 1);
    ASSERT_NE(sel.Row, nullptr);
    // The row is read after the key has been handled, so closing the form must leave its rows
    // alive.
    EXPECT_EQ(sel.Row->FTagName, QStringLiteral("B"));
    EXPECT_FALSE(f.isVisible());
}

TEST(TfrmQzTagsChooser, CellHtmlEscapesAndHighlightsOnPlainText)
{
    TfrmQzTagsChooser f(nullptr, TFormMode::fmDropdownList, false);
    // True asks for a bold name, which is why every expected name below is wrapped in a strong
    // element.
    f.OnGetTagNameDisplayFontStyles = [](TfrmQzTagsChooser*, TStringTag*) { return true; };
    auto rows = Rows({QStringLiteral("a<b&c"), QStringLiteral("strong style"), QStringLiteral("Off")});
    // Set before the rows are handed to the form; the strike-through check at the end relies on
    // it.
    rows->Items(2)->FEnabled = false;
    f.LoadRows(*rows);
    bool handled = false;

    struct TCase
    {
        QString Search;
        int Row;
        QString Expected;
    };
    // Matches have to be found in the plain name and each piece escaped afterwards. Searching the
    // escaped text instead would find "&" twice in "a&lt;b&amp;c", though the name holds it once.
    // "st" occurs at positions 0 and 7 of "strong style", so both get a span while the surrounding
    // strong tag stays whole.
    const TCase cases[] = {
        {QString(), 0, QStringLiteral("<strong style=\"\">a&lt;b&amp;c</strong>")},
        {QStringLiteral("<"), 0,
         QStringLiteral("<strong style=\"\">a<span style=\"color: red\">&lt;</span>b&amp;c</strong>")},
        {QStringLiteral("&"), 0,
         QStringLiteral("<strong style=\"\">a&lt;b<span style=\"color: red\">&amp;</span>c</strong>")},
        // Search text that also occurs in the mark-up only touches the name.
        {QStringLiteral("st"), 1,
         QStringLiteral(
             "<strong style=\"\"><span style=\"color: red\">st</span>rong <span style=\"color: red\">st</span>yle</strong>")},
        {QStringLiteral("<span>"), 1, QStringLiteral("<strong style=\"\">strong style</strong>")},
    };
    for (const TCase& c : cases) {
        // No events are run between setting the text and asking for the cell, so the highlighting
        // has to follow the search box at once.
        f.edtSearch->setText(c.Search);
        const QString html = f.GetHtmlForCell(f.NodeOfRow(c.Row), 0, handled, false);
        EXPECT_TRUE(handled);
        EXPECT_EQ(html.toStdString(),
                  QStringLiteral("<p style=\"font-size: 13pt; \">%1</p>").arg(c.Expected).toStdString());
    }
    f.edtSearch->clear();
    EXPECT_TRUE(
        f.GetHtmlForCell(f.NodeOfRow(2), 0, handled, false).contains(QStringLiteral("text-decoration: line-through;")));
    // The earlier calls left the flag true; it is reset so that the check below can tell that
    // column 1 does not set it.
    handled = false;
    EXPECT_TRUE(f.GetHtmlForCell(f.NodeOfRow(0), 1, handled, false).isEmpty()); // the delete link: hot row only
    EXPECT_FALSE(handled);
}

TEST(TfrmQzTagsChooser, RenameRuleAndCheckBoxesInEditMode)
{
    TfrmQzTagsChooser f(nullptr, TFormMode::fmEditTags, true);
    QStringList calls;
    // The callback decides whether a rename stands: returning false leaves the row's old name in
    // place.
    f.OnTagEdited = [&](TfrmQzTagsChooser*, qint64, QString& name) {
        calls << name;
        return name != QLatin1String("refused");
    };
    std::vector<std::pair<qint64, bool>> enabled;
    f.OnTagEnabled = [&](TfrmQzTagsChooser*, qint64 id, bool en) {
        enabled.emplace_back(id, en);
        return true;
    };
    auto rows = Rows({QStringLiteral("Draft")});
    f.LoadRows(*rows);
    PVirtualNode n = f.NodeOfRow(0);
    struct TCase
    {
        QString Text;
        bool Calls;
        QString NameAfter;
    };
    // Blank and unchanged names are stopped before the callback; "refused" reaches it and is
    // turned down. The accepted case comes last because it changes the name that the others expect
    // to find.
    const TCase cases[] = {
        {QStringLiteral("  "), false, QStringLiteral("Draft")},
        {QStringLiteral("Draft"), false, QStringLiteral("Draft")},
        {QStringLiteral("refused"), true, QStringLiteral("Draft")},
        {QStringLiteral("draft"), true, QStringLiteral("draft")}, // a change of case counts
    };
    for (const TCase& c : cases) {
        const int before = calls.size();
        // Edits go through the model with the edit role, the way an in-place editor hands over its
        // text.
        f.treeTags->Model()->setData(f.treeTags->IndexOf(n, 0), c.Text, Qt::EditRole);
        EXPECT_EQ(calls.size() > before, c.Calls) << c.Text.toStdString();
        EXPECT_EQ(f.TagList().Items(0)->FTagName, c.NameAfter);
    }
    // The row was never disabled, so its box starts out checked.
    ASSERT_TRUE(n->HasCheckBox);
    EXPECT_EQ(n->CheckState, Qt::Checked);
    // Clearing the box calls the callback once with false, and the row's enabled flag follows when
    // the callback accepts.
    f.treeTags->Model()->setData(f.treeTags->IndexOf(n, 0), Qt::Unchecked, Qt::CheckStateRole);
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_FALSE(enabled[0].second);
    EXPECT_FALSE(f.TagList().Items(0)->FEnabled);
    // Edit mode never drops down, and Esc only moves the focus.
    auto more = Rows({QStringLiteral("X")});
    f.DropdownAt(*more, nullptr, 0, 0, false);
    EXPECT_FALSE(f.isVisible());
    f.show();
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_TRUE(f.isVisible());
}

// ---- the choosers over a real project --------------------------------------------------------

namespace {

// A project folder on disk with three documents, each in a folder of its own, plus the pool and
// managers that work on it. The nested application object keeps a reference to this struct, so an
// instance must stay where it was made. Tests can close and reopen the databases on the same
// folder to see what was really saved.
struct TProject
{
    QuireTest::TempDir Dir;
    QString Prj;
    QStringList Docs;
    std::unique_ptr<TQzThreadPool> Pool;
    std::unique_ptr<TMetadataDbMgr> Meta;
    std::unique_ptr<TProjectDbMgr> Projects;
    std::unique_ptr<TWorkSpaceContext> Ws;
    struct TEvent
    {
        QString Path;
        QString Field;
    };
    std::vector<TEvent> Events;
    /// The application as the choosers see it: this project's manager, announcements recorded.
    struct TApp : IQzUiApplication
    {
        TProject& P;
        // The answer given to every warning; a test sets it to false to play a user who declines.
        bool Confirm = true;
        explicit TApp(TProject& p) : P(p) {}
        // Looked up on each call, so after a close and reopen the choosers get the new manager and
        // not a dangling one.
        TProjectDbMgr* ProjectDbMgrOf(TAppContext*) override { return P.Projects.get(); }
        void PostFileMetadataModified(TAppContext*, const QString&, const QString& path,
                                      const std::shared_ptr<TSQLFileMeta>&, const QString& field) override
        {
            P.Events.push_back({path, field});
        }
        bool ConfirmWarning(const QString&) override { return Confirm; }
    };
    std::shared_ptr<TApp> App = std::make_shared<TApp>(*this);
    // The host that was installed before this one, put back by the destructor so that later tests
    // find it again.
    std::shared_ptr<IQzAppHost> Before;
    std::vector<QString> Saves;

    TProject()
    {
        Prj = Dir.path() + QStringLiteral("/Book");
        for (const char* f : {"a.docx", "Part/b.docx", "Part/Deep/c.docx"})
            Docs << Dir.write(QStringLiteral("Book/") + QString::fromUtf8(f), "x");
        // The managers exist before the host is installed, so a chooser asking the host for the
        // project manager gets a live one.
        Open();
        Before = QzAppHost::Install(App);
    }
    ~TProject()
    {
        // The databases close first, then the shared forms are freed while this host is still
        // installed, and only then is the previous host put back. The forms outlive a single
        // drop-down, so without this they would carry over into the next test.
        Close();
        QzChoosers::FreeSharedForms();
        QzAppHost::Install(Before);
    }
    void Open()
    {
        // Each object is handed raw pointers to those made before it, so the order is fixed: pool,
        // metadata manager, project manager, workspace context.
        Pool = std::make_unique<TQzThreadPool>();
        // With a single worker, queued jobs cannot run side by side.
        Pool->SetMaxThreadCount(1);
        Meta = std::make_unique<TMetadataDbMgr>(Pool.get());
        Projects = std::make_unique<TProjectDbMgr>(Pool.get(), Meta.get());
        Ws = std::make_unique<TWorkSpaceContext>(Prj, Projects.get());
        // Gets the project database in place now; the tests then fetch it with false as the second
        // argument.
        Projects->GetProjectDb(Prj, true);
    }
    void Close()
    {
        // Queued writes have to finish while the managers they use still exist. After that the
        // objects are released in the reverse order of their making.
        Meta->WaitForQueuedWrites();
        Pool->WaitUntilIdle(5000);
        Ws.reset();
        Projects.reset();
        Meta.reset();
        Pool.reset();
    }
    /// A chooser's operand list over some documents.
    TOperandList Operands(const std::vector<int>& which)
    {
        // One provider is shared by all the objects in the list. It holds a plain pointer to the
        // metadata manager, so the list must not be used once the project is closed.
        auto provider = std::make_shared<TCachedMetaDataProvider>(Prj, Meta.get());
        // True makes the list the owner of the objects allocated below.
        auto list = std::make_unique<TFileSysObjExList>(true);
        for (int i : which) {
            auto* fso = new TFileSysObjEx(provider);
            fso->SetFullPath(Docs[i]);
            list->Add(fso);
        }
        return list;
    }
    // Returns the shared cached row, the same one the choosers read. Setting a field on it
    // prepares a document's state without saving anything.
    std::shared_ptr<TSQLFileMeta> Row(int i) { return Meta->GetCachedFileMetadata(Prj, Docs[i], true, true); }
    /// The row as it is on disk (a fresh manager).
    std::unique_ptr<TSQLFileMeta> Stored(int i)
    {
        // Writes still in the queue have to land first, or the fresh manager would read the older
        // row.
        Meta->WaitForQueuedWrites();
        // A separate pool and manager start with an empty cache, so the values can only come from
        // the database. It also leaves the project's own manager and its open databases alone.
        TQzThreadPool pool;
        TMetadataDbMgr fresh(&pool);
        auto m = std::make_unique<TSQLFileMeta>();
        fresh.LoadFileMetadata(Prj, Docs[i], *m);
        // The local manager finishes its queue before it and its pool are destroyed on return.
        fresh.WaitForQueuedWrites();
        return m;
    }
    TStringTag* RowNamed(TfrmQzTagsChooser* f, const QString& name)
    {
        // The lookup ignores case and gives null for an unknown name. The pointer belongs to the
        // form's current rows, so it must be fetched again after another drop-down.
        const int i = f->TagList().IndexOfNoCase(name);
        return i < 0 ? nullptr : f->TagList().Items(i);
    }
    void Choose(TfrmQzTagsChooser* f, const QString& name)
    {
        const int i = f->TagList().IndexOfNoCase(name);
        // A failed check here leaves only this helper; the calling test goes on and fails at its
        // own checks.
        ASSERT_GE(i, 0) << name.toStdString();
        // Choosing works on the tree's current row, so that has to be set first.
        f->treeTags->setCurrentIndex(f->treeTags->IndexOf(f->NodeOfRow(i)));
        f->ChooseFocusedRow();
    }
};

} // namespace

TEST(TStatusChooserUtils, NoStatusStoresMinusOneSavesAndAnnouncesEachDocument)
{
    TProject p;
    // Only the first document gets status 5, and only in the cache; this is what the bold check
    // below looks for.
    p.Row(0)->StatusId = 5;
    TStatusChooserUtils::DropDownStatusList(p.Prj, nullptr, 10, 10, nullptr, p.Ws.get(), p.Operands({0, 1}));
    TfrmQzTagsChooser* f = TStatusChooserUtils::Form();
    ASSERT_NE(f, nullptr);
    // Asks whether the button would show within its form, whatever the state of the form itself.
    EXPECT_TRUE(f->btnEdit->isVisibleTo(f)); // "&Manage" shows for statuses
    // The status the chosen documents use is bold (with a workspace context).
    TStringTag* used = nullptr;
    for (int i = 0; i < f->TagList().Count(); ++i)
        if (f->TagList().Items(i)->FTagId == 5)
            used = f->TagList().Items(i);
    ASSERT_NE(used, nullptr);
    EXPECT_TRUE(f->OnGetTagNameDisplayFontStyles(f, used));
    for (int i = 0; i < f->TagList().Count(); ++i) {
        // Status 2 is on neither document, so it must not be bold.
        if (f->TagList().Items(i)->FTagId == 2) {
            EXPECT_FALSE(f->OnGetTagNameDisplayFontStyles(f, f->TagList().Items(i)));
        }
    }

    for (int i = 0; i < f->TagList().Count(); ++i)
        if (f->TagList().Items(i)->FTagId == 1) {
            // The entry with id 1 is the "no status" row. Choosing it stores -1 in the documents,
            // not the entry's own id.
            f->treeTags->setCurrentIndex(f->treeTags->IndexOf(f->NodeOfRow(i)));
            f->ChooseFocusedRow();
        }
    EXPECT_EQ(p.Row(0)->StatusId, -1);
    EXPECT_EQ(p.Row(1)->StatusId, -1);
    // One announcement per document, in operand order, so the second one carries the second
    // document's path.
    ASSERT_EQ(p.Events.size(), 2u);
    EXPECT_EQ(p.Events[0].Field, QStringLiteral("StatusId"));
    EXPECT_EQ(p.Events[1].Path, p.Docs[1]);
    EXPECT_EQ(p.Stored(1)->StatusId, -1);
    // Saving the status also stamps the modification time of the text properties.
    EXPECT_TRUE(p.Stored(1)->TextPropsModTimeUtc.isValid());
    // Making a choice uses up the operands, so a later call cannot apply to the same documents by
    // accident.
    EXPECT_EQ(TStatusChooserUtils::PendingOperands(), nullptr);

    // A drop-down closed without a choice keeps nothing past the next drop-down.
    TStatusChooserUtils::DropDownStatusList(p.Prj, nullptr, 10, 10, nullptr, nullptr, p.Operands({0}));
    // The operands wait here until a choice is made or another drop-down begins.
    EXPECT_NE(TStatusChooserUtils::PendingOperands(), nullptr);
    EXPECT_FALSE(f->OnGetTagNameDisplayFontStyles(f, used)); // no workspace context: nothing bold
    f->CloseUp(false);
    TStatusChooserUtils::DropDownStatusList(QStringLiteral("/no/such/project"), nullptr, 10, 10, nullptr, nullptr,
                                            p.Operands({0}));
    // The new drop-down fails for want of a project, yet the operands of the previous one are gone
    // and its own are not kept either.
    EXPECT_EQ(TStatusChooserUtils::PendingOperands(), nullptr);
}

TEST(TStatusChooserUtils, ListEditorRulesWriteTheProjectDatabase)
{
    TProject p;
    // The rename and enable calls below take no project; they work on the one this drop-down was
    // opened for.
    TStatusChooserUtils::DropDownStatusList(p.Prj, nullptr, 10, 10, nullptr, p.Ws.get(), p.Operands({0}));
    auto db = p.Projects->GetProjectDb(p.Prj, false);
    const QString name = db->GetCachedStatus(5)->StatusName;
    // Renaming to the present name changes nothing and reports false.
    EXPECT_FALSE(TStatusChooserUtils::RenameStatus(5, name));
    EXPECT_TRUE(TStatusChooserUtils::RenameStatus(5, QStringLiteral("Polished")));
    EXPECT_FALSE(TStatusChooserUtils::EnableStatus(14, false)); // already disabled
    EXPECT_TRUE(TStatusChooserUtils::EnableStatus(14, true));
    // Closing throws away the cached lists, so the checks after reopening see what was written to
    // the database.
    p.Close();
    p.Open();
    // Fetched again because the earlier pointer came from the project manager that has just been
    // closed.
    db = p.Projects->GetProjectDb(p.Prj, false);
    EXPECT_EQ(db->GetCachedStatus(5)->StatusName, QStringLiteral("Polished"));
    EXPECT_FALSE(db->GetCachedStatus(14)->Disabled);
}

TEST(TLabelChooserUtils, NoLabelStoresMinusOne)
{
    TProject p;
    // Starts from a real label so that -1 can only come from the choice.
    p.Row(0)->LabelId = 11;
    TLabelChooserUtils::DropDownLabelList(p.Prj, nullptr, 10, 10, nullptr, p.Ws.get(), p.Operands({0}), 1.0f);
    TfrmQzTagsChooser* f = TLabelChooserUtils::Form();
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < f->TagList().Count(); ++i)
        if (f->TagList().Items(i)->FTagId == 1) {
            // As with statuses, the entry with id 1 means "none" and is stored as -1.
            f->treeTags->setCurrentIndex(f->treeTags->IndexOf(f->NodeOfRow(i)));
            f->ChooseFocusedRow();
        }
    EXPECT_EQ(p.Stored(0)->LabelId, -1);
    ASSERT_EQ(p.Events.size(), 1u);
    EXPECT_EQ(p.Events[0].Field, QStringLiteral("LabelId"));
}

TEST(TBreakChooserUtils, NoBreakStoresZeroAndTheListIsFixedSize)
{
    TProject p;
    // Starts from a page break so that the choice makes a real change.
    p.Row(0)->BreakTypeToInsertBefore = TDocBreakType::dbtPageBreak;
    TBreakChooserUtils::DropDownBreakList(p.Prj, nullptr, 10, 10, nullptr, p.Ws.get(), p.Operands({0}));
    TfrmQzTagsChooser* f = TBreakChooserUtils::Form();
    ASSERT_EQ(f->TagList().Count(), 4);
    EXPECT_EQ(f->size(), QSize(300, 300));
    // The break types are a fixed set, so the form offers no button to manage them.
    EXPECT_FALSE(f->btnEdit->isVisibleTo(f));
    p.Choose(f, QStringLiteral("No Break"));
    EXPECT_EQ(p.Row(0)->BreakTypeToInsertBefore, TDocBreakType::dbtNoBreak);
    // "No Break" is stored as 0, unlike statuses and labels, where "none" is -1.
    EXPECT_EQ(static_cast<int>(p.Stored(0)->BreakTypeToInsertBefore), 0);
    ASSERT_EQ(p.Events.size(), 1u);
    EXPECT_EQ(p.Events[0].Field, QStringLiteral("BreakTypeToInsertBefore"));
}

TEST(TTagChooserUtils, ToggleCreateRenameAndDeleteTags)
{
    TProject p;
    auto db = p.Projects->GetProjectDb(p.Prj, false);
    // Enter with an unknown name creates the tag and attaches it to every chosen document.
    TTagChooserUtils::ShowDropDownList(p.Prj, nullptr, 10, 10, nullptr, p.Ws.get(), p.Operands({0, 1, 2}));
    TfrmQzTagsChooser* f = TTagChooserUtils::Form();
    EXPECT_EQ(f->edtSearch->placeholderText(), QStringLiteral("search or add new tag..."));
    // The spaces around the name are dropped; the tag is found as "Villain" further down.
    Type(*f, QStringLiteral(" Villain "));
    ASSERT_TRUE(f->btnCreateTag->isVisible());
    QTest::keyClick(f->edtSearch, Qt::Key_Return);
    QApplication::processEvents();
    TStringTagList tags;
    db->LoadTagsAsStringTagObjects(tags, true);
    ASSERT_EQ(tags.Count(), 1);
    // The id is kept because it stays the same through the rename below, while the name does not.
    const qint64 villain = tags.Items(0)->FTagId;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(p.Row(i)->ContainsTagId(villain)) << i;
    // Events pile up over the test: three for attaching here, then six once the tag has been
    // removed from the same three documents.
    EXPECT_EQ(p.Events.size(), 3u);
    EXPECT_EQ(p.Events[2].Field, QStringLiteral("TagIdList"));
    EXPECT_TRUE(p.Stored(2)->ContainsTagId(villain));

    // Choosing it again removes it from all three.
    TTagChooserUtils::ShowDropDownList(p.Prj, nullptr, 10, 10, nullptr, p.Ws.get(), p.Operands({0, 1, 2}));
    // The row is looked up again because the new drop-down loaded its rows afresh. It is bold
    // because the chosen documents carry the tag.
    EXPECT_TRUE(f->OnGetTagNameDisplayFontStyles(f, p.RowNamed(f, QStringLiteral("Villain"))));
    p.Choose(f, QStringLiteral("Villain"));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(p.Row(i)->ContainsTagId(villain)) << i;
    EXPECT_EQ(p.Events.size(), 6u);

    // An existing name creates nothing and still closes.
    TTagChooserUtils::ShowDropDownList(p.Prj, nullptr, 10, 10, nullptr, p.Ws.get(), p.Operands({0}));
    // The callback is called directly with a null row and a taken name, the same arguments that
    // Enter on an unknown name passes.
    EXPECT_FALSE(f->OnTagSelected(f, nullptr, QStringLiteral("Villain")));

    // Rename: the same name writes nothing.
    EXPECT_FALSE(TTagChooserUtils::RenameTag(villain, QStringLiteral("Villain")));
    EXPECT_TRUE(TTagChooserUtils::RenameTag(villain, QStringLiteral("Rogue")));
    p.Pool->WaitUntilIdle(5000); // the rename is written on the pool

    // Attach to two documents, then delete the tag: on disk no document keeps it.
    TTagChooserUtils::ShowDropDownList(p.Prj, nullptr, 10, 10, nullptr, p.Ws.get(), p.Operands({0, 2}));
    // The row is found under its new name, so the drop-down loads the renamed tag.
    p.Choose(f, QStringLiteral("Rogue"));
    EXPECT_TRUE(p.Stored(2)->ContainsTagId(villain));
    TStringTag tagObj(villain, QStringLiteral("Rogue"));
    // Declining the warning must leave the tag on its documents and make the deletion report
    // false.
    p.App->Confirm = false;
    EXPECT_FALSE(TTagChooserUtils::HandleTagDeletion(nullptr, &tagObj));
    EXPECT_TRUE(p.Row(0)->ContainsTagId(villain));
    p.App->Confirm = true;
    // Deletion reports errors through this displayer; turning each message into a test failure
    // keeps an error from going unnoticed.
    TWait::SetErrorDisplayer([](QWidget*, const QString& msg) { ADD_FAILURE() << msg.toStdString(); });
    // Cleared so that the count covers the deletion alone: documents 0 and 2 carry the tag, hence
    // two events.
    p.Events.clear();
    EXPECT_TRUE(TTagChooserUtils::HandleTagDeletion(nullptr, &tagObj));
    EXPECT_FALSE(p.Row(0)->ContainsTagId(villain));
    EXPECT_FALSE(p.Row(2)->ContainsTagId(villain));
    EXPECT_EQ(p.Events.size(), 2u);

    // A drop-down from a control whose tab went, with the project context that tab owned: the
    // chooser acts on no context after that.
    {
        auto anchor = std::make_unique<QWidget>();
        // The clone plays the context owned by the tab. It is freed after the anchor widget, so
        // the anchor's destruction is the chooser's cue to let go of the context.
        std::unique_ptr<TWorkSpaceContext> tabsCtx = p.Ws->Clone();
        TTagChooserUtils::ShowDropDownList(p.Prj, anchor.get(), 10, 10, nullptr, tabsCtx.get(), p.Operands({0}));
        f->hide();
        anchor.reset();
        tabsCtx.reset();
    }
    // The warning would be confirmed here, so false can only come from having no context left to
    // work on.
    EXPECT_FALSE(TTagChooserUtils::HandleTagDeletion(nullptr, &tagObj));

    p.Close();
    p.Open();
    for (int i = 0; i < 3; ++i) {
        // Checked after a reopen so that neither the ids nor the tag names can come from rows
        // cached before the deletion.
        EXPECT_FALSE(p.Row(i)->ContainsTagId(villain)) << i;
        EXPECT_TRUE(p.Row(i)->TagNameList.isEmpty()) << i;
    }
    db = p.Projects->GetProjectDb(p.Prj, false);
    TStringTagList after;
    db->LoadTagsAsStringTagObjects(after, true);
    EXPECT_EQ(after.Count(), 0);
}

TEST(TTagChooserUtils, ADropDownClosedWithoutAChoiceLeavesNothingForTheNextName)
{
    TProject p;
    auto db = p.Projects->GetProjectDb(p.Prj, false);
    TfrmQzTagsChooser* f = nullptr;
    const auto addTag = [&](const QString& typed) {
        TTagChooserUtils::ShowDropDownList(p.Prj, nullptr, 10, 10, nullptr, p.Ws.get(), p.Operands({0}));
        f = TTagChooserUtils::Form();
        // A failed check leaves only the lambda, not the test around it.
        ASSERT_TRUE(f);
        // Keystrokes add to whatever the box already holds, unlike setting the text. Text left
        // from the previous drop-down would end up in the new tag's name, for example "verse
        // 10Verse 2".
        QTest::keyClicks(f->edtSearch, typed);
        QApplication::processEvents();
        QTest::keyClick(f->edtSearch, Qt::Key_Return);
        QApplication::processEvents();
    };
    const auto tagNames = [&] {
        TStringTagList tags;
        db->LoadTagsAsStringTagObjects(tags, true);
        QStringList names;
        for (int i = 0; i < tags.Count(); ++i)
            names << tags.Items(i)->FTagName;
        // Sorted so that the comparison does not depend on load order; as plain text "Verse 10"
        // comes before "Verse 2".
        names.sort();
        return names;
    };
    addTag(QStringLiteral("Verse 10"));
    ASSERT_EQ(tagNames(), QStringList{QStringLiteral("Verse 10")});
    // The same name again in other letters: no new tag; the writer then leaves the drop-down open
    // and closes it without a choice.
    addTag(QStringLiteral("verse 10"));
    EXPECT_EQ(tagNames(), QStringList{QStringLiteral("Verse 10")});
    // Esc is sent only if the form is still open, so the test holds whether or not the refused
    // name closed it.
    if (f->isVisible())
        QTest::keyClick(f, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(f->isVisible());
    // The next drop-down starts empty: the name typed is the tag made.
    addTag(QStringLiteral("Verse 2"));
    EXPECT_EQ(tagNames(), QStringList({QStringLiteral("Verse 10"), QStringLiteral("Verse 2")}));
}

TEST(TTagChooserUtils, DeletingATagFromAProjectOfManyFoldersKeepsTheOpenDatabasesWithinTheBudget)
{
    TProject p;
    constexpr int cBudget = 8;
    std::vector<int> all{0, 1, 2};
    // Forty more folders with one document each. Together with the three at the start that makes
    // 43 folders against a budget of 8 open databases.
    for (int i = 0; i < 5 * cBudget; ++i) {
        p.Docs << p.Dir.write(QStringLiteral("Book/Many/F%1/d.docx").arg(i), "x");
        all.push_back(int(p.Docs.size()) - 1);
    }
    // Set before the tag is attached, so creating the tag runs under the same limit as deleting
    // it.
    p.Meta->SetMaxOpenDbs(cBudget);
    TTagChooserUtils::ShowDropDownList(p.Prj, nullptr, 10, 10, nullptr, p.Ws.get(), p.Operands(all));
    TfrmQzTagsChooser* f = TTagChooserUtils::Form();
    Type(*f, QStringLiteral("Crowd"));
    QTest::keyClick(f->edtSearch, Qt::Key_Return);
    QApplication::processEvents();
    TStringTagList tags;
    p.Projects->GetProjectDb(p.Prj, false)->LoadTagsAsStringTagObjects(tags, true);
    ASSERT_EQ(tags.Count(), 1);
    const qint64 crowd = tags.Items(0)->FTagId;
    // The last document stands for the far end of the run: if the tag reached its database, the
    // deletion has real work to do there.
    ASSERT_TRUE(p.Stored(all.back())->ContainsTagId(crowd));

    TStringTag tagObj(crowd, QStringLiteral("Crowd"));
    TWait::SetErrorDisplayer([](QWidget*, const QString& msg) { ADD_FAILURE() << msg.toStdString(); });
    EXPECT_TRUE(TTagChooserUtils::HandleTagDeletion(nullptr, &tagObj));
    // Measured straight after the deletion. The disk checks that follow use managers of their own
    // and would not change this count.
    EXPECT_LE(p.Meta->OpenDbCount(), cBudget);
    for (int i : all)
        EXPECT_FALSE(p.Stored(i)->ContainsTagId(crowd)) << p.Docs[i].toStdString();
}

TEST(TTagChooserUtils, DeletingATagOpensOneFoldersDatabaseAtATime)
{
    TProject p;
    // The tag on a document of each of the three folders.
    TTagChooserUtils::ShowDropDownList(p.Prj, nullptr, 10, 10, nullptr, p.Ws.get(), p.Operands({0, 1, 2}));
    TfrmQzTagsChooser* f = TTagChooserUtils::Form();
    Type(*f, QStringLiteral("Villain"));
    QTest::keyClick(f->edtSearch, Qt::Key_Return);
    QApplication::processEvents();
    TStringTagList tags;
    p.Projects->GetProjectDb(p.Prj, false)->LoadTagsAsStringTagObjects(tags, true);
    ASSERT_EQ(tags.Count(), 1);
    const qint64 villain = tags.Items(0)->FTagId;
    // Confirms the tag is on disk before the limit is lowered, so its absence later is the
    // deletion's doing.
    ASSERT_TRUE(p.Stored(1)->ContainsTagId(villain));
    // A budget of one open database: a project of more folders than the budget.
    p.Meta->SetMaxOpenDbs(1);
    TStringTag tagObj(villain, QStringLiteral("Villain"));
    TWait::SetErrorDisplayer([](QWidget*, const QString& msg) { ADD_FAILURE() << msg.toStdString(); });
    EXPECT_TRUE(TTagChooserUtils::HandleTagDeletion(nullptr, &tagObj));
    EXPECT_LE(p.Meta->OpenDbCount(), 1) << "each folder's database is let go before the next one opens";
    for (int i = 0; i < 3; ++i) {
        // Both views are checked: the row the project's manager hands out, and the one read from
        // disk by a fresh manager.
        EXPECT_FALSE(p.Row(i)->ContainsTagId(villain)) << i;
        EXPECT_FALSE(p.Stored(i)->ContainsTagId(villain)) << i;
    }
}

TEST(TTagChooserUtils, EditorHasDeleteLinksAndNoCheckBoxes)
{
    TProject p;
    auto db = p.Projects->GetProjectDb(p.Prj, false);
    // Made directly in the database, so the tag exists without being on any document and the
    // editor has exactly one row to show.
    db->AddNewTag(QStringLiteral("Rain"));
    // The editor call takes no arguments; this drop-down tells it which project to work on.
    TTagChooserUtils::ShowDropDownList(p.Prj, nullptr, 10, 10, nullptr, p.Ws.get(), p.Operands({0}));
    bool seen = false;
    // Showing the editor blocks in a modal loop, so the checks are queued beforehand and run from
    // inside that loop once the dialog is up.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Edit"));
        auto* editor = dlg->findChild<TfrmQzTagsChooser*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->FormMode(), TFormMode::fmEditTags);
        EXPECT_FALSE(editor->btnEdit->isVisibleTo(editor));
        EXPECT_FALSE(editor->treeTags->isColumnHidden(1)); // the "Delete" links
        ASSERT_EQ(editor->TagList().Count(), 1);
        EXPECT_FALSE(editor->NodeOfRow(0)->HasCheckBox);
        // Set only after the assertions above have passed; the check at the end would otherwise
        // miss checks that were cut short or never ran.
        seen = true;
        // Ends the modal loop so that the editor call returns; it has to come after the checks,
        // while the dialog is still active.
        dlg->reject();
    });
    TTagChooserUtils::ShowTagEditor();
    EXPECT_TRUE(seen);
}

TEST(TLabelChooserUtils, AShownChooserKeepsNoNodeOfTheTreeItWasGiven)
{
    TProject p;
    // The views hand over nodes of the project's tree.
    const auto root = p.Ws->RootFso();
    ASSERT_TRUE(root);
    TFileSysObjEx* doc = root->FindByPath(p.Docs[1], true);
    ASSERT_NE(doc, nullptr);
    // False because the node belongs to the project's tree; the list only points at it.
    auto ops = std::make_unique<TFileSysObjExList>(false);
    ops->Add(doc);
    TLabelChooserUtils::DropDownLabelList(p.Prj, nullptr, 10, 10, nullptr, p.Ws.get(), std::move(ops), 1.0f);
    TfrmQzTagsChooser* f = TLabelChooserUtils::Form();
    ASSERT_NE(f, nullptr);
    TStringTag* used = nullptr;
    TStringTag* other = nullptr;
    for (int i = 0; i < f->TagList().Count(); ++i) {
        TStringTag* t = f->TagList().Items(i);
        // Skips the "no label" entry, which has id 1, so that both picks are real labels.
        if (t->FTagId <= 1)
            continue;
        if (!used)
            used = t;
        else if (!other)
            other = t;
    }
    ASSERT_TRUE(used && other);
    // Set after the drop-down opened, so the bold check below has to ask for the document's
    // present label and not one noted at opening.
    p.Row(1)->LabelId = used->FTagId;

    // The tree is loaded again while the chooser is shown (a reload, a change on disk): the node
    // it was given is freed. Painting the rows still asks which label the document has, and the
    // choice still reaches the document.
    p.Projects->LoadRootFSOForProject(p.Prj, true, true, {}, true);
    EXPECT_TRUE(f->OnGetTagNameDisplayFontStyles(f, used));
    EXPECT_FALSE(f->OnGetTagNameDisplayFontStyles(f, other));
    p.Choose(f, other->FTagName);
    // The choice still lands on the right document after its node was freed, both in the cache and
    // on disk.
    EXPECT_EQ(p.Row(1)->LabelId, other->FTagId);
    EXPECT_EQ(p.Stored(1)->LabelId, other->FTagId);
}
