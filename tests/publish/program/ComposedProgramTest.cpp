// The composed program itself: made as `main` makes it, its start page opens a project.

#include "../composed/ComposedProgram.h"

#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkSpace.h"

namespace {

class ComposedProgramTest : public QuireTest::TComposedProgram
{};

TEST_F(ComposedProgramTest, TheStartPageOpensAProjectInItsTab)
{
    const QString folder = MakeProjectFolder(QStringLiteral("Book"));
    TfrmProjectWorkSpace* tab = OpenProjectFromStartPage(folder);
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->GetCurrentWorkspaceContext());
}

} // namespace
