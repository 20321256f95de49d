/*
 * Builds the frame of a file editor, a top bar with the path, a view mode menu and a full-screen
 * button above an empty body, and one plain editor that fills the body for files without a viewer.
 * Clicks on the path and choices in the menu are turned into a full path and a mode and passed to
 * OpenFileInEditorContainer, which may replace the very editor that asked. The path bar shows
 * paths relative to the project's parent folder, so CalcPathBarText and PathBarItemToFullPath have
 * to stay each other's reverse. The plain editor shows an icon and a link and leaves the file
 * itself to the desktop.
 */
#include "workspace/FileEditors.h"
#include "workspace/TabOfItsOwn.h"

#include "foundation/QzCallbackGuard.h"

#include "app/AppGlobals.h"
#include "app/AppContext.h"
#include "foundation/QzAppHooks.h"
#include "foundation/ProcQueue.h"
#include "data/project/FileSysObjEx.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzShellUtils.h"
#include "ui/QzUiUtils.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using QzAppHooks::Tr;

// ---- TfrmBaseFileEditor ----

TfrmBaseFileEditor::TfrmBaseFileEditor(QObject* AOwner, TAppContext* aAppCtx,
                                       std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                       QWidget* aParent)
    : TfrmBaseEditor(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    pnlFileEditorTopBar = new QWidget(this);
    pnlFileEditorTopBar->setObjectName(QStringLiteral("pnlFileEditorTopBar"));
    pnlFileEditorTopBar->setAutoFillBackground(true);
    QPalette pal = pnlFileEditorTopBar->palette();
    pal.setColor(QPalette::Window, QColor(0xf3, 0xf3, 0xf3));
    pnlFileEditorTopBar->setPalette(pal);
    auto* bar = new QHBoxLayout(pnlFileEditorTopBar);
    bar->setContentsMargins(8, 4, 8, 4);
    PathBar = new TNavPathLabel(pnlFileEditorTopBar);
    PathBar->SetPathDelimiter(QStringLiteral("/"));
    PathBar->setToolTip(Tr("lngPathBarHint", "Right click for menu"));
    PathBar->setContextMenuPolicy(Qt::CustomContextMenu);
    bar->addWidget(PathBar, 1);
    btnSwitchView = new QToolButton(pnlFileEditorTopBar);
    btnSwitchView->setToolTip(Tr("lngSwitchViewModeHint", "Switch view mode of the node"));
    btnSwitchView->setPopupMode(QToolButton::InstantPopup);
    btnSwitchView->setAutoRaise(true);
    bar->addWidget(btnSwitchView);
    btnToggleFullScreen = new QToolButton(pnlFileEditorTopBar);
    btnToggleFullScreen->setAutoRaise(true);
    bar->addWidget(btnToggleFullScreen);
    outer->addWidget(pnlFileEditorTopBar);
    // Left without a layout here; a derived editor sets its own, as TfrmAnyFileEditor does.
    pnlBody = new QWidget(this);
    outer->addWidget(pnlBody, 1);

    actFileContentView = new QAction(Tr("lngActContent", "&Content"), this);
    actMajorColOutliner = new QAction(Tr("lngActOutliner", "&Outliner"), this);
    actCorkboard = new QAction(Tr("lngActCorkboard", "&Corkboard"), this);
    actToggleFullScreen =
        new QAction(style()->standardIcon(QStyle::SP_TitleBarMaxButton), Tr("lngFullScreen", "Full Screen"), this);
    actToggleFullScreen->setToolTip(Tr("lngToggleFullScreenHint", "Toggle full-screen mode"));
    actOpenClickedPathInNewTab = new QAction(Tr("lngOpenInNewTab", "&Open In New Tab"), this);
    const std::pair<QAction*, TFileViewMode> modes[] = {{actFileContentView, TFileViewMode::fvmDocContent},
                                                        {actMajorColOutliner, TFileViewMode::fvmMajorColOutliner},
                                                        {actCorkboard, TFileViewMode::fvmCorkboard}};
    pmFileViewModes = new QMenu(this);
    for (const auto& [action, mode] : modes) {
        // The lambda below captures this plain pointer, since a structured binding cannot be
        // captured before C++20.
        QAction* act = action;
        act->setData(static_cast<int>(mode)); // the tag: 1, 2 and 4
        pmFileViewModes->addAction(act);
        connect(act, &QAction::triggered, this, QzCallbackGuard::Guard(QStringLiteral("FileEditors"), [this, act] {
                    // Drops the mnemonic mark, so "&Outliner" shows as "Outliner". The text
                    // changes at once, the view itself in the deferred call below.
                    btnSwitchView->setText(act->text().remove(QLatin1Char('&')));
                    // After the menu and its button are done with the click: the switch frees this
                    // editor when the new view needs another one.
                    const auto mode = static_cast<TFileViewMode>(act->data().toInt());
                    QzCallbackGuard::Later(this, QStringLiteral("FileEditors"), [this, mode] { SwitchViewMode(mode); });
                }));
    }
    connect(pmFileViewModes, &QMenu::aboutToShow, this,
            QzCallbackGuard::Guard(QStringLiteral("FileEditors"), [this] { updateViewModeActions(); }));
    btnSwitchView->setMenu(pmFileViewModes);
    btnToggleFullScreen->setDefaultAction(actToggleFullScreen);
    connect(actToggleFullScreen, &QAction::triggered, this,
            QzCallbackGuard::Guard(QStringLiteral("FileEditors"), [this] { ToggleFullScreen(); }));
    connect(actOpenClickedPathInNewTab, &QAction::triggered, this,
            QzCallbackGuard::Guard(QStringLiteral("FileEditors"), [this] {
                // The index is the one noted when the context menu was asked for; a negative one
                // means that no item was under the pointer.
                if (FClickedPathIndex >= 0)
                    OpenPathBarItem(FClickedPathIndex, true);
            }));
    connect(PathBar, &TNavPathLabel::pathClicked, this,
            QzCallbackGuard::Guard(QStringLiteral("FileEditors"), [this](const QString& path, const QRect&) {
                // The bar tells of the click after it: the item is found by its path, the pointer
                // may have left it meanwhile.
                for (int i = 0; i < PathBar->Items().size(); ++i)
                    if (PathBar->GetPathAtIndex(i) == path) {
                        // The search ends with the first match, as the open may put another editor
                        // in this one's place.
                        OpenPathBarItem(i, false);
                        return;
                    }
            }));
    connect(PathBar, &QWidget::customContextMenuRequested, this,
            QzCallbackGuard::Guard(QStringLiteral("FileEditors"), [this](const QPoint& pos) {
                // Taken before the menu opens, because the pointer then moves off the bar and onto
                // the menu.
                FClickedPathIndex = PathBar->HoverPathIndex();
                QMenu menu(this);
                menu.addAction(actOpenClickedPathInNewTab);
                menu.exec(PathBar->mapToGlobal(pos));
            }));
    FClickedPathIndex = -1;
    PathBar->SetCaption(QString());
    // A virtual call in a constructor does not reach a derived class's override, so this text is
    // provisional. OpenFile sets it again on the complete object.
    btnSwitchView->setText(AppCommonTypes::GetFileViewModeDisplayName(GetEditorSupportedFileViewMode()));
}

