/*
 * Builds the project settings tab, with a list of page names beside a stack of pages, where a page
 * is created when its row is first chosen. Showing a page loads its controls from the project data
 * row. Saving runs the other way: validate, copy the controls into the row, write the row in a
 * transaction, then do the work that depends on stored values. The tab and its pages share one
 * workspace context owned by the tab, so the pages must be gone before it is freed. The tab saves
 * by walking over the pages built so far and reports the combined result in one toast.
 */
#include "views/ProjectSettingsEditor.h"

#include "foundation/QzFileUtils.h"
#include "app/AppContext.h"
#include "app/AppUtils.h"
#include "app/IMainTabs.h"
#include "app/SettingsSaveUtils.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "workspace/IWorkspace.h"
#include "ui/QzUiUtils.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

using QzAppHooks::Tr;

// ---- page base -------------------------------------------------------------------------------------

TfrmBaseProjectSettingsSubForm::TfrmBaseProjectSettingsSubForm(bool aAsNestedForm, QObject* AOwner,
                                                               TAppContext* aAppCtx,
                                                               std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                               TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent),
      FAsNestedForm(aAsNestedForm)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    pnlTopToolbar = new QWidget(this);
    auto* tb = new QHBoxLayout(pnlTopToolbar);
    btnGoBack = new QPushButton(QStringLiteral("&Back"), pnlTopToolbar);
    tb->addWidget(btnGoBack);
    tb->addStretch(1);
    v->addWidget(pnlTopToolbar);
    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    auto* h = new QHBoxLayout(pnlHeader);
    lblCaption = new QLabel(pnlHeader);
    QFont f = lblCaption->font();
    // The caption grows with the default font, so a 10 pt font gives a 13 pt caption.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    lblCaption->setFont(f);
    btnSave = new QPushButton(QStringLiteral("Save Settings"), pnlHeader);
    h->addWidget(lblCaption, 1);
    h->addWidget(btnSave);
    v->addWidget(pnlHeader);
    pnlClient = new QScrollArea(this);
    // Lets the body follow the width of the scroll area; otherwise it would keep its own size and
    // the controls would not stretch.
    pnlClient->setWidgetResizable(true);
    pnlClient->setFrameShape(QFrame::NoFrame);
    pnlClientBody = new QWidget(pnlClient);
    pnlClient->setWidget(pnlClientBody);
    v->addWidget(pnlClient, 1);

    // A nested page brings its own Back and Save row, while a page inside the tab leaves both to
    // the tab.
    pnlTopToolbar->setVisible(aAsNestedForm);
    pnlHeader->setVisible(aAsNestedForm);
    // Set apart from the header, so that a page can show the header again for its caption without
    // bringing back a second Save button.
    btnSave->setVisible(aAsNestedForm);

    const QString g = QStringLiteral("project settings");
    connect(btnSave, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(g, [this] { SaveProjectSettings(FAsNestedForm); }));
    connect(btnGoBack, &QPushButton::clicked, this, QzCallbackGuard::Guard(g, [this] {
                if (IsDirty())
                    SaveProjectSettings(FAsNestedForm);
                NavigateBack(FAsNestedForm);
            }));
}

// Runs each time the page is shown, not just the first, so ShowProjectSettings() has to bear
// repeated calls without losing what the user typed.
void TfrmBaseProjectSettingsSubForm::showEvent(QShowEvent* e)
{
    TfrmWorkspaceAware::showEvent(e);
    ShowProjectSettings();
}

// Runs inside the transaction opened by SaveProjectSettings() and writes the row, not the
// controls, so ApplyUIToProjectData() must have run before. Returns false when there is no row.
bool TfrmBaseProjectSettingsSubForm::WriteProjectData(TQzSQLRestServerDB& aDb)
{
    std::shared_ptr<TSQLProjectData> row = GetProjectData();
    if (!row)
        return false;
    // The project database's own write keeps upload passwords out of the file.
    if (auto* prj = dynamic_cast<TProjectDb*>(&aDb))
        return prj->SaveProjectData(*row, GetFieldsToUpdate(), false);
    // A database of another type gets the plain update with the same choice of fields.
    return aDb.UpdateSingleRecord(*row, GetFieldsToUpdate(), false);
}

