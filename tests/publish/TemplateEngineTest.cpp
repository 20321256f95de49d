/*
 * Runs templates through the whole engine, from text to output or error, and compares exact
 * results. Tables of template and expected text cover the language and its messages; separate
 * tests set the limits on steps, time, output length and nesting. The helpers supply a context
 * with double-brace tokens and one sample data tree that most templates read. Tests that change a
 * limit or add a function do so on their own context, so the tests do not affect each other.
 */
#include "publish/template/TemplateEngine.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace {

// Without subs the item gets an empty list and not a missing member, so a recursive menu template
// can test SubMenuItems and stop there.
std::shared_ptr<TTemplateMap> MenuItem(const QString& caption, QList<TTemplateValue> subs = {})
{
    auto m = std::make_shared<TTemplateMap>();
    m->Set("MenuCaption", caption);
    m->Set("SubMenuItems", std::make_shared<TTemplateArray>(subs));
    return m;
}

/// A small data tree: Site (name, a three-level menu), Page (title, flags, numbers), a word list.
TTemplateValue SampleData()
{
    auto site = std::make_shared<TTemplateMap>();
    // The angle brackets show whether a value is printed raw or went through htmlescape.
    site->Set("SiteName", "My <Site>");
    site->Set("MainMenuItems",
              std::make_shared<TTemplateArray>(QList<TTemplateValue>{
                  MenuItem("A", {MenuItem("A1", {MenuItem("A1x")}), MenuItem("A2")}), MenuItem("B")}));
    auto page = std::make_shared<TTemplateMap>();
    // The surrounding spaces show that printing leaves a text alone and that trim removes them.
    page->Set("Title", "  Intro  ");
    page->Set("IsHomePage", true);
    page->Set("PageLevel", 2);
    page->Set("SourceFile", "");
    auto root = std::make_shared<TTemplateMap>();
    root->Set("Site", site);
    root->Set("Page", page);
    root->Set("Words", std::make_shared<TTemplateArray>(QList<TTemplateValue>{"x", "y", "z"}));
    // Lists of three, one and no items: the single one is there for the singular "1 item" in an
    // error message, the empty one for onempty and for conditions on an empty list.
    root->Set("Single", std::make_shared<TTemplateArray>(QList<TTemplateValue>{"x"}));
    root->Set("None", std::make_shared<TTemplateArray>());
    // The maps and lists are held by shared pointers, so the tree stays alive through the returned
    // value after the local variables are gone.
    return TTemplateValue(root);
}

// Returned by value, so a test can lower limits or add functions on its own context.
TTemplateContext PageContext()
{
    TTemplateContext ctx;
    ctx.SetStartToken("{{");
    ctx.SetEndToken("}}");
    ctx.RegisterDefaultFunctions();
    return ctx;
}

// Builds the sample data anew for each call, so no template can change what the next one reads.
// The name "test.templ" is what the error messages quote.
QString Render(const TTemplateContext& ctx, const QString& text)
{
    return TemplateEngine::Eval(ctx, text, SampleData(), "test.templ");
}

} // namespace

