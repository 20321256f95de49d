#pragma once

// The log a publish page shows of the runs it started: one HTML paragraph per report, coloured by
// the report's state. Reports carry text from documents, paths and servers, so every text is
// escaped; only the few tags the run's own summaries use (a red count in <strong>, line breaks,
// a non-breaking space) are let through as markup.

#include "data/publish/PublishTypes.h"

#include <QStringList>

#include <memory>

class TSQLPublishProcess;

namespace PublishRunLog {
/// The text escaped as HTML, with the summaries' own simple markup kept (see above).
QString SafeLogHtml(const QString& aText);
/// The paragraph of one report: empty for debug lines (state 5); red for failures (101), orange
/// for warnings (3), plain otherwise. Control characters are dropped first.
QString LogParagraph(qint32 aState, const QString& aText);
} // namespace PublishRunLog

/// The lines of one page's log and the run record last shown, so a state report adds lines only for
/// stages whose text changed.
class TPublishRunLog
{
public:
    TPublishRunLog();
    ~TPublishRunLog();

    /// Starts a new run's log: the lines are cleared and a plain first line added.
    void Restart(const QString& aFirstLine);
    /// Appends the report's paragraph (nothing for a debug line); true when a line was added.
    bool AddLogLine(qint32 aState, const QString& aText);
    /// A state report of a run: one line per step whose status text differs from the same stage's
    /// step last shown; the record is then remembered. Answers the number of lines added.
    int UpdateFromPublishProcess(const TSQLPublishProcess& aRecord);

    const QStringList& Lines() const { return FLines; }
    QString Html() const { return FLines.join(QString()); }
    /// The reports' texts as they came, one a line.
    QString PlainText() const;
    const TSQLPublishProcess& LastRecord() const { return *FLast; }

private:
    QStringList FLines;
    QStringList FPlain;
    std::unique_ptr<TSQLPublishProcess> FLast;
};
