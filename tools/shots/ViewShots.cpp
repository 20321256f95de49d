// Pictures of the start page with a recent-project list, the text editor with its matches painted,
// and the image, SVG and PDF viewers (the PDF with a hit of its find box).
#include "ShotRegistry.h"

#include "app/forms/AppActions.h"

#include "views/PdfViewer.h"
#include "views/ProjectList.h"
#include "views/StartPage.h"
#include "views/TextEditor.h"
#include "views/Viewers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QPainter>
#include <QPdfWriter>
#include <QRadialGradient>
#include <QTemporaryDir>

namespace {

// Opens real views on sample content and leaves each in the state to be drawn. The forms are made
// without a tab container, project or other context. For the file viewers a sample is first
// written to a shared temporary folder, closed, and then opened through the editor's usual call,
// so the picture passes through the normal loading code. Searches come after the opening, since
// they need loaded content. The start page needs the application's actions to exist before it is
// made.
template <class T>
T* make()
{
    return TfrmBase::CreateForm<T>(static_cast<QObject*>(nullptr), nullptr, std::shared_ptr<IMainTabs>(), nullptr,
                                   nullptr);
}

/// Where the sample files live while the pictures are drawn.
QString sampleFile(const QString& name)
{
    // Made at the first call and kept until the program ends, when the folder is removed with its
    // files. A viewer may thus go on reading its file after the function has returned. The
    // pictures share the folder, so each needs its own file name.
    static QTemporaryDir dir;
    return dir.path() + u'/' + name;
}

bool openIn(TfrmBaseEditor* e, const QString& path)
{
    return e->OpenFile(path, QString(), false, false, QString(), TFileViewMode::fvmDocContent);
}

/// The application's actions the program makes at start-up; they fill the start page's menu.
void appActions()
{
    // The static makes the actions at the first call only, whichever start page picture is drawn
    // first, and the application owns them.
    static TdmAppActions* actions = new TdmAppActions(qApp);
    (void)actions;
}

} // namespace

QUIRE_SHOT(StartPageRecentProjects, 1000, 560)
{
    // Must come before the page is made, because the page's menu is filled from these actions.
    appActions();
    auto* page = make<TfrmStartPageEditor>();
    page->ShowSubPage(0);
    // Sub-page 0 has to be the recent projects page. For another type the cast gives null, and the
    // lines that fill the list would fail.
    auto* recent = qobject_cast<TfrmRecentProjectsSubStartPage*>(page->SubPage(0));
    // Times are counted back from the present, so the ages stay the same whenever the picture is
    // drawn: ten minutes, one day and forty days. "Manual" has a null time, the case of a project
    // with no known date.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    TProjectInfoList list;
    list.Add({QStringLiteral("The Long Winter"), QStringLiteral("/home/writer/Books/The Long Winter"),
              now.addSecs(-600), TKnownFolderType::kftUnknown, QStringLiteral("second draft due in May")});
    list.Add({QStringLiteral("Winter Poems <2026>"), QStringLiteral("/home/writer/Poems/Winter Poems <2026>"),
              now.addDays(-1), TKnownFolderType::kftUnknown, QString()});
    list.Add({QStringLiteral("Thesis"), QStringLiteral("/home/writer/University/Thesis"), now.addDays(-40),
              TKnownFolderType::kftUnknown, QStringLiteral("<b>chapter 3</b> & appendix")});
    list.Add({QStringLiteral("Manual"), QStringLiteral("/home/writer/Work/Manual"), QDateTime(),
              TKnownFolderType::kftUnknown, QString()});
    recent->ProjectList->SetProjects(std::move(list));
    // Set once the list is filled. The word is in two of the four names, with a capital in both,
    // so a match has to ignore case.
    recent->ProjectList->edtSearch->setText(QStringLiteral("winter"));
    return page;
}

namespace {
/// One of the start page's menus, drawn as the window it opens in; the page goes with it.
QMenu* startPageMenu(QMenu* (*pick)(TfrmStartPageEditor*))
{
    appActions();
    auto* page = make<TfrmStartPageEditor>();
    QMenu* menu = pick(page);
    // Passing the flags along keeps the menu a popup window, as setParent would otherwise reset
    // them. The menu must leave the page first, because the page is about to become its child and
    // two widgets cannot own each other.
    menu->setParent(nullptr, menu->windowFlags());
    page->setParent(menu);
    // As a child the page would be shown along with the menu. Hiding it explicitly prevents that,
    // and deleting the menu still deletes the page.
    page->hide();
    return menu;
}
} // namespace

QUIRE_SHOT(StartPageMainMenu, 0, 0)
{
    return startPageMenu([](TfrmStartPageEditor* page) { return page->pmMainMenu; });
}

QUIRE_SHOT(StartPageOpenMenu, 0, 0)
{
    return startPageMenu([](TfrmStartPageEditor* page) { return page->pmOpen; });
}