TEST(TemplateEngine, TemplateToOutputTable)
{
    // Rendering takes the context as const, so one context serves the whole table.
    const TTemplateContext ctx = PageContext();
    struct Case
    {
        // Kept as plain UTF-8 bytes and converted in the loop below.
        const char* tmpl;
        const char* out;
    };
    // Operators depend on their operands: 'a' + 1 and 1 + '2' join as text to "a1" and "12", while
    // '3' - 1 calculates 2. 7 / 2 gives 3.5 and 7 div 2 gives 3. Because "not" reaches to the end
    // of the condition, "not false and false" means not (false and false) and is true. In loops,
    // the onbegin part is printed once before the first item although it is written after the
    // body; "0 to 9 step 4" visits 0, 4 and 8.
    const Case cases[] = {
        // printing, member paths, case-insensitive names, types
        {"plain text only", "plain text only"},
        {"<h1>{{ Site.SiteName }}</h1>", "<h1>My <Site></h1>"},
        {"{{ site.sitename }}|{{ PAGE.title }}", "My <Site>|  Intro  "},
        {"{{ Page.IsHomePage }} {{ Page.PageLevel }} {{ Page.PageLevel + 1 }}", "true 2 3"},
        {"[{{ Page.SourceFile }}]", "[]"},
        {"{{ 'single' }} {{ \"double\" }} {{ 'it''s' }} {{ 'a\\b' }}", "single double it's a\\b"},
        {"{{ 7 mod 3 }} {{ 7 div 2 }} {{ 7 / 2 }} {{ -3 + 1 }} {{ 2 * 3 }} {{ 5 - 7 }}", "1 3 3.5 -2 6 -2"},
        {"{{ 'a' + 1 }} {{ 1 + '2' }} {{ '3' - 1 }}", "a1 12 2"},
        {"{{ (* a comment *) }}x{{ 1 (* inline *) + 1 }}", "x2"},
        {"{{ Words[1] }} {{ Page['title'] }}", "y   Intro  "},
        // conditions
        {"{{ if Page.IsHomePage }}home{{ else }}other{{ end }}", "home"},
        {"{{ if Page.PageLevel = 1 }}one{{ elif Page.PageLevel = 2 }}two{{ else }}more{{ end }}", "two"},
        {"{{ if Page.PageLevel > 5 }}big{{ elif false }}no{{ else }}small{{ end }}", "small"},
        {"{{ if (not Page.IsHomePage) or Page.PageLevel >= 2 and Page.PageLevel <> 3 }}y{{ end }}", "y"},
        // "not" takes the whole rest of the condition, as the themes' language reads it
        {"{{ if not Page.IsHomePage or Page.PageLevel >= 2 }}y{{ else }}n{{ end }}", "n"},
        {"{{ if not false and false }}y{{ else }}n{{ end }}", "y"},
        {"{{ x := not Page.IsHomePage }}{{ x }} {{ true = not false }}", "false true"},
        {"{{ Words.Count }} {{ print('p') }}", "3 p"},
        {"{{ for w in Words offset 1 }}{{ w }}{{ end }}|{{ for w in Words limit 2 }}{{ w }}{{ end }}|"
         "{{ for w in Words offset 1 limit 1 }}{{ w }}{{ end }}|{{ for w in Words offset 9 }}{{ w }}{{ end }}",
         "yz|xy|y|"},
        // offset and limit near the 64-bit maximum: no overflow of their sum
        {"{{ for w in Words offset 1 limit 9223372036854775807 }}{{ w }}{{ end }}|"
         "{{ for w in Words offset 9223372036854775807 limit 9223372036854775807 }}{{ w }}{{ end }}|"
         "{{ for w in Words limit 9223372036854775807 }}{{ w }}{{ end }}",
         "yz||xyz"},
        {"{{ htmlescape('{{x}}') }}", "&#123;&#123;x&#125;&#125;"},
        {"{{ if 1 < 2 and 'b' > 'a' and 2 <= 2 and 2 != 3 and 2 == 2 }}ok{{ end }}", "ok"},
        {"{{ if '' }}t{{ else }}f{{ end }}{{ if None }}t{{ else }}f{{ end }}{{ if Words }}t{{ end }}", "fft"},
        {"{{ Page.IsHomePage ? 'h' : 'n' }}", "h"},
        // loops and their events
        {"{{ for w in Words }}{{ w }}{{ end }}", "xyz"},
        {"{{ for w in Words }}{{ w }}{{ betweenitems }}, {{ end }}", "x, y, z"},
        {"{{ for w of Words }}{{ w }}{{ end }}", "xyz"},
        {"{{ for w in Words }}<li>{{ w }}</li>{{ onbegin }}<ul>{{ onend }}</ul>{{ onempty }}none{{ end }}",
         "<ul><li>x</li><li>y</li><li>z</li></ul>"},
        {"{{ for w in None }}{{ w }}{{ onbegin }}<ul>{{ onend }}</ul>{{ onempty }}none{{ end }}", "none"},
        {"{{ for w in Words }}{{ if w = 'y' }}{{ continue }}{{ end }}{{ w }}{{ end }}", "xz"},
        {"{{ for w in Words }}{{ if w = 'y' }}{{ break }}{{ end }}{{ w }}{{ end }}", "x"},
        {"{{ for i := 1 to 3 }}{{ i }}{{ end }}|{{ for i := 3 downto 1 }}{{ i }}{{ end }}|{{ for i := 0 to 9 step 4 }}{{ i }}{{ end }}",
         "123|321|048"},
        {"{{ i := 0 }}{{ while i < 3 }}{{ i }}{{ i := i + 1 }}{{ end }}", "012"},
        // assignment, with, functions
        {"{{ x := 'a'; y := x + 'b' }}{{ y }}{{ x }}", "aba"},
        {"{{ with Site }}{{ SiteName }}{{ end }}", "My <Site>"},
        {"[{{ trim(Page.Title) }}|{{ lowercase('AbC') }}|{{ uppercase('AbC') }}|{{ len(Words) }}|{{ len('four') }}]",
         "[Intro|abc|ABC|3|4]"},
        {"{{ isempty('') }} {{ isempty(None) }} {{ isempty(Words) }} {{ default('', 'dflt') }} {{ default('v', 'dflt') }}",
         "true true false dflt v"},
        {"{{ replace('-', '+', 'a-b-c') }} {{ fmt('%s has %d items, 100%%', 'list', '3') }} {{ str(12) + int('4') }} {{ INT(2.9) }}",
         "a+b+c list has 3 items, 100% 124 2"},
        {"{{ htmlescape(Site.SiteName) }} {{ htmlescape('\"a\" & ''b''') }}",
         "My &lt;Site&gt; &quot;a&quot; &amp; &#39;b&#39;"},
        // local templates: a menu of any depth through recursion
        {"{{ template 'menu' }}<ul>{{ for item in _ }}<li>{{ item.MenuCaption }}"
         "{{ if item.SubMenuItems }}{{ include('menu', item.SubMenuItems) }}{{ end }}</li>{{ end }}</ul>{{ end }}"
         "{{ include('menu', Site.MainMenuItems) }}",
         "<ul><li>A<ul><li>A1<ul><li>A1x</li></ul></li><li>A2</li></ul></li><li>B</li></ul>"},
        {"{{ template greet }}Hi {{ who }}{{ end }}{{ who := 'Ann' }}{{ include('GREET') }}", "Hi Ann"},
        // ignorenl
        {"{{ ignorenl }}a\nb\r\nc{{ end }}\nd", "abc\nd"},
    };
    // The template is added to the failure text, since all rows fail on this same line.
    for (const Case& c : cases)
        EXPECT_EQ(Render(ctx, QString::fromUtf8(c.tmpl)), QString::fromUtf8(c.out)) << c.tmpl;
}

