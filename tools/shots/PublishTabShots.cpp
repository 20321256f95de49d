// The publish tab with each target's page (the local-folder page after a finished run), the
// "Metadata to Excel" page, and the theme manager with two themes, over a sample project of its own.
#include "ShotRegistry.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppConfig.h"
#include "app/PublishTargetGlobalsU.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "data/publish/SQLPublishProcess.h"
#include "foundation/ParamManager.h"
#include "publish/forms/BaseWebsitePublish.h"
#include "publish/forms/MetadataToExcelPublish.h"
#include "publish/forms/ProjectPublishEditor.h"
#include "publish/forms/PublishForms.h"
#include "publish/forms/ThemeForms.h"
#include "publish/website/WebsiteThemeMgrU.h"
#include "workspace/WorkspaceHooks.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// Answers the application's questions with fixed values for Word documents and takes the global
// themes folder from its creator. That way the theme pages look into the sample's temporary folder
// and not into an installed one.
class TShotApp : public TBaseAppImpl
{
public:
    TShotApp(TQzEventBus& bus, TQzThreadPool& pool, QString themes)
        : TBaseAppImpl(bus, pool), FThemes(std::move(themes))
    {}
    QString GetMainDocFileExt() const override { return QStringLiteral(".docx"); }
    QString GetMainDocTypeName() const override { return QStringLiteral("Word Document (.docx)"); }
    QString GetProjectStyleTemplateFileName() const override { return QStringLiteral("Global-Styles.dotx"); }
    QString GetGlobalThemesRootFolder() const override { return FThemes; }

private:
    QString FThemes;
};

// Creates the parent folders first, as QFile won't. If the file can't be opened, nothing is
// written and no error is reported, so the caller can't tell.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

