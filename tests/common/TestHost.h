#pragma once

// A program host for tests: answers as its base does, except for what a test gives a function
// for. Set the functions before the host is installed (workers may read them at once after).
//
//     auto host = std::make_shared<QuireTest::TTestHost<>>();
//     host->OnErrorBox = [&](const QString& m) { shown << m; };
//     QzAppHost::TScopedHost installed(host);

#include "foundation/QzAppHost.h"

#include <QString>

#include <exception>
#include <functional>

namespace QuireTest {

template <class TBase = IQzAppHost>
class TTestHost : public TBase
{
public:
    using TBase::TBase;

    std::function<QString(const QString& key, const QString& defaultText)> OnTranslate;
    std::function<void(const QString& message)> OnErrorBox;
    std::function<void(std::exception_ptr error, const QString& context, bool canContinue)> OnReport;
    std::function<QString(const QzFileUtils::TFolderDialogRequest& request)> OnChooseFolder;
    std::function<void(const QString& text)> OnClipboard;
    std::function<bool(const QString& url)> OnOpenUrl;

    QString Translate(const QString& key, const QString& defaultText) override
    {
        return OnTranslate ? OnTranslate(key, defaultText) : TBase::Translate(key, defaultText);
    }
    void MsgBoxErr(const QString& message) override
    {
        if (OnErrorBox)
            OnErrorBox(message);
        else
            TBase::MsgBoxErr(message);
    }
    void ReportException(std::exception_ptr error, const QString& context, bool canContinue) override
    {
        if (OnReport)
            OnReport(error, context, canContinue);
        else
            TBase::ReportException(error, context, canContinue);
    }
    QString ChooseFolder(const QzFileUtils::TFolderDialogRequest& request) override
    {
        return OnChooseFolder ? OnChooseFolder(request) : TBase::ChooseFolder(request);
    }
    bool HasClipboard() override { return OnClipboard ? true : TBase::HasClipboard(); }
    void SetClipboardText(const QString& text) override
    {
        if (OnClipboard)
            OnClipboard(text);
        else
            TBase::SetClipboardText(text);
    }
    bool OpenUrl(const QString& url) override { return OnOpenUrl ? OnOpenUrl(url) : TBase::OpenUrl(url); }
};

} // namespace QuireTest