TEST(TemplateEngine, TokensAreConfigurable)
{
    // This test uses its own small data, because the sample tree has no CssClass.
    auto data = std::make_shared<TTemplateMap>();
    data->Set("CssClass", "img-fluid");
    const TTemplateValue v(data);
    TTemplateContext ctx; // the default tokens
    EXPECT_EQ(TemplateEngine::Eval(ctx, "<img class=\"<% CssClass %>\"/> {{ x }}", v),
              "<img class=\"img-fluid\"/> {{ x }}");
    // Once the tokens are changed the old ones are ordinary text, so "<% x %>" is printed and x is
    // not looked up.
    ctx.SetStartToken("[%");
    ctx.SetEndToken("%]");
    // The end token inside quotes belongs to the string and does not close the tag, so the last
    // tag prints "%]".
    EXPECT_EQ(TemplateEngine::Eval(ctx, "[% CssClass %] <% x %> [% '%]' %]", v), "img-fluid <% x %> %]");
}

TEST(TemplateEngine, StripRecurringNewlines)
{
    TTemplateContext ctx = PageContext();
    // Blank lines stand before, inside and after the loop, one of them holding only spaces, and
    // the last pair uses CR LF.
    const QString tmpl = "<ul>\n\n\n{{ for w in Words }}\n  <li>{{ w }}</li>\n  \n{{ end }}\n</ul>\r\n\r\n<p>";
    // Without the option every line break of the template is kept, and the ones in the loop body
    // appear once per item.
    EXPECT_EQ(Render(ctx, tmpl),
              "<ul>\n\n\n\n  <li>x</li>\n  \n\n  <li>y</li>\n  \n\n  <li>z</li>\n  \n\n</ul>\r\n\r\n<p>");
    ctx.SetOptions(TemplateOption(TTemplateEvaluationOption::eoOptimiseTemplate)
                   | TemplateOption(TTemplateEvaluationOption::eoStripRecurringNewlines));
    // Breaks are joined across tags: the one after "<ul>" and the one at the start of the loop
    // body count as a single run, so just one is left. The line holding only spaces goes too, and
    // the CR LF pair shrinks to one CR LF.
    EXPECT_EQ(Render(ctx, tmpl), "<ul>\n  <li>x</li>\n  <li>y</li>\n  <li>z</li>\n</ul>\r\n<p>");
    // Values are never changed: only the template's own text is.
    auto data = std::make_shared<TTemplateMap>();
    // A value with three line breaks in a row, rendered with the stripping option still switched
    // on.
    data->Set("Pre", "a\n\n\nb");
    EXPECT_EQ(TemplateEngine::Eval(ctx, "<pre>{{ Pre }}</pre>", TTemplateValue(data)), "<pre>a\n\n\nb</pre>");
}

