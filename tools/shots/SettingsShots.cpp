// Pictures of the settings tabs, the website settings page, the backup dialog, the release notes
// (dialog and tab), the error report dialog and the About dialog, each filled with sample values.
#include "ShotRegistry.h"

#include "app/EndUserBug.h"
#include "app/IssueUpload.h"
#include "app/forms/AppActions.h"
#include "app/forms/BackupForm.h"
#include "app/forms/IssueUploadForm.h"
#include "app/forms/VersionCheckForm.h"
#include "data/project/WorkSpaceContext.h"
#include "ui/QzUIScaleHelper.h"
#include "views/GlobalSettingsTab.h"
#include "views/ProjectSettingsEditor.h"
#include "views/VersionCheckTab.h"
#include "views/WebsiteSettingsPages.h"
#include "workspace/WorkspaceHooks.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

// One context shared by the project and website settings shots. It is made on the first call and
// lives until the program exits, so the pages may keep its address. It has no project manager, and
// the path is only a name: this code creates no such folder.
TWorkSpaceContext* sampleProject()
{
    static TWorkSpaceContext ctx(QStringLiteral("/home/writer/Books/The Long Winter"), nullptr);
    return &ctx;
}

// Shared by the release notes dialog and the release notes tab, so both pictures show the same
// text. It is a plain char string, which is why its users convert it with fromUtf8.
const char* cNotes = "<h2>Quirewright 0.2</h2><p>What is new in this version:</p><ul>"
                     "<li>Backups of a whole project into one zip file</li>"
                     "<li>Project settings: notes and the auto-save interval</li>"
                     "<li>Faster outline with 10,000 documents</li></ul>"
                     "<p>Read the <a href=\"https://quirewright.invalid/manual\">manual</a> for details.</p>";

} // namespace

QUIRE_SHOT(SettingsGlobalTab, 900, 420)
{
    // Each shot that needs the hooks installs them itself, because a shot can be drawn alone by
    // naming it on the command line and so can't count on an earlier one. In a full run the call
    // is therefore made several times.
    WorkspaceHooks::Install();
    auto* tab = TfrmBase::CreateForm<TfrmGlobalSettingsTab>(nullptr, nullptr, nullptr, nullptr, nullptr);
    // The cast gives null if the first page is missing or of another type. The tab is then drawn
    // with its fields as they are, and no error is raised.
    if (auto* page = qobject_cast<TfrmConnectionGlobalSettings*>(tab->Client->PageForm(0))) {
        page->edtProxyServer->setText(QStringLiteral("127.0.0.1"));
        page->edtProxyPort->clear(); // shows its prompt
    }
    return tab;
}

QUIRE_SHOT(SettingsProjectTab, 900, 520)
{
    WorkspaceHooks::Install();
    auto* tab = TfrmBase::CreateForm<TfrmProjectSettingsEditor>(nullptr, nullptr, nullptr, sampleProject(), nullptr);
    // The label is set by hand because this shot doesn't call OpenFile on the tab.
    tab->lblProjectName->setText(sampleProject()->ProjectFolder());
    if (auto* page = qobject_cast<TfrmProjectSettingsGeneral*>(tab->PageForm(0))) {
        page->memNotes->setPlainText(QStringLiteral("Draft 2 due in March.\nAsk Maria about the map of the valley."));
        page->edtAutoSaveInterval->setValue(15);
    }
    return tab;
}

QUIRE_SHOT(SettingsWebsiteGeneration, 760, 560)
{
    WorkspaceHooks::Install();
    auto* page =
        TfrmBase::CreateForm<TfrmProjectSettingsWebsiteGen>(true, nullptr, nullptr, nullptr, sampleProject(), nullptr);
    page->edtSiteName->setText(QStringLiteral("The Long Winter"));
    // The doubled backslash is one in the field, which shows images\logo.png.
    page->edtSiteLogo->setText(QStringLiteral("images\\logo.png"));
    // Emptied on purpose, like the analytics field below, so that the picture shows optional
    // fields next to filled ones whatever the page put there when it was created.
    page->edtFavicon->clear();
    page->edtHomePageFile->setText(QStringLiteral("Home.docx"));
    page->edtGAId->clear();
    page->memPageFooterCopyrightText->setPlainText(QStringLiteral("© 2026 A. Writer. All rights reserved."));
    page->chkIncludeBacklink->setChecked(true);
    return page;
}

