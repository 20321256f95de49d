/*
 * Shows the global settings in a tab and writes them back to the central database. The tab holds
 * the Save button and a client with a category list; the client makes a category's page on the
 * first visit and keeps it. A page fills its controls from the settings record when it is created,
 * and a save runs the other way: the tab calls the client, each page already made copies its
 * controls into the record, and the client writes that record once. This needs the central
 * database manager to hand the pages and the client the same record object.
 */
#include "views/GlobalSettingsTab.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppUtils.h"
#include "app/SettingsSaveUtils.h"
#include "data/project/CentralDb.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "ui/QzUiUtils.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using QzAppHooks::Tr;

// Null without a context or an application, which callers must check. The manager belongs to the
// application, so the pointer must not be kept beyond it.
TCentralDbMgr* CentralDbMgrOf(TAppContext* ctx)
{
    return ctx && ctx->App ? &ctx->App->GetCentralDbMgr() : nullptr;
}

} // namespace

// ---- page base -------------------------------------------------------------------------------------

TfrmBaseGlobalSettingsSubForm::TfrmBaseGlobalSettingsSubForm(QObject* AOwner, TAppContext* aAppCtx,
                                                             std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                             TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    // Builds the frame shared by the settings pages: a caption above a scroll area. A derived
    // constructor fills pnlClientBody and can rely on it and lblCaption being there.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    auto* h = new QHBoxLayout(pnlHeader);
    lblCaption = new QLabel(pnlHeader);
    QFont f = lblCaption->font();
    // Relative to the inherited font, so the caption follows the user's font size: 10 points
    // become 13.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    lblCaption->setFont(f);
    h->addWidget(lblCaption);
    v->addWidget(pnlHeader);
    pnlClient = new QScrollArea(this);
    // Lets the body follow the size of the scroll area; otherwise it would keep its own size and
    // the fields would not widen with the tab.
    pnlClient->setWidgetResizable(true);
    pnlClient->setFrameShape(QFrame::NoFrame);
    pnlClientBody = new QWidget(pnlClient);
    pnlClient->setWidget(pnlClientBody);
    v->addWidget(pnlClient, 1);
}

// DataToUI is overridden by the page and needs the controls its constructor makes. Called from the
// base constructor, it would not reach that override, so the first fill belongs here.
void TfrmBaseGlobalSettingsSubForm::FormCreate()
{
    // Without a manager FSettings stays null: the page opens with empty fields, and UIToData then
    // refuses to copy them anywhere.
    if (TCentralDbMgr* mgr = CentralDbMgrOf(AppCtx()))
        FSettings = mgr->GlobalSettings();
    if (FSettings)
        DataToUI();
}

// ---- connection page -------------------------------------------------------------------------------

