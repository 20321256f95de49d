/*
 * Adds what website targets need to the publish page: a public address row, checks of the target
 * and ways to change it. ShowDestination fills both rows and caches the trimmed address in
 * FWebsiteUrl, which OpenPublicAddress later opens. Each EditDestination path changes the
 * project's own settings object, then redraws the label and saves the list, in that order. The
 * local folder page replaces the server check with a folder check and reacts to the compile's
 * progress by opening a preview; the server pages differ only in the protocol they return.
 */
#include "publish/forms/BaseWebsitePublish.h"

#include "foundation/QzAppHooks.h"
#include "app/AppContext.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "data/publish/SQLPublishProcess.h"
#include "foundation/QzCallbackGuard.h"
#include "publish/PublishAppUtils.h"
#include "publish/forms/PublishDialogs.h"
#include "ui/QzHtmlUtils.h"
#include "ui/QzUiUtils.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
const QString kWhere = QStringLiteral("website publish page");

} // namespace

TfrmBaseWebsitePublish::TfrmBaseWebsitePublish(QObject* AOwner, TAppContext* aAppCtx,
                                               std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                               TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBasePublishForm(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    // The base constructor has already created the label, so only its text changes here. The
    // address row is appended to lytClient and so appears below the destination.
    lblDestination->setText(QStringLiteral("Target Server:"));
    pnlPublicAddr = new QWidget(pnlClient);
    auto* h = new QHBoxLayout(pnlPublicAddr);
    h->setContentsMargins(0, 0, 0, 0);
    lblPublicAddr = new QLabel(QStringLiteral("Public Web Address:"), pnlPublicAddr);
    lblPublicAddrValue = new QLabel(pnlPublicAddr);
    lblPublicAddrValue->setObjectName(QStringLiteral("lblPublicAddrValue"));
    lblPublicAddrValue->setTextFormat(Qt::RichText);
    lblPublicAddrValue->setToolTip(QStringLiteral("Click to open in browser"));
    lblPublicAddrValue->setText(QStringLiteral("<span style=\"color: red\">Not set yet<span>"));
    // As with the destination value, a long address is cut at the page's width and does not widen
    // the page.
    lblPublicAddrValue->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(lblPublicAddr);
    h->addWidget(lblPublicAddrValue, 1);
    lytClient->addWidget(pnlPublicAddr);
    connect(lblPublicAddrValue, &QLabel::linkActivated, this,
            QzCallbackGuard::Guard(kWhere, [this](const QString&) { OpenPublicAddress(); }));
}

// The base step runs first and its result is not needed, as it only copies output fields and
// accepts. The default folder is filled in only after the target check passes: a rejected target
// keeps its empty subfolder, an accepted one gets "Writings", and a value such as "Blog" is left
// as it is.
bool TfrmBaseWebsitePublish::ValidateSettings(TPublishSettings& aSettings, bool aShowMessage)
{
    TfrmBasePublishForm::ValidateSettings(aSettings, aShowMessage);
    if (!ValidateTargetSettings(aSettings, aShowMessage))
        return false;
    if (aSettings.SubFolderToCompile().isEmpty())
        aSettings.SetSubFolderToCompile(QStringLiteral("Writings"));
    return true;
}

// All four values must be present. With server, user and password filled in but port 0 the check
// still fails. The message appears only when asked for, so a caller can test the settings
// silently.
bool TfrmBaseWebsitePublish::ValidateTargetSettings(const TPublishSettings& aSettings, bool aShowMessage)
{
    if (!aSettings.ServerAddress().isEmpty() && !aSettings.UserName().isEmpty() && !aSettings.Password().isEmpty()
        && aSettings.ServerPortNum() > 0)
        return true;
    if (aShowMessage)
        TAppUtils::ShowToast(
            QzAppHooks::Tr("lngPlzSetRemoteFileServer", "Upload settings for the remote server is not set!"),
            TNotificationType::ntError, 5000);
    return false;
}

QString TfrmBaseWebsitePublish::DestinationLink(const TPublishSettings& aSettings) const
{
    return aSettings.GenerateUploadTargetSummary();
}

// Must run again after every change of the settings, because a click on the address uses the copy
// cached here and not the settings. The "click to open" hint is added only when there is an
// address to open.
void TfrmBaseWebsitePublish::ShowDestination(TPublishSettings& aSettings)
{
    TfrmBasePublishForm::ShowDestination(aSettings);
    FWebsiteUrl = aSettings.WebsiteUrl().trimmed();
    QString html = MakeLinkOrNotSetHtml(aSettings.WebsiteUrl(), aSettings.WebsiteUrl());
    if (!FWebsiteUrl.isEmpty())
        html += QStringLiteral(" (") + TQzHtmlUtils::WrapAsGraySpan(QzAppHooks::Tr("lngClickToOpen", "click to open"))
            + QStringLiteral(")");
    lblPublicAddrValue->setText(html);
}

// Ignores the clicked link and uses FWebsiteUrl, so nothing happens before ShowDestination has
// cached an address.
void TfrmBaseWebsitePublish::OpenPublicAddress()
{
    if (FWebsiteUrl.isEmpty() || !AppCtx() || !AppCtx()->Sys)
        return;
    // Only a web address is handed to the desktop.
    if (TQzHtmlUtils::ClassifyLink(FWebsiteUrl) != TLinkKind::lkWeb)
        return;
    QzUiUtils::TScopedBusyCursor busy;
    AppCtx()->Sys->ShellOpenUrl(FWebsiteUrl);
}

// The link is ignored, so the button and the label both open the editor. The dialog works on the
// project's settings object itself; when it answers false, the method leaves without redrawing or
// saving.
void TfrmBaseWebsitePublish::EditDestination(const QString&)
{
    TPublishSettings* settings = GetPublishSettings();
    if (!settings)
        return;
    QString address;
    if (!PublishDialogs::ShowRemoteServerSettingsEditorDialog(address, *settings, AppCtx(), GetWorkspaceCtx(),
                                                              GetSupportedFileServerProtocol(), this))
        return;
    ShowDestination(*settings);
    SavePublishSettings();
}

// ---- to a local folder ----

TfrmLocalFolderWebsitePublish::TfrmLocalFolderWebsitePublish(QObject* AOwner, TAppContext* aAppCtx,
                                                             std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                             TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseWebsitePublish(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    lblDestination->setText(QStringLiteral("Target Folder:"));
    // The row is hidden, not removed, so the inherited ShowDestination can still write to its
    // label.
    pnlPublicAddr->setVisible(false);
    // The default chooser captures this page, which owns the function, so the capture cannot
    // outlive it. SetFolderChooser replaces it as a whole.
    FChooseFolder = [this](QString& folder) {
        return PublishDialogs::ShowLocalOutputFolderChooserDialog(folder, GetProjectFolder(), this);
    };
}

// Takes the place of the server check, so this page can publish with no server, user, password or
// port set.
bool TfrmLocalFolderWebsitePublish::ValidateTargetSettings(const TPublishSettings& aSettings, bool aShowMessage)
{
    if (!aSettings.LocalTargetFolder().isEmpty())
        return true;
    if (aShowMessage)
        TAppUtils::ShowToast(QzAppHooks::Tr("lngPlzSelTargetFolder", "Please select the target folder!"),
                             TNotificationType::ntError, 5000);
    return false;
}

// The comparison ignores case: with "D:\Site" stored, choosing "d:\site" returns false and leaves
// the stored spelling. Choosing nothing while nothing is stored also counts as equal.
bool TfrmLocalFolderWebsitePublish::ApplyChosenFolder(const QString& aFolder)
{
    TPublishSettings* settings = GetPublishSettings();
    if (!settings || aFolder.compare(settings->LocalTargetFolder(), Qt::CaseInsensitive) == 0)
        return false;
    settings->SetLocalTargetFolder(aFolder);
    ShowDestination(*settings);
    SavePublishSettings();
    return true;
}

void TfrmLocalFolderWebsitePublish::EditDestination(const QString& aLink)
{
    // A non-empty link means the label was clicked, so the folder is shown and the settings stay
    // untouched. The edit button sends an empty link and falls through to the chooser.
    if (!aLink.isEmpty()) {
        TQzHtmlUtils::TryShowLinkedFileInExplorer(aLink);
        return;
    }
    TPublishSettings* settings = GetPublishSettings();
    if (!settings)
        return;
    // Serves as both input and output: the chooser starts from the stored folder and overwrites it
    // with the choice. It is a copy, so a cancelled choice changes nothing in the settings.
    QString folder = settings->LocalTargetFolder();
    if (FChooseFolder && FChooseFolder(folder))
        ApplyChosenFolder(folder);
}

// The base call comes first, so the log is up to date before the browser opens. Both conditions
// must hold: other states of the compile stage, or the same state reported under another stage,
// open nothing.
void TfrmLocalFolderWebsitePublish::UpdateFromPublishProcess(const TSQLPublishProcess& aRecord, qint32 aState,
                                                             TPublishStage aStage)
{
    TfrmBaseWebsitePublish::UpdateFromPublishProcess(aRecord, aState, aStage);
    if (aStage == TPublishStage::psCompile && aState == PublishState::LocalOutputReady)
        PreviewSiteInBrowser();
}

// Derives the site root from the project folder and looks there for the default document, so it is
// meant to run once the compile has written its output. The busy cursor object lives until the
// method returns and so covers the search as well as the preview call.
void TfrmLocalFolderWebsitePublish::PreviewSiteInBrowser()
{
    if (!AppCtx())
        return;
    QzUiUtils::TScopedBusyCursor busy;
    const QString prj = GetProjectFolder();
    const QString siteRoot = TAppUtils::GetProjectWebsiteRootFolder(prj);
    TPublishAppUtils::PreviewFileInBrowser(prj, siteRoot, TAppUtils::FindFolderDefaultDocument(siteRoot), *AppCtx());
}