// Hides the modes that the editor does not support, using the mode stored in each action. It runs
// after an open and again each time the menu is about to show.
void TfrmBaseFileEditor::updateViewModeActions()
{
    const TFileViewModes supported = GetSupportedFileViewModes();
    for (QAction* a : {actFileContentView, actMajorColOutliner, actCorkboard})
        a->setVisible(supported.Contains(static_cast<TFileViewMode>(a->data().toInt())));
}

bool TfrmBaseFileEditor::OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen,
                                  bool aFocusEditor, const QString& AExtraParam, TFileViewMode aFileOpenMode)
{
    // The bar is filled after the base open, so an exception from there leaves the bar's text and
    // buttons as they were.
    const bool r =
        TfrmBaseEditor::OpenFile(aDocPath, AProjectFolder, aForceReopen, aFocusEditor, AExtraParam, aFileOpenMode);
    PathBar->SetCaption(CalcPathBarText(aDocPath, GetProjectFolder()));
    btnSwitchView->setText(AppCommonTypes::GetFileViewModeDisplayName(GetEditorSupportedFileViewMode()));
    updateViewModeActions();
    // With no supported mode every menu entry is hidden, so the button that opens the menu goes as
    // well.
    btnSwitchView->setVisible(!(GetSupportedFileViewModes().Bits() == 0));
    return r;
}