TfrmConnectionGlobalSettings::TfrmConnectionGlobalSettings(QObject* AOwner, TAppContext* aAppCtx,
                                                           std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                           TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseGlobalSettingsSubForm(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmConnectionGlobalSettings"));
    lblCaption->setText(QStringLiteral("Global Settings > Internet Connection"));
    auto* v = new QVBoxLayout(pnlClientBody);
    auto* section = new QLabel(QStringLiteral("Socks5 Proxy Server"), pnlClientBody);
    QFont f = section->font();
    f.setBold(true);
    section->setFont(f);
    v->addWidget(section);
    auto* form = new QFormLayout();
    edtProxyServer = new QLineEdit(pnlClientBody);
    edtProxyServer->setObjectName(QStringLiteral("edtProxyServer"));
    edtProxyServer->setPlaceholderText(QStringLiteral("Something like 127.0.0.1 or localhost"));
    edtProxyPort = new QLineEdit(pnlClientBody);
    edtProxyPort->setObjectName(QStringLiteral("edtProxyPort"));
    edtProxyPort->setPlaceholderText(QStringLiteral("Something like 1080"));
    form->addRow(QStringLiteral("Proxy Server Address"), edtProxyServer);
    form->addRow(QStringLiteral("Proxy Server Port"), edtProxyPort);
    v->addLayout(form);
    v->addStretch(1);
}

void TfrmConnectionGlobalSettings::DataToUI()
{
    if (!FSettings)
        return;
    // Filling the fields is not an edit, so their change signals are held back until both blockers
    // go out of scope at the end of the method.
    const QSignalBlocker b1(edtProxyServer), b2(edtProxyPort);
    edtProxyServer->setText(FSettings->ProxyServer);
    edtProxyPort->setText(FSettings->ProxyPort);
}

// Changes the shared record in memory only; the write to the database follows in SaveChanges.
// Returns false when the page never got a record.
bool TfrmConnectionGlobalSettings::UIToData()
{
    if (!FSettings)
        return false;
    FSettings->ProxyServer = SettingsSaveUtils::TrimBlanks(edtProxyServer->text());
    // Kept as typed, numeric or not: the upload that uses the proxy checks the port.
    FSettings->ProxyPort = SettingsSaveUtils::TrimBlanks(edtProxyPort->text());
    return true;
}

// ---- client (the category pager) -------------------------------------------------------------------

TfrmGlobalSettingsTabClient::TfrmGlobalSettingsTabClient(QObject* AOwner, TAppContext* aAppCtx,
                                                         std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                         TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    pagerMain = new QListWidget(this);
    pagerMain->setObjectName(QStringLiteral("pagerMain"));
    pagerMain->setMaximumWidth(220);
    pages = new QStackedWidget(this);
    h->addWidget(pagerMain);
    h->addWidget(pages, 1);

    // The list row, the stacked widget and the FItems entry of a category share one index, so all
    // three must be added together and in the same order. The stacked widget is an empty host at
    // first.
    pagerMain->addItem(QStringLiteral("Connection"));
    pages->addWidget(new QWidget(pages));
    // The null form marks a page not made yet. The stored function makes it later inside the host
    // it is given, with this client as owner.
    FItems.push_back({nullptr, [this](QWidget* parent) -> QWidget* {
                          return TfrmBase::CreateForm<TfrmConnectionGlobalSettings>(this, AppCtx(), MainTabsFormIntf(),
                                                                                    GetWorkspaceCtx(), parent);
                      }});
    connect(pagerMain, &QListWidget::currentRowChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("global settings"), [this](int i) { pagerMainChangePage(i); }));
    // Must stay after the connection and after FItems is filled: moving from no row to row 0 emits
    // the signal that builds the first page. Set earlier, the tab would open on an empty host.
    pagerMain->setCurrentRow(0);
}

void TfrmGlobalSettingsTabClient::pagerMainChangePage(int index)
{
    // The list reports -1 when it has no current row; the page on show then stays.
    if (index < 0 || index >= int(FItems.size()))
        return;
    pages->setCurrentIndex(index);
    // Taken by reference, because the form made below is stored in the entry and found there on
    // the next visit.
    TSubFormItem& item = FItems[size_t(index)];
    if (item.FFormObj || !item.FFormClass)
        return; // made once, then kept
    QWidget* host = pages->widget(index);
    // Reached only while the entry has no form, so a host that has its page is not given a second
    // layout.
    auto* lay = new QVBoxLayout(host);
    lay->setContentsMargins(0, 0, 0, 0);
    item.FFormObj = item.FFormClass(host);
    lay->addWidget(item.FFormObj);
    item.FFormObj->show();
}

void TfrmGlobalSettingsTabClient::SetActivePage(int index)
{
    // Goes through the list and not the stack, so the highlighted category and the page shown
    // change together.
    pagerMain->setCurrentRow(index);
}

// Null for an index out of range and also for a category that has not been visited yet.
QWidget* TfrmGlobalSettingsTabClient::PageForm(int index) const
{
    return index >= 0 && index < int(FItems.size()) ? FItems[size_t(index)].FFormObj : nullptr;
}

