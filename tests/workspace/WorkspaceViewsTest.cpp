// The pieces of the project tab that need no project: the registries, the sidebar switcher, the
// middle pane's mode rule and notice, project-relative paths and the plain tree's rows.

#include "app/AppUtils.h"
#include "app/GlobalDataModule.h"
#include "data/DocPropTypes.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/FolderMgr.h"
#include "workspace/BaseEditor.h"
#include "workspace/DocContent.h"
#include "workspace/FileEditors.h"
#include "workspace/FormClassRegistry.h"
#include "workspace/LeftPaneViews.h"
#include "workspace/SidebarImplHelper.h"
#include "workspace/ViewIcons.h"

#include "StandInForms.h"

#include "TestUtils.h"

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {
/// A host that records what the switcher tells it.
class THost : public QWidget, public ISidebarParentForm
{
public:
    // One line for each call, such as "form 1 2", so a test can compare the whole sequence, its
    // order and its length in a single expectation.
    QStringList Told;
    // The widget pointer is reduced to "form" or "none" and the bool prints as 1 or 0, which lets
    // the expected text be a fixed literal: hiding type 2 while it has a form gives "form 0 2".
    void OnSidebarSwitched(QWidget* form, bool shown, int type) override
    {
        Told << QStringLiteral("%1 %2 %3")
                    .arg(form ? QStringLiteral("form") : QStringLiteral("none"))
                    .arg(shown)
                    .arg(type);
    }
};
} // namespace

// Covers both registries: a fallback answers lookups until a real class arrives, the real class
// takes its place, and a second real class is refused with false while the first stays.
TEST(WorkspaceRegistries, TheFirstRegistrationWinsAndAFallbackOnlyStandsIn)
{
    TFormClassRegistry<int, QString> r;
    EXPECT_EQ(r.GetFormClass(1), nullptr);
    // A fallback is found by GetFormClass yet leaves IsRegistered false, and that is why the real
    // registration for the same key can still succeed after it.
    EXPECT_TRUE(r.RegisterFallbackFormClass(1, QStringLiteral("stand-in")));
    EXPECT_EQ(*r.GetFormClass(1), QStringLiteral("stand-in"));
    EXPECT_FALSE(r.IsRegistered(1));
    EXPECT_TRUE(r.RegisterFormClass(1, QStringLiteral("outline")));
    EXPECT_FALSE(r.RegisterFormClass(1, QStringLiteral("another outline")));
    EXPECT_EQ(*r.GetFormClass(1), QStringLiteral("outline"));
    EXPECT_EQ(r.GetFormClass(0), nullptr);

    // The editor registry keeps the same rule: a view's class replaces the shell's stand-in. The
    // process's registry keeps every name it was given, so each run of this test probes a new one.
    static int run = 0;
    const QString probe = QStringLiteral("TfrmRegistryProbeEditor%1").arg(++run);
    TEditorFormClass standIn = EditorClassOf<TfrmAnyFileEditor>();
    standIn.ClassName = probe;
    standIn.ShowTabCloseButton = false;
    EditorFormRegistry::RegisterFallback(standIn);
    TEditorFormClass real = standIn;
    real.ShowTabCloseButton = true;
    EXPECT_TRUE(EditorFormRegistry::Register(real));
    // Cleared after real was copied, so the refused entry alone has it false. Had the second
    // Register overwritten the first, the lookup below would show SupportsMetadata as false.
    standIn.SupportsMetadata = false;
    EXPECT_FALSE(EditorFormRegistry::Register(standIn));
    // An ASSERT, because the two lines after it dereference the result.
    ASSERT_NE(EditorFormRegistry::Find(probe), nullptr);
    EXPECT_TRUE(EditorFormRegistry::Find(probe)->ShowTabCloseButton);
    EXPECT_TRUE(EditorFormRegistry::Find(probe)->SupportsMetadata);
}

