#include "app/forms/AppForms.h"
#include "app/forms/ProjectDialogs.h"

#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "foundation/QzAppHooks.h"
#include "ui/QzMetadataChoosersU.h"
#include "ui/Wait.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

std::vector<QPointer<QWidget>>& toasts()
{
    static std::vector<QPointer<QWidget>> list;
    return list;
}

void runOnUiThread(std::function<void()> fn)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        fn();
    else
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

QMessageBox::Icon iconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

int showDlg(const QString& text, TMsgDlgType type, int buttons)
{
    QMessageBox box(iconOf(type), AppGlobals::AppDisplayName(), text);
    struct Map
    {
        int Btn;
        QMessageBox::StandardButton Std;
        int Result;
    };
    static const Map map[] = {{mbYes, QMessageBox::Yes, mrYes},          {mbNo, QMessageBox::No, mrNo},
                              {mbOK, QMessageBox::Ok, mrOk},             {mbCancel, QMessageBox::Cancel, mrCancel},
                              {mbAbort, QMessageBox::Abort, mrAbort},    {mbRetry, QMessageBox::Retry, mrRetry},
                              {mbIgnore, QMessageBox::Ignore, mrIgnore}};
    QMessageBox::StandardButtons std;
    for (const Map& m : map)
        if (buttons & m.Btn)
            std |= m.Std;
    box.setStandardButtons(std ? std : QMessageBox::Ok);
    const int clicked = box.exec();
    for (const Map& m : map)
        if (clicked == m.Std)
            return m.Result;
    return mrNone;
}

} // namespace

namespace AppForms {

void ShowError(const QString& message)
{
    QMessageBox::critical(QApplication::activeWindow(), AppGlobals::AppDisplayName(), message);
}

namespace {

// The status, label and tag choosers of the widget kit save and announce through the project rules,
// so a choice in any view is stored like every other metadata change and every view hears of it.
void installChooserHooks()
{
    TQzChooserHooks& h = ChooserHooks();
    h.ProjectDbMgrOf = [](TAppContext* ctx) { return ctx ? ctx->ProjectDbMgr.get() : nullptr; };
    h.SaveFileMetadata = [](TAppContext* ctx, const QString& prjFolder, const QString& path, TSQLFileMeta& meta,
                            const QString& fieldsCsv) {
        if (ctx)
            TAppUtils::SaveFileMetadata(*ctx, prjFolder, path, &meta, fieldsCsv, true, false, false, nullptr);
    };
    h.PostFileMetadataModified = [](TAppContext* ctx, const QString& projectFolder, const QString& path,
                                    const std::shared_ptr<TSQLFileMeta>& meta, const QString& fieldName) {
        if (ctx && ctx->GlobalEventBus && !AppGlobals::IsAppClosing())
            ctx->GlobalEventBus->Post(std::make_unique<TEventFileMetadataModified>(nullptr, projectFolder, path, meta,
                                                                                   fieldName, false));
    };
    h.PostTagNameChanged = [](TAppContext* ctx, const QString& projectFolder, qint64 tagId, const QString& tagName) {
        if (ctx && ctx->GlobalEventBus)
            ctx->GlobalEventBus->Post(std::make_unique<TEventTagNameChanged>(nullptr, projectFolder, tagId, tagName));
    };
    h.ReplaceAppNamePlaceholder = [](const QString& text) { return AppGlobals::ReplaceAppNamePlaceholder(text); };
}

} // namespace

void InstallFormHooks()
{
    ProjectDialogs::InstallProjectRuleHooks();
    QzAppHooks::SetErrorBoxHook([](const QString& message) { runOnUiThread([message] { ShowError(message); }); });
    QzAppHooks::SetBusyCursorHook([](bool busy, bool enabled) {
        if (!enabled || !qApp || QThread::currentThread() != qApp->thread())
            return false;
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
        return true;
    });
    TWinSystem::SetShowAlertHook([](const QString& text, TAlertType type) {
        runOnUiThread([text, type] { ShowToast(text, type); });
    });
    TWinSystem::SetShowDlgHook(&showDlg);
    installChooserHooks();
    // Long data-layer work (tag deletion across folders, imports) runs behind the wait form.
    TWait::InstallAsWaitRunner();
    InstallUiProviders();
}

QMessageBox* MakeUsageBox(const QString& usageText)
{
    auto* box = new QMessageBox(QMessageBox::Information, AppGlobals::AppDisplayName(), usageText);
    // A fixed-pitch font keeps the option column aligned.
    box->setStyleSheet(QStringLiteral("QLabel { font-family: monospace; }"));
    return box;
}

void ShowUsage(const QString& usageText)
{
    std::unique_ptr<QMessageBox> box(MakeUsageBox(usageText));
    box->exec();
}

QMessageBox* MakeCrashReportBox(const QString& reportPath, const QString& summary)
{
    auto* box = new QMessageBox(QMessageBox::Warning, AppGlobals::AppDisplayName(),
                                AppGlobals::AppDisplayName() +
                                    QStringLiteral(" closed unexpectedly last time (%1).").arg(summary));
    box->setInformativeText(QStringLiteral("A report was saved to:\n%1").arg(reportPath));
    return box;
}

void OfferCrashReport(const QString& reportPath, const QString& summary)
{
    std::unique_ptr<QMessageBox> box(MakeCrashReportBox(reportPath, summary));
    box->exec();
}

QWidget* MakeToast(const QString& text, TAlertType type)
{
    static const char* const colours[] = {"#1976d2", "#2e7d32", "#c62828", "#ef6c00"};
    auto* toast = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    toast->setAttribute(Qt::WA_DeleteOnClose);
    toast->setAttribute(Qt::WA_ShowWithoutActivating);
    toast->setObjectName(QStringLiteral("QzToast"));
    toast->setStyleSheet(QStringLiteral("#QzToast { background: %1; border-radius: 6px; } QLabel { color: white; }")
                             .arg(QLatin1String(colours[int(type) & 3])));
    auto* layout = new QHBoxLayout(toast);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* label = new QLabel(text, toast);
    label->setWordWrap(true);
    label->setMaximumWidth(360);
    layout->addWidget(label);
    toast->adjustSize();
    return toast;
}

QWidget* ShowToast(const QString& text, TAlertType type, int durationMs)
{
    QWidget* toast = MakeToast(text, type);
    auto& list = toasts();
    list.erase(std::remove_if(list.begin(), list.end(), [](const QPointer<QWidget>& p) { return p.isNull(); }),
               list.end());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        int bottom = area.bottom() - 16;
        for (const auto& t : list)
            bottom = std::min(bottom, t->y() - 8);
        toast->move(area.right() - 16 - toast->width(), bottom - toast->height());
    }
    list.push_back(toast);
    toast->show();
    QTimer::singleShot(durationMs, toast, &QWidget::close);
    return toast;
}

} // namespace AppForms