bool TfrmGlobalSettingsTabClient::SaveChanges()
{
    // A category not opened has a null form, which qobject_cast passes on as null, so it is
    // skipped and its settings stay as they are in the record.
    for (const TSubFormItem& item : FItems)
        if (auto* page = qobject_cast<TfrmBaseGlobalSettingsSubForm*>(item.FFormObj))
            page->UIToData();
    TCentralDbMgr* mgr = CentralDbMgrOf(AppCtx());
    if (!mgr)
        return false;
    std::shared_ptr<TSQLGlobalSettings> rec = mgr->GlobalSettings();
    // One write covers all categories. False means that there was no record or that the write
    // failed, and the tab tells the user in both cases.
    return rec && SettingsSaveUtils::SaveGlobalSettings(*mgr, *rec);
}

// ---- tab -------------------------------------------------------------------------------------------

TfrmGlobalSettingsTab::TfrmGlobalSettingsTab(QObject* AOwner, TAppContext* aAppCtx,
                                             std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                             TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseVirtualFileEditor(AOwner, aAppCtx, aMainTabsFormIntf, aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmGlobalSettingsTab"));
    auto* v = new QVBoxLayout(this);
    pnlTopBar = new QWidget(this);
    pnlTopBar->setObjectName(QStringLiteral("pnlTopBar"));
    auto* h = new QHBoxLayout(pnlTopBar);
    lblHeader = new QLabel(QStringLiteral("Settings Categories"), pnlTopBar);
    btnSave = new QPushButton(QStringLiteral("Save"), pnlTopBar);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    h->addWidget(lblHeader);
    h->addStretch(1);
    h->addWidget(btnSave);
    v->addWidget(pnlTopBar);
    // The interface pointer is used again here, which is why the base constructor above is given a
    // copy and not a moved value.
    Client = TfrmBase::CreateForm<TfrmGlobalSettingsTabClient>(this, aAppCtx, aMainTabsFormIntf, aWorkspaceCtx, this);
    v->addWidget(Client, 1);
    connect(btnSave, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("global settings"), [this] { Save(); }));
}

QString TfrmGlobalSettingsTab::GetCaptionForTabHeader(const QString&, TAppContext*) const
{
    return Tr("lngGlobalSettings", "Global Settings");
}

bool TfrmGlobalSettingsTab::OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen,
                                     bool aFocusEditor, const QString& AExtraParam, TFileViewMode aFileOpenMode)
{
    // The result of the base is not passed on: the caller gets true whatever it was.
    TfrmBaseVirtualFileEditor::OpenFile(aDocPath, AProjectFolder, aForceReopen, aFocusEditor, AExtraParam,
                                        aFileOpenMode);
    return true;
}

bool TfrmGlobalSettingsTab::CloseFile(bool aSave, bool aAllowDelayedClosing)
{
    // The base closes first and its answer is what the caller gets. The save comes after it and
    // reads the page controls, so Client must still exist once the base has returned. A failed
    // save shows its message but does not change the answer.
    const bool r = TfrmBaseVirtualFileEditor::CloseFile(aSave, aAllowDelayedClosing);
    if (aSave)
        Save();
    return r;
}

std::vector<TMainToolbarButton> TfrmGlobalSettingsTab::GetSupportedTabToolbarButtons() const
{
    return {TMainToolbarButton::mtbPreview};
}

// A false result and an exception end in the same message. With an exception its text is added
// after a space, as in: Failed saving the global settings! disk full. Without one the message
// stands alone.
bool TfrmGlobalSettingsTab::Save()
{
    QzUiUtils::TScopedBusyCursor busy; // restored whatever happens
    bool ok = false;
    QString why;
    try {
        ok = Client->SaveChanges();
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
    }
    // A write that failed is told: the settings would otherwise be lost without a word.
    if (!ok)
        TAppUtils::ShowToast(Tr("lngFailedSavingGlobalSettings", "Failed saving the global settings!")
                                 + (why.isEmpty() ? QString() : QStringLiteral(" ") + why),
                             TNotificationType::ntError, 5000);
    return ok;
}