TEST(TemplateEngine, ErrorsNameTemplateAndLine)
{
    TTemplateContext ctx = PageContext();
    struct Case
    {
        // The message is compared whole, so its wording, the template's name and the line number
        // are all fixed by the table.
        const char* tmpl;
        const char* message;
    };
    const Case cases[] = {
        {"line1\n{{ Nope }}", "Template 'test.templ', line 2: Unknown name 'Nope'"},
        {"\n\n{{ Page.Nope }}", "Template 'test.templ', line 3: Unknown member 'Nope'"},
        {"{{ Page.Title.Length }}", "Template 'test.templ', line 1: Cannot read 'Length' of a text"},
        {"{{ Nofn(1) }}", "Template 'test.templ', line 1: Unknown function 'Nofn'"},
        {"{{ trim() }}", "Template 'test.templ', line 1: 'trim' takes 1 argument, not 0"},
        {"{{ fmt() }}", "Template 'test.templ', line 1: 'fmt' takes at least 1 argument, not 0"},
        {"{{ default(1) }}", "Template 'test.templ', line 1: 'default' takes 2 arguments, not 1"},
        {"{{ fmt('%s %s', 1) }}", "Template 'test.templ', line 1: fmt: Too few arguments for \"%s %s\""},
        {"{{ include('missing') }}", "Template 'test.templ', line 1: Unknown template 'missing'"},
        {"{{ Words[7] }}", "Template 'test.templ', line 1: Index 7 is outside the list (3 items)"},
        {"{{ Single[1] }}", "Template 'test.templ', line 1: Index 1 is outside the list (1 item)"},
        {"{{ 1 mod 0 }}", "Template 'test.templ', line 1: Division by zero"},
        {"{{ 'a' - 1 }}", "Template 'test.templ', line 1: Expected a number but found a text"},
        {"{{ for w in Page }}{{ end }}", "Template 'test.templ', line 1: 'for ... in' needs a list"},
        // bad syntax
        {"a\n{{ if Page.IsHomePage }}\nno end", "Template 'test.templ', line 2: 'if' is not closed by 'end'"},
        {"{{ end }}", "Template 'test.templ', line 1: Unexpected 'end'"},
        {"a{{ break }}b", "Template 'test.templ', line 1: 'break' outside a loop"},
        {"{{ for w in Words }}{{ onend }}{{ continue }}{{ end }}",
         "Template 'test.templ', line 1: 'continue' outside a loop"},
        {"{{ for w in Words }}{{ template 't' }}{{ break }}{{ end }}{{ end }}",
         "Template 'test.templ', line 1: 'break' outside a loop"},
        {"x\n\n{{ Site.SiteName ", "Template 'test.templ', line 3: \"{{\" is not closed by \"}}\""},
        {"{{ 'open }}", "Template 'test.templ', line 1: A string is not closed"},
        {"{{ a b }}", "Template 'test.templ', line 1: Unexpected 'b'"},
        {"{{ 1 + }}", "Template 'test.templ', line 1: Unexpected '}}'"},
        {"{{ x # y }}", "Template 'test.templ', line 1: Unexpected character '#'"},
        {"{{ (* never closed }}", "Template 'test.templ', line 1: A comment \"(*\" is not closed by \"*)\""},
        {"{{ for w in Words }}{{ onend }}{{ onend }}{{ end }}",
         "Template 'test.templ', line 1: 'onend' appears twice in one loop"},
        {"{{ template 't' }}{{ end }}{{ template 'T' }}{{ end }}",
         "Template 'test.templ', line 1: The template 'T' is defined twice"},
    };
    for (const Case& c : cases) {
        try {
            // The output is thrown away; only the error matters here.
            Render(ctx, QString::fromUtf8(c.tmpl));
            // Reached only when Render returned without an error. ADD_FAILURE does not leave the
            // test, so the remaining rows still run.
            ADD_FAILURE() << "no error for " << c.tmpl;
        } catch (const ETemplateError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message)) << c.tmpl;
        }
    }
}