// The mode's own number serves as the image index, and -1 stands for no image in other modes.
int TfrmBaseFileEditor::GetViewModeImageIndex() const
{
    switch (GetEditorSupportedFileViewMode()) {
    case TFileViewMode::fvmDocContent:
    case TFileViewMode::fvmMajorColOutliner:
    case TFileViewMode::fvmCorkboard: return static_cast<int>(GetEditorSupportedFileViewMode());
    default: return -1;
    }
}

// With the project "/home/me/Novel/", the document "/home/me/Novel/Part 1/a.docx" gives
// "Novel/Part 1/a.docx" and the project folder itself gives "Novel". A path outside the project
// gives an empty text.
QString TfrmBaseFileEditor::CalcPathBarText(const QString& aDocPath, const QString& aProjectFolder)
{
    if (aProjectFolder.isEmpty() || aDocPath.isEmpty())
        return QString();
    const QString prj = QzFileUtils::RemoveTrailingPathDelimiter(aProjectFolder);
    const QString name = QzFileUtils::GetLastPathElement(prj);
    const QString doc = QzFileUtils::RemoveTrailingPathDelimiter(aDocPath);
    if (doc.compare(prj, Qt::CaseInsensitive) == 0)
        return name;
    // The added slash keeps a neighbour such as "/home/me/Novel2/x" from passing as part of
    // "/home/me/Novel".
    const QString prjd = prj + QLatin1Char('/');
    if (doc.startsWith(prjd, Qt::CaseInsensitive))
        return name + QLatin1Char('/') + doc.mid(prjd.size());
    return QString();
}