QUIRE_SHOT(SettingsWebsiteThemes, 760, 360)
{
    WorkspaceHooks::Install();
    return TfrmBase::CreateForm<TfrmProjectSettingsWebsiteThemes>(true, nullptr, nullptr, nullptr, sampleProject(),
                                                                  nullptr);
}

QUIRE_SHOT(BackupDialog, 620, 380)
{
    // The date and time are passed in and fixed, so that whatever the dialog derives from them is
    // the same in every run.
    auto* dlg = new TfrmBackup(QStringLiteral("/home/writer/Books/The Long Winter"), QString(),
                               QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0)));
    dlg->memComments->setPlainText(QStringLiteral("Before restructuring part two."));
    return dlg;
}

// The writer's scale of 1.5 reaches the dialog: its fonts, its size and its buttons.
QUIRE_SHOT(BackupDialogScale15, 930, 570)
{
    // The scale belongs to the whole process, so the old value is kept here and put back as soon
    // as the dialog is built. Without that, every later shot of the run would be drawn at 1.5. The
    // dialog must pick the scale up in its constructor, since the setting is back to normal before
    // it is shown. The registered size follows the same factor: 620 x 380 becomes 930 x 570.
    const float before = UIScaleHelper().UserCustomScale();
    UIScaleHelper().SetUserCustomScale(1.5f);
    auto* dlg = new TfrmBackup(QStringLiteral("/home/writer/Books/The Long Winter"), QString(),
                               QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0)));
    UIScaleHelper().SetUserCustomScale(before);
    dlg->memComments->setPlainText(QStringLiteral("Before restructuring part two."));
    return dlg;
}

QUIRE_SHOT(ReleaseNotesDialog, 720, 480)
{
    auto* dlg = new TfrmQzVersionCheck();
    // Names ending in .invalid are reserved and never resolve, so a request to this address could
    // reach no server. The notes are passed in directly, with the older version before them and
    // the newer one after.
    dlg->Prepare(QStringLiteral("https://service.quirewright.invalid"), QStringLiteral("quirewright-desktop-linux"),
                 QStringLiteral("0.1.0.0"), QString::fromUtf8(cNotes), QStringLiteral("0.2.0.0"));
    return dlg;
}

QUIRE_SHOT(ReleaseNotesTab, 900, 480)
{
    WorkspaceHooks::Install();
    auto* tab = TfrmBase::CreateForm<TfrmVersionCheckTab>(nullptr, nullptr, nullptr, nullptr, nullptr);
    // The notes travel as an argument of OpenFile, and the file name is only a label for the tab;
    // the empty second argument means that no project folder belongs to it.
    tab->OpenFile(QStringLiteral("VersionCheck.Virtual_Unclassified"), QString(), false, false,
                  QString::fromUtf8(cNotes), TFileViewMode::fvmDocContent);
    return tab;
}

QUIRE_SHOT(ErrorReportDialog, 760, 560)
{
    // Init comes first, so that the sample values assigned below are the ones in place when the
    // dialog is built. These are static settings and stay changed for the rest of the run.
    TIssueUploadGlobalSettings::Init();
    TIssueUploadGlobalSettings::ProductName = QStringLiteral("quirewright");
    TIssueUploadGlobalSettings::ServerUri = QStringLiteral("https://service.quirewright.invalid/api");
    TIssueUploadGlobalSettings::SupportEmail = QStringLiteral("support@quirewright.invalid");
    // The report is made from ready text: no exception is raised and no details of the real
    // machine are collected, so the picture shows the same system and call stack everywhere.
    auto bug = std::make_shared<TEndUserBug>(
        QStringLiteral("[writer] FAKE error for submitting system info"), QString(), QStringLiteral("0.1.0.0"),
        QStringLiteral("date/time   : 2026-12-14 09:30:00\nexception   : EFakeExceptionGetSysInfo\n"
                       "message     : [writer] FAKE error for submitting system info\nversion     : 0.1.0.0\n"
                       "os          : Debian GNU/Linux 12 (bookworm)\n\nmain thread:\n"
                       "  quirewright+0x1a2b3c  TdmAppActions::UploadSystemInfo\n"
                       "  quirewright+0x1a2c00  QzCallbackGuard::Invoke\n"));
    // The message repeats the subject, so both carry the same sentence. It is set before the
    // dialog receives the report.
    bug->ErrorMsg = bug->IssueSubject;
    return new TfrmIssueUpload(bug);
}

QUIRE_SHOT(AboutDialog, 0, 0)
{
    return new TfrmAbout(nullptr);
}