TEST(TemplateEngine, RunawayTemplatesStopWithClearError)
{
    TTemplateContext ctx = PageContext();
    // A small step limit makes the endless loop end quickly, and the number appears in the
    // message.
    ctx.SetMaxSteps(100000);
    try {
        Render(ctx, "a\n{{ while true }}x{{ end }}");
        ADD_FAILURE() << "endless loop not stopped";
    } catch (const ETemplateError& e) {
        EXPECT_TRUE(
            e.Message().startsWith("Template 'test.templ', line 2: The template was stopped after 100000 steps"))
            << e.Message().toStdString();
    }
    // The wall-clock bound stops it as well.
    ctx.SetMaxSteps(std::numeric_limits<qint64>::max());
    // The step limit has just been raised to the maximum, so only the 50 ms limit can end this
    // loop in time. Its body is empty, so the clock must be checked even where nothing is printed.
    ctx.SetMaxRunTimeMs(50);
    EXPECT_THROW(Render(ctx, "{{ for i := 1 to 1000000000000 }}{{ end }}"), ETemplateError);
    // Endless recursion of local templates and endless growth fail instead of exhausting memory.
    ctx.SetMaxRunTimeMs(10000);
    try {
        // The template includes itself without a condition. The limit on include depth must stop
        // it before the stack runs out.
        Render(ctx, "{{ template 'r' }}{{ include('r') }}{{ end }}{{ include('r') }}");
        ADD_FAILURE() << "endless include not stopped";
    } catch (const ETemplateError& e) {
        EXPECT_TRUE(e.Message().contains("more than 100 levels deep")) << e.Message().toStdString();
    }
    // Low enough for both growth cases below to pass it quickly: one grows a variable, the other
    // the output.
    ctx.SetMaxOutputLength(1000);
    // The text doubles each round from 2 characters, so the ninth round makes 1024 and passes the
    // limit of 1000. Nothing is printed, so variables must be measured as well as output.
    EXPECT_THROW(Render(ctx, "{{ s := 'ab' }}{{ while true }}{{ s := s + s }}{{ end }}"), ETemplateError);
    // Here each piece is a single character and only their sum passes the limit, at the 1001st
    // round.
    EXPECT_THROW(Render(ctx, "{{ for i := 1 to 2000 }}x{{ end }}"), ETemplateError);
}

