// The template engine: a theme's template is outside text. Parsing and rendering it against a
// small data tree must end in output or a clear ETemplateError, within the context's bounds.

#include "publish/template/TemplateEngine.h"

#include <cstdint>
#include <memory>

namespace {

std::shared_ptr<TTemplateMap> menuItem(const QString& caption, QList<TTemplateValue> subs = {})
{
    auto m = std::make_shared<TTemplateMap>();
    m->Set(QStringLiteral("MenuCaption"), caption);
    m->Set(QStringLiteral("MenuLink"), caption + QStringLiteral(".html"));
    m->Set(QStringLiteral("Level"), 1);
    m->Set(QStringLiteral("SubMenuItems"), std::make_shared<TTemplateArray>(subs));
    return m;
}

TTemplateValue sampleData()
{
    auto site = std::make_shared<TTemplateMap>();
    site->Set(QStringLiteral("SiteName"), "My <Site>");
    site->Set(QStringLiteral("MainMenuItems"),
              std::make_shared<TTemplateArray>(QList<TTemplateValue>{
                  menuItem(QStringLiteral("A"), {menuItem(QStringLiteral("A1"), {menuItem(QStringLiteral("A1x"))})}),
                  menuItem(QStringLiteral("B"))}));
    auto page = std::make_shared<TTemplateMap>();
    page->Set(QStringLiteral("Title"), "  Intro  ");
    page->Set(QStringLiteral("IsHomePage"), true);
    page->Set(QStringLiteral("PageLevel"), 2);
    page->Set(QStringLiteral("Ratio"), 2.5);
    page->Set(QStringLiteral("Body"), "<p>Body</p>");
    auto root = std::make_shared<TTemplateMap>();
    root->Set(QStringLiteral("Site"), site);
    root->Set(QStringLiteral("Page"), page);
    root->Set(QStringLiteral("Words"), std::make_shared<TTemplateArray>(QList<TTemplateValue>{"x", "y", "z"}));
    root->Set(QStringLiteral("None"), std::make_shared<TTemplateArray>());
    return TTemplateValue(root);
}

TTemplateContext makeContext()
{
    TTemplateContext ctx;
    ctx.SetStartToken(QStringLiteral("{{"));
    ctx.SetEndToken(QStringLiteral("}}"));
    ctx.RegisterDefaultFunctions();
    // Small bounds keep each run short; what a runaway template meets is the same.
    ctx.SetMaxSteps(20000);
    ctx.SetMaxRunTimeMs(2000);
    ctx.SetMaxOutputLength(1 << 20);
    return ctx;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TTemplateContext ctx = makeContext();
    static const TTemplateValue values = sampleData();
    // The first byte picks the options; the rest is the template.
    if (size == 0)
        return 0;
    TTemplateContext local = ctx;
    local.SetOptions(data[0] & 3);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        const std::shared_ptr<const TTemplate> t = TTemplate::Parse(local, text, QStringLiteral("fuzz.templ"));
        t->Render(local, values);
        t->Render(local, TTemplateValue());
    } catch (const ETemplateError&) {}
    return 0;
}
