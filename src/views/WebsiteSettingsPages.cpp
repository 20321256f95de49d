/*
 * Implements two project settings pages, one for the website's general fields and one that hosts a
 * theme manager widget. The first copies the project data row into its boxes when shown, marks
 * itself dirty on user edits, and copies the boxes back in ApplyUIToProjectData. While it is
 * dirty, showing it again does not reload the boxes. Its theme link opens the second page through
 * the navigating parent and is refreshed when a theme is activated. The second page gets its
 * widget from a replaceable factory and works without one.
 */
#include "views/WebsiteSettingsPages.h"

#include "data/QzDataHooks.h"
#include "app/AppGlobals.h"
#include "app/AppEvents.h"
#include "app/AppUtils.h"
#include "app/SettingsSaveUtils.h"
#include "data/project/ProjectDb.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileSysObjUtilsU.h"
#include "ui/QzDropDownFileChooserFormU.h"
#include "ui/QzUiApplication.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

using QzAppHooks::Tr;

TfrmProjectSettingsWebsiteGen::TfrmProjectSettingsWebsiteGen(bool aAsNestedForm, QObject* AOwner, TAppContext* aAppCtx,
                                                             std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                             TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseProjectSettingsSubForm(aAsNestedForm, AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx,
                                     aParent)
{
    setObjectName(QStringLiteral("frmProjectSettingsWebsiteGen"));
    lblCaption->setText(QStringLiteral("Project Settings > Website Generation"));
    auto* v = new QVBoxLayout(pnlClientBody);
    auto* form = new QFormLayout();
    // Makes a line edit with its object name and prompt; an empty prompt shows nothing.
    const auto edit = [this](const char* name, const QString& prompt) {
        auto* e = new QLineEdit(pnlClientBody);
        e->setObjectName(QString::fromLatin1(name));
        e->setPlaceholderText(prompt);
        return e;
    };
    edtSiteName = edit("edtSiteName", QStringLiteral("Usually displayed next to the logo"));
    edtSiteLogo = edit("edtSiteLogo", QString());
    edtFavicon = edit("edtFavicon", QStringLiteral("The icon displayed on the browser tab"));
    edtHomePageFile = edit("edtHomePageFile", QString());
    edtGAId = edit("edtGAId", QStringLiteral("Example: UA-12345678-1"));
    memPageFooterCopyrightText = new QPlainTextEdit(pnlClientBody);
    memPageFooterCopyrightText->setObjectName(QStringLiteral("memPageFooterCopyrightText"));
    memPageFooterCopyrightText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memPageFooterCopyrightText->setMaximumHeight(120);
    chkIncludeBacklink =
        new QCheckBox(QStringLiteral("Include 'Built with Quirewright' Backlink on Homepage"), pnlClientBody);
    // The label is made by hand because it needs a tooltip; addRow with a plain string would
    // create one without handing it over.
    auto* faviconLabel = new QLabel(QStringLiteral("Favicon:"), pnlClientBody);
    faviconLabel->setToolTip(QStringLiteral("The icon to show in the browser tab when viewing your site"));
    form->addRow(QStringLiteral("Site Name:"), edtSiteName);
    form->addRow(QStringLiteral("Site Logo:"), edtSiteLogo);
    form->addRow(faviconLabel, edtFavicon);
    form->addRow(QStringLiteral("Homge Page:"), edtHomePageFile);
    form->addRow(QStringLiteral("Google Analytics ID:"), edtGAId);
    form->addRow(QStringLiteral("Page Footer Copyright Text:"), memPageFooterCopyrightText);
    form->addRow(QString(), chkIncludeBacklink);
    v->addLayout(form);

    // The theme row: kept hidden, as the themes are chosen from the theme folder's own editor.
    pnlThemeRow = new QWidget(pnlClientBody);
    auto* tr = new QHBoxLayout(pnlThemeRow);
    tr->setContentsMargins(0, 0, 0, 0);
    tr->addWidget(new QLabel(QStringLiteral("Selected Theme:"), pnlThemeRow));
    lblThemeName = new QLabel(pnlThemeRow);
    lblThemeName->setToolTip(QStringLiteral("Click to change website theme"));
    // Rich text turns the anchor written by RefreshThemeLink into a link that sends linkActivated.
    lblThemeName->setTextFormat(Qt::RichText);
    tr->addWidget(lblThemeName, 1);
    pnlThemeRow->setVisible(false);
    v->addWidget(pnlThemeRow);
    v->addStretch(1);

    const QString g = QStringLiteral("website settings");
    // The desktop's arrow where its theme has one, else the style's own, which every desktop draws.
    const QIcon dropIcon = QIcon::fromTheme(QStringLiteral("go-down"), style()->standardIcon(QStyle::SP_ArrowDown));
    // The three boxes that name a file get a chooser button inside the box. The lambda copies the
    // pointer e, so each button opens the list for its own box.
    for (QLineEdit* e : {edtSiteLogo, edtFavicon, edtHomePageFile}) {
        QAction* drop = e->addAction(dropIcon, QLineEdit::TrailingPosition);
        drop->setToolTip(QStringLiteral("Choose a file of the website"));
        connect(drop, &QAction::triggered, this, QzCallbackGuard::Guard(g, [this, e] { DropDownFileChooser(e); }));
    }
    // textChanged also fires when code sets the text, so ShowProjectSettings has to block these
    // signals while it loads.
    for (QLineEdit* e : {edtSiteName, edtSiteLogo, edtFavicon, edtHomePageFile, edtGAId})
        connect(e, &QLineEdit::textChanged, this, QzCallbackGuard::Guard(g, [this] { FIsDirty = true; }));
    connect(memPageFooterCopyrightText, &QPlainTextEdit::textChanged, this,
            QzCallbackGuard::Guard(g, [this] { FIsDirty = true; }));
    connect(chkIncludeBacklink, &QCheckBox::clicked, this, QzCallbackGuard::Guard(g, [this] { FIsDirty = true; }));
    // The text compared here has to match the href written in RefreshThemeLink; if one changes
    // alone, the link stops working.
    connect(lblThemeName, &QLabel::linkActivated, this, QzCallbackGuard::Guard(g, [this](const QString& link) {
                if (link == QLatin1String("#ChangeWebsiteTheme"))
                    OpenThemesPage();
            }));
}

// Subscribes to theme changes so the link follows a theme activated elsewhere. The handler is
// asked for on the main thread because it touches widgets. Without a workspace bus the link is
// refreshed only when the page is shown.
void TfrmProjectSettingsWebsiteGen::AfterConstruction()
{
    TfrmBaseProjectSettingsSubForm::AfterConstruction();
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx()))
        FSubscriptions += bus->Subscribe<TEventThemeActivated>(
            this, [this](TEventThemeActivated& e) { OnThemeActivated(e); }, TThreadMode::Main,
            QStringLiteral("TfrmProjectSettingsWebsiteGen"));
}