TEST(TemplateEngine, TextFromAnyFunctionKeepsToTheOutputBound)
{
    TTemplateContext ctx = PageContext();
    ctx.SetMaxOutputLength(1000);
    // Takes no arguments and returns 5000 characters at once. A function added from outside has to
    // be held to the same limit as the built-in ones.
    ctx.AddFunction("big", 0, 0, [](const QList<TTemplateValue>&) { return TTemplateValue(QString(5000, u'x')); });
    // Twenty doublings would build a million characters in a variable that is never written out.
    const char* growing[] = {
        "{{ s := 'ab' }}{{ for i := 1 to 20 }}{{ s := replace('a', 'aa', s) }}{{ end }}",
        "{{ s := 'ab' }}{{ for i := 1 to 20 }}{{ s := fmt('%s%s', s, s) }}{{ end }}",
        "{{ s := 'ab' }}{{ for i := 1 to 20 }}{{ s := default('', fmt('%s%s', s, s)) }}{{ end }}",
        // One call that would multiply a text already near the bound.
        "{{ s := fmt('%s', '"
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
        "') }}{{ s := replace('a', s, s) }}",
        "{{ s := big() }}",
        "{{ s := uppercase(big()) }}",
    };
    // The rows pass the limit in different ways. In the first, only the "a" doubles: after ten
    // rounds there are 1024 of them and one "b". The row with the long literal replaces each
    // letter by the whole text, which squares the length; 32 letters would already give 1024.
    for (const char* t : growing) {
        try {
            Render(ctx, QString::fromLatin1(t));
            ADD_FAILURE() << "no error for " << t;
        } catch (const ETemplateError& e) {
            // The same words are expected whichever function made the text too long.
            EXPECT_TRUE(e.Message().contains("more than 1000 characters")) << t << ": " << e.Message().toStdString();
        }
    }
    // Under the bound the functions work as before.
    EXPECT_EQ(Render(ctx, "{{ replace('a', 'bb', 'aXa') }}|{{ fmt('%s-%d', 'x', 5) }}"), "bbXbb|x-5");
}

