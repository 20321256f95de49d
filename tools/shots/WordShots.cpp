// The word layer's forms: the settings check after a run, and a document open in a Writer tab.
#include "ShotRegistry.h"

#include "data/project/WorkSpaceContext.h"
#include "word/MSWordDataModule.h"
#include "word/MSWordSettingsCheck.h"
#include "word/forms/OfficeDocEditor.h"
#include "docx/NativeWordApplication.h"
#include "docx/QzMsWordUtils.h"
#include "workspace/MainTabs.h"
#include "workspace/WorkspaceHooks.h"
#include "word/forms/SettingsCheckView.h"
#include "word/forms/SplitAndImportWordDoc.h"
#include "views/Views.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

// Draws the settings check and the forms that handle Word documents. The check appears twice, once
// with a log written by hand, so the picture is the same on every machine, and once after a real
// run. The editor also appears twice: in a full main window with a real chapter opened in it, and
// alone in the state it has when Writer keeps its own window. Forms made here use fixed sample
// paths unless a file really has to be opened.
QUIRE_SHOT(SettingsCheckAfterRun, 760, 520)
{
    auto* view = TfrmBase::CreateForm<TfrmMSWordAppSettingsCheck>(static_cast<QObject*>(nullptr), nullptr,
                                                                  std::shared_ptr<IMainTabs>(), nullptr, nullptr);
    view->ClearLog();
    // The number after each text sets the kind of line: 5 is used for headings, 4 for passed
    // checks, 2 for the notice about fonts and 1 for the remaining lines.
    view->AddLogLine(QStringLiteral("Starting settings check at 2026-12-14T14:20:05"), 1);
    view->AddLogLine(QString(), 1);
    view->AddLogLine(QStringLiteral("Checking the LibreOffice installation"), 5);
    view->AddLogLine(QStringLiteral("==="), 1);
    view->AddLogLine(QStringLiteral("LibreOffice: /usr/bin/soffice"), 1);
    view->AddLogLine(QStringLiteral("Your LibreOffice Version: 7.4.7.2"), 1);
    view->AddLogLine(QString(), 1);
    view->AddLogLine(QStringLiteral("Checking a conversion through LibreOffice"), 5);
    view->AddLogLine(QStringLiteral("==="), 1);
    view->AddLogLine(QStringLiteral("UNO bridge to LibreOffice: OK"), 4);
    view->AddLogLine(QStringLiteral("Converting a .docx document: OK"), 4);
    view->AddLogLine(QString(), 1);
    view->AddLogLine(QStringLiteral("Checking fonts"), 5);
    view->AddLogLine(QStringLiteral("==="), 1);
    view->AddLogLine(
        QStringLiteral("Not installed: Caladea. Page counts of documents set in Calibri or Cambria may differ "
                       "from Word's (Debian: fonts-crosextra-carlito, fonts-crosextra-caladea)."),
        2);
    view->AddLogLine(QString(), 1);
    view->AddLogLine(QStringLiteral("Checking finished."), 1);
    // No run took place to change the caption, so it is set by hand to what the picture should
    // show after one.
    view->btnCheck->setText(QStringLiteral("Recheck Again"));
    return view;
}

// The check as it runs on this machine (the office, its conversion, the fonts).
QUIRE_SHOT(SettingsCheckRealRun, 760, 520)
{
    auto* view = TfrmBase::CreateForm<TfrmMSWordAppSettingsCheck>(static_cast<QObject*>(nullptr), nullptr,
                                                                  std::shared_ptr<IMainTabs>(), nullptr, nullptr);
    // Answers yes to whatever the check asks, so the run does not stop to wait for a user.
    view->Confirm = [](const QString&) { return true; };
    view->PerformSettingsCheck();
    view->btnCheck->setText(QStringLiteral("Recheck Again"));
    return view;
}

