// Rendering speed of the default theme's page template: 1,000 pages of a site with a three-level menu,
// reported as pages per second.

#include "../BenchSize.h"
#include "publish/template/TemplateEngine.h"
#include "publish/website/SempareTemplateSiteCompilerImplU.h"
#include "publish/website/TemplateDataClassesU.h"
#include "publish/website/TmplFunctions.h"

#include <QFile>
#include <benchmark/benchmark.h>

namespace {

// Fills one tree of site and page data, which the benchmark then renders many times over. The
// template is read and parsed once before the loop, so the timing covers rendering, plus a second
// evaluation for pages that may hold shortcodes. Between pages only the title changes; menu, body
// and links stay as they are set here. The template functions, the parsed template and the data
// all meet in one context, which serves the parse and every render.
void FillSite(TRootTmplData& root)
{
    TSiteTmplData& site = root.Site();
    site.SetSiteName("Benchmark Site");
    site.SetCopyrightDescription("(c) Benchmark Site 2026 | All rights reserved");
    site.SetLangCode("en");
    // The menu holds 5 parts, 20 chapters and 100 scenes: 125 items in three levels.
    for (int p = 1; p <= 5; ++p) {
        TMenuItemTmplData* part = site.MainMenuItems().Add(QStringLiteral("Part %1").arg(p));
        part->SetMenuLink(QStringLiteral("/part-%1").arg(p));
        part->SetLevel(1);
        for (int c = 1; c <= 4; ++c) {
            TMenuItemTmplData* ch = part->SubMenuItems().Add(QStringLiteral("Chapter %1").arg(c));
            ch->SetMenuLink(QStringLiteral("/part-%1/chapter-%2").arg(p).arg(c));
            ch->SetLevel(2);
            for (int s = 1; s <= 5; ++s) {
                TMenuItemTmplData* sc = ch->SubMenuItems().Add(QStringLiteral("Scene %1").arg(s));
                sc->SetMenuLink(QStringLiteral("/part-%1/chapter-%2/scene-%3.html").arg(p).arg(c).arg(s));
                sc->SetLevel(3);
            }
        }
    }
    // The page stands where a scene does, such as /part-1/chapter-1/scene-1.html, so the site root
    // is two folders up and the level is 3.
    TPageTmplData& page = root.Page();
    page.SetRelativeSiteRoot("../..");
    page.SetPageLevel(3);
    QString body;
    for (int i = 0; i < 20; ++i)
        body += QStringLiteral("<p>Paragraph %1 of the page, with some text to carry along.</p>\n").arg(i);
    page.SetPageContent(body);
    for (int i = 1; i <= 5; ++i)
        page.SiblingPages()
            .Add(QStringLiteral("Scene %1").arg(i))
            ->SetMenuLink(QStringLiteral("./scene-%1.html").arg(i));
    for (int i = 1; i <= 6; ++i)
        page.TocMenuItems().Add(QStringLiteral("Heading %1").arg(i))->SetMenuLink(QStringLiteral("#h-%1").arg(i));
}

void BM_RenderDefaultThemePages(benchmark::State& state)
{
    // The themes folder is joined to the path at compile time, so the macro must expand to a
    // string literal.
    QFile f(QStringLiteral(QUIRE_BENCH_THEMES_DIR "/Bootstrap4DocsTheme/page.templ"));
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("page.templ of the default theme not found");
        return;
    }
    const QString text = QString::fromUtf8(f.readAll());
    TTemplateContext ctx;
    TTmplFunctions::SetupPageTemplateContext(ctx);
    TRootTmplData root;
    FillSite(root);
    // Made once, while the loop goes on changing the title in root. Since root is declared
    // earlier, it outlives this value.
    const TTemplateValue data = TTemplateValue::Borrow(static_cast<const ITemplateObject&>(root));
    const auto templ = TTemplate::Parse(ctx, text, QStringLiteral("page.templ"));
    const int kPages = BenchSize::Of(1000, 10);
    for (auto _ : state) {
        for (int i = 0; i < kPages; ++i) {
            // A new title for each page keeps the outputs from being identical.
            root.Page().SetTitle(QStringLiteral("Page %1").arg(i));
            // As the compiler does: the template, then the page once more for in-document shortcodes
            // when it holds any.
            const QString page = templ->Render(ctx, data);
            // The second pass takes the finished page as template text, so its cost includes
            // parsing. DoNotOptimize keeps the compiler from dropping results that nothing else
            // reads.
            if (TSempareTemplateSiteCompilerImpl::MayHoldShortcode(page))
                benchmark::DoNotOptimize(TemplateEngine::Eval(ctx, page, data, QStringLiteral("doc")));
            else
                benchmark::DoNotOptimize(page);
        }
    }
    // Pages over all iterations, divided by wall time: 10 iterations of 1,000 pages in 5 seconds
    // give 2,000.
    state.counters["pages_per_second"] =
        benchmark::Counter(double(kPages) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// With no fixed iteration count, the library repeats the loop until the timing is steady enough
// for it.
BENCHMARK(BM_RenderDefaultThemePages)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