TEST(TemplateEngine, DeepNestingIsRefusedBeforeItExhaustsTheStack)
{
    // Shortcodes come from documents: absurdly nested input must give an error, never a crash.
    const TTemplateContext ctx = PageContext();
    const int n = 20000; // far past the bound, and deep enough to overflow an unbounded parser
    // A flat sum without brackets. Each further "+1" takes everything before it as its left side,
    // so the expression still becomes one level deeper per term.
    QString chain = "{{ 1";
    QString ifs;
    // Builds 20000 terms and 20000 opened blocks; the loop after it adds one "end" per block, so
    // the depth is the only thing wrong with the template.
    for (int i = 0; i < n; ++i) {
        chain += "+1";
        ifs += "{{ if true }}";
    }
    chain += " }}";
    for (int i = 0; i < n; ++i)
        ifs += "{{ end }}";
    // Brackets, repeated "not" and nested blocks run into the limit for templates, the long sum
    // into the one for expressions. The last row stays under 200 levels in its text and fails only
    // while running: at 150 blocks per inclusion, about the seventh inclusion passes 1000, long
    // before the limit of 100 nested includes.
    const struct
    {
        QString tmpl;
        const char* message;
    } cases[] = {
        {"{{ " + QString(n, '(') + "1" + QString(n, ')') + " }}", "The template nests more than 200 levels deep"},
        {"{{ " + QString("not ").repeated(n) + "1 }}", "The template nests more than 200 levels deep"},
        {chain, "The expression nests more than 200 levels deep"},
        {ifs, "The template nests more than 200 levels deep"},
        // Each local template is shallow enough, but including it in itself stacks them up.
        {"{{ d := 0 }}{{ template 'r' }}" + QString("{{ if true }}").repeated(150)
             + "{{ d := d + 1 }}{{ include('r') }}" + QString("{{ end }}").repeated(150)
             + "{{ end }}{{ include('r') }}",
         "The template runs more than 1000 blocks deep"},
    };
    // A crash here would end the whole test program, so reaching the next row is part of what is
    // checked.
    for (const auto& c : cases) {
        try {
            Render(ctx, c.tmpl);
            // Shows only the first 40 characters, because these templates run to tens of
            // thousands.
            ADD_FAILURE() << "no error for " << c.tmpl.left(40).toStdString();
        } catch (const ETemplateError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Template 'test.templ', line 1: ") + c.message))
                << e.Message().toStdString();
        }
    }
    // Ordinary depth still works.
    EXPECT_EQ(Render(ctx, "{{ " + QString(150, '(') + "1 + 1" + QString(150, ')') + " }}"), "2");
}

TEST(TemplateEngine, FunctionFailuresAreTemplateErrors)
{
    TTemplateContext ctx = PageContext();
    // Throws an ordinary C++ exception, not a template error, to show that the engine converts it.
    ctx.AddFunction("Boom", 0, 0,
                    [](const QList<TTemplateValue>&) -> TTemplateValue { throw std::runtime_error("it broke"); });
    // A maximum of -1 means no upper limit on the arguments. With a minimum of 0 an empty call is
    // allowed too, and the join then gives an empty text.
    ctx.AddFunction("Join", 0, -1, [](const QList<TTemplateValue>& a) {
        QStringList parts;
        for (const auto& v : a)
            parts << v.ToText();
        return TTemplateValue(parts.join('/'));
    });
    // Function names ignore case as well. ToText turns 1 and true into "1" and "true" before they
    // are joined.
    EXPECT_EQ(Render(ctx, "{{ join() }}|{{ JOIN('a', 1, true) }}"), "|a/1/true");
    try {
        Render(ctx, "\n{{ boom() }}");
        ADD_FAILURE();
    } catch (const ETemplateError& e) {
        // The message uses the name as registered, "Boom", although the template calls boom,
        // followed by the exception's own text.
        EXPECT_EQ(e.Message(), "Template 'test.templ', line 2: Boom: it broke");
    }
}

TEST(TemplateEngine, ParsedTemplateRendersManyTimes)
{
    const TTemplateContext ctx = PageContext();
    // Parsed once, before any data exists. The name n is therefore looked up only during rendering
    // and must not be an error here.
    auto t = TTemplate::Parse(ctx, "{{ for i := 1 to n }}{{ i }}{{ end }}", "loop");
    // With 0 the loop from 1 to 0 does not run and the result is empty; 4 gives "1234". Going up
    // from 0 also shows that no output of an earlier round is left in the template.
    for (int n : {0, 1, 4}) {
        auto data = std::make_shared<TTemplateMap>();
        data->Set("n", n);
        QString expected;
        for (int i = 1; i <= n; ++i)
            expected += QString::number(i);
        // The data is handed over anew on each round while the parsed template stays the same, so
        // it must keep nothing from the round before.
        EXPECT_EQ(t->Render(ctx, TTemplateValue(data)), expected);
    }
    // The name given to Parse stays with the template after rendering.
    EXPECT_EQ(t->Name(), "loop");
}