// For the project "/home/me/Novel", the item "Novel/Part 1" gives "/home/me/Novel/Part 1". The
// item begins with the project's own name, which is why it is joined to the project's parent and
// not to the project.
QString TfrmBaseFileEditor::PathBarItemToFullPath(const QString& aItemPath, const QString& aProjectFolder)
{
    QString p = aItemPath;
    if (p.isEmpty())
        return QString();
    // Leading slashes go, because the parent is joined to the item as it stands and has to bring
    // the one separator itself.
    while (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    const QString parent = QzFileUtils::GetParentFolder(QzFileUtils::RemoveTrailingPathDelimiter(aProjectFolder), true);
    return QzFileUtils::RemoveTrailingPathDelimiter(parent + p);
}

// Outliner and corkboard show folders, so for a file they are given its folder: "/Novel/Part
// 1/a.docx" becomes "/Novel/Part 1". Content mode keeps the file, and a folder stays as it is in
// each mode.
QString TfrmBaseFileEditor::ViewModeSwitchTarget(const QString& aFilePath, bool aNodeIsFile, TFileViewMode aMode)
{
    if (aMode != TFileViewMode::fvmDocContent && aNodeIsFile)
        return QzFileUtils::GetParentFolder(aFilePath);
    return aFilePath;
}

void TfrmBaseFileEditor::OpenPathBarItem(int aIndex, bool aInNewTab)
{
    const QString p = PathBarItemToFullPath(PathBar->GetPathAtIndex(aIndex), GetProjectFolder());
    // Items whose path no longer exists and the item of the file already shown here are ignored.
    if (p.isEmpty() || !QFileInfo::exists(p) || IsYourFile(p))
        return;
    if (aInNewTab) {
        if (std::shared_ptr<IMainTabs> tabs = MainTabsFormIntf())
            TabOfItsOwn::Show(*tabs, GetProjectFolder(), p, TFileViewMode::fvmUndefined);
        return;
    }
    TFileViewMode m = TFileViewMode::fvmUndefined;
    const TFileViewMode own = GetEditorSupportedFileViewMode();
    const auto node = FileSysObj();
    // A missing node counts as not a folder, and the folder view mode is used then.
    const bool nodeIsFolder = node && node->IsDirectory();
    // A folder view carries its own mode along the path: a click on "Novel" from the corkboard of
    // "Part 1" opens a corkboard. From a document the general folder view mode decides.
    if (nodeIsFolder
        && (own == TFileViewMode::fvmMajorColOutliner || own == TFileViewMode::fvmAllColOutliner
            || own == TFileViewMode::fvmCorkboard))
        m = own;
    else
        m = GetFolderViewMode();
    // Content and undefined are not folder views, so the outliner takes their place.
    if (m == TFileViewMode::fvmUndefined || m == TFileViewMode::fvmDocContent)
        m = TFileViewMode::fvmMajorColOutliner;
    OpenFileInEditorContainer(p, m, GetProjectFolder(), GetWorkspaceCtx());
}

void TfrmBaseFileEditor::SwitchViewMode(TFileViewMode aMode)
{
    const auto node = FileSysObj();
    // Without a node the path is not known to be a file, and it is passed on unchanged.
    const bool nodeIsFile = node && !node->IsDirectory();
    const QString p = ViewModeSwitchTarget(GetFilePath(), nodeIsFile, aMode);
    OpenFileInEditorContainer(p, aMode, GetProjectFolder(), GetWorkspaceCtx());
}

// ---- TfrmAnyFileEditor ----

TfrmAnyFileEditor::TfrmAnyFileEditor(QObject* AOwner, TAppContext* aAppCtx,
                                     std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                     QWidget* aParent)
    : TfrmBaseFileEditor(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    auto* body = new QVBoxLayout(pnlBody);
    body->setContentsMargins(32, 24, 32, 24);
    body->setSpacing(0);
    pnlFilePath = new QWidget(pnlBody);
    auto* l1 = new QHBoxLayout(pnlFilePath);
    l1->setContentsMargins(0, 0, 0, 0);
    lblFilePath = new QLabel(pnlFilePath);
    lblFilePath->setObjectName(QStringLiteral("lblFilePath"));
    lblFilePath->setTextFormat(Qt::RichText);
    lblFilePath->setToolTip(Tr("lngShowInFileManagerHint", "Show in File Manager"));
    lblFilePath->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    lblFilePath->setWordWrap(true);
    // The link's address is ignored: the label has a single link, and the path is read from the
    // editor at the time of the click.
    connect(lblFilePath, &QLabel::linkActivated, this,
            QzCallbackGuard::Guard(QStringLiteral("FileEditors"), [this](const QString&) { ShowFileInExplorer(); }));
    l1->addWidget(lblFilePath, 1);
    body->addWidget(pnlFilePath);
    pnlExternalEditorHint = new QWidget(pnlBody);
    auto* l2 = new QHBoxLayout(pnlExternalEditorHint);
    l2->setContentsMargins(0, 0, 0, 0);
    lblExternalEditorHint = new QLabel(pnlExternalEditorHint);
    lblExternalEditorHint->setWordWrap(true);
    // The application's name is filled in after the translation, so translated texts must keep the
    // placeholder.
    lblExternalEditorHint->setText(AppGlobals::ReplaceAppNamePlaceholder(
        Tr("lngNoViewerForDocType",
           "{{appName}} doesn't have a viewer/editor for this type of document, you can try "
           "to open it with the program your desktop uses for it.")));
    l2->addWidget(lblExternalEditorHint, 1);
    body->addWidget(pnlExternalEditorHint);
    pnlOpenFile = new QWidget(pnlBody);
    auto* l3 = new QHBoxLayout(pnlOpenFile);
    l3->setContentsMargins(0, 0, 0, 0);
    btnOpenFile = new QPushButton(Tr("lngOpenWithExternalViewer", "&Open with External Viewer/Editor"), pnlOpenFile);
    connect(btnOpenFile, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("FileEditors"), [this] { OpenWithShell(); }));
    l3->addWidget(btnOpenFile);
    // The stretch takes up the rest of the row, so the button is not drawn out to the full width.
    // The one added to the body below keeps the rows at the top in the same way.
    l3->addStretch(1);
    body->addWidget(pnlOpenFile);
    body->addStretch(1);
    // Has to stay last, as it sets sizes and fonts on the widgets created above. Called from this
    // constructor, it runs this class's version even for a class derived from it.
    PerformUserCustomScale(9, 1.0f, 9);
}