// The event's content is not used, as the refresh reads the theme from the project row. Exceptions
// are reported here and do not travel back into the event bus.
void TfrmProjectSettingsWebsiteGen::OnThemeActivated(TEventThemeActivated&)
{
    try {
        RefreshThemeLink();
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("website settings"), true);
    }
}

// Shows the active theme's name as a link, or a "none selected" text when there is no row or no
// theme, so the link can be clicked in either case.
void TfrmProjectSettingsWebsiteGen::RefreshThemeLink()
{
    std::shared_ptr<TSQLProjectData> row = GetProjectData();
    const QString theme = row ? row->ActivatedTheme : QString();
    const QString text = theme.isEmpty() ? Tr("lngNoThemeSelected", "No theme is selected") : theme;
    // The size factor is the monitor's DPI over 130: 130 gives 1.0 and 195 gives 1.5. The theme
    // name is escaped, so "A&B" stays text and is not read as markup. Both values go into one arg
    // call, so a percent sign followed by a digit in the style text is not taken for a place
    // marker.
    lblThemeName->setText(
        QStringLiteral("<style>%1</style><a href=\"#ChangeWebsiteTheme\">%2</a>")
            .arg(AppGlobals::GetInfoPanelCss(double(GetCurrentMonitorDpi()) / 130.0), text.toHtmlEscaped()));
}

// The theme link is refreshed before the dirty check, because the theme is not among the typed
// fields and refreshing it loses no edit.
void TfrmProjectSettingsWebsiteGen::ShowProjectSettings()
{
    RefreshThemeLink();
    std::shared_ptr<TSQLProjectData> row = GetProjectData();
    // Shown again after another page: typed edits not yet saved are kept, not reloaded over.
    if (!row || FIsDirty)
        return;
    const bool wasDirty = FIsDirty;
    {
        // The inner block ends the blocking as soon as the boxes are filled, so the user's next
        // edit is noticed again.
        const QSignalBlocker b1(edtSiteLogo), b2(edtFavicon), b3(edtHomePageFile), b4(edtGAId),
            b5(memPageFooterCopyrightText), b6(edtSiteName), b7(chkIncludeBacklink);
        edtSiteLogo->setText(row->SiteLogo);
        edtFavicon->setText(row->Favicon);
        edtHomePageFile->setText(row->HomePageFile);
        edtGAId->setText(row->GoogleAnalyticsId);
        memPageFooterCopyrightText->setPlainText(row->CopyrightDescription);
        edtSiteName->setText(row->SiteName);
        chkIncludeBacklink->setChecked(row->IncludeBackLink);
    }
    FIsDirty = wasDirty; // loading never marks the page dirty
}