// Validates, fills the row, writes it and then runs the after-save hook. A refused validation or a
// missing database returns false before the row is touched, and without the toast below.
bool TfrmBaseProjectSettingsSubForm::SaveProjectSettings(bool aShowMsg)
{
    if (!ValidateInput(aShowMsg))
        return false;
    std::shared_ptr<TProjectDb> db = GetProjectDb(true);
    if (!db)
        return false;
    ApplyUIToProjectData();
    bool ok;
    {
        // The inner block limits the busy cursor to the write, so the hook and the toast run
        // without it.
        QzUiUtils::TScopedBusyCursor busy;
        ok = SettingsSaveUtils::SaveInTransaction(*db, [this](TQzSQLRestServerDB& d) { return WriteProjectData(d); });
    }
    if (ok) {
        // Cleared only after a successful write, so a failed save leaves the page dirty and its
        // text is not reloaded over.
        FIsDirty = false;
        AfterProjectSettingsSaved();
    }
    if (aShowMsg) {
        if (ok)
            TAppUtils::ShowToast(Tr("lngProjectSettingsWereSaved", "Project settings were saved!"),
                                 TNotificationType::ntSuccess, 5000);
        else
            TAppUtils::ShowToast(Tr("lngFailedSavingProjectSettings", "Failed saving project settings!"),
                                 TNotificationType::ntError, 5000);
    }
    return ok;
}

// ---- General page ----------------------------------------------------------------------------------

TfrmProjectSettingsGeneral::TfrmProjectSettingsGeneral(bool aAsNestedForm, QObject* AOwner, TAppContext* aAppCtx,
                                                       std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                       TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseProjectSettingsSubForm(aAsNestedForm, AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx,
                                     aParent)
{
    setObjectName(QStringLiteral("frmProjectSettingsGeneral"));
    lblCaption->setText(QStringLiteral("Project Settings > General"));
    // Shown in the tab too, where the base constructor has hidden it, because it holds the page
    // caption.
    pnlHeader->setVisible(true);
    auto* v = new QVBoxLayout(pnlClientBody);
    v->addWidget(new QLabel(QStringLiteral("Project Notes:"), pnlClientBody));
    memNotes = new QPlainTextEdit(pnlClientBody);
    memNotes->setObjectName(QStringLiteral("memNotes"));
    v->addWidget(memNotes, 1);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Auto Save Documents Interval: "), pnlClientBody));
    edtAutoSaveInterval = new QSpinBox(pnlClientBody);
    edtAutoSaveInterval->setObjectName(QStringLiteral("edtAutoSaveInterval"));
    // The spin box bounds whatever it is given: a stored 12000 would show as 9999, and the next
    // save writes the value shown.
    edtAutoSaveInterval->setRange(0, 9999);
    edtAutoSaveInterval->setSingleStep(1);
    row->addWidget(edtAutoSaveInterval);
    row->addWidget(new QLabel(QStringLiteral("Minutes (0 means disabled)"), pnlClientBody));
    row->addStretch(1);
    v->addLayout(row);
    // Only the notes mark the page dirty; the tab's save writes the interval anyway.
    connect(memNotes, &QPlainTextEdit::textChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("project settings"), [this] { FIsDirty = true; }));
    // Kept apart from FIsDirty so that ShowProjectSettings() can decide for the notes and the
    // interval separately which one to reload.
    connect(edtAutoSaveInterval, &QSpinBox::valueChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("project settings"), [this] { FIntervalEdited = true; }));
}

