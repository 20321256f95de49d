/*
 * Tests how a typed page name becomes a file name, and how the panel for a document's web page
 * properties loads, stores and labels its fields. The panel tests replace the form's store
 * function with one that records its calls, so no database is needed. An edit changes the shared
 * metadata row and reaches the store function with its column and two flags. Text edits are held
 * back by a throttle, so a test must flush them or wait before it looks at the result.
 */
#include "views/WebPageGenPropertiesSubpanel.h"

#include "data/MetadataDb.h"
#include "data/publish/PageFileNameRules.h"
#include "foundation/QzAppHost.h"
#include "workspace/WorkspaceHooks.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One recorded call of the store function. It is filled by position, so the order of the fields
// must match the braces in Panel's constructor.
struct TStore
{
    QString Column;
    bool Text;
    bool SiteGen;
};

// Owned must stay declared before Form, which refers to the object it holds. The store function
// keeps a pointer to this Panel, so a Panel must not be copied or moved.
struct Panel
{
    std::unique_ptr<TfrmWebPageGenPropertiesSubpanel> Owned{
        TfrmBase::CreateForm<TfrmWebPageGenPropertiesSubpanel>(nullptr, nullptr, nullptr, nullptr, nullptr)};
    TfrmWebPageGenPropertiesSubpanel& Form = *Owned;
    std::shared_ptr<TSQLFileMeta> Row = std::make_shared<TSQLFileMeta>();
    QList<TStore> Stores;
    Panel()
    {
        // Set before the row is loaded, so a load that wrongly stored something would be recorded
        // too.
        Form.Props().SetStoreFn([this](TSQLFileMeta&, const QString&, const QString& column, bool text, bool site) {
            Stores.append({column, text, site});
        });
        Row->PageTitle = QStringLiteral("Title");
        Row->DontProcessInPageShortcode = false;
        Form.LoadMetadataToUI(QStringLiteral("/p/a.docx"), Row);
    }
};

} // namespace

TEST(PageFileNameRules, NormalisesWhatTheWriterTyped)
{
    const struct
    {
        const char* in;
        const char* want;
    } cases[] = {
        {"", ""},
        {"#", "_"},
        {"  My Page.HTML ", "my-page"},
        {"chapter.x", "chapter"},
        {"../x.y", "_x"},
        {"a/b", "a_b"},
        {"a\\b c", "a_b-c"},
        {".hidden", ""},
        {".", ""},
        {"..", ""},
        {"...secret.html", "secret"},
        {"..a.b.html", "a.b"},
    };
    // Taking "  My Page.HTML ": the outer spaces and the extension go, capitals become small and
    // the inner space a hyphen, giving "my-page". Only the last extension is cut, so "..a.b.html"
    // keeps "a.b". A name with nothing left, such as ".hidden", becomes empty.
    for (const auto& c : cases)
        EXPECT_EQ(PageFileNameRules::NormalizePageFileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.want)) << c.in;
}

TEST(WebPageSubpanel, LoadsTheInvertedShortcodeBoxAndStoresEachColumnWithItsStamps)
{
    Panel p;
    EXPECT_TRUE(p.Form.chkProcessInDocShortcodes->isChecked());
    EXPECT_EQ(p.Form.edtPageTitle->text(), QStringLiteral("Title"));
    EXPECT_TRUE(p.Stores.isEmpty()) << "loading stored something";

    // The row holds the opposite of the box: clearing the tick sets DontProcessInPageShortcode to
    // true.
    p.Form.chkProcessInDocShortcodes->click();
    EXPECT_TRUE(p.Row->DontProcessInPageShortcode);
    p.Form.edtPageTitle->setText(QStringLiteral("New title"));
    p.Form.edtMenuCaption->setText(QStringLiteral("Menu"));
    p.Form.FlushPendingStores();
    ASSERT_EQ(p.Stores.size(), 3);
    // Column, text field, site-generation time.
    EXPECT_EQ(p.Stores.at(0).Column, QStringLiteral("DontProcessInPageShortcode"));
    // The three edits cover three pairs of flags: the box is no text but touches the
    // site-generation time, the title is the reverse, and the menu caption is both.
    EXPECT_TRUE(!p.Stores.at(0).Text && p.Stores.at(0).SiteGen);
    EXPECT_EQ(p.Stores.at(1).Column, QStringLiteral("PageTitle"));
    EXPECT_TRUE(p.Stores.at(1).Text && !p.Stores.at(1).SiteGen);
    EXPECT_EQ(p.Stores.at(2).Column, QStringLiteral("MenuCaption"));
    EXPECT_TRUE(p.Stores.at(2).Text && p.Stores.at(2).SiteGen);
    EXPECT_EQ(p.Row->PageTitle, QStringLiteral("New title"));
}

