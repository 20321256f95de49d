// The metadata sidebar of a project tab: the hint with nothing selected, the document page under
// and over its word target, the any-file page of a file and of a folder, and the tags frame
// wrapping its chips.
#include "ShotRegistry.h"

#include "data/QzDataHooks.h"
#include "app/AppContext.h"
#include "app/AppUtils.h"
#include "app/GlobalDataModule.h"
#include "app/PublishTargetGlobalsU.h"
#include "data/MetadataDb.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "views/DocMetadataSidebar.h"
#include "views/DocMetadataSubpanel.h"
#include "views/MainDocMetadataSubpanel.h"
#include "views/TagsContainerFrame.h"
#include "workspace/WorkspaceHooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>

namespace {

// The project on disk and the objects that serve it. Members are built in the order declared and
// destroyed in reverse, and that order matters: Ctx takes the address of Store, Prj is derived
// from Dir, and Ws uses the database manager of Ctx. Moving one above what it depends on would use
// an object that isn't built yet.
struct TSample
{
    QTemporaryDir Dir;
    TParamManager Store;
    TAppContext Ctx{QSize(1600, 900), &Store};
    QString Prj = Dir.path() + QStringLiteral("/The Long Winter");
    // Held by pointer because it is created at the end of the constructor, when the files it lists
    // exist.
    std::unique_ptr<TWorkSpaceContext> Ws;

    TSample()
    {
        WorkspaceHooks::Install();
        // The document page takes two registrations: one makes the class known, the other ties the
        // main document extension to its class name. Both are done before the first sidebar is
        // created, so that a chapter gets this page while the images get the any-file page.
        const auto page = ViewFormClassOf<TfrmMainDocMetadataSubpanel, TfrmBaseDocMetadataSubpanel>();
        TMetadataSubpanelClasses::GetInst().Register(page);
        TMetadataFormClassProvider::GetInst().RegisterFormClass(QzDataHooks::MainDocFileExt(), page.ClassName);
        for (const char* rel : {"Writings/Part One/Chapter 1 - The First Snow.docx",
                                "Writings/Part One/Chapter 2 - The Pass.docx", "Writings/Part Two/Default.docx"}) {
            const QString p = Prj + u'/' + QString::fromUtf8(rel);
            QDir().mkpath(QFileInfo(p).path());
            TAppUtils::CreateBlankMainDocFile(p);
        }
        QDir().mkpath(Prj + QStringLiteral("/Research/Maps"));
        QFile map(Prj + QStringLiteral("/Research/valley-map.png"));
        // The content is 48 * 1024 + 300 = 49,452 zero bytes, which gives the entry a size on disk
        // without being a real picture.
        if (map.open(QIODevice::WriteOnly))
            map.write(QByteArray(48 * 1024 + 300, '\0'));
        QFile pass(Prj + QStringLiteral("/Research/Maps/the-pass.png"));
        if (pass.open(QIODevice::WriteOnly))
            pass.write(QByteArray(20 * 1024, '\0'));
        Ctx.ProjectDbMgr->GetProjectDb(Prj, true);
        Ws = std::make_unique<TWorkSpaceContext>(Prj, Ctx.ProjectDbMgr.get());
        Ws->LoadProjectRootFSO(true, true, true);
    }
    // Takes a path relative to the project, with forward slashes. The result may be null, so
    // callers test it before they touch the metadata.
    TFileSysObjEx* Node(const char* rel)
    {
        const auto root = Ws->RootFso();
        return root ? root->FindByPath(Prj + u'/' + QString::fromUtf8(rel), true) : nullptr;
    }
};

TSample& Sample()
{
    // Built on first use and not at program start, as it needs the running application. The shots
    // here share it, so metadata written by one is still there for the next.
    static TSample s;
    return s;
}

// Selects the given entry and returns a new sidebar showing it; a null path stands for no
// selection. Metadata has to be changed before this call for the page to pick it up.
TfrmDocMetadata* Sidebar(const char* rel)
{
    TSample& s = Sample();
    auto* bar = TfrmBase::CreateForm<TfrmDocMetadata>(nullptr, &s.Ctx, nullptr, s.Ws.get(), nullptr);
    // The sidebar follows the workspace's selection when it is shown, so the sample selects there too.
    s.Ws->SetSingleSelectedPath(rel ? s.Prj + u'/' + QString::fromUtf8(rel) : QString());
    bar->HandleNewlySelectedFile(rel ? s.Node(rel) : nullptr);
    return bar;
}

// Fills the first chapter's metadata, with characters and pages derived from the words. For 1840
// of 2500 words that gives 9200 of 12,500 characters and 7 of 10 pages, as integer division drops
// the rest. Both document shots write the same row, so every field that differs between them must
// be set here.
TfrmDocMetadata* DocumentPage(int words, int target)
{
    TSample& s = Sample();
    TFileSysObjEx* node = s.Node("Writings/Part One/Chapter 1 - The First Snow.docx");
    if (node)
        if (auto row = node->MetaData()) {
            row->WordCount = words;
            row->TargetWordCount = target;
            row->CharCount = words * 5;
            row->TargetCharCount = target * 5;
            row->PageCount = words / 250;
            row->TargetPageCount = target / 250;
            row->PageDescription = QStringLiteral("Anna sees the first snow and knows the pass will close early.");
            row->Notes = QStringLiteral("Check the date of the first snow against the almanac.");
            // The star follows the target: 1840 of 2500 leaves it off, 3120 of 2500 turns it on.
            row->IsStarred = words >= target;
            row->BreakTypeToInsertBefore = TDocBreakType::dbtPageBreak;
        }
    return Sidebar("Writings/Part One/Chapter 1 - The First Snow.docx");
}

} // namespace