bool TfrmAnyFileEditor::OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen,
                                 bool aFocusEditor, const QString& AExtraParam, TFileViewMode aFileOpenMode)
{
    TfrmBaseFileEditor::OpenFile(aDocPath, AProjectFolder, aForceReopen, aFocusEditor, AExtraParam, aFileOpenMode);
    // One icon provider is created at the first open and then shared by all editors of this class.
    static QFileIconProvider icons;
    const QIcon icon = icons.icon(QFileInfo(aDocPath));
    // The icon is drawn at 16 pixels after scaling, and the same number is used for width and
    // height in the image tag.
    const int px = ScaleControlSize(16);
    QString img;
    // The icon is drawn inline through a data URL so the label keeps one text run.
    if (!icon.isNull()) {
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        icon.pixmap(px, px).save(&buf, "PNG");
        img =
            QStringLiteral("<img src=\"data:image/png;base64,%1\" width=%2 height=%2 style=\"vertical-align:middle\"> ")
                .arg(QString::fromLatin1(png.toBase64()))
                .arg(px);
    }
    // The path is escaped, so an ampersand or angle bracket in a name shows as itself and does not
    // act as markup.
    lblFilePath->setText(
        img + QStringLiteral("<a style=\"color:#1a5fb4\" href=\"show\">%1</a>").arg(aDocPath.toHtmlEscaped()));
    return true;
}

// This editor holds no changes of its own, so there is nothing to save and both arguments are
// ignored.
bool TfrmAnyFileEditor::CloseFile(bool, bool)
{
    return true;
}
TFileViewMode TfrmAnyFileEditor::GetEditorSupportedFileViewMode() const
{
    // Fixed to content mode, so a pane asked whether it shows this file in a folder view mode
    // answers no.
    return TFileViewMode::fvmDocContent;
}

void TfrmAnyFileEditor::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    // The base call receives the new scale and comes first; the sizes below are taken from the
    // scaling functions and not from the arguments.
    TfrmBaseFileEditor::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    pnlFilePath->setMinimumHeight(ScaleControlSize(32));
    pnlExternalEditorHint->setMinimumHeight(ScaleControlSize(60));
    pnlOpenFile->setMinimumHeight(ScaleControlSize(38));
    btnOpenFile->setMinimumWidth(ScaleControlSize(325));
    QFont f = font();
    f.setPointSize(ScaleFontSize(10));
    lblFilePath->setFont(f);
    lblExternalEditorHint->setFont(f);
    // The button's text is one point larger than the two labels, which share the font set before.
    f.setPointSize(ScaleFontSize(10) + 1);
    btnOpenFile->setFont(f);
}

// Hands the file to the desktop's own program. A file that has vanished is passed over silently,
// and one that can run as a program is opened only after the user has agreed.
void TfrmAnyFileEditor::OpenWithShell()
{
    const QString path = GetFilePath();
    QzUiUtils::TScopedBusyCursor busy;
    if (!QFileInfo::exists(path))
        return;
    if (WorkspaceShell::IsExecutableLike(path)) {
        busy.Restore(); // the question is not a wait
        // The path is put in after the translation, so a translated text has to keep its "%s".
        if (!QzUiUtils::MsgBoxWarningOkCancel(Tr("lngConfirmOpenProgram",
                                                 "This file can run as a program. Open it only when you trust where it "
                                                 "came from.\n\n%s\n\nOpen it anyway?")
                                                  .replace(QStringLiteral("%s"), path)))
            return;
    }
    QzShellUtils::ShellOpen(path, true, true);
}

void TfrmAnyFileEditor::ShowFileInExplorer()
{
    const QString path = GetFilePath();
    // With the file gone there is nothing to show, and the click on the link has no effect.
    if (QFileInfo::exists(path))
        QzShellUtils::ShowInExplorer(path, this, true);
}
