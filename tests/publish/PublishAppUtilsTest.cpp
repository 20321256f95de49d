/*
 * Checks the decisions taken before a publishing run: which document a preview opens, which steps
 * a run gets, where its temporary output goes and whether the upload settings suffice. Both tests
 * work in temporary folders on files holding a single "x", so the results rest on paths and names
 * and not on document content. The tests share no data, but the first one fills the document type
 * services before it plans a preview.
 */
#include "publish/PublishAppUtils.h"

#include "data/doctype/DocTypeServiceProvider.h"

#include "TestUtils.h"

#include <QDir>
#include <gtest/gtest.h>

using Outcome = TPublishAppUtils::TPreviewOutcome;

TEST(PublishAppUtils, PreviewRoutesTrashTheSiteRootAndFilesThatMakeNoPage)
{
    TDocTypeServiceProvider::InitInst(std::make_shared<IDocTypeHost>());
    RegisterStandardDocTypeServices(TDocTypeServiceProvider::GetInst());
    QuireTest::TempDir dir;
    const QString prj = dir.path() + "/Book";
    const QString site = dir.write("Book/Writings/Chapter.docx", "x");
    Q_UNUSED(site);
    const QString excluded = dir.write("Book/Writings/Excluded.docx", "x");
    const QString inTrash = dir.write("Book/Trash/Old.docx", "x");
    const QString besideTrash = dir.write("Book/Trash notes.docx", "x");
    const QString pdf = dir.write("Book/Writings/scan.pdf", "x");
    // The predicate turns down one exact path. The file in Trash passes it, so that case falls
    // back because of its folder and not because of this filter.
    const auto included = [&](const QString& p) { return p != excluded; };
    // Default.docx is not written to disk here: the fallback is a path that PlanPreview composes.
    const QString fallback = QDir::cleanPath(prj) + "/Default.docx";

    const struct
    {
        QString source;
        QString want;
        Outcome outcome;
    } cases[] = {
        {QString(), fallback, Outcome::Open},      {inTrash, fallback, Outcome::Open},
        {prj + "/Trash", fallback, Outcome::Open}, {prj + "/Writings", fallback, Outcome::Open},
        {besideTrash, besideTrash, Outcome::Open}, // a name that merely begins like Trash
        {pdf, pdf, Outcome::CannotOutputHtml},     {excluded, excluded, Outcome::NotIncluded},
    };
    for (const auto& c : cases) {
        const auto plan = TPublishAppUtils::PlanPreview(prj, c.source, included);
        EXPECT_EQ(QDir::cleanPath(plan.Source), QDir::cleanPath(c.want)) << c.source.toStdString();
        EXPECT_EQ(plan.Outcome, c.outcome) << c.source.toStdString();
    }

    // A site root holding only folders has no page to start from.
    const QString empty = dir.path() + "/Empty";
    // Writings itself holds no file here, so the plan is refused although the document asked for
    // exists and passes the predicate.
    dir.write("Empty/Writings/Part/Doc.docx", "x");
    EXPECT_EQ(TPublishAppUtils::PlanPreview(empty, empty + "/Writings/Part/Doc.docx", included).Outcome,
              Outcome::NeedDocInRoot);
}

TEST(PublishAppUtils, StepsOfARunAndTemporaryOutputFolders)
{
    TPublishStepList steps;
    // Only the upload is asked for, yet the compile step must be there too: status 1 marks a
    // requested step, 0 one that is not.
    TPublishAppUtils::CreatePublishSteps(steps, TPublishStages{TPublishStage::psUpload});
    ASSERT_NE(steps.GetStepByType(TPublishStage::psCompile), nullptr);
    EXPECT_EQ(steps.GetStepByType(TPublishStage::psCompile)->Status(), 0);
    EXPECT_EQ(steps.GetStepByType(TPublishStage::psUpload)->Status(), 1);

    QuireTest::TempDir tmp;
    const QString first = TPublishAppUtils::NewTempOutputFolder(tmp.path(), "/home/w/Book");
    EXPECT_EQ(first, tmp.path() + "/BookTmpSite");
    // The folder has to exist on disk before the next call, as that is what makes its name count
    // as taken.
    ASSERT_TRUE(QDir().mkpath(first));
    // Another project of the same last name gets the next free one.
    EXPECT_EQ(TPublishAppUtils::NewTempOutputFolder(tmp.path(), "/elsewhere/Book/"), tmp.path() + "/BookTmpSite02");

    TPublishSettings s(TPublishType::ptWebsite, TFileServerProtocol::fspSFTP);
    s.SetServerAddress("h");
    s.SetUserName("u");
    s.SetTempLocalTargetFolder(first);
    EXPECT_FALSE(TPublishAppUtils::HasUploadSettingsProvided(s));
    s.SetPassword("p");
    EXPECT_TRUE(TPublishAppUtils::HasUploadSettingsProvided(s));
}
