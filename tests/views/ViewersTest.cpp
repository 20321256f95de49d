// The picture viewers: rotation round trips, zoom about the mouse, the double-click reset, files that
// cannot be read; the PDF viewer: page count and page box, the find box over a three-page document,
// and documents that cannot be shown failing the open cleanly, also inside the window.

#include "TestUtils.h"

#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "foundation/ParamManager.h"
#include "foundation/QzAppHooks.h"
#include "views/PdfViewer.h"
#include "views/Views.h"
#include "views/Viewers.h"
#include "workspace/MainTabs.h"
#include "workspace/WorkspaceHooks.h"
#include "TestHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// CreateForm returns a bare pointer and gets no owner here, so the returned unique_ptr is what
// deletes the form. The viewer also gets no application context, tabs or workspace, so tests built
// on it cover only what a viewer can do alone.
template <class T>
std::unique_ptr<T> make()
{
    return std::unique_ptr<T>(TfrmBase::CreateForm<T>(static_cast<QObject*>(nullptr), nullptr,
                                                      std::shared_ptr<IMainTabs>(), nullptr, nullptr));
}

// Passes on what OpenFile returns. The picture viewers answer false for a file they cannot read,
// while the PDF viewer throws EPdfLoadError, so callers must expect both ways of failing.
bool openIn(TfrmBaseEditor& e, const QString& path)
{
    return e.OpenFile(path, QString(), false, false, QString(), TFileViewMode::fvmDocContent);
}

/// A 3 x 2 picture whose six pixels all differ.
QImage sixPixels()
{
    QImage img(3, 2, QImage::Format_ARGB32);
    // Red tells the column (10, 50, 90) and green the row (20, 120), so pixel (2, 1) is qRgb(90,
    // 120, 17). With no two pixels equal, a wrong turn or a mirrored picture cannot pass for the
    // right one.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            img.setPixel(x, y, qRgb(40 * x + 10, 100 * y + 20, 7 * x + 3 * y));
    return img;
}

/// A PDF with one page per text, made by Qt's own writer.
QString writePdf(const QString& path, const QStringList& pages)
{
    QPdfWriter w(path);
    // At 72 dots per inch one painter unit is one point, so the font size and the text position
    // below are in points.
    w.setResolution(72);
    QPainter p(&w);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(18);
    p.setFont(f);
    for (int i = 0; i < pages.size(); ++i) {
        // The writer starts with a page already open. Calling newPage for the first text as well
        // would put a blank page in front, and three texts would give four pages.
        if (i > 0)
            w.newPage();
        p.drawText(QPointF(60, 100), pages[i]);
    }
    // Ending the painter completes the PDF, so the file can be read as soon as the path is
    // returned.
    p.end();
    return path;
}

/// A PDF whose encryption dictionary needs a password the viewer does not have.
QString writeEncryptedPdf(const QString& path)
{
    QByteArray body = "%PDF-1.4\n";
    QList<int> offsets;
    // Notes where the object starts before appending it, then numbers it by the length of the
    // list. The header takes 9 bytes, so object 1 starts at offset 9. The calls below must keep
    // their order, because references such as "2 0 R" and "4 0 R" count on these numbers.
    auto obj = [&](const QByteArray& text) {
        offsets << int(body.size());
        body += QByteArray::number(offsets.size()) + " 0 obj\n" + text + "\nendobj\n";
    };
    obj("<< /Type /Catalog /Pages 2 0 R >>");
    obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    // Both entries need 32 bytes, written as 64 hex digits. They are plain filler not worked out
    // from a password, so the empty password does not open the file either.
    const QByteArray key32 = QByteArray(32, 'A').toHex();
    obj("<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + key32 + "> /U <" + QByteArray(32, 'B').toHex() + "> >>");
    // Taken before the table is appended: startxref has to give the offset of the word "xref"
    // itself.
    const int xref = int(body.size());
    body += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, so the offset is padded to ten digits (9 becomes
    // 0000000009) and the space before the line break has to stay. The table and /Size count one
    // more than the objects, for the free entry 0: four objects give 5.
    for (int o : offsets)
        body += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    body += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1)
        + " /Root 1 0 R /Encrypt 4 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>] "
          ">>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(body);
    return path;
}

} // namespace

