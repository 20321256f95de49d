#pragma once

// The website pages of the publish tab: to a local folder, to an SFTP server, to an FTP server. The
// local-folder target's output fields are the master of the upload targets', copied to them on
// every validation, so the upload pages compile into the folder chosen on the local-folder page.

#include "publish/forms/BasePublishForm.h"

class TfrmBaseWebsitePublish : public TfrmBasePublishForm
{
    Q_OBJECT
public:
    TfrmBaseWebsitePublish(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                           TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);

    TPublishType GetSupportedPublishType() const override { return TPublishType::ptWebsite; }
    /// The base's step, then the target's own check; an empty `SubFolderToCompile` becomes
    /// "Writings" (stored with the next save of the project data).
    bool ValidateSettings(TPublishSettings& aSettings, bool aShowMessage) override;
    /// Server, user, password and a port above 0 set.
    virtual bool ValidateTargetSettings(const TPublishSettings& aSettings, bool aShowMessage);
    void ShowDestination(TPublishSettings& aSettings) override;
    /// The protocol's server settings editor; the settings are saved when it answers OK.
    void EditDestination(const QString& aLink) override;

    QWidget* pnlPublicAddr = nullptr;
    QLabel* lblPublicAddr = nullptr;
    QLabel* lblPublicAddrValue = nullptr;

protected:
    QString DestinationLink(const TPublishSettings& aSettings) const override;
    /// Opens the public address in the browser.
    void OpenPublicAddress();
    QString FWebsiteUrl;
};

class TfrmLocalFolderWebsitePublish : public TfrmBaseWebsitePublish
{
    Q_OBJECT
public:
    TfrmLocalFolderWebsitePublish(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                  TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);

    TFileServerProtocol GetSupportedFileServerProtocol() const override { return TFileServerProtocol::fspNone; }
    TPublishStages GetPublishActions() const override { return {TPublishStage::psCompile}; }
    /// A chosen local folder (the temporary one does not count).
    bool ValidateTargetSettings(const TPublishSettings& aSettings, bool aShowMessage) override;
    /// The link shows the folder in the file manager; the edit button chooses the folder.
    void EditDestination(const QString& aLink) override;
    /// The base's, then the generated home page opens in the browser each time the compile's
    /// local output becomes ready.
    void UpdateFromPublishProcess(const TSQLPublishProcess& aRecord, qint32 aState, TPublishStage aStage) override;
    /// Stores a newly chosen folder (a folder equal to the stored one, ignoring case, saves nothing);
    /// true when it stored.
    bool ApplyChosenFolder(const QString& aFolder);
    /// Opens the site's home page through the preview server.
    virtual void PreviewSiteInBrowser();

    /// How a folder is chosen (tests replace it): true with the folder when one was chosen.
    using TFolderChooser = std::function<bool(QString& aFolder)>;
    void SetFolderChooser(TFolderChooser aChooser) { FChooseFolder = std::move(aChooser); }

private:
    TFolderChooser FChooseFolder;
};

class TfrmSftpWebsitePublish : public TfrmBaseWebsitePublish
{
    Q_OBJECT
public:
    using TfrmBaseWebsitePublish::TfrmBaseWebsitePublish;
    TFileServerProtocol GetSupportedFileServerProtocol() const override { return TFileServerProtocol::fspSFTP; }
};

class TfrmFtpWebsitePublish : public TfrmBaseWebsitePublish
{
    Q_OBJECT
public:
    using TfrmBaseWebsitePublish::TfrmBaseWebsitePublish;
    TFileServerProtocol GetSupportedFileServerProtocol() const override { return TFileServerProtocol::fspFTP; }
};
