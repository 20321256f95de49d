/*
 * Gives the answers of a program without forms, logging texts and declining questions, and lets
 * Get choose between the installed host and one shared base object.
 */
#include "app/AppHost.h"

#include "ui/QzUiTypes.h"

#include <QDebug>

void IAppHost::ShowToast(const QString& text, TNotificationType, int)
{
    qInfo("%s", qUtf8Printable(text));
}

bool IAppHost::Prompt(TPromptKind, const QString& text)
{
    qWarning("%s", qUtf8Printable(text));
    return false;
}

TQzEventBus* IAppHost::WorkspaceBusOf(TWorkSpaceContext*)
{
    return nullptr;
}

void IAppHost::ShowAlert(const QString& text, TAlertType)
{
    qInfo().noquote() << "Alert:" << text;
}

int IAppHost::ShowDlg(const QString& text, TMsgDlgType, int)
{
    qWarning().noquote() << "Dialog without a user interface:" << text;
    return mrNone;
}

namespace AppHost {
std::shared_ptr<IAppHost> Get()
{
    // Allocated once and never freed, so the fallback still exists for callers that run during
    // static destruction.
    static const auto* base = new std::shared_ptr<IAppHost>(std::make_shared<IAppHost>());
    if (auto host = std::dynamic_pointer_cast<IAppHost>(QzAppHost::Get()))
        return host;
    return *base;
}
} // namespace AppHost
