/*
 * Drives the searchable pick list through real key and mouse events and checks the filter, the
 * marked cell text, the modal result and the selected object. A small subclass supplies three
 * fixed nodes, so the base class is tested without a project; the template list is then tested on
 * its own, once without a project manager and once with a real project. The lists need
 * AfterConstruction after their constructor, before rows or actions are looked at. Modal results
 * persist between steps, so a test sets mrNone again before it checks the next key.
 */
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzTreeU.h"
#include "ui/BaseAppListViewFormU.h"
#include "ui/QzChromePanel.h"
#include "ui/QzUiUtils.h"

#include "TestUtils.h"
#include "../data/ProjectTestFixture.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Owns its nodes and lends plain pointers to the base list, so a test can compare
// GetSelectedObject() with Nodes[i].get() by identity.
class SampleList : public TfrmBaseAppListView
{
public:
    SampleList(bool singleClick)
        : TfrmBaseAppListView(nullptr, nullptr, nullptr, nullptr, singleClick, nullptr, nullptr)
    {
        for (const char* name : {"Chapter One", "Chapter Two", "Notes <draft> & ideas"}) {
            auto node = std::make_unique<TQzTreeNode>();
            node->SetCaption(QString::fromUtf8(name));
            Nodes.push_back(std::move(node));
        }
    }
    std::vector<std::unique_ptr<TQzTreeNode>> Nodes;

protected:
    // Clearing first keeps a repeated load from adding the same three nodes twice.
    void LoadDataList() override
    {
        DataList()->Clear();
        for (auto& n : Nodes)
            DataList()->Add(n.get());
    }
};

std::unique_ptr<SampleList> makeList(bool singleClick = false)
{
    std::unique_ptr<SampleList> list(new SampleList(singleClick));
    // By now the object is complete, so virtual calls made from here reach
    // SampleList::LoadDataList; from the base constructor they would not.
    list->AfterConstruction();
    list->show();
    // The focus checks with hasFocus() need an active window, and showing the list alone does not
    // guarantee one.
    QApplication::setActiveWindow(list.get());
    return list;
}

// Counts the top-level rows the filter leaves visible. Filtered rows stay in the model and keep
// their index, so rowCount() would still say 3.
int visibleRows(TQzStringTree* tree)
{
    int n = 0;
    for (int i = 0; i < tree->Model()->rowCount(); ++i)
        n += tree->IsNodeVisible(tree->GetNodeByIndex(tree->RootNode(), i)) ? 1 : 0;
    return n;
}

} // namespace

TEST(TfrmBaseAppListView, TypingFiltersAndMarksTheTextAndCtrlBackspaceClears)
{
    auto list = makeList();
    EXPECT_EQ(list->treeList->Model()->rowCount(), 3);
    EXPECT_FALSE(list->actConfirmSelect->isEnabled());
    EXPECT_FALSE(list->pnlBottom->isHidden());

    list->edtSearch->setFocus();
    QTest::keyClicks(list->edtSearch, "two");
    // The filter need not have run when the key events return, so the test waits for the count to
    // fall from 3 to 1.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return visibleRows(list->treeList) == 1; }));
    bool handled = false;
    // Row 1 is "Chapter Two". Typing "two" matches without regard to case, while the marked text
    // keeps the spelling of the name.
    const QString html =
        list->GetHtmlForCell(list->treeList->GetNodeByIndex(list->treeList->RootNode(), 1), 0, handled, false);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(html.contains(">Two</span>")) << html.toStdString();

    // a name with mark-up stays text
    list->edtSearch->setText("<draft>");
    const QString notes =
        list->GetHtmlForCell(list->treeList->GetNodeByIndex(list->treeList->RootNode(), 2), 0, handled, false);
    EXPECT_TRUE(notes.contains("&lt;draft&gt;") && notes.contains("&amp;")) << notes.toStdString();

    // One keystroke has to empty the whole box, and the empty filter has to bring back the three
    // rows.
    QTest::keyClick(list->edtSearch, Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return list->edtSearch->text().isEmpty(); }));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return visibleRows(list->treeList) == 3; }));
}