// Paints a rough web page as a theme's preview: a coloured band on top, a grey side column and
// lines of text as bars. Only the band's colour differs between the themes, which is what tells
// their previews apart.
void writePreview(const QString& path, const QColor& colour)
{
    QImage img(640, 400, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(0, 0, 640, 60, colour);
    p.fillRect(40, 100, 180, 260, QColor(0xEE, 0xEE, 0xEE));
    // Eight bars, 30 pixels apart, whose widths repeat in threes: i = 0, 1, 2 give 320, 280 and
    // 240 pixels at heights 110, 140 and 170. The last, i = 7, is 280 wide at 320.
    for (int i = 0; i < 8; ++i)
        p.fillRect(260, 110 + i * 30, 320 - (i % 3) * 40, 12, QColor(0xCC, 0xCC, 0xCC));
    // The painter has to finish before the image is saved, so that all the drawing is in it. The
    // file format follows from the path's extension, here .png.
    p.end();
    QDir().mkpath(QFileInfo(path).path());
    img.save(path);
}

/// A context with a sample project whose targets are set up as a writer would have them.
struct TSample
{
    // The order of these members matters, since they are initialised from top to bottom: Ctx takes
    // the address of Store, and Prj is derived from Dir's path.
    QTemporaryDir Dir;
    TParamManager Store;
    TAppContext Ctx{QSize(1400, 900), &Store};
    QString Prj = Dir.path() + QStringLiteral("/The Long Winter");
    // Filled last in the constructor, because it needs the project manager inside Ctx. It gets
    // only a plain pointer to that manager, so it must not outlive Ctx; being declared after it,
    // it is destroyed first.
    std::unique_ptr<TWorkSpaceContext> Ws;

    // Builds everything in order of need: theme files on disk, then hooks and factory, then the
    // application with its publish targets and forms, then the project's settings, and last the
    // workspace context.
    TSample()
    {
        const QString themes = Dir.path() + QStringLiteral("/Themes");
        writeFile(
            themes + QStringLiteral("/Bootstrap4DocsTheme/ThemeMetadata.json"),
            R"({"Author":"Quirewright","Version":"1.0","Description":"A documentation layout with a side menu, a table of contents and a search box."})");
        writePreview(themes + QStringLiteral("/Bootstrap4DocsTheme/ThemePreview.png"), QColor(0x34, 0x3A, 0x40));
        writeFile(
            themes + QStringLiteral("/Plain Paper/ThemeMetadata.json"),
            R"({"Author":"A. Writer","Version":"0.3","Description":"Wide margins and a serif type, for long reading."})");
        writePreview(themes + QStringLiteral("/Plain Paper/ThemePreview.png"), QColor(0x8A, 0x6D, 0x3B));
        QDir().mkpath(Prj + QStringLiteral("/Writings"));
        WorkspaceHooks::Install();
        // The factory is a static setting of the base class, so it holds for the whole process and
        // not just for this sample. It is set before the application object is made.
        TBaseAppImpl::SetWebsiteThemesMgrFactory(
            [](const QString& root) { return std::make_shared<TGlobalWebsiteThemesMgr>(root); });
        Ctx.App = std::make_shared<TShotApp>(*Ctx.GlobalEventBus, *Ctx.ThreadPool, themes);
        Ctx.App->RegisterPublishTargets();
        PublishForms::RegisterForms();
        auto data = Ctx.ProjectDbMgr->GetCachedProjectData(Prj, true);
        data->ActivatedTheme = QStringLiteral("Bootstrap4DocsTheme");
        TPublishSettingsList& list = data->PublishSettingsList;
        list.EnsureSettingsObjectExist(TPublishType::ptWebsite, TFileServerProtocol::fspNone)
            ->SetLocalTargetFolder(QStringLiteral("/home/writer/Sites/The Long Winter"));
        // A settings object is chosen by publish type and protocol together, so the website has
        // one for the local folder and another for SFTP. None is made here for FTP, which is why
        // that page can be shown as not set up.
        TPublishSettings* sftp = list.EnsureSettingsObjectExist(TPublishType::ptWebsite, TFileServerProtocol::fspSFTP);
        sftp->SetServerAddress(QStringLiteral("sftp.example.com"));
        sftp->SetServerPortNum(22);
        sftp->SetUserName(QStringLiteral("writer"));
        sftp->SetRemoteFolder(QStringLiteral("/var/www/winter"));
        sftp->SetWebsiteUrl(QStringLiteral("https://winter.example.com"));
        TPublishSettings* xl =
            list.EnsureSettingsObjectExist(TPublishType::ptMetadataToExcel, TFileServerProtocol::fspNone);
        xl->SetLocalTargetFolder(QStringLiteral("/home/writer/Exports"));
        xl->SetLocalTargetFileName(QStringLiteral("The Long Winter-Metadata.xlsx"));
        TPublishSettings* combined =
            list.EnsureSettingsObjectExist(TPublishType::ptCombinedWordDoc, TFileServerProtocol::fspNone);
        combined->SetLocalTargetFolder(QStringLiteral("/home/writer/Exports"));
        combined->SetLocalTargetFileName(QStringLiteral("The Long Winter-compiled.docx"));
        // Relative to the project folder, unlike the target folders above, which are absolute.
        combined->SetSubFolderToCompile(QStringLiteral("Writings/Part One"));
        Ws = std::make_unique<TWorkSpaceContext>(Prj, Ctx.ProjectDbMgr.get());
    }
};

// Builds the sample on first use, so runs that draw none of these shots create no folders. All the
// shots of the publish tab and the theme manager share the one object, so a change one of them
// makes to its configuration or project data is seen by those after it.
TSample& sample()
{
    static auto* s = new TSample;
    return *s;
}

TfrmProjectPublishEditor* publishTab(int page)
{
    TSample& s = sample();
    // The page number reaches the tab only through this configuration value, so it must be stored
    // before the form is created. Each call overwrites the number left by the previous shot.
    s.Ctx.Conf->SetParam(QString::fromLatin1(AppConfigKeys::confUserLastPublishTargetTabIdx), page);
    auto* tab = TfrmBase::CreateForm<TfrmProjectPublishEditor>(nullptr, &s.Ctx, std::shared_ptr<IMainTabs>(),
                                                               s.Ws.get(), nullptr);
    // The name is the project path with a suffix, as in "The Long Winter.Virtual_Publish"; the
    // sample creates no such file on disk.
    tab->OpenFile(s.Prj + QStringLiteral(".Virtual_Publish"), s.Prj, false, false, QString(),
                  TFileViewMode::fvmDocContent);
    // The target pages have to be there on return, because callers ask for them by index straight
    // away.
    tab->BuildTargetTabs();
    return tab;
}

// Writes the log of a made-up run into the page; nothing is published. The form must not be null.
void finishedRun(TfrmBasePublishForm* form)
{
    // Both columns are text because the array holds only strings; the loop below turns the first
    // into a number, so "103" becomes 103. A string that isn't a number would become 0, the value
    // of the ordinary progress lines.
    const char* lines[][2] = {{"0", "Target Root Folder: /home/writer/Sites/The Long Winter"},
                              {"0", "Processing: Part One/Chapter 1 - The First Snow.docx"},
                              {"0", "Processing: Part One/Chapter 2 - The Pass.docx"},
                              {"3", "Picture not found: images/map.png; File: Part Two/Chapter 3 - Thaw.docx"},
                              {"103", "Local output is ready for preview"},
                              {"104", "Generated 12 pages! Right click for actions"}};
    // A fixed time in place of the current one, so that the picture doesn't change from run to
    // run.
    form->AddLogLine(0, QStringLiteral("14/12/2026 23:40"));
    for (const auto& l : lines)
        form->AddLogLine(QByteArray(l[0]).toInt(), QString::fromUtf8(l[1]));
}

} // namespace

QUIRE_SHOT(PublishTabLocalFolderAfterRun, 980, 560)
{
    auto* tab = publishTab(0);
    finishedRun(tab->TargetForm(0));
    return tab;
}

QUIRE_SHOT(PublishTabSftp, 980, 560)
{
    auto* tab = publishTab(1);
    return tab;
}

QUIRE_SHOT(PublishTabFtpNotSet, 980, 560)
{
    return publishTab(2);
}

QUIRE_SHOT(PublishTabCombinedDocument, 980, 560)
{
    return publishTab(3);
}

QUIRE_SHOT(PublishTabMetadataToExcel, 980, 560)
{
    auto* tab = publishTab(4);
    // The page is looked up by the same index that was opened. If there is none, the tab is still
    // drawn, just without the two log lines.
    if (TfrmBasePublishForm* f = tab->TargetForm(4)) {
        f->AddLogLine(0, QStringLiteral("14/12/2026 23:42"));
        f->AddLogLine(104, QStringLiteral("Merged 38 documents! Right click for actions"));
    }
    return tab;
}

QUIRE_SHOT(ThemeManagerTwoThemes, 900, 560)
{
    // The two themes in the picture are the folders that the sample's constructor wrote, each with
    // its metadata and preview.
    TSample& s = sample();
    return TfrmBase::CreateForm<TfrmThemeMgr>(nullptr, &s.Ctx, std::shared_ptr<IMainTabs>(), s.Ws.get(), nullptr);
}
