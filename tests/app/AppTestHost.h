#pragma once

// The test host of the application core's tests: TTestHost's functions, plus toasts and prompts.

#include "app/AppHost.h"

#include "TestHost.h"

namespace QuireTest {

template <class TBase = IAppHost>
class TTestAppHost : public TTestHost<TBase>
{
public:
    using TTestHost<TBase>::TTestHost;

    std::function<void(const QString& text, TNotificationType type, int durationMs)> OnToast;
    std::function<bool(TPromptKind kind, const QString& text)> OnPrompt;

    void ShowToast(const QString& text, TNotificationType type, int durationMs) override
    {
        if (OnToast)
            OnToast(text, type, durationMs);
        else
            TBase::ShowToast(text, type, durationMs);
    }
    bool Prompt(TPromptKind kind, const QString& text) override
    {
        return OnPrompt ? OnPrompt(kind, text) : TBase::Prompt(kind, text);
    }
};

} // namespace QuireTest