// Loads each control from the row unless it holds an unsaved edit. Does nothing when there is no
// row.
void TfrmProjectSettingsGeneral::ShowProjectSettings()
{
    std::shared_ptr<TSQLProjectData> row = GetProjectData();
    if (!row)
        return;
    // Shown again after another page: what was typed and not saved stays; the rest is reloaded.
    if (!FIsDirty) {
        // Without the blocker, setPlainText() would emit textChanged and mark the page dirty
        // merely by loading it, and later reloads would then skip the notes.
        const QSignalBlocker b(memNotes);
        memNotes->setPlainText(row->ProjectNotes);
    }
    if (!FIntervalEdited) {
        // Same reason: loading the value must not count as an edit of the interval.
        const QSignalBlocker b(edtAutoSaveInterval);
        edtAutoSaveInterval->setValue(row->AutoSaveInterval);
    }
    // The first value loaded becomes the baseline a save is compared with. Showing the page again
    // does not move it; only a save does.
    if (!FStoredInterval)
        FStoredInterval = row->AutoSaveInterval;
}

// Copies both controls into the row whether edited or not; nothing reaches the database until
// WriteProjectData() runs.
void TfrmProjectSettingsGeneral::ApplyUIToProjectData()
{
    std::shared_ptr<TSQLProjectData> row = GetProjectData();
    if (!row)
        return;
    row->ProjectNotes = memNotes->toPlainText();
    row->AutoSaveInterval = edtAutoSaveInterval->value();
}

void TfrmProjectSettingsGeneral::AfterProjectSettingsSaved()
{
    // Only now that the interval is stored is the timer re-armed and the user told.
    std::shared_ptr<TSQLProjectData> row = GetProjectData();
    if (!row)
        return;
    const int stored = row->AutoSaveInterval;
    FIntervalEdited = false;
    // Compares the interval before the save with the one now stored. After a change from 5 to 10
    // the call gets 5 and 10, and the following save gets 10 and 10. Without a baseline the stored
    // value is compared with itself.
    const auto toast = SettingsSaveUtils::AutoSaveIntervalToast(FStoredInterval.value_or(stored), stored);
    // Must follow the comparison, which needs the old value, and come before the early return, so
    // that the next save starts from what is stored now.
    FStoredInterval = stored;
    if (!toast)
        return;
    if (AppCtx())
        TAppUtils::UpdateProjectAutoSaveTimer(*AppCtx(), GetProjectFolder());
    TAppUtils::ShowToast(*toast, TNotificationType::ntInfo, 5000);
}

// Adds a copy of the notes to the central database once the project's own save has succeeded, so a
// failed save does not leave the two with different notes. The result is that of the project save
// alone.
bool TfrmProjectSettingsGeneral::SaveProjectSettings(bool aShowMsg)
{
    const bool ok = TfrmBaseProjectSettingsSubForm::SaveProjectSettings(aShowMsg);
    if (ok && AppCtx())
        TAppUtils::SaveProjectNotesToCentralDb(*AppCtx(), GetProjectFolder(), memNotes->toPlainText());
    return ok;
}

// ---- the tab ---------------------------------------------------------------------------------------

