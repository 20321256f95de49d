/*
 * Turns the status reports of publish runs into log lines, each kept twice: as an HTML paragraph
 * and as the raw text. A report passes through LogParagraph, which cleans it and has SafeLogHtml
 * escape it, and an empty paragraph means there is nothing to log. State reports are compared with
 * the record remembered in FLast, so that repeating an unchanged status adds nothing.
 */
#include "publish/framework/PublishRunLog.h"

#include "data/publish/SQLPublishProcess.h"

namespace PublishRunLog {

QString SafeLogHtml(const QString& aText)
{
    // Everything is escaped first and known tags are restored by exact match, so "<b>" goes to
    // "&lt;b&gt;" and back, while "<b class=x>" stays escaped.
    QString html = aText.toHtmlEscaped();
    // The markup the run's own summaries are made of, exactly as they write it.
    static const char* const kept[] = {"<strong style=\"color: red\">",
                                       "<strong>",
                                       "</strong>",
                                       "<span style=\"color: red\">",
                                       "<span style=\"color:red\">",
                                       "</span>",
                                       "<b>",
                                       "</b>",
                                       "<br>",
                                       "<br/>",
                                       "<br />",
                                       "&nbsp;"};
    for (const char* tag : kept) {
        const QString plain = QString::fromLatin1(tag);
        html.replace(plain.toHtmlEscaped(), plain);
    }
    // Text the compilers escaped already ("&lt;SourceRoot&gt;/a.docx") shows as they meant it, not
    // as entities: an entity is inert, so keeping it adds no markup.
    static const char* const entities[] = {"&lt;", "&gt;", "&amp;", "&quot;", "&#39;"};
    // This has to follow the tag loop: the text "&lt;b&gt;" would otherwise become a real <b>
    // there.
    for (const char* entity : entities) {
        const QString e = QString::fromLatin1(entity);
        html.replace(QLatin1String("&amp;") + e.mid(1), e);
    }
    return html;
}

QString LogParagraph(qint32 aState, const QString& aText)
{
    if (aState == PublishState::Debug)
        return QString();
    QString text;
    text.reserve(aText.size());
    for (QChar c : aText) {
        // Tabs and line breaks are below 0x20 and go too.
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            text += c;
    }
    const QString body = SafeLogHtml(text);
    if (aState == PublishState::Failed)
        return QStringLiteral("<p style=\"color: red\">") + body + QStringLiteral("</p>");
    if (aState == PublishState::NonFatalError)
        return QStringLiteral("<p style=\"color: #ff9f1c\">") + body + QStringLiteral("</p>");
    return QStringLiteral("<p>") + body + QStringLiteral("</p>");
}

} // namespace PublishRunLog

TPublishRunLog::TPublishRunLog() : FLast(std::make_unique<TSQLPublishProcess>()) {}

// Defined here because unique_ptr needs the complete TSQLPublishProcess to delete it.
TPublishRunLog::~TPublishRunLog() = default;

void TPublishRunLog::Restart(const QString& aFirstLine)
{
    FLines.clear();
    FPlain.clear();
    AddLogLine(PublishState::Undefined, aFirstLine);
}

bool TPublishRunLog::AddLogLine(qint32 aState, const QString& aText)
{
    const QString p = PublishRunLog::LogParagraph(aState, aText);
    // An empty text still gives "<p></p>" and is logged; only a debug report ends here.
    if (p.isEmpty())
        return false;
    FLines.append(p);
    FPlain.append(aText);
    return true;
}

int TPublishRunLog::UpdateFromPublishProcess(const TSQLPublishProcess& aRecord)
{
    int added = 0;
    for (int i = 0; i < aRecord.Steps.Count(); ++i) {
        const TPublishStep* step = aRecord.Steps.GetItem(i);
        if (!step)
            continue;
        // A stage not seen before has no last step and gets a line.
        const TPublishStep* last = FLast->Steps.GetStepByType(step->StepType());
        if (last && last->GetStatusText() == step->GetStatusText())
            continue;
        if (AddLogLine(step->Status(), step->GetStatusText()))
            ++added;
    }
    // Must come after the loop, which compares with the previous record.
    FLast->AssignPublishedPropsFrom(aRecord);
    return added;
}

QString TPublishRunLog::PlainText() const
{
    return FPlain.join(u'\n');
}
