/*
 * Checks the modal file and folder choosers against a temporary folder tree. Some tests set the
 * root, load from "/" and read the rows and their HTML without showing the form. The others call
 * ShowTheForm, which blocks until the dialog closes, so their key presses are registered
 * beforehand with whenShown and run from a timer inside the dialog's loop. The chosen value goes
 * in as row text, relative to the root, and comes back as a full path only when the dialog is
 * accepted.
 */
#include "ui/QzFileSysObjChooserFormU.h"
#include "ui/QzUiUtils.h"

#include "TestUtils.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

/// Runs `act` on the chooser once it shows modally.
void whenShown(TfrmQzFileSysObjChooser* form, std::function<void()> act)
{
    // Must be called before ShowTheForm: that call blocks, so only a timer that is already running
    // can reach the open dialog.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, form, act] {
        if (form->isVisible()) {
            // Stopped before `act` runs, because `act` may turn the event loop itself and the
            // timer would then start it a second time.
            timer->stop();
            // The timer is still inside its own signal here, so it is deleted later and not on the
            // spot.
            timer->deleteLater();
            act();
        }
    });
    timer->start();
}

// Lists column 0 of the top-level rows in model order, rows hidden by a search included.
QStringList rows(TQzStringTree* tree)
{
    QStringList out;
    for (int i = 0; i < tree->Model()->rowCount(); ++i)
        out << tree->Text(tree->GetNodeByIndex(tree->RootNode(), i), 0);
    return out;
}

QString html(TfrmQzFileSysObjChooser& form, int row)
{
    bool handled = false;
    return form.GetHtmlForCell(form.treeList->GetNodeByIndex(form.treeList->RootNode(), row), 0, handled, false);
}

// The 2048 bytes of a.png give a size label of exactly 2KB. notes.txt must be dropped by the image
// filter, and c.jpg lies two levels down to prove that loading is recursive.
struct Fixture
{
    QuireTest::TempDir dir;
    Fixture()
    {
        dir.write("a.png", QByteArray(2048, 'x'));
        dir.write("sub/b.png", "png");
        dir.write("sub/notes.txt", "txt");
        dir.write("sub/deeper/c.jpg", "jpg");
    }
};

} // namespace

TEST(TfrmQzFileChooser, ListsFilesBelowTheFolderWithGreyFoldersAndSizes)
{
    Fixture fx;
    TfrmQzFileChooser form;
    form.SetRootFolder(fx.dir.path());
    form.SetExtList(QzImageExtList);
    // "/" stands for the root set above, so that has to be set first.
    form.LoadFileSysObjsFromFolder("/");
    EXPECT_EQ(rows(form.treeList), (QStringList{"/a.png", "/sub/b.png", "/sub/deeper/c.jpg"})); // no .txt
    EXPECT_EQ(html(form, 0), "<p style=\"font-size:13;\">/a.png<span style=\"color:#6e6e6e; \"> (2KB)</span></p>");
    EXPECT_TRUE(html(form, 1).contains("<span style=\"color:#6e6e6e; \">/sub</span>/b.png"))
        << html(form, 1).toStdString();

    // the search is marked in bold, as typed, and mark-up in it stays text
    form.edtSearch->setText("B.P");
    // "B.P" matches "b.p" in "b.png" regardless of case. The typed letters are shown in bold, and
    // "ng" follows unmarked.
    EXPECT_TRUE(html(form, 1).contains("/<b>B.P</b>ng")) << html(form, 1).toStdString();
    form.edtSearch->setText("<&#4");
    EXPECT_FALSE(html(form, 1).contains("<&")) << html(form, 1).toStdString();
}

TEST(TfrmQzFileChooser, PreselectsByTextAndAnswersTheFullPath)
{
    Fixture fx;
    TfrmQzFileChooser form;
    QString chosen = "/sub/b.png";
    whenShown(&form, [&] {
        // The incoming value has already selected its row by the time the dialog shows, which also
        // enables OK.
        EXPECT_EQ(form.treeList->GetSelectedColumnText(0), "/sub/b.png");
        EXPECT_TRUE(form.btnOK->isEnabled());
        form.btnOK->click();
    });
    ASSERT_TRUE(form.ShowTheForm(fx.dir.path(), nullptr, chosen, "Pick one", QzImageExtList, true));
    EXPECT_EQ(chosen, fx.dir.file("sub/b.png"));
    EXPECT_EQ(form.windowTitle(), "Pick one");
    // isHidden() reports only an explicit hide, so it still works now that the dialog has closed;
    // isVisible() would be false either way.
    EXPECT_FALSE(form.btnAddFile->isHidden());
}

