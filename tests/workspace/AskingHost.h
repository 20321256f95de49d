#pragma once

// A test host that answers the program's questions as the test says and keeps them for it to read.

#include "app/AppHost.h"

#include <QStringList>

namespace QuireTest {

template <class TBase>
struct TAskingHost : TBase
{
    using TBase::TBase;
    bool Prompt(TPromptKind, const QString& text) override
    {
        Asked << text;
        return Answer;
    }
    QStringList Asked;
    bool Answer = false;
};

} // namespace QuireTest
