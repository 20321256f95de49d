// Kept apart from the widget sources: the application core's system services and the widget kit's
// dialogs declare the same modal-result names.
#include "app/AppContext.h"
#include "app/AppLang.h"
#include "foundation/ProcQueue.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzShellUtils.h"
#include "workspace/FileEditors.h"

#include <QFile>
#include <QFileInfo>

using QzAppHooks::Tr;

// ---- helpers ----

bool WorkspaceShell::IsExecutableLike(const QString& path)
{
    // Folders and missing paths are not regular files, so they count as not executable and can
    // still be opened.
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    // The suffix is the part after the last dot in lower case, so "setup.RUN" gives "run". It is
    // checked before the permission bit, so a script without that bit is still caught.
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("desktop") || suffix == QLatin1String("sh") || suffix == QLatin1String("appimage")
        || suffix == QLatin1String("run") || suffix == QLatin1String("bin"))
        return true;
    if (info.isExecutable())
        return true;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray head = f.read(4);
        // The literal is split because the E would otherwise be read as a further digit of the hex
        // escape. A file shorter than four bytes cannot match this signature, but "#!" needs two.
        if (head
                == QByteArray("\x7f"
                              "ELF",
                              4)
            || head.startsWith("#!"))
            return true;
    }
    return false;
}

void WorkspaceShell::OpenWithAssociatedProgram(TAppContext* ctx, const QString& path)
{
    if (IsExecutableLike(path)) {
        QzAppHooks::MsgBoxErr(Tr("lngRefuseRunProgram",
                                 "This file can run as a program, so it is not opened from "
                                 "here:\n\n%s")
                                  .replace(QStringLiteral("%s"), path));
        return;
    }
    const QString text =
        Tr("lngEditorNotImplementedForFileType",
           "Cannot open this type of file in the tabs yet! Will open it with the associated program instead.");
    // Without a context the alert is skipped, yet the file is still opened below.
    if (ctx && ctx->Sys)
        ctx->Sys->ShowAlert(text, TAlertType::atInfo);
    // The path is captured by value, so the queued call does not depend on the caller's string.
    ProcQueue::Enqueue([path] { QzShellUtils::ShellOpen(path, true, true); }, nullptr, true);
}
