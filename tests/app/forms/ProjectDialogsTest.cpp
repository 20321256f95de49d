#include "app/forms/ProjectDialogs.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <memory>

TEST(ProjectDialogs, PromptBoxesCarryTheButtonsTheirAnswersNeed)
{
    struct Case { TPromptKind kind; QMessageBox::Icon icon; QMessageBox::StandardButtons buttons; };
    const Case cases[] = {
        {TPromptKind::pkError, QMessageBox::Critical, QMessageBox::Ok},
        {TPromptKind::pkInfo, QMessageBox::Information, QMessageBox::Ok},
        {TPromptKind::pkWarning, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel},
        {TPromptKind::pkQuestion, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMessageBox> box(ProjectDialogs::MakePromptBox(c.kind, QStringLiteral("a\r\n\r\nb")));
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_EQ(box->standardButtons(), c.buttons);
        EXPECT_EQ(box->text(), QStringLiteral("a\n\nb"));
    }
}
