/*
 * Builds event objects from known argument values and reads the fields back. Many of the
 * constructors take several strings or flags, so a swapped pair would still compile and only the
 * values can show it. No event is posted to a bus here: the objects live on the stack or as
 * temporaries, and two of them are also cloned to see what a copy keeps. The first test takes
 * constructors whose parameters are ordered unlike their fields, the last one the remaining
 * constructors.
 */
#include "app/AppEvents.h"

#include "data/MetadataDb.h"
#include "foundation/QzThreadUtilsU.h"

#include <gtest/gtest.h>

// The constructors whose argument order differs from their field order: each argument must land in
// the field of the same meaning.
TEST(AppEvents, ConstructorArgumentsLandInTheirFields)
{
    // Any address will do as a sender, since the tests only compare the pointer.
    int sender = 0;
    {
        // The folder and the file are different strings, so one landing in the other's field would
        // fail both checks.
        TEventNeedOpenProject e(&sender, QStringLiteral("/prj"), TFileViewMode::fvmCorkboard,
                                QStringLiteral("/prj/a.docx"), true);
        EXPECT_EQ(e.Sender, &sender);
        EXPECT_EQ(e.ProjectFolder, QStringLiteral("/prj"));
        EXPECT_EQ(e.FileOpenMode, TFileViewMode::fvmCorkboard);
        EXPECT_EQ(e.FileToOpen, QStringLiteral("/prj/a.docx"));
        EXPECT_TRUE(e.OpenInCurrentTab);
    }
    {
        // The two flags get opposite values: true has to reach FocusEditor and false OpenInNewTab,
        // on either side of the project folder.
        TEventNeedOpenDocInMainTabs e(&sender, QStringLiteral("/prj/d.docx"), true, QStringLiteral("/prj"), false,
                                      nullptr, QStringLiteral("extra"), TEditorActivationCause::eacGoToFileSwitcher);
        EXPECT_EQ(e.DocPath, QStringLiteral("/prj/d.docx"));
        EXPECT_TRUE(e.FocusEditor);
        EXPECT_EQ(e.ProjectFolder, QStringLiteral("/prj"));
        EXPECT_FALSE(e.OpenInNewTab);
        EXPECT_EQ(e.ExtraParam, QStringLiteral("extra"));
        EXPECT_EQ(e.ActionSource, TEditorActivationCause::eacGoToFileSwitcher);
    }
    {
        // Compared by pointer at the end: the event must carry this very signal, since a poster
        // that waits on its own one would not notice another being set.
        auto signal = std::make_shared<TQzSignal>();
        TPublishStages stages;
        // One stage is put in, so that a set passed on can be told from a default, empty one.
        stages.Include(TPublishStage::psUpload);
        TEvenNeedPublishProject e(&sender, QStringLiteral("/prj"), TPublishType(1), TFileServerProtocol::fspSFTP, true,
                                  stages, false, true, signal);
        EXPECT_EQ(e.ProjectFolder, QStringLiteral("/prj"));
        EXPECT_EQ(e.PublishType, TPublishType(1));
        EXPECT_EQ(e.UploadTarget, TFileServerProtocol::fspSFTP);
        EXPECT_TRUE(e.NeedToPerformSettingsValidation);
        EXPECT_TRUE(e.Actions.Contains(TPublishStage::psUpload));
        EXPECT_FALSE(e.ForceRecompile);
        EXPECT_TRUE(e.IsPreviewRequest);
        EXPECT_EQ(e.CompileStartSignal, signal);
    }
    {
        // The flags are opposites again, with the view mode between them, so exchanging them fails
        // both checks.
        TEventDocSelected e(&sender, TFileSelectorType::dstCorkboardView, true, TFileViewMode::fvmAllColOutliner,
                            false);
        EXPECT_EQ(e.SelectorType, TFileSelectorType::dstCorkboardView);
        EXPECT_TRUE(e.FocusEditorIfOpenFile);
        EXPECT_EQ(e.PreferredFileViewMode, TFileViewMode::fvmAllColOutliner);
        EXPECT_FALSE(e.IsDblClick);
    }
    {
        // An empty row is enough, as only the identity of the shared pointer is checked.
        auto row = std::make_shared<TSQLFileMeta>();
        TEventFileMetadataModified e(&sender, QStringLiteral("/prj"), QStringLiteral("/prj/a.docx"), row,
                                     QStringLiteral("Notes"), true);
        EXPECT_EQ(e.ProjectFolder, QStringLiteral("/prj"));
        EXPECT_EQ(e.FilePath, QStringLiteral("/prj/a.docx"));
        EXPECT_EQ(e.FileMetadata, row);
        EXPECT_EQ(e.FieldName, QStringLiteral("Notes"));
        EXPECT_TRUE(e.IsTextField);
        // A copy shares the row with the poster.
        auto copy = e.Clone();
        // Clone returns the base type, and the cast is valid because e is of this class. Equal
        // pointers mean that the row is not duplicated: a change made through the copy is also
        // seen through the original.
        EXPECT_EQ(static_cast<TEventFileMetadataModified&>(*copy).FileMetadata, row);
    }
    {
        TEventTagNameChanged e(&sender, QStringLiteral("/prj"), 42, QStringLiteral("old"));
        EXPECT_EQ(e.ProjectFolder, QStringLiteral("/prj"));
        EXPECT_EQ(e.TagId, 42);
        EXPECT_EQ(e.OldTagName, QStringLiteral("old"));
    }
    {
        TEventBeforeCloseProject e(&sender, QStringLiteral("/prj"), true);
        EXPECT_EQ(e.ProjectFolder, QStringLiteral("/prj"));
        EXPECT_TRUE(e.IsQuiting);
    }
}