QUIRE_SHOT(StartPageHelpAndToolsMenu, 0, 0)
{
    // Takes the second entry of the main menu, counted from zero, which has to be one that opens a
    // submenu.
    return startPageMenu([](TfrmStartPageEditor* page) { return page->pmMainMenu->actions().value(1)->menu(); });
}

QUIRE_SHOT(TextEditorMatchesHighlighted, 760, 420)
{
    QString text;
    // The searched word occurs six times on five lines: twice on one line, and once as the start
    // of "wintering".
    const char* lines[] = {"Chapter notes",
                           "",
                           "The winter came early that year; the winter before had been mild.",
                           "Snow on the pass by October.",
                           "",
                           "- ask Anna about the winter of 1952",
                           "- the mill closed in winter, opened in spring",
                           "- wintering sheep in the lower barn",
                           "",
                           "Open questions:",
                           "Where did the family spend the winter months?"};
    for (const char* l : lines)
        text += QString::fromUtf8(l) + u'\n';
    const QString path = sampleFile(QStringLiteral("notes.txt"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    // Closing writes out what is still buffered, so the editor reads the whole text.
    f.close();
    auto* e = make<TfrmTextEditor>();
    openIn(e, path);
    auto* box = TfrmQzSynEditMiniSearchDialog::Instance();
    // The search box is a single shared instance, so it has to be pointed at this editor before it
    // gets the text and searches.
    box->SetSynEditor(e->memEditor);
    box->edtSearch->setText(QStringLiteral("winter"));
    box->ApplySearchText();
    box->DoSearch(false, true, false);
    return e;
}

QUIRE_SHOT(ImageViewerPicture, 640, 440)
{
    QImage img(480, 320, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, QColor(0x9C, 0xC9, 0xF0));
    sky.setColorAt(1, QColor(0xF0, 0xF4, 0xF8));
    // A new QImage holds undefined pixels, so the sky is painted over the whole area first and the
    // hills on top of it.
    p.fillRect(img.rect(), sky);
    p.setBrush(QColor(0x4A, 0x6B, 0x3A));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygon({QPoint(0, 320), QPoint(140, 150), QPoint(260, 260), QPoint(360, 120), QPoint(480, 320)}));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({QPoint(340, 143), QPoint(360, 120), QPoint(382, 150)}));
    // Ends the painting before the image is saved.
    p.end();
    const QString path = sampleFile(QStringLiteral("valley.png"));
    img.save(path);
    auto* v = make<TfrmImageViewer>();
    openIn(v, path);
    return v;
}

QUIRE_SHOT(SvgViewerDrawing, 640, 440)
{
    const QString path = sampleFile(QStringLiteral("map.svg"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>"
            "<rect x='5' y='5' width='290' height='190' rx='12' fill='#fdf6e3' stroke='#586e75' stroke-width='3'/>"
            "<circle cx='80' cy='100' r='40' fill='#268bd2'/>"
            "<path d='M140 150 L190 50 L240 150 Z' fill='#859900'/>"
            "<text x='150' y='185' font-size='16' text-anchor='middle' fill='#073642'>Valley map</text></svg>");
    f.close();
    auto* v = make<TfrmSvgViewer>();
    // Sized before the file is opened, so that any fitting done on loading sees the final size.
    v->resize(640, 440);
    openIn(v, path);
    return v;
}

QUIRE_SHOT(PdfViewerFindHit, 820, 560)
{
    const QString path = sampleFile(QStringLiteral("chapter.pdf"));
    {
        // The inner block ends the painter and then the writer, in the reverse of the order they
        // were made. The PDF is complete only after that, so the block must close before the
        // viewer opens the file.
        QPdfWriter w(path);
        // At 72 dots per inch one unit is one point, so an offset of 72 is an inch and the font is
        // 16 points high.
        w.setResolution(72);
        QPainter p(&w);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(16);
        p.setFont(font);
        const char* pages[] = {"Chapter One: the winter valley", "Chapter Two: thaw", "Chapter Three: spring"};
        for (int i = 0; i < 3; ++i) {
            // The writer begins with a page already open, so a new one is needed only from the
            // second text on.
            if (i > 0)
                w.newPage();
            p.drawText(QPointF(72, 100), QString::fromUtf8(pages[i]));
            p.drawText(QPointF(72, 140), QStringLiteral("Snow lay on the pass until the valley warmed."));
        }
    }
    auto* v = make<TfrmPdfViewer>();
    v->resize(820, 560);
    openIn(v, path);
    auto* box = v->FindBox();
    // The word occurs twice on the first page and once on each of the other two, four times in
    // all. Two steps are taken through these hits.
    box->edtSearch->setText(QStringLiteral("valley"));
    box->FindNextMatch();
    box->FindNextMatch();
    return v;
}