TfrmProjectSettingsEditor::TfrmProjectSettingsEditor(QObject* AOwner, TAppContext* aAppCtx,
                                                     std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                     TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseVirtualFileEditor(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmProjectSettingsEditor"));
    // The tab works on a copy of the project's context of its own.
    if (aWorkspaceCtx) {
        FOwnCtx = std::make_unique<TWorkSpaceContext>(aWorkspaceCtx->ProjectFolder(),
                                                      aAppCtx ? aAppCtx->ProjectDbMgr.get() : nullptr);
        // Replaces the caller's context, which the base constructor was given. This has to happen
        // before a page is built, since pages receive GetWorkspaceCtx() at that moment.
        SetWorkspaceCtx(FOwnCtx.get());
    }
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    btnGoBack = new QPushButton(QStringLiteral("&Back"), this);
    btnGoBack->setToolTip(QStringLiteral("Back to home"));
    btnGoBack->setVisible(false);
    lblProjectCaption = new QLabel(QStringLiteral("Project:"), this);
    lblProjectName = new QLabel(this);
    // The label shows a folder path, and characters such as "<" or "&" in it must not be read as
    // rich text.
    lblProjectName->setTextFormat(Qt::PlainText);
    btnSave = new QPushButton(QStringLiteral("Save Settings"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    top->addWidget(btnGoBack);
    top->addWidget(lblProjectCaption);
    top->addWidget(lblProjectName, 1);
    top->addWidget(btnSave);
    v->addLayout(top);
    auto* body = new QHBoxLayout();
    pagerMain = new QListWidget(this);
    pagerMain->setObjectName(QStringLiteral("pagerMain"));
    pagerMain->setMaximumWidth(220);
    pages = new QStackedWidget(this);
    body->addWidget(pagerMain);
    body->addWidget(pages, 1);
    v->addLayout(body, 1);
    connect(btnSave, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("project settings"), [this] { SaveSettingChanges(true); }));
    connect(btnGoBack, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("project settings"), [this] { NavigateBack(false); }));
}

TfrmProjectSettingsEditor::~TfrmProjectSettingsEditor()
{
    // The pages refer to the context copy: they go first, then this tab leaves the copy's bus, and
    // the copy is forgotten before it is freed.
    delete pages;
    pages = nullptr;
    // An exception leaving a destructor would end the program, so it is reported here instead.
    try {
        FormClose();
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("project settings"), true);
    }
    if (FOwnCtx) {
        // Members are destroyed before the base class destructors run, so the base must not keep a
        // pointer to the copy.
        SetWorkspaceCtx(nullptr);
    }
}

// Registers the pages. The list row, the empty host widget and the FItems entry of a page share
// one index, so all three must be added in the same order.
void TfrmProjectSettingsEditor::FormCreate()
{
    TfrmBaseVirtualFileEditor::FormCreate();
    pagerMain->addItem(QStringLiteral("General"));
    pages->addWidget(new QWidget(pages));
    // The context is read when the page is built, not when it is registered, so a page built after
    // OpenFile() gets the context made there.
    FItems.push_back({nullptr, [this](QWidget* parent) -> QWidget* {
                          return TfrmBase::CreateForm<TfrmProjectSettingsGeneral>(
                              false, this, AppCtx(), MainTabsFormIntf(), GetWorkspaceCtx(), parent);
                      }});
    connect(pagerMain, &QListWidget::currentRowChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("project settings"), [this](int i) { pagerMainChangePage(i); }));
    // Comes after the connection and after FItems is filled, because this row change is what
    // builds the first page.
    pagerMain->setCurrentRow(0);
}

// Switches to a page and builds its form on the first visit. The list reports -1 when no row is
// current, which is ignored.
void TfrmProjectSettingsEditor::pagerMainChangePage(int index)
{
    if (index < 0 || index >= int(FItems.size()))
        return;
    // Done before the check below, so that a page already built is still brought to the front.
    pages->setCurrentIndex(index);
    TSubFormItem& item = FItems[size_t(index)];
    if (item.FFormObj || !item.FFormClass)
        return;
    QWidget* host = pages->widget(index);
    auto* lay = new QVBoxLayout(host);
    lay->setContentsMargins(0, 0, 0, 0);
    // The form is kept for later visits, so unsaved typing survives a change of page.
    item.FFormObj = item.FFormClass(host);
    lay->addWidget(item.FFormObj);
    // In a visible tab this leads to showEvent(), which loads the controls; otherwise the loading
    // waits until the tab is shown.
    item.FFormObj->show();
}

// Gives null for an index out of range, for a page not yet built and for a form that is not a
// settings page.
TfrmBaseProjectSettingsSubForm* TfrmProjectSettingsEditor::PageForm(int index) const
{
    return index >= 0 && index < int(FItems.size())
        ? qobject_cast<TfrmBaseProjectSettingsSubForm*>(FItems[size_t(index)].FFormObj)
        : nullptr;
}