TEST(ImageViewer, RotationsRoundTripAndTurnThePicture)
{
    QuireTest::TempDir dir;
    const QString path = dir.file("six.png");
    ASSERT_TRUE(sixPixels().save(path));
    auto v = make<TfrmImageViewer>();
    ASSERT_TRUE(openIn(*v, path));
    // Two QImages are equal only if their pixel formats match too, and a loaded picture may have
    // another one. Each side is therefore brought to ARGB32, the format sixPixels uses.
    const QImage original = v->pnlViewer->Image().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(original, sixPixels());

    v->RotateRight();
    QImage turned = v->pnlViewer->Image().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(turned.size(), QSize(2, 3));
    // Clockwise: the old bottom-left pixel is the new top-left one.
    EXPECT_EQ(turned.pixel(0, 0), original.pixel(0, 1));
    v->RotateLeft();
    EXPECT_EQ(v->pnlViewer->Image().convertToFormat(QImage::Format_ARGB32), original);
    // Four quarter turns make a full circle. They go through the action, so its connection to the
    // rotation is tested as well as the method.
    for (int i = 0; i < 4; ++i)
        v->actRotateLeft->trigger();
    EXPECT_EQ(v->pnlViewer->Image().convertToFormat(QImage::Format_ARGB32), original);
}

TEST(ImageViewer, UnreadableFilesLeaveTheViewEmpty)
{
    QuireTest::TempDir dir;
    const QString good = dir.file("good.png");
    ASSERT_TRUE(sixPixels().save(good));
    auto v = make<TfrmImageViewer>();
    // One file exists but holds no picture, the other is a path where nothing was saved. The good
    // picture is opened again before each, so an empty view afterwards shows that the failed open
    // removed it.
    for (const QString& bad : {dir.write("broken.png", "not a picture at all"), dir.file("missing.png")}) {
        ASSERT_TRUE(openIn(*v, good));
        EXPECT_FALSE(openIn(*v, bad)) << bad.toStdString();
        EXPECT_TRUE(v->pnlViewer->Image().isNull());
        v->RotateRight(); // nothing to turn
        EXPECT_TRUE(v->pnlViewer->Image().isNull());
    }
}

TEST(ImageViewer, WheelZoomKeepsThePointUnderTheMouseAndDoubleClickResets)
{
    QuireTest::TempDir dir;
    // Much larger than the 500 x 400 window, so the view has room to scroll in both directions.
    // Without that room it could not keep a point under the mouse.
    QImage big(1600, 1200, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    const QString path = dir.file("big.png");
    ASSERT_TRUE(big.save(path));
    auto v = make<TfrmImageViewer>();
    v->resize(500, 400);
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    ASSERT_TRUE(openIn(*v, path));
    TQzImageView* view = v->pnlViewer;
    EXPECT_FALSE(view->ResetZoom()) << "already at 100 %";

    // Away from the picture's edges, where the view cannot scroll any further.
    view->centerOn(QPointF(800, 600));
    // Well away from the middle of the view: zooming about the centre instead of the mouse would
    // move the point found here and fail the checks below.
    const QPoint mouse(120, 90);
    const QPointF under = view->mapToScene(mouse);
    view->ZoomAt(mouse, 1);
    // One step multiplies the zoom by 1.15, so 100 becomes 115.
    EXPECT_NEAR(view->Zoom(), 115.0, 0.01);
    // The view scrolls by whole pixels, so the point may shift slightly. Two scene units are
    // allowed for that.
    EXPECT_NEAR((view->mapToScene(mouse) - under).manhattanLength(), 0.0, 2.0);
    view->ZoomAt(mouse, -2);
    // Two steps out from 115 divide by 1.15 twice, which ends at about 86.96, one step below the
    // start.
    EXPECT_NEAR(view->Zoom(), 100.0 * 1.15 / 1.15 / 1.15, 0.01);
    EXPECT_NEAR((view->mapToScene(mouse) - under).manhattanLength(), 0.0, 2.0);

    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, mouse);
    EXPECT_NEAR(view->Zoom(), 100.0, 0.01);
    // The application keeps the button as held after a double click: a later test's selection
    // would be taken for a drag.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, mouse);
    EXPECT_EQ(QApplication::mouseButtons(), Qt::NoButton);
}

