// The program's one host object answers every layer: the kit, the application core, the data layer
// and the foundation all reach the same object, with the workspace's bus, the text table and the
// crash reporter behind it.

#include "app/AppHost.h"
#include "app/AppUtils.h"
#include "app/QzCrashReporter.h"
#include "app/QzEventBus.h"
#include "data/DataHost.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "ui/QzUiApplication.h"
#include "workspace/IWorkspace.h"
#include "workspace/WorkspaceHooks.h"

#include "TestUtils.h"

#include <gtest/gtest.h>

#include <thread>

TEST(ProgramHost, OneObjectAnswersEveryLayer)
{
    auto host = std::make_shared<TProgramHost>();
    QzAppHost::TScopedHost installed(host);
    EXPECT_EQ(&QzUiApp::Get(), static_cast<IQzUiApplication*>(host.get()));
    EXPECT_EQ(AppHost::Get().get(), static_cast<IAppHost*>(host.get()));
    EXPECT_EQ(std::dynamic_pointer_cast<IDataHost>(QzAppHost::Get()).get(), static_cast<IDataHost*>(host.get()));

    // The lower layers' texts come from the table; a project's bus from the workspace.
    EXPECT_EQ(QzAppHooks::TranslateText(QStringLiteral("lngBit"), QStringLiteral("x")), QStringLiteral("Bit"));
    QuireTest::TempDir dir;
    TWorkSpaceContext ws(dir.path(), nullptr);
    EXPECT_EQ(TAppUtils::WorkspaceBusOf(&ws), static_cast<TQzEventBus*>(&WorkspaceCtx::EventBusOf(&ws)));
    EXPECT_EQ(TAppUtils::WorkspaceBusOf(nullptr), nullptr);

    // An exception a worker lets escape reaches the crash reporter's receiver, with the thread it
    // came from.
    QList<QPair<QString, bool>> reports;
    QzCrashReporter::InstallExceptionHook([&reports](const TCrashReport& r, bool isMainThread, bool) {
        reports.append({r.ExceptionClassName + QStringLiteral(": ") + r.ExceptionMsg, isMainThread});
    });
    std::thread([] {
        QzAppHooks::ReportException(std::make_exception_ptr(EAppBaseException(QStringLiteral("lost write"))),
                                    QStringLiteral("worker"), true);
    }).join();
    QzCrashReporter::InstallExceptionHook({});
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].first, QStringLiteral("EAppBaseException: lost write"));
    EXPECT_FALSE(reports[0].second);
}

TEST(ProgramHost, WithoutAHostTheCoreAsksNobody)
{
    QzAppHost::TScopedHost none(nullptr);
    QuireTest::TempDir dir;
    TWorkSpaceContext ws(dir.path(), nullptr);
    EXPECT_EQ(TAppUtils::WorkspaceBusOf(&ws), nullptr) << "selections change the context but announce nothing";
    EXPECT_FALSE(TAppUtils::Prompt(TPromptKind::pkQuestion, QStringLiteral("Delete everything?")))
        << "no question is answered Yes unasked";
}