// Presses the same sidebar three times. SwitchSidebarForm returns whether the panel is shown
// afterwards, so the results run true, false, true, and the button's checked state follows them.
TEST(WorkspaceSidebar, PressingShowsHidesAndShowsTheSameForm)
{
    // Declared first so that it outlives the helper. The widgets created with new below hang under
    // it directly or through the splitter and are deleted with it.
    THost host;
    auto* bar = new QWidget(&host);
    new QHBoxLayout(bar);
    auto* split = new QSplitter(&host);
    auto* panel = new QWidget(split);
    split->addWidget(new QWidget(split));
    // The panel already is a child of the splitter; adding it again moves it behind the plain
    // widget, so it ends up as the last pane.
    split->addWidget(panel);
    // The first press has to find a closed panel. The host is never shown in this test, so Qt's
    // isVisible() would be false throughout; IsPanelVisible must go by the panel's own hidden
    // state.
    panel->hide();
    int made = 0;
    std::vector<TSidebarImplInfo> infos(2);
    infos[0].SidebarType = 2;
    infos[0].Caption = QStringLiteral("&Metadata");
    // Counts how often a form is built. The lambda holds made by reference, so the counter has to
    // outlive the helper that keeps the lambda.
    infos[0].ImplFormClass = [&](QWidget*, QWidget* parent) {
        ++made;
        return new QLabel(QStringLiteral("metadata"), parent);
    };
    infos[1].SidebarType = 5; // no form class
    TSidebarImplHelper helper(&host, std::move(infos), panel, split, bar, 90);
    QToolButton* button = helper.ButtonOfType(2);
    ASSERT_NE(button, nullptr);

    EXPECT_TRUE(helper.SwitchSidebarForm(2));
    EXPECT_TRUE(helper.IsPanelVisible());
    EXPECT_TRUE(button->isChecked());
    // Remembered to prove that the third press brings back this very widget: the pointers must
    // match and made must still be 1.
    QWidget* form = helper.GetSidebarFormByType(2);
    EXPECT_FALSE(helper.SwitchSidebarForm(2));
    EXPECT_FALSE(helper.IsPanelVisible());
    EXPECT_FALSE(button->isChecked());
    // Hidden panel: the selected type is still known when the panel need not show.
    EXPECT_EQ(helper.GetActiveSidebarType(true), -1);
    // The argument decides whether a hidden panel counts: true asks for a type that is really on
    // show and gets -1, false asks for the selected type and still gets 2.
    EXPECT_EQ(helper.GetActiveSidebarType(false), 2);
    EXPECT_TRUE(helper.SwitchSidebarForm(2));
    EXPECT_EQ(helper.GetSidebarFormByType(2), form);
    EXPECT_EQ(made, 1);
    // Three presses give exactly three reports, so building the helper tells the host nothing. The
    // report for hiding still carries the form and its type.
    EXPECT_EQ(host.Told,
              (QStringList{QStringLiteral("form 1 2"), QStringLiteral("form 0 2"), QStringLiteral("form 1 2")}));

    // Type 5 has a record but an empty form function, which must end in an exception. ADD_FAILURE
    // covers the case where the call simply returns, and the message is compared word for word,
    // including the type number.
    try {
        helper.SwitchSidebarForm(5);
        ADD_FAILURE() << "no error for a sidebar without a form";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "SwitchSidebarForm: GetImplFormClassByType returns nil for: 5");
    }
}