namespace {
// A small project with a chapter written by our own engine.
QString sampleChapter(const QString& projectFolder)
{
    // Creates missing parent folders too, and succeeds if the folder is already there.
    QDir().mkpath(projectFolder);
    const QString path = projectFolder + QStringLiteral("/Chapter 1 - The First Snow.docx");
    auto app = TNativeWordApplication::Create();
    // The empty document must be on disk first, because the next step opens it by its path.
    QzWordEngine::TQzMsWordUtils::CreateEmptyDocFileInDisk(app, path);
    TWordOpenArgs open;
    open.FileName = path;
    auto doc = app->Open(open);
    QzWordEngine::TQzMsWordUtils::SetDocumentContentAsPlainText(
        doc,
        QStringLiteral("Chapter 1\rThe first snow came early that year, before the last of the apples were in. "
                       "Anna watched it from the kitchen window, counting the days until the pass would close.\r"
                       "By morning the valley was white, and the road to town had vanished under the drifts."));
    // Saved explicitly before closing, since Close is passed false and the text would otherwise
    // rest on what that call does.
    doc->Save();
    doc->Close(false);
    return path;
}
} // namespace

// The program's window with a chapter open in a Writer tab: the office's own window inside the tab.
QUIRE_SHOT_X11(WordEditorInTab, 1100, 700)
{
    // The window is returned and goes on using the project and its files, so both are static. They
    // are destroyed in reverse order: the project first, then the folder it lies in.
    static QTemporaryDir dir;
    static TWorkSpaceContext project(dir.path() + QStringLiteral("/The Long Winter"), nullptr);
    const QString chapter = sampleChapter(project.ProjectFolder());
    // The hooks and both sets of forms are registered before the window is made and asked to open
    // the chapter, so that it can find the editor to use.
    WorkspaceHooks::Install();
    WordForms::RegisterEditorForms();
    Views::RegisterViews();
    // The module is held in a global and made only if none exists yet.
    if (!dmMSWord)
        dmMSWord = new TdmMSWord();
    auto* w = new TfrmMainTabs(nullptr);
    // Clears a maximised or full-screen state, under which the resize below would not give the
    // wanted size.
    w->setWindowState(Qt::WindowNoState);
    w->MarkFirstShowHandled();
    w->OpenStartPage();
    w->resize(1100, 700);
    w->show();
    // Handles the pending show and layout events, so the window is up and sized before the
    // document is opened in it.
    QCoreApplication::processEvents();
    w->OpenFileInContainer(chapter, project.ProjectFolder(), false, false, QString(), &project, nullptr,
                           TFileViewMode::fvmDocContent);
    return w;
}

// Where the office's window cannot live inside ours: the tab names the document and offers to raise
// or close Writer's own window.
QUIRE_SHOT(WordEditorOwnWindow, 900, 420)
{
    static TWorkSpaceContext project(QStringLiteral("/home/writer/Books/The Long Winter"), nullptr);
    auto* editor = TfrmBase::CreateForm<TfrmWordEditor>(static_cast<QObject*>(nullptr), nullptr,
                                                        std::shared_ptr<IMainTabs>(), &project, nullptr);
    // Naming the base class calls its version of OpenFile even where the editor has its own. The
    // tab gets its file name and project this way, and the next call sets what it shows.
    editor->TfrmBaseFileEditor::OpenFile(project.ProjectFolder() + QStringLiteral("/Chapter 1 - The First Snow.docx"),
                                         project.ProjectFolder(), false, false, QString(),
                                         TFileViewMode::fvmDocContent);
    editor->ShowDocPlace(false, QStringLiteral("Chapter 1 - The First Snow.docx"));
    return editor;
}

QUIRE_SHOT(SplitAndImportWordDoc, 0, 0)
{
    auto* form = new TfrmSplitAndImportWordDoc(nullptr);
    // The paths are only shown in the fields; nothing here starts the split, so the files need not
    // exist.
    form->edtSourceFile->setText(QStringLiteral("/home/writer/Manuscripts/The Long Winter - full draft.docx"));
    form->edtTarget->setText(QStringLiteral("/home/writer/Quirewright/The Long Winter"));
    return form;
}