TEST(SvgViewer, DrawsAtItsOwnSizeAndAnUnreadableFileClearsThePanel)
{
    QuireTest::TempDir dir;
    const QString good =
        dir.write("d.svg",
                  "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='80'><rect x='10' y='10' width='100' "
                  "height='60' fill='#3366cc'/></svg>");
    auto v = make<TfrmSvgViewer>();
    ASSERT_TRUE(openIn(*v, good));
    EXPECT_EQ(v->Drawing().size(), QSize(120, 80));
    // The point (60, 40) lies in the middle of the rectangle, far from its smoothed edges, so the
    // fill colour comes back exactly.
    EXPECT_EQ(QColor(v->Drawing().pixel(60, 40)), QColor(0x33, 0x66, 0xcc));
    EXPECT_FALSE(openIn(*v, dir.write("bad.svg", "<svg><unclosed")));
    EXPECT_TRUE(v->Drawing().isNull());
    // The form is never shown, so isVisible would be false for any child. isVisibleTo asks whether
    // the toolbar would appear if the form did.
    EXPECT_FALSE(v->pnlTopToolbar->isVisibleTo(v.get())) << "the SVG viewer has no rotation";
}

// Opens a three-page document in a shown viewer before each test. Searched without regard to case,
// "apple" is found once on the first page, twice on the second and not on the third; the find test
// relies on these counts.
class PdfViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pdf = writePdf(dir.file("three.pdf"),
                       {QStringLiteral("apple banana cherry"), QStringLiteral("Apple pie and pineapple"),
                        QStringLiteral("banana")});
        v = make<TfrmPdfViewer>();
        v->resize(700, 500);
        v->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
        ASSERT_TRUE(openIn(*v, pdf));
    }
    TQzPdfView* ctl() const { return v->PdfControl(); }

    // Declared before the viewer and so destroyed after it: the viewer is gone before the folder
    // object its document came from.
    QuireTest::TempDir dir;
    QString pdf;
    std::unique_ptr<TfrmPdfViewer> v;
};

TEST_F(PdfViewerTest, PageBoxFollowsThePagesAndIsLimitedToThePageCount)
{
    EXPECT_EQ(ctl()->PageCount(), 3);
    EXPECT_EQ(v->lblPageCount->text(), QStringLiteral(" / 3"));
    EXPECT_EQ(v->edtPageIndex->value(), 1);
    EXPECT_EQ(v->edtPageIndex->maximum(), 3);
    EXPECT_FALSE(ctl()->RenderPage(0).isNull());

    // The spin box cuts 9 down to its maximum, 3. The box counts pages from 1 and PageIndex from
    // 0, so going to page 3 gives index 2, and going to index 1 below shows 2.
    v->edtPageIndex->setValue(9);
    EXPECT_EQ(v->edtPageIndex->value(), 3);
    v->GotoEditedPage();
    EXPECT_EQ(ctl()->PageIndex(), 2);
    ctl()->GotoPage(1);
    EXPECT_EQ(v->edtPageIndex->value(), 2) << "scrolling updates the box";

    // Zoom from a fitted view switches to percent and moves 10 points from the fitted zoom.
    ctl()->SetZoomMode(TQzPdfView::TZoomMode::zmFitWidth);
    const double fitted = ctl()->ZoomPercent();
    v->actZoomIn->trigger();
    EXPECT_EQ(ctl()->ZoomMode(), TQzPdfView::TZoomMode::zmPercent);
    EXPECT_NEAR(ctl()->ZoomPercent(), fitted + 10, 0.01);
}

TEST_F(PdfViewerTest, FindBoxRestartsAtTheEndsAndOptionsNarrowTheHits)
{
    auto* box = v->FindBox();
    box->edtSearch->setText(QStringLiteral("apple"));
    box->FindNextMatch();
    ASSERT_EQ(ctl()->SearchCount(), 3) << "apple, Apple, pineApple";
    EXPECT_EQ(ctl()->SearchIndex(), 0);
    EXPECT_EQ(ctl()->Hits()[0].Page, 0);
    // Starts with index 0 from the search above; three more calls of Next add 1, 2 and 0.
    QList<int> seen{ctl()->SearchIndex()};
    for (int i = 0; i < 3; ++i) {
        box->FindNextMatch();
        seen << ctl()->SearchIndex();
    }
    EXPECT_EQ(seen, (QList<int>{0, 1, 2, 0})) << "Next at the last hit starts again";
    // Index 0 again, not 2: Previous at the first hit does not go round to the last one.
    box->FindPreviousMatch();
    EXPECT_EQ(ctl()->SearchIndex(), 0) << "Previous at the first hit starts again";
    EXPECT_EQ(ctl()->SearchCount(), 3);

    // Changing the text drops the hits at once; Enter searches again.
    box->edtSearch->setText(QStringLiteral("Apple"));
    EXPECT_EQ(ctl()->SearchCount(), 0);
    box->chkWholeWords->setChecked(true);
    QTest::keyClick(box->edtSearch, Qt::Key_Return);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return ctl()->SearchCount() > 0; }, 60000));
    // Whole words leave out "pineapple". Case is still ignored, so "apple" on the first page
    // counts beside "Apple" on the second.
    EXPECT_EQ(ctl()->SearchCount(), 2);
    box->chkCase->setChecked(true);
    box->FindPreviousMatch();
    box->FindNextMatch(); // at the only hit: searched again
    // With both options on, only "Apple" on the second page fits, at page index 1.
    ASSERT_EQ(ctl()->SearchCount(), 1);
    EXPECT_EQ(ctl()->Hits()[0].Page, 1);

    // Reopening clears the hits and shows the new count.
    const QString two = writePdf(dir.file("two.pdf"), {QStringLiteral("one"), QStringLiteral("two")});
    // Opened in the same viewer on purpose: hits, page count or page number left over from the
    // first document would show in the checks below.
    ASSERT_TRUE(openIn(*v, two));
    EXPECT_EQ(ctl()->SearchCount(), 0);
    EXPECT_EQ(v->lblPageCount->text(), QStringLiteral(" / 2"));
    EXPECT_EQ(v->edtPageIndex->value(), 1);
}

