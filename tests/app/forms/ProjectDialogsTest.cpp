/*
 * Exercises the ProjectDialogs helpers against real Qt widgets: message boxes built by prompt
 * kind, the template chooser, and the pressed colour put on buttons. The first and last tests need
 * only widgets, while the chooser test builds a temporary project on disk and opens an application
 * context and a workspace over it. The chooser is driven through its own actions, first as an
 * unshown dialog and then through the modal call. The colour test checks the style sheet text
 * first and then the pixels drawn.
 */
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/forms/ProjectDialogs.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "ui/BaseAppListViewFormU.h"
#include "ui/QzStringTree.h"
#include "ui/QzTreeModel.h"
#include "ui/QzUiUtils.h"

#include "TestUtils.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

TEST(ProjectDialogs, PromptBoxesCarryTheButtonsTheirAnswersNeed)
{
    struct Case
    {
        TPromptKind kind;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    const Case cases[] = {
        {TPromptKind::pkError, QMessageBox::Critical, QMessageBox::Ok},
        {TPromptKind::pkInfo, QMessageBox::Information, QMessageBox::Ok},
        {TPromptKind::pkWarning, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel},
        {TPromptKind::pkQuestion, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No},
    };
    for (const Case& c : cases) {
        // The caller owns the returned box, so each pass frees its own. The text goes in with CRLF
        // line ends and must come out with plain LF, the blank line between a and b kept.
        std::unique_ptr<QMessageBox> box(ProjectDialogs::MakePromptBox(c.kind, QStringLiteral("a\r\n\r\nb")));
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_EQ(box->standardButtons(), c.buttons);
        EXPECT_EQ(box->text(), QStringLiteral("a\n\nb"));
    }
}

TEST(ProjectDialogs, TemplateChooserAnswersTheChosenTemplateNode)
{
    QuireTest::TempDir dir;
    const QString prj = dir.path() + QStringLiteral("/Book");
    for (const char* f : {"Templates/New Document.docx", "Templates/Chapter.docx", "Writings/a.docx"})
        dir.write(QStringLiteral("Book/") + QString::fromLatin1(f), "x");
    // An empty folder beside the two template files gives the chooser a third entry;
    // Writings/a.docx lies outside Templates and must not be listed.
    QDir().mkpath(prj + QStringLiteral("/Templates/New Folder"));
    // Declared before the context that holds its address, so it is still alive when the context
    // goes, even if a failed ASSERT leaves the test early.
    TParamManager store;
    auto ctx = std::make_unique<TAppContext>(QSize(800, 600), &store);
    {
        // The workspace uses the context's ProjectDbMgr, so this inner scope ends its life before
        // ctx is reset below.
        TWorkSpaceContext ws(prj, ctx->ProjectDbMgr.get());
        QWidget owner;

        // The caller's caption replaces the default one; nothing is chosen before OK.
        std::unique_ptr<TfrmDocTemplateList> dlg(ProjectDialogs::MakeDocTemplateSelectionDialog(
            &owner, ctx.get(), &ws, nullptr, QStringLiteral("New Chapter From Template"), false));
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("New Chapter From Template"));
        EXPECT_TRUE(dlg->isWindow());
        TQzStringTree* tree = dlg->treeList;
        ASSERT_EQ(tree->Model()->rowCount(), 3);
        // The row is looked up by its text, so the test doesn't depend on how the list is sorted;
        // -1 means not found and stops the test before it is used as an index.
        int chapter = -1;
        for (int i = 0; i < 3; ++i)
            if (tree->Text(tree->GetNodeByIndex(tree->RootNode(), i), 0) == QStringLiteral("Chapter.docx"))
                chapter = i;
        ASSERT_GE(chapter, 0);
        tree->selectionModel()->select(tree->Model()->index(chapter, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Selecting a row is not yet an answer: the result stays null until actConfirmSelect runs.
        EXPECT_EQ(ProjectDialogs::ChosenDocTemplate(*dlg), nullptr);
        dlg->actConfirmSelect->trigger();
        TFileSysObjEx* chosen = ProjectDialogs::ChosenDocTemplate(*dlg);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->FullPath(), prj + QStringLiteral("/Templates/Chapter.docx"));
        EXPECT_EQ(chosen, ws.RootFso()->FindByPath(chosen->FullPath(), true)) << "a node of the project's tree";
        dlg.reset();

        // Shown modally: the default caption, and Cancel answers none.
        QString caption;
        // Queued before the modal call, which blocks; the zero timer fires once that call's event
        // loop runs. The visibility test picks out the dialog on screen, and cancelling it lets
        // the call return.
        QTimer::singleShot(0, &owner, [&caption] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* list = qobject_cast<TfrmDocTemplateList*>(w); list && list->isVisible()) {
                    caption = list->windowTitle();
                    list->actCancel->trigger();
                }
        });
        EXPECT_EQ(ProjectDialogs::ShowDocTemplateSelectionDialog(&owner, ctx.get(), &ws, nullptr, QString(), true),
                  nullptr);
        EXPECT_EQ(caption, QStringLiteral("New From Template"));
    }
    ctx.reset(); // shuts down and marks the program closing
}

