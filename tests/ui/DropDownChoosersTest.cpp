/*
 * Checks the three drop-down choosers for subfolders, files and plain strings. Each test gets the
 * shared form from Instance(), drops it down from an edit box with a fresh parameter object, then
 * reads the rows, their HTML and the selection. Keys and clicks then accept a row, which writes
 * its text into the edit box, or close the form without writing. The same form is dropped several
 * times within a test, to show that settings of one drop do not leak into the next.
 * ReleaseInstance() ends each test, so the following one starts with a new form.
 */
#include "foundation/AppBaseException.h"
#include "ui/QzDropDownFileChooserFormU.h"
#include "ui/QzDropDownStringListChooserFormU.h"
#include "ui/QzDropDownSubfolderChooserFormU.h"

#include "TestUtils.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Reads column 0 of the top-level nodes in model order. Rows hidden by a search stay in the model,
// so they are counted unless visibleOnly is set.
QStringList rows(TQzStringTree* tree, bool visibleOnly = false)
{
    QStringList out;
    for (int i = 0; i < tree->Model()->rowCount(); ++i) {
        PVirtualNode n = tree->GetNodeByIndex(tree->RootNode(), i);
        if (!visibleOnly || tree->IsNodeVisible(n))
            out << tree->Text(n, 0);
    }
    return out;
}

// Asks the form for the markup of one row directly, without painting. The row is its position in
// the model, so a search does not shift it.
QString html(TfrmQzSearchableDropdown& form, int row)
{
    bool handled = false;
    return form.GetHtmlForCell(form.treeList->GetNodeByIndex(form.treeList->RootNode(), row), 0, handled, false);
}

/// A window with an edit box to drop down from.
struct Anchor
{
    QWidget window;
    // The edit is a child of the window, which deletes it. It must stay declared after the window,
    // because its initializer uses it.
    QLineEdit* edit = new QLineEdit(&window);
    Anchor()
    {
        auto* lay = new QVBoxLayout(&window);
        lay->addWidget(edit);
        window.resize(300, 80);
        window.show();
    }
};

// A small project tree. The logo is exactly 100 bytes so that its size label can be checked, and
// the .templ and .ico files are there to be left out by the extension list.
struct Project
{
    QuireTest::TempDir dir;
    Project()
    {
        dir.write("Writings/Ch1/one.docx", "x");
        dir.write("Writings/Ch2/two.docx", "x");
        dir.write("Theme/images/logo.png", QByteArray(100, 'x'));
        dir.write("Theme/images/photo.jpg", "x");
        dir.write("Theme/page.templ", "x");
        dir.write("Theme/favicon.ico", "x");
    }
};

} // namespace

