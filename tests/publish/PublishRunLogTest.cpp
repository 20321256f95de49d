/*
 * Turns hand-made publish reports into log lines and checks both the markup of a single line and
 * the moments at which a line is added. The formatter is called directly with a state and a text.
 * The log object is kept alive over a series of reports, so each expected count depends on the
 * reports fed in before it.
 */
#include "publish/framework/PublishRunLog.h"

#include "data/publish/SQLPublishProcess.h"

#include <gtest/gtest.h>

namespace {
// Only the compile step gets a status here; the upload step keeps the one it was built with and,
// by default, a null text.
std::unique_ptr<TSQLPublishProcess> Report(const QString& compileText, qint32 compileState,
                                           const QString& uploadText = QString())
{
    auto r = std::make_unique<TSQLPublishProcess>();
    auto c = std::make_unique<TPublishStep>(TPublishStage::psCompile);
    c->SetStatus(compileState);
    c->SetLastReceivedStatusText(compileText);
    r->Steps.Add(std::move(c));
    auto u = std::make_unique<TPublishStep>(TPublishStage::psUpload);
    u->SetLastReceivedStatusText(uploadText);
    r->Steps.Add(std::move(u));
    return r;
}
} // namespace

TEST(PublishRunLog, ColoursByStateAndEscapesReportedText)
{
    using PublishRunLog::LogParagraph;
    EXPECT_EQ(LogParagraph(PublishState::Debug, "x"), "");
    EXPECT_EQ(LogParagraph(PublishState::Failed, "bad"), "<p style=\"color: red\">bad</p>");
    EXPECT_EQ(LogParagraph(PublishState::NonFatalError, "warn"), "<p style=\"color: #ff9f1c\">warn</p>");
    // The tab and the control character are dropped, not replaced by a space.
    EXPECT_EQ(LogParagraph(PublishState::Undefined, "a\tb\x01"), "<p>ab</p>");
    // A document's or server's text cannot add markup; the run's own summary keeps its red count.
    EXPECT_EQ(LogParagraph(0, "<img src=x onerror=y> & <a href='j'>"),
              "<p>&lt;img src=x onerror=y&gt; &amp; &lt;a href='j'&gt;</p>");
    // This exact opening tag passes as markup; the same tag name with another attribute, as in the
    // next check, is escaped.
    EXPECT_EQ(LogParagraph(0, "<strong style=\"color: red\">2</strong> errors.&nbsp;"),
              "<p><strong style=\"color: red\">2</strong> errors.&nbsp;</p>");
    EXPECT_EQ(LogParagraph(0, "<strong onclick=\"x\">"), "<p>&lt;strong onclick=&quot;x&quot;&gt;</p>");
    // Text escaped by its sender is not escaped twice (it would show "&lt;SourceRoot&gt;").
    EXPECT_EQ(LogParagraph(0, "&lt;SourceRoot&gt;/a &amp; b.docx => &lt;TargetRoot&gt;/a.html"),
              "<p>&lt;SourceRoot&gt;/a &amp; b.docx =&gt; &lt;TargetRoot&gt;/a.html</p>");
}

TEST(PublishRunLog, AddsLinesOnlyForChangedStepTexts)
{
    TPublishRunLog log;
    log.Restart("start");
    // The first report shows every stage, also the one not asked for.
    EXPECT_EQ(log.UpdateFromPublishProcess(*Report("Working", PublishState::Working)), 2);
    EXPECT_EQ(log.UpdateFromPublishProcess(*Report("Working", PublishState::Working)), 0);
    EXPECT_EQ(log.UpdateFromPublishProcess(*Report("Done", PublishState::Succeeded)), 1);
    // One line from Restart, two from the first report, none from the repeat and one from "Done"
    // make four.
    EXPECT_EQ(log.Lines().size(), 4);
    // Index 2 is the upload step's line. Its text was null, so the line shows the name of its
    // state instead.
    EXPECT_EQ(log.Lines()[2], "<p>Undefined</p>");
    EXPECT_EQ(log.UpdateFromPublishProcess(*Report("Broken", PublishState::Failed)), 1);
    EXPECT_EQ(log.Lines().last(), "<p style=\"color: red\">Broken</p>");
    EXPECT_EQ(log.PlainText().split('\n').size(), 5);
}
