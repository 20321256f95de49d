/*
 * Shows release notes in a text browser inside a dialog that can also record the wish to skip a
 * version. Prepare hands server, version and product to the panel, which derives the notes'
 * address from them, and then either shows notes passed in or starts a background download. The
 * address has to be set first, since both the download and the resolving of relative links read
 * it. The skip choice stays in the dialog and is read once exec has returned.
 */
#include "app/forms/VersionCheckForm.h"

#include "app/QzVersionCheckerHelper.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzShellUtils.h"
#include "ui/QzHclUtilsU.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using QzAppHooks::Tr;

/// The notes' document: it loads nothing a name points at (a file, a device, an address), so a
/// picture or a style sheet named by the notes shows as nothing.
class TInertNotesDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    // The URL is left unnamed because the answer depends only on the resource type.
    QVariant loadResource(int type, const QUrl&) override
    {
        // A value that is not null: a null one would make the layout look for the name itself.
        if (type == QTextDocument::ImageResource) {
            // One transparent pixel, so a picture without a size given in the HTML takes up almost
            // no room.
            QImage blank(1, 1, QImage::Format_ARGB32);
            blank.fill(Qt::transparent);
            return blank;
        }
        return QVariant(QString());
    }
};

} // namespace

// ---- panel -----------------------------------------------------------------------------------------

TReleaseNotesPanel::TReleaseNotesPanel(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("pnlBrowser"));
    // The panel is the document's parent and so deletes it. It is installed before the style sheet
    // and the first text, because both are kept in the document.
    setDocument(new TInertNotesDocument(this));
    // With link opening off, a click does not navigate the browser but still emits anchorClicked,
    // which the handler below decides on.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // A default style sheet applies only to HTML set after it, so it comes before setHtml.
    document()->setDefaultStyleSheet(QStringLiteral("a { color: #0088cc; }"));
    setHtml(QStringLiteral("Checking for new version..."));
    OpenLink = [](const QUrl& url) { QzShellUtils::ShellOpen(url.toString(QUrl::FullyEncoded), true, false); };
    connect(this, &QTextBrowser::anchorClicked, this,
            QzCallbackGuard::Guard(QStringLiteral("release notes"), [this](const QUrl& link) {
                // Relative links are resolved against the notes' address: if that ends in
                // /notes/v2.html, a link to faq.html becomes /notes/faq.html. An absolute link
                // comes through unchanged.
                const QUrl url = FUrl.isEmpty() ? link : QUrl(FUrl).resolved(link);
                // Tested after resolving, because a relative link has no scheme of its own and
                // would be refused.
                if (IsOpenableLink(url) && OpenLink)
                    OpenLink(url);
            }));
}

TReleaseNotesPanel::~TReleaseNotesPanel() = default;

// A web link needs a host as well as its scheme, while mailto has no host and is judged by the
// scheme alone. Other schemes, such as file, are refused.
bool TReleaseNotesPanel::IsOpenableLink(const QUrl& aUrl)
{
    const QString s = aUrl.scheme().toLower();
    return aUrl.isValid()
        && (((s == QLatin1String("http") || s == QLatin1String("https")) && !aUrl.host().isEmpty())
            || s == QLatin1String("mailto"));
}

void TReleaseNotesPanel::SetSource(const QString& aServer, const QString& aVer, const QString& aProd)
{
    FServer = aServer;
    FVer = aVer;
    FProd = aProd;
    // FUrl is derived only here, so the parts are set together to keep the address in step with
    // them.
    FUrl = TQzVersionCheckerHelper::ReleaseNotesUrl(aServer, aVer, aProd);
}

void TReleaseNotesPanel::ShowHtml(const QString& aHtml)
{
    // Images and style sheets named by the notes are not fetched: the panel's document loads nothing.
    setHtml(aHtml);
}

bool TReleaseNotesPanel::IsLoading() const
{
    return TQzHclUtils::IsDownloadRunning(this);
}

bool TReleaseNotesPanel::LoadAsync()
{
    // Reload or F5 during a running download ends here and leaves the panel's text as it is.
    if (IsLoading())
        return false;
    // The server name is escaped because it goes into HTML: a "<" in it shows as text instead of
    // starting a tag.
    setHtml(Tr("lngCheckingInBackground", "Checking in background...") + QStringLiteral("<br>Server: ")
            + FServer.toHtmlEscaped());
    // A failed download shows the heading, the error in red, and a link to the notes' address.
    TQzHclUtils::AsyncDownloadAndShowHtml(
        FUrl, this,
        QStringLiteral("<h3>Error downloading new version info (Press Ctrl+C to copy the error message):</h3>"),
        QStringLiteral("<br>Make sure your Internet is not blocked. <a href=\"{{url}}\">Click here</a> to perform "
                       "the new version checking with your web browser instead."));
    return true;
}

// ---- dialog ----------------------------------------------------------------------------------------

