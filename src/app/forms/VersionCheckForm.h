#pragma once

// The release notes of a new version: the panel that shows them (downloaded in the background or
// given), and the "Version Check" dialog around it. Links in the notes come from the network, so
// only web and mail links are opened, and the panel runs no scripts.

#include <QDialog>
#include <QPointer>
#include <QTextBrowser>

#include <functional>
#include <memory>

class QMenu;
class QPushButton;
class QToolButton;
class TQzVersionCheckerHelper;

class TReleaseNotesPanel : public QTextBrowser
{
    Q_OBJECT
public:
    explicit TReleaseNotesPanel(QWidget* parent = nullptr);
    ~TReleaseNotesPanel() override;

    /// Where the notes are downloaded from (also the panel's base address).
    void SetSource(const QString& aServer, const QString& aVer, const QString& aProd);
    QString ReleaseNotesUrl() const { return FUrl; }
    /// Shows the HTML as it is.
    void ShowHtml(const QString& aHtml);
    /// Downloads the notes in the background into the panel; false (nothing started) while a
    /// download runs.
    bool LoadAsync();
    bool IsLoading() const;
    /// True for a link the panel opens: http, https and mailto.
    static bool IsOpenableLink(const QUrl& aUrl);
    /// Replaces how a link is opened (tests).
    std::function<void(const QUrl&)> OpenLink;

private:
    QString FServer, FVer, FProd, FUrl;
};

class TfrmQzVersionCheck : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQzVersionCheck(QWidget* parent = nullptr);

    /// Shows the given notes (the skip button only with a prefetched latest version), or downloads
    /// them; then shows the dialog modally. Answers the modal result.
    int ShowAsDialog(const QString& aServer, const QString& aProdId, const QString& aVerNum, bool aForceDlgStayOnTop,
                     const QString& aHtmlReleaseNotes, const QString& aPrefetchedVerNum);
    /// Prepares the dialog as ShowAsDialog does, without showing it.
    void Prepare(const QString& aServer, const QString& aProdId, const QString& aVerNum,
                 const QString& aHtmlReleaseNotes, const QString& aPrefetchedVerNum);
    bool SkipChosen() const { return FSkip; }
    /// Replaces the Yes/No question (tests).
    std::function<bool(const QString&)> Confirm;

    TReleaseNotesPanel* pnlBrowser = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnSkipThisVer = nullptr;
    QToolButton* btnMore = nullptr;
    QMenu* pmBrowser = nullptr;
    QAction* actReload = nullptr;
    QAction* actCopyAll = nullptr;
    QAction* actCopyUrl = nullptr;

private:
    bool FSkip = false;
};

namespace VersionCheckForm {
/// Shows the dialog; `aSkip` tells whether the user chose to skip the version.
int ShowVersionCheckDialog(const QString& aServer, const QString& aProdId, const QString& aVerNum, bool& aSkip,
                           QWidget* aDlgParentForm, bool aForceDlgStayOnTop, const QString& aHtmlReleaseNotes,
                           const QString& aPrefetchedVerNum);
/// The Yes/No question before a version is skipped.
bool ConfirmSkip(QWidget* parent);
} // namespace VersionCheckForm