TEST_F(PdfViewerTest, DamagedAndEncryptedFilesFailTheOpenWithAReport)
{
    const QString damaged = dir.write("damaged.pdf", "%PDF-1.4\nthis is not really a pdf\n");
    const QString locked = writeEncryptedPdf(dir.file("locked.pdf"));
    for (const QString& path : {damaged, locked}) {
        // Here the open has to throw. Returning at all, with true or false, is counted as a
        // failure.
        try {
            openIn(*v, path);
            ADD_FAILURE() << "opened " << path.toStdString();
        } catch (const EPdfLoadError& e) {
            EXPECT_TRUE(e.Message().contains(path));
            QString reported;
            {
                // The message is caught by a host installed for this block only. The string it
                // writes to is declared outside, so it can still be read once the host is gone.
                auto host = std::make_shared<QuireTest::TTestHost<TWorkspaceUiApplication>>();
                host->OnErrorBox = [&reported](const QString& m) { reported = m; };
                QzAppHost::TScopedHost installed(host);
                EXPECT_TRUE(v->HandleFileOpenException(e));
            }
            EXPECT_EQ(reported, e.Message());
        }
        // In the first round this shows that the document opened by SetUp has been dropped and not
        // left on view beside the error.
        EXPECT_EQ(ctl()->PageCount(), 0);
    }
    // Any other exception is refused with false and so stays with the caller.
    EXPECT_FALSE(v->HandleFileOpenException(std::runtime_error("other")));
}

TEST(PdfViewerInWindow, ADamagedPdfRemovesItsTabAndTheWindowGoesOn)
{
    WorkspaceHooks::Install();
    Views::RegisterViews();
    QuireTest::TempDir dir;
    const QString good = writePdf(dir.file("good.pdf"), {QStringLiteral("hello")});
    const QString damaged = dir.write("damaged.pdf", "%PDF-1.4 garbage");
    TParamManager store;
    TAppContext ctx(QSize(1200, 800), &store);
    {
        // The inner block destroys the window before the context it points to is shut down.
        TfrmMainTabs w(&ctx);
        w.MarkFirstShowHandled();
        QStringList reported;
        auto host = std::make_shared<QuireTest::TTestHost<TWorkspaceUiApplication>>();
        host->OnErrorBox = [&reported](const QString& m) { reported << m; };
        // Held by pointer so that the host can be taken off before the block ends, once both files
        // have been opened.
        auto installed = std::make_unique<QzAppHost::TScopedHost>(host);
        auto open = [&w](const QString& p) {
            return w.OpenFileInContainer(p, QString(), false, false, QString(), nullptr, nullptr,
                                         TFileViewMode::fvmUndefined);
        };
        EXPECT_NE(open(good), nullptr);
        EXPECT_EQ(w.TabCount(), 1);
        // The failed open gives no editor, and the count below is still 1: no empty tab stays
        // behind, and the good document's viewer is the active one.
        EXPECT_EQ(open(damaged), nullptr);
        installed.reset();
        EXPECT_EQ(w.TabCount(), 1);
        ASSERT_EQ(reported.size(), 1);
        EXPECT_TRUE(reported[0].contains(damaged));
        EXPECT_TRUE(qobject_cast<TfrmPdfViewer*>(w.GetActiveEditor()));
    }
    ctx.Shutdown(1000, 5);
}