// Trailing delimiters are removed so that one project has one address: "C:/work/app/" and
// "C:/work/app" both give "C:/work/app/.Virtual_ProjectSettings".
QString TfrmProjectSettingsEditor::AddressOf(const QString& aProjectFolder)
{
    return QzFileUtils::RemoveTrailingPathDelimiters(aProjectFolder) + QStringLiteral("/.Virtual_ProjectSettings");
}

void TfrmProjectSettingsEditor::OpenProjectSettings(IMainTabs& aMainTabs, const QString& aProjectFolder,
                                                    TWorkSpaceContext* aWorkspaceCtx)
{
    aMainTabs.OpenFileInContainer(AddressOf(aProjectFolder), aProjectFolder, false, true, QString(), aWorkspaceCtx,
                                  nullptr, TFileViewMode::fvmDocContent);
}

QString TfrmProjectSettingsEditor::GetCaptionForTabHeader(const QString&, TAppContext*) const
{
    return Tr("lngProjectSettings", "Project Settings");
}

QString TfrmProjectSettingsEditor::GetUrlForAddressBar() const
{
    return AddressOf(GetProjectFolder());
}

bool TfrmProjectSettingsEditor::OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen,
                                         bool aFocusEditor, const QString& AExtraParam, TFileViewMode aFileOpenMode)
{
    if (!FOwnCtx && !AProjectFolder.isEmpty()) {
        // Opened by address alone: the tab makes the project's context itself.
        FOwnCtx =
            std::make_unique<TWorkSpaceContext>(AProjectFolder, AppCtx() ? AppCtx()->ProjectDbMgr.get() : nullptr);
        SetWorkspaceCtx(FOwnCtx.get());
        for (const TSubFormItem& item : FItems)
            if (auto* page = qobject_cast<TfrmBaseProjectSettingsSubForm*>(item.FFormObj)) {
                // A page built before this point was created without a context. It gets the new
                // one first and is then loaded again from it.
                page->SetWorkspaceCtx(FOwnCtx.get());
                page->ShowProjectSettings();
            }
    }
    const bool r = TfrmBaseVirtualFileEditor::OpenFile(aDocPath, AProjectFolder, aForceReopen, aFocusEditor,
                                                       AExtraParam, aFileOpenMode);
    // Read only now, when the context that may have been made above is in place.
    lblProjectName->setText(GetProjectFolder());
    return r;
}

// The result tells of the close alone; how the save went is told by its toast.
bool TfrmProjectSettingsEditor::CloseFile(bool aSave, bool aAllowDelayedClosing)
{
    const bool r = TfrmBaseVirtualFileEditor::CloseFile(aSave, aAllowDelayedClosing);
    if (aSave)
        SaveSettingChanges(true);
    return r;
}

// Saves the pages built so far; one never opened holds no edits and is skipped. With aForceSave
// clean pages are written too, otherwise just the dirty ones. Without a project folder it returns
// false and shows nothing.
bool TfrmProjectSettingsEditor::SaveSettingChanges(bool aForceSave)
{
    if (GetProjectFolder().isEmpty())
        return false;
    // Stays true when no page needs saving, which counts as success. One failed page turns it
    // false, but the pages after it are still saved.
    bool all = true;
    for (const TSubFormItem& item : FItems) {
        auto* page = qobject_cast<TfrmBaseProjectSettingsSubForm*>(item.FFormObj);
        if (!page || !(aForceSave || page->IsDirty()))
            continue;
        // A transaction that cannot begin ends the walk without a toast (the exception tells).
        if (!page->SaveProjectSettings(false))
            all = false;
    }
    TAppUtils::ShowToast(SettingsSaveUtils::SettingChangesToast(all),
                         all ? TNotificationType::ntSuccess : TNotificationType::ntError, 5000);
    return all;
}
