// The settings check: its log lines, and what it stores on a pass and keeps on a failure.

#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "word/MSWordSettingsCheck.h"
#include "word/forms/SettingsCheckView.h"
#include "office/OfficeInstallation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBrowser>
#include <gtest/gtest.h>

// Tests the settings check through its view: how a log line becomes HTML, and how two stored
// parameters, a pass flag and the log's HTML, decide what the view shows and whether it checks by
// itself. The tests share one context and so one parameter store, which is why those that make a
// view set both parameters first. The failure test points the program at a path that does not
// exist; the pass test needs an installed LibreOffice and is skipped without it.
TAppContext& SharedContext(); // WordEditorTest.cpp

namespace {
const QString kOk = QString::fromLatin1(AppConfigKeys::confLastSettingsCheckOK);
const QString kMsgs = QString::fromLatin1(AppConfigKeys::confLastSettingsCheckMsgs);

std::unique_ptr<TfrmMSWordAppSettingsCheck> MakeView()
{
    return std::unique_ptr<TfrmMSWordAppSettingsCheck>(TfrmBase::CreateForm<TfrmMSWordAppSettingsCheck>(
        static_cast<QObject*>(nullptr), &SharedContext(), std::shared_ptr<IMainTabs>(), nullptr, nullptr));
}

// Serves events until ms have passed, so that the view's delayed check can fire; a plain sleep
// would hold up the event loop and the check with it.
void WaitMs(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}
} // namespace

TEST(SettingsCheck, LogLineStyles)
{
    using MSWordSettingsCheck::FormatLogLine;
    // Style 0 returns the text unwrapped and with its markup characters as they are; further down,
    // 9 gives the same plain paragraph as 1.
    EXPECT_EQ(FormatLogLine("a<b>", 0), "a<b>");
    EXPECT_EQ(FormatLogLine("x", 1), "<p>x</p>");
    EXPECT_EQ(FormatLogLine("x", 9), "<p>x</p>");
    EXPECT_EQ(FormatLogLine("x", 2), "<p style=\"color: #ff9f1c\">x</p>");
    EXPECT_EQ(FormatLogLine("x", 3), "<p style=\"color: red\">x</p>");
    EXPECT_EQ(FormatLogLine("x", 4), "<p style=\"color: #006400\">x</p>");
    EXPECT_EQ(FormatLogLine("x", 5), "<p><strong style=\"\">x</strong></p>");
    EXPECT_EQ(FormatLogLine("a\tb", 1), "<p>ab</p>"); // control characters go
    EXPECT_EQ(FormatLogLine("===", 1), "<hr/>");      // a heading's underline is drawn, not printed
}

TEST(SettingsCheck, EachLogLineScrollsTheLogToItsEnd)
{
    auto& conf = *SharedContext().Conf;
    conf.SetParam(kOk, true); // a stored pass: the view does not check by itself when shown
    conf.SetParam(kMsgs, QStringLiteral("<p>stored</p>"));
    auto view = MakeView();
    view->resize(500, 300);
    view->show();
    QScrollBar* bar = view->pnlLogs->verticalScrollBar();
    for (int i = 0; i < 60; ++i) {
        view->AddLogLine(QStringLiteral("line %1").arg(i), 1);
        ASSERT_EQ(bar->value(), bar->maximum()) << i;
    }
    // While the log fits its view, value and maximum are both 0 and the loop passes without any
    // scrolling, so the log must be shown to have outgrown the view.
    EXPECT_GT(bar->maximum(), 0) << "the log is longer than its view";
}

TEST(SettingsCheck, AFailedCheckStoresNothingAndRunsByItselfOnFirstShow)
{
    auto& conf = *SharedContext().Conf;
    conf.SetParam(kOk, false);
    conf.SetParam(kMsgs, QStringLiteral("<p>earlier</p>"));
    TOfficeInstallation::SetSofficePathOverride(QStringLiteral("/nonexistent/soffice"));
    // The override is set by a static call and would reach the tests that run later, so the guard
    // replaces it on leaving.
    auto restore = qScopeGuard([] { TOfficeInstallation::SetSofficePathOverride(QString()); });
    auto view = MakeView();
    EXPECT_TRUE(view->LogHtml().contains("Need to check the following settings"));
    EXPECT_EQ(view->btnCheck->text(), "&Check Now");
    view->show();
    WaitMs(900); // it checks by itself half a second after it first shows
    EXPECT_TRUE(view->LogHtml().contains("LibreOffice was not found")) << view->LogHtml().toStdString();
    EXPECT_TRUE(view->LogHtml().contains("Starting settings check at"));
    EXPECT_FALSE(conf.GetParam(kOk).toBool());
    EXPECT_EQ(conf.GetParam(kMsgs).toString(), "<p>earlier</p>");
}

TEST(SettingsCheck, APassStoresTheLogAndLaterShowsItWithRecheck)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    auto& conf = *SharedContext().Conf;
    conf.SetParam(kOk, false);
    conf.SetParam(kMsgs, QString());
    {
        // The scope ends the first view before the second is made, so the second has to take its
        // log from the stored parameters.
        auto view = MakeView();
        view->PerformSettingsCheck();
        EXPECT_TRUE(view->LogHtml().contains("Converting a .docx document: OK")) << view->LogHtml().toStdString();
        EXPECT_TRUE(view->LogHtml().contains("UNO bridge to LibreOffice: OK"));
    }
    EXPECT_TRUE(conf.GetParam(kOk).toBool());
    const QString stored = conf.GetParam(kMsgs).toString();
    EXPECT_TRUE(stored.contains("Checking finished."));

    auto again = MakeView();
    EXPECT_EQ(again->btnCheck->text(), "Recheck Again");
    EXPECT_EQ(again->LogHtml(), stored);
    // a recheck asks first; No leaves everything as it was
    int asked = 0;
    again->Confirm = [&](const QString&) {
        ++asked;
        return false;
    };
    again->show();
    // Waits past the half second, so that an unwanted check would show in the count or the log
    // below.
    WaitMs(700); // no check by itself after a pass
    again->PerformSettingsCheck();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(again->LogHtml(), stored);
}