TEST(TfrmQzFileChooser, EscCancelsAndLeavesTheValue)
{
    Fixture fx;
    TfrmQzFileChooser form;
    QString chosen = "/a.png";
    whenShown(&form, [&] {
        form.treeList->setFocus();
        QTest::keyClick(form.treeList, Qt::Key_Escape);
    });
    EXPECT_FALSE(form.ShowTheForm(fx.dir.path(), nullptr, chosen, QString(), QzImageExtList, false));
    // After a cancel the value stays the row text it was, not even expanded to a full path.
    EXPECT_EQ(chosen, "/a.png");
    EXPECT_TRUE(form.btnAddFile->isHidden());
}

TEST(TfrmQzFileChooser, TypingInTheListStartsANewSearch)
{
    Fixture fx;
    TfrmQzFileChooser form;
    QString chosen;
    whenShown(&form, [&] {
        form.edtSearch->setText("sub");
        form.treeList->setFocus();
        QTest::keyClick(form.treeList, Qt::Key_C);
        EXPECT_EQ(form.edtSearch->text(), "c");
        // "/a.png" has no "c", so it disappears once the new search takes effect. Pressing Down
        // earlier could land on a row that is about to be hidden.
        QuireTest::waitUntil(
            [&] { return !form.treeList->IsNodeVisible(form.treeList->GetNodeByIndex(form.treeList->RootNode(), 0)); });
        QTest::keyClick(form.edtSearch, Qt::Key_Down);
        // Of the three rows only this one contains a "c", so Down from the search box must select
        // it.
        EXPECT_EQ(form.treeList->GetSelectedColumnText(0), "/sub/deeper/c.jpg");
        QTest::keyClick(form.treeList, Qt::Key_Return);
    });
    ASSERT_TRUE(form.ShowTheForm(fx.dir.path(), nullptr, chosen, QString(), QzImageExtList, false));
    EXPECT_EQ(chosen, fx.dir.file("sub/deeper/c.jpg"));
}

TEST(TfrmQzDirChooser, ListsFoldersOnlyAndAMissingFolderClearsTheRows)
{
    Fixture fx;
    TfrmQzDirChooser form;
    form.SetRootFolder(fx.dir.path());
    form.LoadFileSysObjsFromFolder("/");
    EXPECT_EQ(rows(form.treeList), (QStringList{"/sub", "/sub/deeper"}));
    EXPECT_FALSE(html(form, 0).contains("(")) << "no size for folders";
    EXPECT_FALSE(form.treeList->Model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());

    form.SetRootFolder(fx.dir.file("missing"));
    form.LoadFileSysObjsFromFolder("/");
    // The rows of the earlier folder must go, and with nothing to pick OK is disabled.
    EXPECT_EQ(form.treeList->Model()->rowCount(), 0);
    EXPECT_EQ(form.treeList->EmptyListMessage(), "Not found!");
    EXPECT_FALSE(form.btnOK->isEnabled());
}

TEST(TfrmQzDirChooser, ARootThatIsAPrefixOfItsContentIsRemovedOnce)
{
    QuireTest::TempDir base;
    // The root is called "w" and the name turns up again below it. Stripping the root more than
    // once would damage "/www/w".
    base.write("w/www/w/x.png", "x");
    TfrmQzDirChooser form;
    form.SetRootFolder(base.file("w"));
    form.LoadFileSysObjsFromFolder("/");
    EXPECT_EQ(rows(form.treeList), (QStringList{"/www", "/www/w"}));
    QString chosen = "/www/w";
    // The row is preselected from `chosen`, so Enter alone accepts it.
    whenShown(&form, [&] { QTest::keyClick(form.treeList, Qt::Key_Return); });
    ASSERT_TRUE(form.ShowTheForm(base.file("w"), nullptr, chosen, QString(), false));
    EXPECT_EQ(chosen, base.file("w/www/w"));
    EXPECT_TRUE(form.btnCreateNewDir->isHidden());
}