TEST(WebPageSubpanel, PageNameIsFilteredWhileTypingAndNormalisedAfterTheStore)
{
    Panel p;
    p.Form.show();
    // Typing drops the space, the # and the slash at once, so "a b#/c" leaves "abc".
    QTest::keyClicks(p.Form.edtHtmlPageName, QStringLiteral("a b#/c"));
    EXPECT_EQ(p.Form.edtHtmlPageName->text(), QStringLiteral("abc"));
    // Text set from code keeps the characters that typing would drop. The slash therefore reaches
    // the normalising and comes out as the underscore in "_my-page", which is written back with
    // the caret at its end, position 8.
    p.Form.edtHtmlPageName->setText(QStringLiteral("../My Page.html"));
    // The store waits for the throttle, then runs from the event queue.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.Row->PageFileName == QStringLiteral("_my-page"); }, 60000));
    EXPECT_EQ(p.Form.edtHtmlPageName->text(), QStringLiteral("_my-page"));
    EXPECT_EQ(p.Form.edtHtmlPageName->cursorPosition(), 8);
    EXPECT_EQ(p.Stores.constLast().Column, QStringLiteral("PageFileName"));
    EXPECT_TRUE(p.Stores.constLast().SiteGen);

    // Without an item nothing is stored.
    p.Form.FlushPendingStores();
    // Counted after the flush, so an edit still held for the previous item cannot be mistaken for
    // a store made without one.
    const qsizetype stores = p.Stores.size();
    p.Form.LoadMetadataToUI(QString(), nullptr);
    EXPECT_TRUE(p.Form.edtPageTitle->isReadOnly());
    // A read-only field still accepts text set from code, so this edit does reach the panel, which
    // has no row to store it in.
    p.Form.edtMenuCaption->setText(QStringLiteral("x"));
    p.Form.FlushPendingStores();
    EXPECT_EQ(p.Stores.size(), stores);
}

namespace {
/// A host that answers every text by its key, so that a text that skips the table shows.
struct TKeysHost : TWorkspaceUiApplication
{
    QString Translate(const QString& key, const QString&) override { return u'[' + key + u']'; }
};
} // namespace

TEST(WebPageSubpanel, EveryTextComesFromTheTextTable)
{
    // Installed before the Panel is built, because nothing later in the test makes the form load
    // its texts again.
    const QzAppHost::TScopedHost host(std::make_shared<TKeysHost>());
    Panel p;
    const struct
    {
        QString shown;
        const char* key;
    } cases[] = {
        {p.Form.lblTemplate->text(), "lngPageTemplateCaption"},
        {p.Form.edtTemplate->placeholderText(), "lngPageTemplatePrompt"},
        {p.Form.lblPageTitle->text(), "lngPageTitleCaption"},
        {p.Form.lblHtmlPageName->text(), "lngHtmlFileNameCaption"},
        {p.Form.edtHtmlPageName->placeholderText(), "lngOptionalHint"},
        {p.Form.lblMenuCaption->text(), "lngMenuCaptionCaption"},
        {p.Form.edtMenuCaption->placeholderText(), "lngOptionalHint"},
        {p.Form.chkIncludeInMainMenu->text(), "lngIncludedInMainMenu"},
        {p.Form.chkIncludeInMainMenu->toolTip(), "lngIncludedInMainMenuHint"},
        {p.Form.chkProcessInDocShortcodes->text(), "lngProcessInDocShortcodes"},
        {p.Form.chkProcessInDocShortcodes->toolTip(), "lngProcessInDocShortcodesHint"},
        {p.Form.chkGenerateToc->text(), "lngGenerateTocMenu"},
        {p.Form.chkGenerateToc->toolTip(), "lngGenerateTocMenuHint"},
        {p.Form.btnGoBack->toolTip(), "lngGoBackHint"},
        {p.Form.GetSubpanelCaption(), "lngWebpageProps"},
    };
    // The host returns a key in brackets and ignores the default text, so a caption written
    // straight into the form would lack the brackets and fail.
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, QStringLiteral("[%1]").arg(QLatin1String(c.key))) << c.key;
    // Only the end is compared, which leaves room for something in front of the caption.
    EXPECT_TRUE(p.Form.btnGoBack->text().endsWith(QStringLiteral("[lngGoBackCaption]")));
}
