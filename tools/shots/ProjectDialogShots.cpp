// The project dialogs: the new-project folder chooser, the boxes of the opening checks and the
// chooser of a document template.
#include "ShotRegistry.h"

#include "app/AppUtils.h"
#include "app/forms/ProjectDialogs.h"
#include "data/MetadataDbMgr.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzThreadPool.h"
#include "ui/BaseAppListViewFormU.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>

namespace {
// Makes three empty project folders below one base folder in the system's temporary directory and
// returns the base. mkpath also succeeds when a folder is already there, so a second run reuses
// the folders of the first. Nothing is deleted here, so whatever else lies in the base folder
// stays.
QString SampleFolder()
{
    const QString base = QDir::tempPath() + QStringLiteral("/quire-shots-projects");
    for (const char* n : {"A Winter Novel", "Short Stories", "Thesis"})
        QDir().mkpath(base + u'/' + QString::fromLatin1(n));
    return base;
}
} // namespace

QUIRE_SHOT(ProjectNewFolderDialog, 760, 440)
{
    return ProjectDialogs::MakeNewProjectFolderDialog(SampleFolder());
}

// With a registered size of 0 x 0 the drawing loop in ShotMain.cpp gives the box its own size
// hint, at least 80 x 30, so the length of the text decides how large the picture gets.
QUIRE_SHOT(ProjectCheckManyFiles, 0, 0)
{
    // The count and the path are fixed text: no folder is scanned, and the picture is the same on
    // every machine.
    return ProjectDialogs::MakePromptBox(
        TPromptKind::pkWarning,
        QStringLiteral("This project folder has 12,480 files/subfolders and it might take a while to open. "
                       "Continue?\r\n\r\nProject folder: /home/writer/Documents/Archive"));
}

QUIRE_SHOT(ProjectCheckFolderTooLong, 0, 0)
{
    return ProjectDialogs::MakePromptBox(TPromptKind::pkError,
                                         QStringLiteral("The project folder is too long to be allowed by the system!"));
}

QUIRE_SHOT(ProjectCheckSubFolderTooLong, 0, 0)
{
    return ProjectDialogs::MakePromptBox(
        TPromptKind::pkError,
        QStringLiteral(
            "At least one of the subfolder in the project is too long to allow creating the metadata "
            "database file inside. The subfolder in question:\r\n\r\n/home/writer/Book/Writings/Part One/"
            "Chapter 12 - The very long night/Scene drafts\r\n\r\nPlease use a shorter project folder path."));
}

QUIRE_SHOT(ProjectCheckNestedProject, 0, 0)
{
    return ProjectDialogs::MakePromptBox(
        TPromptKind::pkWarning,
        QStringLiteral("The folder you're opening as a project folder is a subfolder of another project folder. "
                       "Continue?"));
}

QUIRE_SHOT(ProjectCheckMissingFolder, 0, 0)
{
    return ProjectDialogs::MakePromptBox(TPromptKind::pkError,
                                         QStringLiteral("The selected folder does NOT exist: /home/writer/Old Book"));
}

QUIRE_SHOT(ProjectOpenProgramQuestion, 0, 0)
{
    return ProjectDialogs::MakePromptBox(
        TPromptKind::pkQuestion,
        QStringLiteral("This file can run as a program. Open it anyway?\r\n\r\n/home/writer/Book/Research/setup.sh"));
}

QUIRE_SHOT(ProjectCheckParentOfProject, 0, 0)
{
    return ProjectDialogs::MakePromptBox(
        TPromptKind::pkWarning,
        QStringLiteral("The folder you're opening as a project folder is a parent folder of another project folder. "
                       "Continue?"));
}

QUIRE_SHOT(DocTemplateChooser, 290, 350)
{
    // A small project whose Templates folder holds the two default templates and three of the
    // writer's own; the managers live as long as the picture program.
    const QString prj = QDir::tempPath() + QStringLiteral("/quire-shots-templates/The Long Winter");
    // Clears what an earlier run left, so that a template dropped from the list below doesn't
    // linger in the chooser's folder. On a first run there is nothing to remove, which does no
    // harm.
    QDir(prj).removeRecursively();
    for (const char* f :
         {"New Document.docx", "Chapter Opening.docx", "Scene With Dialogue.docx", "Interview Notes.docx"}) {
        // The folder must exist before the open below, because QFile creates files but not their
        // directories. Repeating the call for each name costs little and changes nothing.
        QDir().mkpath(prj + QStringLiteral("/Templates"));
        QFile file(prj + QStringLiteral("/Templates/") + QString::fromLatin1(f));
        // One byte is enough for a file that is listed by name, but it isn't a valid Word
        // document, so these samples can't be opened as one. A file that can't be created is
        // skipped without a message and the shot is still drawn.
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
    }
    QDir().mkpath(prj + QStringLiteral("/Templates/New Folder"));
    QDir().mkpath(prj + QStringLiteral("/Writings"));
    // The order matters: the metadata manager takes the pool, the project manager takes both, and
    // the context takes the project manager. As statics they are made once, so calling the shot
    // again rebuilds the folder but keeps the same four objects.
    static auto* pool = new TQzThreadPool;
    static auto* meta = new TMetadataDbMgr(pool);
    static auto* projects = new TProjectDbMgr(pool, meta);
    static auto* ws = new TWorkSpaceContext(prj, projects);
    return ProjectDialogs::MakeDocTemplateSelectionDialog(nullptr, nullptr, ws, nullptr, QString(), false);
}
