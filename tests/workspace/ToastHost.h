#pragma once

// The workspace's host for tests, with the toasts it was asked to show kept for the test to read.

#include "workspace/WorkspaceHooks.h"

#include <QStringList>

namespace QuireTest {

struct TToastHost : TWorkspaceUiApplication
{
    explicit TToastHost(QStringList& toasts) : Toasts(toasts) {}
    void ShowToast(const QString& text, TNotificationType, int) override { Toasts << text; }
    QStringList& Toasts;
};

} // namespace QuireTest