TEST(TfrmBaseAppListView, EnterAndEscapePaths)
{
    auto list = makeList();
    // Enter in the search box with nothing selected: OK and no object
    list->edtSearch->setFocus();
    QTest::keyClick(list->edtSearch, Qt::Key_Return);
    EXPECT_EQ(list->ModalResult(), mrOk);
    EXPECT_EQ(list->GetSelectedObject(), nullptr);

    // Down selects the top row; Up on it goes back to the search box; Enter confirms it
    list->SetModalResult(mrNone);
    QTest::keyClick(list->edtSearch, Qt::Key_Down);
    EXPECT_EQ(list->GetSelectedObject(), list->Nodes[0].get());
    EXPECT_TRUE(list->actConfirmSelect->isEnabled());
    QTest::keyClick(list->treeList, Qt::Key_Up);
    EXPECT_TRUE(list->edtSearch->hasFocus());
    // Moving the focus back to the search box kept the row selected, so Enter there now returns an
    // object, unlike the first Enter above.
    QTest::keyClick(list->edtSearch, Qt::Key_Return);
    EXPECT_EQ(list->ModalResult(), mrOk);
    EXPECT_EQ(list->GetSelectedObject(), list->Nodes[0].get());

    // Esc in the list goes to the search box; Esc there cancels
    list->SetModalResult(mrNone);
    list->treeList->setFocus();
    QTest::keyClick(list->treeList, Qt::Key_Escape);
    EXPECT_TRUE(list->edtSearch->hasFocus());
    EXPECT_EQ(list->ModalResult(), mrNone);
    QTest::keyClick(list->edtSearch, Qt::Key_Escape);
    EXPECT_EQ(list->ModalResult(), mrCancel);

    // the modal loop ends with the result
    QTimer::singleShot(0, list.get(), [&] { list->actCancel->trigger(); });
    // ShowModal blocks until a result is set, so the cancel had to be queued beforehand; the zero
    // timer fires once the modal loop runs.
    EXPECT_EQ(list->ShowModal(), mrCancel);
}

TEST(TfrmBaseAppListView, SingleClickPicksWithTheLeftButtonOnly)
{
    auto list = makeList(true);
    EXPECT_TRUE(list->pnlBottom->isHidden());
    // visualRect gives viewport coordinates, which is why the clicks go to the viewport and not to
    // the tree.
    const QRect r = list->treeList->visualRect(list->treeList->Model()->index(1, 0));
    QTest::mouseClick(list->treeList->viewport(), Qt::RightButton, {}, r.center());
    EXPECT_EQ(list->ModalResult(), mrNone);
    QTest::mouseClick(list->treeList->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(list->ModalResult(), mrOk);
    EXPECT_EQ(list->GetSelectedObject(), list->Nodes[1].get());
}

TEST(TfrmDocTemplateList, WithoutTemplatesTheListIsEmptyAndSelectIsOff)
{
    QuireTest::TempDir dir;
    TWorkSpaceContext ctx(dir.path(), nullptr);
    std::unique_ptr<TfrmDocTemplateList> list(
        new TfrmDocTemplateList(nullptr, nullptr, nullptr, &ctx, false, nullptr, nullptr));
    list->AfterConstruction();
    EXPECT_EQ(list->windowTitle(), "New From Template");
    EXPECT_EQ(list->treeList->Model()->rowCount(), 0);
    EXPECT_EQ(list->treeList->EmptyListMessage(), "Loading...");
    EXPECT_FALSE(list->actConfirmSelect->isEnabled());
    // Triggering a disabled action does nothing, so the modal result stays mrNone.
    list->actConfirmSelect->trigger();
    EXPECT_EQ(list->ModalResult(), mrNone);
}

TEST(TfrmDocTemplateList, ListsTheChildrenOfTheProjectsTemplatesFolder)
{
    ProjectTest::TManagers m;
    ProjectTest::TBook book;
    {
        // The inner scope destroys the list and then its context before the project database is
        // closed below.
        TWorkSpaceContext ctx(book.Prj, &m.Projects);
        std::unique_ptr<TfrmDocTemplateList> list(
            new TfrmDocTemplateList(nullptr, nullptr, nullptr, &ctx, true, nullptr, nullptr));
        list->AfterConstruction();
        QStringList names;
        for (int i = 0; i < list->treeList->Model()->rowCount(); ++i)
            names << list->treeList->Text(list->treeList->GetNodeByIndex(list->treeList->RootNode(), i), 0);
        // Sorting makes the check independent of the order in which the folder's children are
        // listed.
        names.sort();
        EXPECT_EQ(names, (QStringList{"New Document.docx", "New Folder"}));
        EXPECT_TRUE(list->pnlBottom->isHidden()); // single-click mode
        EXPECT_FALSE(list->treeList->Model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    }
    m.Projects.CloseProjectDb(book.Prj);
}