// Copies the boxes into the project's row in memory; writing the row to the database is not done
// here, and FIsDirty is left as it is. Without a row nothing happens. The name, logo, favicon and
// home page lose their surrounding blanks, while the analytics ID and the footer text are taken as
// typed.
void TfrmProjectSettingsWebsiteGen::ApplyUIToProjectData()
{
    std::shared_ptr<TSQLProjectData> row = GetProjectData();
    if (!row)
        return;
    using SettingsSaveUtils::TrimBlanks;
    row->SiteName = TrimBlanks(edtSiteName->text());
    row->SiteLogo = TrimBlanks(edtSiteLogo->text());
    row->Favicon = TrimBlanks(edtFavicon->text());
    row->HomePageFile = TrimBlanks(edtHomePageFile->text());
    row->GoogleAnalyticsId = edtGAId->text();
    row->CopyrightDescription = memPageFooterCopyrightText->toPlainText();
    row->IncludeBackLink = chkIncludeBacklink->isChecked();
}

// The site root is asked for at each call, so the check follows the project's current folder.
bool TfrmProjectSettingsWebsiteGen::AcceptChosenFile(const QString& aFullPath) const
{
    return SettingsSaveUtils::IsFileUnderSiteRoot(GetWebsiteRootFolder(), aFullPath);
}

// Offers the website's files below aEdit. Without a website root there is nothing to list, so no
// list opens.
void TfrmProjectSettingsWebsiteGen::DropDownFileChooser(QLineEdit* aEdit)
{
    const QString root = GetWebsiteRootFolder();
    if (root.isEmpty())
        return;
    // The home page has to be a document, so its list shows the program's main document type; the
    // logo and the favicon get the image types.
    const bool isHome = aEdit == edtHomePageFile;
    QString ext = QString::fromLatin1(ImageExtensions);
    if (isHome)
        ext = QzDataHooks::MainDocFileExt();
    auto* params = new TfrmQzDropDownFileChooserParms(root, QStringLiteral("\\"), false, ext, true, !isHome);
    // The callback can only narrow the choice. A file the chooser has already refused stays
    // refused, one it accepts must also pass AcceptChosenFile, and a folder keeps the chooser's
    // answer.
    TfrmQzDropDownFileChooser::Instance()->DropDown(
        [this](const QString& fullPath, const TSearchRec& rec, bool& accepted) {
            // Folders are walked; files only from inside the site root.
            if (!(rec.Attr & faDirectory))
                accepted = accepted && AcceptChosenFile(fullPath);
        },
        aEdit, true, aEdit->text(), QStringLiteral("text"), params);
}

// Puts the themes page in place of this one. Outside a navigating parent there is nowhere to show
// it, so the click does nothing.
void TfrmProjectSettingsWebsiteGen::OpenThemesPage()
{
    INavigatableFormParent* nav = GetNavigatableFormParent();
    if (!nav)
        return;
    // The navigation interface is not itself a widget type, so the cast looks for the widget
    // behind it. It gives null when there is none, and the page is then created without a parent
    // widget.
    auto* parentForm = dynamic_cast<QWidget*>(nav);
    auto* page = TfrmBase::CreateForm<TfrmProjectSettingsWebsiteThemes>(true, this, AppCtx(), MainTabsFormIntf(),
                                                                        GetWorkspaceCtx(), parentForm);
    nav->NavigateToNewForm(page, QString());
}

// ---- themes page -----------------------------------------------------------------------------------

TfrmProjectSettingsWebsiteThemes::TThemeMgrFactory& TfrmProjectSettingsWebsiteThemes::ThemeMgrFactory()
{
    static TThemeMgrFactory f;
    return f;
}

// Shared in the same way, but read at each show, so it also takes effect on a themes page that
// already exists.
TfrmProjectSettingsWebsiteThemes::TThemeMgrShow& TfrmProjectSettingsWebsiteThemes::ThemeMgrShow()
{
    static TThemeMgrShow f;
    return f;
}

// The factory gets the page and the client area as its arguments, and the widget it returns fills
// the page. Without a factory, or when it returns null, a stretch takes the space and ThemeMgr
// stays null.
TfrmProjectSettingsWebsiteThemes::TfrmProjectSettingsWebsiteThemes(bool aAsNestedForm, QObject* AOwner,
                                                                   TAppContext* aAppCtx,
                                                                   std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                                   TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseProjectSettingsSubForm(aAsNestedForm, AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx,
                                     aParent)
{
    setObjectName(QStringLiteral("frmProjectSettingsWebsiteThemes"));
    lblCaption->setText(QStringLiteral("Project Settings > Website Publishing > Theme"));
    auto* v = new QVBoxLayout(pnlClientBody);
    if (ThemeMgrFactory())
        ThemeMgr = ThemeMgrFactory()(*this, pnlClientBody);
    if (ThemeMgr)
        v->addWidget(ThemeMgr, 1);
    else
        v->addStretch(1);
}

// Passes the show on to the hosted widget. Both the widget and the show function may be missing,
// and then the page simply appears as it is.
void TfrmProjectSettingsWebsiteThemes::ShowProjectSettings()
{
    if (ThemeMgr && ThemeMgrShow())
        ThemeMgrShow()(ThemeMgr);
}