TEST(TfrmQzDropDownSubfolderChooser, ListsSubfoldersRelativeAndWritesThePickBack)
{
    Project p;
    Anchor a;
    auto* form = TfrmQzDropDownSubfolderChooser::Instance();
    // A second request must hand out the same form, not build another.
    EXPECT_EQ(TfrmQzDropDownSubfolderChooser::Instance(), form);
    form->DropDown(a.edit, true, QString(), "text",
                   new TfrmQzDropDownSubfolderChooserParms(p.dir.path(), true, "/", false));
    EXPECT_EQ(rows(form->treeList), (QStringList{"Theme", "Theme/images", "Writings", "Writings/Ch1", "Writings/Ch2"}));
    // Row 3 is "Writings/Ch1". The parent part sits inside a span of its own and the last name
    // follows outside it.
    const QString h = html(*form, 3);
    EXPECT_TRUE(h.startsWith("<p style=\"font-size: ")) << h.toStdString();
    EXPECT_TRUE(h.contains(">Writings</span>/Ch1</p>")) << h.toStdString();

    // Enter with nothing selected does nothing
    form->treeList->setFocus();
    // Accepting needs a selected row, so the form has to stay open here.
    QTest::keyClick(form->treeList, Qt::Key_Return);
    EXPECT_TRUE(form->isVisible());
    form->treeList->SelectByCellText("Writings/Ch1", 0, true);
    QTest::keyClick(form->treeList, Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
    // These parameters ask for relative paths, so the row text itself is written back.
    EXPECT_EQ(a.edit->text(), "Writings/Ch1");

    // not recursive: the direct subfolders only; the current text is preselected
    form->DropDown(a.edit, true, "Writings", "text",
                   new TfrmQzDropDownSubfolderChooserParms(p.dir.path(), false, "/", true));
    // With the recursive flag off, Theme/images and the two chapter folders drop out.
    EXPECT_EQ(rows(form->treeList), (QStringList{"Theme", "Writings"}));
    // The last parameter is true this time: the row is found by its relative text, but the answer
    // is the full path.
    EXPECT_EQ(form->GetSelectedText(), p.dir.file("Writings"));
    form->CloseUp(false);

    EXPECT_THROW(TfrmQzDropDownSubfolderChooser::AccessInstance(7), EAppBaseException);
    // EXPECT_THROW checks only the type, so the request is made a second time to read the message.
    try {
        TfrmQzDropDownSubfolderChooser::AccessInstance(7);
    } catch (const EAppBaseException& e) {
        EXPECT_EQ(e.Message(), "Illegal request 7 in AccessInstance");
    }
    // From here on `form` must not be used; Instance() builds a new one below.
    TfrmQzDropDownSubfolderChooser::ReleaseInstance();
    EXPECT_FALSE(TfrmQzDropDownSubfolderChooser::HasInstance());
    auto* again = TfrmQzDropDownSubfolderChooser::Instance();
    EXPECT_TRUE(again != nullptr);
    // A drop without parameters must raise an exception even on a newly made form.
    EXPECT_THROW(again->DropDown(a.edit, true, QString(), "text", nullptr), EAppBaseException);
    TfrmQzDropDownSubfolderChooser::ReleaseInstance();
}

TEST(TfrmQzDropDownFileChooser, PicksRelativeOrFullPathsOfTheListedTypes)
{
    Project p;
    Anchor a;
    auto* form = TfrmQzDropDownFileChooser::Instance();
    // The root is Theme, so rows start at "images/" and carry no "Theme/" prefix.
    const QString theme = p.dir.file("Theme");
    form->DropDown(a.edit, true, QString(), "text",
                   new TfrmQzDropDownFileChooserParms(theme, "/", false, ".png;.jpg", true, true));
    EXPECT_EQ(rows(form->treeList), (QStringList{"images/logo.png", "images/photo.jpg"}));
    const QString h = html(*form, 0);
    // The folder part has its own span, and the 100-byte size follows the name in grey.
    EXPECT_TRUE(h.contains(">images</span>/logo.png<span style=\"color:#6e6e6e; \"> (100B)</span>")) << h.toStdString();

    // typed in capitals: the row shows the text as typed, in bold; only matching rows stay
    form->edtSearch->setText("LOGO");
    // The rows are filtered some time after the text changes, so the test waits for the result.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return rows(form->treeList, true).size() == 1; }));
    // Matching ignores case: "LOGO" finds "logo", and the typed capitals take the place of the
    // original letters in the row.
    EXPECT_TRUE(html(*form, 0).contains("/<b>LOGO</b>.png")) << html(*form, 0).toStdString();
    // typing in the list starts a new search with that letter
    form->treeList->setFocus();
    QTest::keyClick(form->treeList, Qt::Key_P);
    // The "LOGO" typed before is replaced, not extended to "LOGOp".
    EXPECT_EQ(form->edtSearch->text(), "p");
    // Emptying the search lifts the filter before the row is picked with the mouse.
    form->edtSearch->clear();

    form->treeList->SelectByCellText("images/logo.png", 0, true);
    const QRect r = form->treeList->visualRect(form->treeList->Model()->index(0, 0));
    // Item views take mouse events on their viewport, so the click goes there, at the row's own
    // rectangle. One click is enough to accept and close.
    QTest::mouseClick(form->treeList->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(a.edit->text(), "images/logo.png");

    // the full path, preselected by its row text
    form->DropDown(a.edit, true, "images/photo.jpg", "text",
                   new TfrmQzDropDownFileChooserParms(theme, "/", true, ".png;.jpg", true, true));
    // The preselection is given as row text, while the fullpath setting makes the chooser answer
    // with the whole path.
    EXPECT_EQ(form->GetSelectedText(), p.dir.file("Theme/images/photo.jpg"));
    form->CloseUp(false);
    TfrmQzDropDownFileChooser::ReleaseInstance();
}

TEST(TfrmQzDropDownFileChooser, AnAcceptProcServesOneDropAndAMissingFolderClearsTheRows)
{
    Project p;
    Anchor a;
    auto* form = TfrmQzDropDownFileChooser::Instance();
    const QString theme = p.dir.file("Theme");
    // The procedure turns down .jpg although the extension list allows it, so photo.jpg must be
    // missing.
    form->DropDown([](const QString& path, const TSearchRec&, bool& ok) { ok = !path.endsWith(".jpg"); }, a.edit, true,
                   QString(), "text", new TfrmQzDropDownFileChooserParms(theme, "/", false, ".png;.jpg", true, true));
    EXPECT_EQ(rows(form->treeList), (QStringList{"images/logo.png"}));
    form->DropDown(a.edit, true, QString(), "text",
                   new TfrmQzDropDownFileChooserParms(theme, "/", false, ".png;.jpg", true, true));
    // The same parameters without the procedure bring photo.jpg back, which shows that it served
    // the earlier drop only.
    EXPECT_EQ(rows(form->treeList), (QStringList{"images/logo.png", "images/photo.jpg"}));

    // nothing of the previous folder stays pickable
    form->DropDown(a.edit, true, "images/logo.png", "text",
                   new TfrmQzDropDownFileChooserParms(p.dir.file("nowhere"), "/", false, ".png", true, true));
    EXPECT_EQ(form->treeList->Model()->rowCount(), 0);
    // The text passed in named a row of the previous folder; with no rows it must not survive as a
    // selection.
    EXPECT_EQ(form->GetSelectedText(), "");
    EXPECT_EQ(form->treeList->EmptyListMessage(), "Not found!");
    // Enter on the empty list has nothing to accept, so the form stays open.
    QTest::keyClick(form->treeList, Qt::Key_Return);
    EXPECT_TRUE(form->isVisible());
    form->CloseUp(false);
    // Closing with false writes nothing, so the edit is still as empty as at the start.
    EXPECT_EQ(a.edit->text(), "");

    // an older setting written with "\" still finds its row; "\" as the delimiter is shown and returned
    form->DropDown(a.edit, true, "images\\logo.png", "text",
                   new TfrmQzDropDownFileChooserParms(theme, "/", false, ".png", true, true));
    // The separator in the incoming text is matched to the current delimiter, so
    // "images\\logo.png" selects the "images/logo.png" row.
    EXPECT_EQ(form->GetSelectedText(), "images/logo.png");
    form->DropDown(a.edit, true, QString(), "text",
                   new TfrmQzDropDownFileChooserParms(theme, "\\", false, ".png", true, true));
    EXPECT_EQ(rows(form->treeList), (QStringList{"images\\logo.png"}));
    form->CloseUp(false);
    TfrmQzDropDownFileChooser::ReleaseInstance();
}

TEST(TfrmQzDropDownStringListChooser, RowsMarkTheSearchInRedAndTheHotRow)
{
    Anchor a;
    auto* form = TfrmQzDropDownStringListChooser::Instance();
    auto* params = new TfrmQzDropDownStringListChooserParms;
    // The blank line in the middle becomes a row of its own, but the closing line break adds no
    // fifth row.
    params->FStringList = "Apple\n\nBanana <split> & co\nPineapple\n";
    form->DropDown(a.edit, true, QString(), "text", params);
    EXPECT_EQ(rows(form->treeList), (QStringList{"Apple", "", "Banana <split> & co", "Pineapple"}));
    bool handled = true;
    EXPECT_EQ(form->GetHtmlForCell(form->treeList->GetNodeByIndex(form->treeList->RootNode(), 1), 0, handled, false),
              "");

    // The blanks around the word are ignored, so it matches both "Apple" and the end of
    // "Pineapple".
    form->edtSearch->setText(" apple ");
    // The size is read from the form, so the expected markup follows whatever it uses.
    const int size = form->HtmlFontSizePt();
    // The row reads "Apple", but the marked part is shown as typed, in lower case.
    EXPECT_EQ(html(*form, 0),
              QStringLiteral("<p style=\"font-size:%1; \"><span style=\"color: red\">apple</span></p>").arg(size));
    EXPECT_EQ(html(*form, 3),
              QStringLiteral("<p style=\"font-size:%1; \">Pine<span style=\"color: red\">apple</span></p>").arg(size));
    // The search is compared with the plain row text and escaped only for output: "<split> &" must
    // match and then appear as "&lt;split&gt; &amp;".
    form->edtSearch->setText("<split> &");
    EXPECT_TRUE(html(*form, 2).contains("Banana <span style=\"color: red\">&lt;split&gt; &amp;</span> co"))
        << html(*form, 2).toStdString();
    form->edtSearch->clear();

    // the hot row: tinted green, underlined when selected
    const QRect r = form->treeList->visualRect(form->treeList->Model()->index(3, 0));
    // The pointer comes from outside the list: a pointer already there (left by an earlier run of
    // this test in the process) would not move, and no row would become hot.
    QTest::mouseMove(form->edtSearch, form->edtSearch->rect().center());
    QTest::mouseMove(form->treeList->viewport(), r.center());
    // Hovering takes effect through the event loop, so the hot node is awaited, not read at once.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return form->treeList->HotNode() != nullptr; }, 60000));
    PVirtualNode hot = form->treeList->HotNode();
    // The hot row is read back from the tree and not assumed to be row 3.
    const int hotRow = hot->Index();
    EXPECT_TRUE(html(*form, hotRow).contains("background-color: #c7edcc;"));
    form->treeList->SetSelectedFocusedNode(hot, true);
    EXPECT_TRUE(html(*form, hotRow).contains("text-decoration: underline;"));
    // Any other row will do, and the modulo wraps row 3 to row 0. The style placeholder must be
    // filled in or removed for rows that are not hot, too.
    EXPECT_FALSE(html(*form, (hotRow + 1) % 4).contains("{{hotStyle}}"));
    form->CloseUp(false);
    TfrmQzDropDownStringListChooser::ReleaseInstance();
}

TEST(TfrmQzDropDownStringListChooser, PreparedRowsMoveIntoTheChooser)
{
    Anchor a;
    auto* form = TfrmQzDropDownStringListChooser::Instance();
    auto* params = new TfrmQzDropDownStringListChooserParms;
    // Switches the chooser from the text in FStringList to ready-made row objects.
    params->FUseDataObjectList = true;
    for (const char* caption : {"One", "Two"}) {
        auto* row = new TTextDataObject;
        row->FCaption = QString::fromUtf8(caption);
        params->FDataObjectList.Add(row);
    }
    // The preselected row is named by pointer, so it must be taken while the list still holds its
    // rows; after the drop the list is empty.
    params->FSelectedDataObject = params->FDataObjectList.GetItem(1);
    form->DropDown(a.edit, true, QString(), "text", params);
    // The rows now belong to the form. The emptied list must also give up ownership, so that it
    // cannot delete rows the form is showing.
    EXPECT_EQ(params->FDataObjectList.Count(), 0);
    EXPECT_FALSE(params->FDataObjectList.OwnsObjects());
    EXPECT_EQ(form->Rows().Count(), 2);
    EXPECT_EQ(form->GetSelectedText(), "Two");

    // typing in the tree replaces the whole search text
    form->edtSearch->setText("tw");
    form->treeList->setFocus();
    QTest::keyClick(form->treeList, Qt::Key_O);
    // "tw" is replaced by "o"; appending would have given "two".
    EXPECT_EQ(form->edtSearch->text(), "o");
    form->treeList->setFocus();
    // Backspace in the tree also acts on the search text.
    QTest::keyClick(form->treeList, Qt::Key_Backspace);
    EXPECT_EQ(form->edtSearch->text(), "");

    form->treeList->setFocus();
    QTest::keyClick(form->treeList, Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
    // The searches in between did not disturb the preselected row, so Enter still picks "Two".
    EXPECT_EQ(a.edit->text(), "Two");
    // The exception comes after the form has become visible, which is why it still has to be
    // closed below.
    EXPECT_THROW(form->DropDown(a.edit, true, QString(), "text", nullptr), EAppBaseException);
    // Esc in the search box closes without writing anything back
    ASSERT_TRUE(form->isVisible());
    form->edtSearch->setFocus();
    QTest::keyClick(form->edtSearch, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(a.edit->text(), "Two");
    TfrmQzDropDownStringListChooser::ReleaseInstance();
}