TfrmQzVersionCheck::TfrmQzVersionCheck(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmQzVersionCheck"));
    setWindowTitle(QStringLiteral("Version Check"));
    auto* v = new QVBoxLayout(this);
    pnlBrowser = new TReleaseNotesPanel(this);
    v->addWidget(pnlBrowser, 1);
    auto* bar = new QHBoxLayout();
    btnMore = new QToolButton(this);
    btnMore->setText(QStringLiteral("..."));
    btnMore->setToolTip(QStringLiteral("More Options..."));
    btnMore->setPopupMode(QToolButton::InstantPopup);
    pmBrowser = new QMenu(this);
    actReload = pmBrowser->addAction(QStringLiteral("&Reload"));
    actReload->setShortcut(QKeySequence(Qt::Key_F5));
    actCopyAll = pmBrowser->addAction(QStringLiteral("&Copy All"));
    actCopyAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    actCopyUrl = pmBrowser->addAction(QStringLiteral("Copy &URL"));
    // Added to the dialog as well, so that F5 and Ctrl+Shift+C work while the menu is closed.
    addActions(pmBrowser->actions());
    btnMore->setMenu(pmBrowser);
    btnSkipThisVer = new QPushButton(QStringLiteral("&Skip This Version"), this);
    btnSkipThisVer->setToolTip(QStringLiteral("No longer prompt this version next time"));
    btnSkipThisVer->setVisible(false);
    btnCancel = new QPushButton(QStringLiteral("&Close"), this);
    bar->addWidget(btnMore);
    bar->addStretch(1);
    bar->addWidget(btnSkipThisVer);
    bar->addWidget(btnCancel);
    v->addLayout(bar);
    resize(720, 520);

    // Ignores the text it is given, because ConfirmSkip supplies the same wording itself.
    Confirm = [this](const QString&) { return VersionCheckForm::ConfirmSkip(this); };
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSkipThisVer, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("version check"), [this] {
                if (!Confirm(Tr("lngConfirmToSkipThisVersion",
                                "Confirm to skip this version? You won't be notified "
                                "again for this specific version.")))
                    return;
                // Skipping ends with the same Rejected result as Close, so this flag is what tells
                // them apart. It is set before reject because the caller reads it after exec.
                FSkip = true;
                reject();
            }));
    connect(actReload, &QAction::triggered, this,
            QzCallbackGuard::Guard(QStringLiteral("version check"), [this] { pnlBrowser->LoadAsync(); }));
    connect(actCopyAll, &QAction::triggered, this, QzCallbackGuard::Guard(QStringLiteral("version check"), [this] {
                QGuiApplication::clipboard()->setText(pnlBrowser->toPlainText());
            }));
    connect(actCopyUrl, &QAction::triggered, this, QzCallbackGuard::Guard(QStringLiteral("version check"), [this] {
                QGuiApplication::clipboard()->setText(pnlBrowser->ReleaseNotesUrl());
            }));
}

void TfrmQzVersionCheck::Prepare(const QString& aServer, const QString& aProdId, const QString& aVerNum,
                                 const QString& aHtmlReleaseNotes, const QString& aPrefetchedVerNum)
{
    pnlBrowser->SetSource(aServer, aVerNum, aProdId);
    if (!aHtmlReleaseNotes.isEmpty()) {
        pnlBrowser->ShowHtml(aHtmlReleaseNotes);
        // Set both ways, so preparing the same dialog again without a prefetched number hides the
        // button. The download branch leaves it as it was, which is hidden in a new dialog.
        btnSkipThisVer->setVisible(!aPrefetchedVerNum.isEmpty());
    } else {
        pnlBrowser->LoadAsync();
    }
}

int TfrmQzVersionCheck::ShowAsDialog(const QString& aServer, const QString& aProdId, const QString& aVerNum,
                                     bool aForceDlgStayOnTop, const QString& aHtmlReleaseNotes,
                                     const QString& aPrefetchedVerNum)
{
    Prepare(aServer, aProdId, aVerNum, aHtmlReleaseNotes, aPrefetchedVerNum);
    // Done before exec, since changing a window flag hides a window that is already visible.
    if (aForceDlgStayOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return exec();
}

namespace VersionCheckForm {

bool ConfirmSkip(QWidget* parent)
{
    // No is the default button, so pressing Enter by habit does not skip the version.
    return QMessageBox::question(parent, QApplication::applicationDisplayName(),
                                 Tr("lngConfirmToSkipThisVersion",
                                    "Confirm to skip this version? You won't be "
                                    "notified again for this specific version."),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

int ShowVersionCheckDialog(const QString& aServer, const QString& aProdId, const QString& aVerNum, bool& aSkip,
                           QWidget* aDlgParentForm, bool aForceDlgStayOnTop, const QString& aHtmlReleaseNotes,
                           const QString& aPrefetchedVerNum)
{
    TfrmQzVersionCheck dlg(aDlgParentForm);
    const int r = dlg.ShowAsDialog(aServer, aProdId, aVerNum, aForceDlgStayOnTop, aHtmlReleaseNotes, aPrefetchedVerNum);
    // Assigned whatever the result, so the caller's earlier value of aSkip has no effect.
    aSkip = dlg.SkipChosen();
    return r;
}

} // namespace VersionCheckForm