// Widgets take the icons as pixmaps: the icon font's own are drawn straight into one (the same picture
// as the HTML views' PNG), a given renderer's bytes are decoded; both are cached until the size changes.
TEST(ViewIcons, IconsArePixmapsOfTheImageLists)
{
    // Built without a renderer, so its pictures come from the icon font.
    TdmGlobal fontDrawn;
    // The expected sizes follow the first argument: 96 gives 15 pixels, and 130 gives 15 * 130 /
    // 96 = 20.3, expected as 20 below.
    fontDrawn.UpdateIconSizeScale(96, 1);
    const QString address = QStringLiteral("/ImageList/Status/3");
    const QPixmap pm = fontDrawn.IconPixmap(address);
    ASSERT_FALSE(pm.isNull());
    EXPECT_EQ(pm.size(), QSize(15, 15));
    const QImage viaPng = QImage::fromData(fontDrawn.OnGetImageHandlerForHtmlCompLib(address), "PNG");
    // Both sides are brought to one format first, because QImage's comparison treats images of
    // different formats as unequal even when their colours match.
    EXPECT_EQ(pm.toImage().convertToFormat(QImage::Format_ARGB32), viaPng.convertToFormat(QImage::Format_ARGB32));
    // Copies of one pixmap share a cache key while a newly drawn one gets its own, so equal keys
    // prove that nothing was drawn a second time.
    EXPECT_EQ(fontDrawn.IconPixmap(address).cacheKey(), pm.cacheKey()) << "answered from the cache";
    fontDrawn.UpdateIconSizeScale(130, 1);
    EXPECT_EQ(fontDrawn.IconPixmap(address).size(), QSize(20, 20));
    // Three ways to fail, each answered with a null pixmap: an unknown list name, an index past
    // the end of a known list, and an address outside /ImageList/.
    for (const char* bad : {"/ImageList/Other/1", "/ImageList/Status/999", "/images/logo.png"})
        EXPECT_TRUE(fontDrawn.IconPixmap(QLatin1String(bad)).isNull()) << bad;
    // ViewIcons::Icon is given no module, so the comparison after this holds only if the
    // process-wide instance is the object set up here. The 20 pixel size matches the scale set
    // last.
    ASSERT_EQ(TdmGlobal::Instance(), &fontDrawn);
    EXPECT_EQ(ViewIcons::Icon(ViewIcons::cStatusList, 3).pixmap(QSize(20, 20)).toImage(),
              fontDrawn.IconPixmap(address).toImage());

    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QByteArray png = QuireTest::pngOf(red);
    int renders = 0;
    // The renderer uses renders and png by reference; both are declared earlier and so outlive
    // this object.
    TdmGlobal given(nullptr, [&](const TIconFontImageList&, int) {
        ++renders;
        return png;
    });
    const QPixmap decoded = given.IconPixmap(address);
    // The source is one solid colour, so this pixel is red whatever size the icon is decoded to.
    EXPECT_EQ(decoded.toImage().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(given.IconPixmap(address).cacheKey(), decoded.cacheKey());
    // IconPixmap was asked twice for the address but the renderer ran once, so the second answer
    // came from the cache.
    EXPECT_EQ(renders, 1);
}

TEST(WorkspaceSidebar, ARecordedFormIsShownAndTheButtonsCarryTheirImages)
{
    // Icons drawn as plain squares, a colour of their own per index.
    TdmGlobal dm(nullptr, [](const TIconFontImageList&, int index) {
        QImage image(16, 16, QImage::Format_ARGB32);
        // The hue is the index, so a pixel's colour tells which image was drawn. Neighbours stay
        // distinct: 176 has a blue of 238 and 175 one of 234, both with red 0 and green 255.
        image.fill(QColor::fromHsv(index % 360, 255, 255));
        return QuireTest::pngOf(image);
    });
    ASSERT_EQ(TdmGlobal::Instance(), &dm);
    THost host;
    auto* bar = new QWidget(&host);
    new QHBoxLayout(bar);
    auto* panel = new QWidget(&host);
    panel->hide();
    int made = 0;
    std::vector<TSidebarImplInfo> infos(3);
    infos[0].SidebarType = 2;
    // Points into dm, which is declared before the helper and therefore outlives it.
    infos[0].ImageList = &dm.NormalImageList();
    infos[0].ImageIndex = 176;
    infos[0].HotImageIndex = 175;
    infos[0].ImplFormClass = [&](QWidget*, QWidget* parent) {
        ++made;
        return new QLabel(QStringLiteral("made"), parent);
    };
    infos[1].SidebarType = 3; // an image but no hot image
    infos[1].ImageList = &dm.NormalImageList();
    infos[1].ImageIndex = 19;
    infos[2].SidebarType = 4; // no images
    infos[2].ImageIndex = 19;
    // No splitter is passed this time, and the switch below must work without one.
    TSidebarImplHelper helper(&host, std::move(infos), panel, nullptr, bar, 90);

    const auto colourOf = [](const QIcon& icon, QIcon::Mode mode) {
        // Samples the middle of the 16 by 16 picture; one pixel is enough since each test icon is
        // a plain square.
        return icon.pixmap(QSize(16, 16), mode).toImage().pixel(8, 8);
    };
    const QIcon meta = helper.ButtonOfType(2)->icon();
    ASSERT_FALSE(meta.isNull());
    EXPECT_EQ(colourOf(meta, QIcon::Normal), QColor::fromHsv(176, 255, 255).rgb());
    EXPECT_EQ(colourOf(meta, QIcon::Active), QColor::fromHsv(175, 255, 255).rgb()); // under the mouse
    const QIcon plain = helper.ButtonOfType(3)->icon();
    ASSERT_FALSE(plain.isNull());
    // Without a hot image the icon under the mouse falls back to the normal one, index 19.
    EXPECT_EQ(colourOf(plain, QIcon::Active), QColor::fromHsv(19, 255, 255).rgb());
    // An index without an image list gives an empty icon, but the button itself still exists.
    EXPECT_TRUE(helper.ButtonOfType(4)->icon().isNull());

    EXPECT_TRUE(helper.GetImplFormClassByType(2));
    // Type 3 has a record without a form function and type 9 has no record at all; both come back
    // as an empty function instead of an error.
    EXPECT_FALSE(helper.GetImplFormClassByType(3));
    EXPECT_FALSE(helper.GetImplFormClassByType(9));
    // A form recorded for a type is the one a switch shows: none is made.
    auto* given = new QLabel(QStringLiteral("given"), panel);
    // Hidden first so that the later isHidden check proves the switch showed it. That flag belongs
    // to the widget itself and works although the host is never shown.
    given->hide();
    helper.UpdateFormObjForType(2, given);
    helper.UpdateFormObjForType(9, given); // no record: nothing
    EXPECT_TRUE(helper.SwitchSidebarForm(2));
    EXPECT_EQ(made, 0);
    EXPECT_EQ(helper.GetActiveSidebarForm(), given);
    EXPECT_FALSE(given->isHidden());
    EXPECT_EQ(helper.GetSidebarFormByType(9), nullptr);
}

// The table spells out the order of the rule: a requested mode wins; then an open editor's mode,
// unless the path is a special folder such as Trash; then document content for a document or a
// folder holding its Default.docx; and the folder mode for the remaining folders.
TEST(WorkspaceMiddlePane, TheViewModeOfARequest)
{
    QuireTest::TempDir dir;
    const QString prj = dir.path();
    // The files and folders really exist because the outcome depends on them: Ch1 holds a
    // Default.docx and opens as a document, Plain is empty and gets the folder mode.
    const QString doc = dir.write(QStringLiteral("Writings/a.docx"), "x");
    dir.write(QStringLiteral("Writings/Ch1/Default.docx"), "x");
    QDir().mkpath(prj + QStringLiteral("/Writings/Plain"));
    QDir().mkpath(prj + QStringLiteral("/Trash"));
    const QString ch1 = prj + QStringLiteral("/Writings/Ch1");
    using M = TFileViewMode;
    struct TCase
    {
        QString Path;
        M Requested;
        bool HasEditor;
        M EditorMode;
        M Expected;
    };
    // Differs from the other expected modes, so a row that yields it shows that the passed folder
    // mode was used.
    const M folderMode = M::fvmCorkboard;
    const std::vector<TCase> cases = {
        {doc, M::fvmMajorColOutliner, false, M::fvmUndefined, M::fvmMajorColOutliner}, // a given mode stays
        {doc, M::fvmUndefined, false, M::fvmUndefined, M::fvmDocContent},
        {ch1, M::fvmUndefined, false, M::fvmUndefined, M::fvmDocContent}, // a folder with its document
        {prj + QStringLiteral("/Writings/Plain"), M::fvmUndefined, false, M::fvmUndefined, folderMode},
        {prj + QStringLiteral("/Trash"), M::fvmUndefined, false, M::fvmUndefined, folderMode},
        {prj, M::fvmUndefined, false, M::fvmUndefined, folderMode},
        {ch1, M::fvmUndefined, true, M::fvmMajorColOutliner, M::fvmMajorColOutliner},          // the editor's own mode
        {prj + QStringLiteral("/Trash"), M::fvmUndefined, true, M::fvmDocContent, folderMode}, // special folder
        {doc, M::fvmUndefined, true, M::fvmDocContent, M::fvmDocContent},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TfrmDocContent::ResolveFileViewMode(prj, c.Path, c.Requested, c.HasEditor, c.EditorMode, folderMode),
                  c.Expected)
            << qPrintable(c.Path) << " " << int(c.Requested) << " " << c.HasEditor;
}

// Takes the link out of the notice's HTML and turns it back into a path, which must equal the
// original. The names hold HTML characters, a literal "&amp;" that must not shrink to "&", a
// percent sign, a non-ASCII letter and the URL signs ":", "#" and "?".
TEST(WorkspaceMiddlePane, TheNoticeLinkCarriesAnyFileName)
{
    for (const QString& path :
         {QStringLiteral("/home/w/Book/plain.docx"), QStringLiteral("/home/w/Book/\"quoted\" <b>&amp; 50%.docx"),
          QStringLiteral("/home/w/Bücher/a:b#c?.docx")}) {
        const QString html = TfrmDocContent::NoticeHtml(path);
        // The href is one attribute value: no quote, angle bracket or ampersand of the name leaks.
        const int start = html.indexOf(QStringLiteral("href=\"")) + 6;
        // Cuts at the next quote, as an HTML reader would. start already lies past the six
        // characters of href=", so href is the bare attribute value.
        const QString href = html.mid(start, html.indexOf(u'"', start) - start);
        EXPECT_FALSE(href.contains(u'<') || href.contains(u'&') || href.contains(u'"')) << qPrintable(href);
        EXPECT_EQ(TfrmDocContent::ActivateFileLinkTarget(href), path);
        EXPECT_TRUE(html.contains(QStringLiteral("click here to go to there")));
    }
    // Shows the link format in the plain: the ActivateFile: prefix is dropped and %20 becomes a
    // space. A link with another scheme, as in the next check, gives an empty string.
    EXPECT_EQ(TfrmDocContent::ActivateFileLinkTarget(QStringLiteral("ActivateFile:/a/b%20c")),
              QStringLiteral("/a/b c"));
    EXPECT_EQ(TfrmDocContent::ActivateFileLinkTarget(QStringLiteral("https://example.org/x")), QString());
}

// The project folder itself gives an empty string, a path below it gives the part after the
// separating slash, and a path elsewhere comes back unchanged.
TEST(WorkspaceSelection, PathsRelativeToTheProject)
{
    struct TCase
    {
        const char* Path;
        const char* Project;
        const char* Expected;
    };
    // Case is ignored in the comparison but the result keeps the path's own spelling:
    // "/A/BOOK/Writings/One.docx" loses the seven characters of the project path and one slash,
    // leaving "Writings/One.docx".
    const std::vector<TCase> cases = {
        {"/a/Book", "/a/Book", ""},
        {"/a/Book", "/a/Book/", ""},
        {"/a/book", "/a/Book", ""}, // compared without case
        {"/a/Book/Writings/One.docx", "/a/Book", "Writings/One.docx"},
        {"/A/BOOK/Writings/One.docx", "/a/Book", "Writings/One.docx"},
        {"/elsewhere/One.docx", "/a/Book", "/elsewhere/One.docx"},
        {"/a/Bookshelf/One.docx", "/a/Book", "/a/Bookshelf/One.docx"}, // a prefix only at a "/"
        // The project path occurs again inside the path: only the leading one is cut.
        {"/a/b/c/a/b/d.docx", "/a/b", "c/a/b/d.docx"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TAppUtils::CalcPathRelativeToProject(QString::fromUtf8(c.Path), QString::fromUtf8(c.Project)),
                  QString::fromUtf8(c.Expected))
            << c.Path;
    // The trailing slash must not count as an empty last name.
    EXPECT_EQ(TAppUtils::ExtractProjectNameFromProjectPath(QStringLiteral("/a/My Book/")), QStringLiteral("My Book"));
}

TEST(WorkspacePlainTree, RowsAreFoundByTheirPathsAndGiveThemBack)
{
    // A name that repeats the project's own folder names further down, a document of the main kind
    // (shown without its extension) and another kind.
    QuireTest::TempDir dir;
    const QString prj = dir.path() + QStringLiteral("/Book");
    for (const char* rel : {"Book/Writings/Book/Writings/x.docx", "Book/Writings/Part A/one.docx",
                            "Book/Writings/notes.txt", "Book/Loose.docx"})
        dir.write(QString::fromUtf8(rel), "PK");
    // Declared before the model, which is handed its address, so it outlives the model.
    TFileSysObjEx root;
    ASSERT_TRUE(TFileSysObjEx::LoadSingle(prj, root));
    TFolderMgr::LoadFolderContent(prj, prj, false, &root, true, QString(), nullptr, {}, {});
    TProjectTreeModel model;
    model.Load(&root, QStringLiteral(".docx"));
    // The extra one is the project folder's own row. The sample has four folders and four files
    // below Book, which makes nine nodes.
    EXPECT_EQ(model.NodeCount(), root.GetChildrenCount(true) + 1);

    struct TCase
    {
        const char* Rel; // below the project folder; "" for itself
        bool Found;
        // Compared for found rows; the others leave the loop early and keep it empty.
        const char* Caption;
    };
    const TCase cases[] = {
        {"", true, "Book"},
        {"/Writings", true, "Writings"},
        {"/Writings/Book/Writings/x.docx", true, "x"},
        {"/Writings/Part A/one.docx", true, "one"},
        {"/Writings/notes.txt", true, "notes.txt"},
        {"/Loose.docx", true, "Loose"},
        {"/Writings/", false, ""},
        {"/Writings/Part", false, ""},
        {"/Writings/Part A/one", false, ""},
        {"/writings", false, ""},
        {"x/Writings", false, ""}, // the project folder's name with more letters
        {"/Writings/Book/Writings/x.docx/more", false, ""},
    };
    for (const TCase& c : cases) {
        // Rel is appended without a separator, so "x/Writings" becomes ".../Bookx/Writings" and
        // tests that the project folder's name is matched as a whole.
        const QString path = prj + QString::fromUtf8(c.Rel);
        const QModelIndex i = model.IndexOfPath(path);
        // The match is exact and minds case, unlike CalcPathRelativeToProject: "/writings", a
        // trailing slash, a partial name and a name without its extension all find nothing.
        EXPECT_EQ(i.isValid(), c.Found) << c.Rel;
        if (!i.isValid())
            continue;
        // The round trip catches a row confused with its namesake, since Writings and Book each
        // occur twice in the tree.
        EXPECT_EQ(model.PathOf(i), path);
        EXPECT_EQ(model.data(i, Qt::DisplayRole).toString(), QString::fromUtf8(c.Caption));
        EXPECT_EQ(model.data(i, Qt::ToolTipRole).toString(), path);
        // The index the view gets from its parent is the same row.
        EXPECT_EQ(model.index(i.row(), 0, model.parent(i)), i) << c.Rel;
    }
    EXPECT_FALSE(model.IndexOfPath(QStringLiteral("/elsewhere/Book/Loose.docx")).isValid());
    EXPECT_FALSE(model.IndexOfPath(QString()).isValid());
}