TEST(AppEvents, WordSelectionEventStartsEmptyAndCopiesKeepTheirClass)
{
    TEventMSWordDocSelectionChange e;
    // A default-made event must equal an empty selection and be inactive, so that no member starts
    // with an undefined value.
    EXPECT_EQ(e.WordSelection, TMsWordSelectionInfo());
    EXPECT_FALSE(e.IsActiveDoc);
    // The temporary is gone after this statement, so the copy has to stand on its own, and it must
    // be the derived class, not a base object cut down from it.
    auto copy = TEventAutoSaveProject(QStringLiteral("/prj")).Clone();
    EXPECT_EQ(copy->ClassName(), QStringLiteral("TEventAutoSaveProject"));
    // The cast to a reference throws std::bad_cast if the class was lost, and that fails the test.
    EXPECT_EQ(dynamic_cast<TEventAutoSaveProject&>(*copy).ProjectFolder, QStringLiteral("/prj"));
}

TEST(AppEvents, TheOtherConstructorsKeepTheirArgumentOrder)
{
    int s = 0;
    const QString prj = QStringLiteral("/prj");
    // Here the path comes before the project folder, while TEventNewDocCreated below takes the
    // folder first. The event is built twice because a temporary lasts only for its own statement.
    EXPECT_EQ(TEventDocClosed(&s, QStringLiteral("/prj/a"), prj).Path, QStringLiteral("/prj/a"));
    EXPECT_EQ(TEventDocClosed(&s, QStringLiteral("/prj/a"), prj).ProjectFolder, prj);
    EXPECT_TRUE(TEventDocOpened(&s, QStringLiteral("/a"), true).IsExternalEditorWindow);
    EXPECT_EQ(TEventDocTabBecomeActive(&s, QStringLiteral("/a")).DocPath, QStringLiteral("/a"));
    {
        TEventNewDocCreated e(&s, prj, QStringLiteral("/prj/new.docx"));
        EXPECT_EQ(e.ProjectFolder, prj);
        EXPECT_EQ(e.FilePath, QStringLiteral("/prj/new.docx"));
    }
    // The folder is the last argument, behind a null one, and must still arrive.
    EXPECT_EQ(TEventThemeSelected(&s, nullptr, prj).ProjectFolder, prj);
    EXPECT_EQ(TEventEnsureDocTabIsClosed(&s, QStringLiteral("/a")).Path, QStringLiteral("/a"));
    EXPECT_EQ(TEventThemeActivated(&s, prj).ProjectFolder, prj);
    {
        TEventPublishProcessStateChanged e(&s, nullptr, 3, TPublishStage::psUpload);
        EXPECT_EQ(e.State, 3);
        EXPECT_EQ(e.PublishStage, TPublishStage::psUpload);
        TEventPublishProcessLog l(&s, nullptr, 4, QStringLiteral("<b>x</b>"));
        EXPECT_EQ(l.ActionState, 4);
        // The message is kept as given: its markup is neither escaped nor stripped.
        EXPECT_EQ(l.LogMsg, QStringLiteral("<b>x</b>"));
    }
    EXPECT_EQ(TEventAfterOpenProject(&s, prj).ProjectFolder, prj);
    {
        // The third argument is IsFolder and the fourth MustCloseMetaDb; opposite values tell them
        // apart.
        TEventEnsureFileIsNotLocked e(&s, QStringLiteral("/a"), true, false);
        EXPECT_EQ(e.FilePath, QStringLiteral("/a"));
        EXPECT_TRUE(e.IsFolder);
        EXPECT_FALSE(e.MustCloseMetaDb);
    }
    {
        TEventNeedRetrieveDocProperties e(&s, QStringLiteral("/a.docx"), std::any(7), TFileOperationType::fotSaveFile);
        EXPECT_EQ(e.DocFullName, QStringLiteral("/a.docx"));
        // The document object travels as std::any. The cast succeeds only for exactly the type put
        // in, here int, and otherwise throws std::bad_any_cast.
        EXPECT_EQ(std::any_cast<int>(e.DocObj), 7);
        EXPECT_EQ(e.SourceFileSituation, TFileOperationType::fotSaveFile);
    }
    {
        TEventFileRenamed e(&s, TFileSelectorType::dstFileSwitcher, prj);
        EXPECT_EQ(e.SelectorType, TFileSelectorType::dstFileSwitcher);
        EXPECT_EQ(e.ProjectFolder, prj);
    }
    EXPECT_EQ(TEventOutlineStructChanged(&s, prj).ProjectFolder, prj);
    EXPECT_EQ(TEventFtsIndexStatusChanged(&s, prj, TFtsIndexStatus::fisEnded).Status, TFtsIndexStatus::fisEnded);
    // The list is a single string with a line break after each path, the last one included, and it
    // is stored unchanged.
    EXPECT_EQ(TEventDocsImported(&s, prj, QStringLiteral("/a\n/b\n")).FilePathList, QStringLiteral("/a\n/b\n"));
    // Takes no sender, so the name is the first argument, as with TEventAutoSaveProject.
    EXPECT_EQ(TEventBeforeMSWordDocClose(QStringLiteral("/a.docx")).DocFullName, QStringLiteral("/a.docx"));
    {
        // The project folder comes before the file here, whereas TEventNeedOpenDocInMainTabs takes
        // the document path first.
        TEventNeedOpenDocInProjectWorkspace e(&s, prj, QStringLiteral("/prj/a"), true);
        EXPECT_EQ(e.ProjectFolder, prj);
        EXPECT_EQ(e.FilePath, QStringLiteral("/prj/a"));
        EXPECT_TRUE(e.OpenInNewTab);
    }
    EXPECT_TRUE(TEventEnterFullScreenMode(&s, prj, true).IsFullScreen);
    EXPECT_EQ(TNeedSwitchNavViewType(&s, TNavViewType::nvtGroupByTag).NavViewType, TNavViewType::nvtGroupByTag);
    {
        TEventBeforeOpeningFileInMainTabs e(&s, prj, QStringLiteral("/prj/a"));
        EXPECT_EQ(e.ProjectFolder, prj);
        EXPECT_EQ(e.FilePath, QStringLiteral("/prj/a"));
    }
    // The sender is the only argument, so it is what gets checked here.
    EXPECT_EQ(TEventNeedOpenNewMainWindow(&s).Sender, &s);
}