TEST(ProjectDialogs, PressedColourReachesTheButtonsAsked)
{
    QWidget bar;
    auto* lay = new QHBoxLayout(&bar);
    auto* direct = new QToolButton(&bar);
    direct->setText(QStringLiteral("Explorer"));
    auto* push = new QPushButton(QStringLiteral("Publish"), &bar);
    auto* inner = new QWidget(&bar);
    // Its parent is inner, not bar, so only a recursive pass should reach it. Its own sheet shows
    // whether existing rules survive.
    auto* nested = new QToolButton(inner);
    nested->setStyleSheet(QStringLiteral("QToolButton { color: navy; }"));
    lay->addWidget(direct);
    lay->addWidget(push);
    lay->addWidget(inner);
    const QColor pressed(0x33, 0x66, 0x99);

    ProjectDialogs::SetAllGpButtonsPressedBackColor(&bar, pressed, false);
    EXPECT_TRUE(direct->styleSheet().contains(QStringLiteral("#336699")));
    EXPECT_TRUE(push->styleSheet().contains(QStringLiteral("#336699")));
    EXPECT_EQ(nested->styleSheet(), QStringLiteral("QToolButton { color: navy; }")) << "not below the bar's own";

    // Recursive: the nested button too, its own sheet kept; a second colour replaces the first.
    ProjectDialogs::SetAllGpButtonsPressedBackColor(&bar, pressed, true);
    ProjectDialogs::SetAllGpButtonsPressedBackColor(&bar, QColor(0x11, 0x22, 0x33), true);
    EXPECT_TRUE(nested->styleSheet().startsWith(QStringLiteral("QToolButton { color: navy; }")));
    EXPECT_TRUE(nested->styleSheet().contains(QStringLiteral("#112233")));
    EXPECT_FALSE(nested->styleSheet().contains(QStringLiteral("#336699")));
    // Three calls have styled this button by now, yet one :pressed rule remains, so repeated calls
    // don't pile up rules.
    EXPECT_EQ(direct->styleSheet().count(QStringLiteral(":pressed")), 1);

    // What the user sees: a pressed button is drawn in the colour (the style shades it a little),
    // a released one is not.
    bar.resize(400, 60);
    bar.show();
    QApplication::processEvents();
    auto nearPressedColour = [](QAbstractButton* b) {
        const QImage img = b->grab().toImage();
        // Sampled at mid-width, four pixels up from the bottom edge, to land on the background
        // rather than on the caption or the border.
        const QColor c = img.pixelColor(img.width() / 2, img.height() - 4);
        // Each channel may be off by up to 23 to allow for shading: red 0x11 is 17, so values up
        // to 40 pass, and blue 0x33 is 51, so 28 to 74 pass.
        return qAbs(c.red() - 0x11) < 24 && qAbs(c.green() - 0x22) < 24 && qAbs(c.blue() - 0x33) < 24;
    };
    EXPECT_FALSE(nearPressedColour(push));
    push->setDown(true);
    EXPECT_TRUE(nearPressedColour(push));
    push->setDown(false);
}