QUIRE_SHOT(MetadataSidebarNothingSelected, 300, 300)
{
    return Sidebar(nullptr);
}

QUIRE_SHOT(MetadataDocumentUnderTarget, 320, 700)
{
    return DocumentPage(1840, 2500);
}

QUIRE_SHOT(MetadataDocumentOverTarget, 320, 700)
{
    // Over the target in all three counts: 3120 words, 15,600 characters and 12 pages against
    // 2500, 12,500 and 10.
    return DocumentPage(3120, 2500);
}

QUIRE_SHOT(MetadataAnyFileOfAFile, 320, 460)
{
    if (TFileSysObjEx* node = Sample().Node("Research/valley-map.png"))
        if (auto row = node->MetaData())
            row->Notes = QStringLiteral("Drawn from the 1903 survey.");
    return Sidebar("Research/valley-map.png");
}

QUIRE_SHOT(MetadataAnyFileStarred, 320, 460)
{
    // The star is drawn from the program's icon font.
    if (!TdmGlobal::Instance()) {
        // Made only when no earlier shot has done so; the application object owns it from then on.
        auto* dm = new TdmGlobal(QCoreApplication::instance());
        dm->LoadIconFont();
    }
    if (TFileSysObjEx* node = Sample().Node("Research/Maps/the-pass.png"))
        if (auto row = node->MetaData())
            row->IsStarred = true;
    return Sidebar("Research/Maps/the-pass.png");
}

QUIRE_SHOT(MetadataAnyFileOfAFolder, 320, 460)
{
    return Sidebar("Research");
}

QUIRE_SHOT(MetadataTagsFrameWrapping, 260, 110)
{
    auto* frame = new TfraTagsContainer(nullptr);
    // The width is set before the tags arrive, so that the chips are wrapped for 260 pixels.
    frame->resize(260, 110);
    TStringTagList tags;
    // IDs run from 1 to 7 in the order of the names, which keeps them distinct without a database.
    int id = 1;
    for (const char* name : {"winter", "Anna", "the pass", "flashback", "needs research", "draft 2", "valley"})
        tags.Add(new TStringTag(id++, QString::fromUtf8(name)));
    frame->UpdateTags(tags, true);
    return frame;
}
