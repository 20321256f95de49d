/*
 * Builds a framed popup with a title strip, a client area and a status bar, and runs it from
 * opening to closing. DropDown() shows the popup and then loads its content. Every closing ends in
 * hideEvent(), whether it came from CloseUp() or from a click outside, so the result is reported
 * in that one place. CloseUp() only leaves its answer in FAccepting for hideEvent() to pick up.
 * The workspace variant adds access to the project data of its workspace.
 */
#include "ui/BaseAppDropdown.h"
#include "ui/QzUiApplication.h"

#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "ui/QzBaseDropdownFormU.h"
#include "ui/QzChromePanel.h"
#include "ui/QzUiUtils.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSizeGrip>
#include <QStatusBar>

TfrmBaseAppDropdown::TfrmBaseAppDropdown(QObject* AOwner) : TfrmBase(AOwner)
{
    build();
}

TfrmBaseAppDropdown::TfrmBaseAppDropdown(QObject* AOwner, TAppContext* aAppCtx,
                                         std::shared_ptr<IMainTabs> aMainTabsFormIntf)
    : TfrmBase(AOwner, aAppCtx, std::move(aMainTabsFormIntf), nullptr)
{
    build();
}

void TfrmBaseAppDropdown::build()
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setMinimumSize(74, 74);
    resize(ScaleControlSize(290), ScaleControlSize(389));
    // A plain QWidget subclass paints the border and background of its style sheet only with this
    // attribute. The layout's 1 pixel margins keep the children off that border.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("TfrmBaseAppDropdown { border: 1px solid #A0A0A0; background: #F2F2F2; }"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(1, 1, 1, 1);
    lay->setSpacing(0);
    pnlTitle = new TqzChromePanel(this);
    pnlTitle->SetLook(QColor(0xE7, 0xE7, 0xE7), QColor(0xF2, 0xF2, 0xF2), TqzChromePanel::frBottom);
    pnlTitle->setFixedHeight(ScaleControlSize(32));
    auto* tl = new QHBoxLayout(pnlTitle);
    tl->setContentsMargins(5, 0, 5, 0);
    lblTitle = new QLabel(QStringLiteral("Title"), pnlTitle);
    tl->addWidget(lblTitle);
    FClient = new QWidget(this);
    StatusBar = new QStatusBar(this);
    // The built-in grip is turned off because a grip of our own is added below; otherwise there
    // would be two.
    StatusBar->setSizeGripEnabled(false);
    LowerRightReSizeBox = new QSizeGrip(StatusBar);
    StatusBar->addPermanentWidget(LowerRightReSizeBox);
    lay->addWidget(pnlTitle);
    lay->addWidget(FClient, 1);
    lay->addWidget(StatusBar);
}

void TfrmBaseAppDropdown::AfterConstruction()
{
    TfrmBase::AfterConstruction();
}

void TfrmBaseAppDropdown::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmBase::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    StatusBar->setFixedHeight(ScaleControlSize(28, 16));
}

void TfrmBaseAppDropdown::DropDown(QWidget* ADropDownControl, int aScreenX, int aScreenY, const QString& aExtraParams,
                                   bool aSetWidthAsControl)
{
    Q_UNUSED(aExtraParams);
    // The control's width is used, but not below the minimum: a control 50 wide gives 74, one 200
    // wide gives 200.
    if (aSetWidthAsControl && ADropDownControl)
        resize(qMax(ADropDownControl->width(), minimumWidth()), height());
    FDropDownControl = ADropDownControl;
    QzDropDown::Show(this, ADropDownControl, aScreenX, aScreenY);
    LoadContent();
}

void TfrmBaseAppDropdown::CloseUp(bool accept)
{
    // Setting the flag on a hidden form would leave it for the next closing, since hide() then
    // sends no hide event.
    if (!isVisible())
        return;
    // Must be set before hide(), which runs hideEvent() before it returns.
    FAccepting = accept;
    hide();
}

void TfrmBaseAppDropdown::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        CloseUp(false);
        e->accept();
        return;
    }
    TfrmBase::keyPressEvent(e);
}

void TfrmBaseAppDropdown::hideEvent(QHideEvent* e)
{
    TfrmBase::hideEvent(e);
    // The flag is taken and reset before anyone is told, so a later click outside, which sets
    // nothing, counts as not accepted.
    const bool accepted = FAccepting;
    FAccepting = false;
    // The cast gives null if the control is gone or is no drop-down button; then only the signal
    // is sent.
    if (auto* button = qobject_cast<TQzDropDownButton*>(FDropDownControl.data()))
        button->CloseUp(accepted);
    emit closedUp(accepted);
}

TfrmBaseWorkspaceDropdown::TfrmBaseWorkspaceDropdown(QObject* AOwner, TAppContext* aAppCtx,
                                                     std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                     TWorkSpaceContext* AWorkspaceCtx)
    : TfrmBaseAppDropdown(AOwner, aAppCtx, std::move(aMainTabsFormIntf)), FWorkspaceCtx(AWorkspaceCtx)
{}

std::shared_ptr<TSQLProjectData> TfrmBaseWorkspaceDropdown::GetProjectData() const
{
    if (!FWorkspaceCtx || FWorkspaceCtx->ProjectFolder().isEmpty())
        return nullptr;
    TProjectDbMgr* mgr = QzUiApp::Get().ProjectDbMgrOf(AppCtx());
    return mgr ? mgr->GetCachedProjectData(FWorkspaceCtx->ProjectFolder(), true) : nullptr;
}
