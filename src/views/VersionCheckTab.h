#pragma once

// The version check in a tab ("VersionCheck.Virtual_Unclassified"): the release notes of the newest
// version, given by the automatic check or downloaded, with the choice to skip that version.

#include "workspace/FileEditors.h"

#include <functional>

class QMenu;
class QPushButton;
class QToolButton;
class TReleaseNotesPanel;

class TfrmVersionCheckTab : public TfrmBaseEditor
{
    Q_OBJECT
public:
    TfrmVersionCheckTab(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                        TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    static bool SupportsMetadata() { return false; }
    static bool IsVirtualFileEditor() { return true; }

    /// The extra parameter is the prefetched release notes (shown once, then forgotten), or empty.
    bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                  const QString& AExtraParam, TFileViewMode aFileOpenMode) override;
    QString GetCaptionForTabHeader(const QString& aFilePath, TAppContext* aAppCtx) const override;
    QString GetUrlForAddressBar() const override;

    /// Shows the prefetched notes once, else downloads them.
    void LoadReleaseNotes();
    /// Asks, then skips the latest version and closes the tab.
    void SkipThisVersion();
    std::function<bool(const QString&)> Confirm;

    TReleaseNotesPanel* pnlBrowser = nullptr;
    QPushButton* btnSkipThisVer = nullptr;
    QToolButton* btnMore = nullptr;
    QMenu* pmBrowser = nullptr;
    QAction* actReload = nullptr;
    QAction* actCopyAll = nullptr;

private:
    QString FServer, FProdId, FVersion, FPrefetchedHtml;
};
