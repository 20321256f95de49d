/*
 * Shows one check box of the project settings and carries its value between the screen and an
 * options row that the page holds in memory. The row is loaded when first needed. Showing the page
 * copies row to check box, applying copies check box to row, and writing sends the row's field to
 * the database, so applying has to come before writing for a new choice to be stored. A click
 * marks the page dirty, while filling the check box from code does not.
 */
#include "publish/forms/SingleWordDocCompilationSettings.h"

#include "data/project/ProjectDb.h"
#include "foundation/QzCallbackGuard.h"
#include "publish/SingleWordDocPublishLogic.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

TfrmSingleWordDocCompilationSettings::TfrmSingleWordDocCompilationSettings(bool aAsNestedForm, QObject* AOwner,
                                                                           TAppContext* aAppCtx,
                                                                           std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                                           TWorkSpaceContext* aWorkspaceCtx,
                                                                           QWidget* aParent)
    : TfrmBaseProjectSettingsSubForm(aAsNestedForm, AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx,
                                     aParent)
{
    setObjectName(QStringLiteral("frmSingleWordDocCompilationSettings"));
    lblCaption->setText(QStringLiteral("Project Settings > Combine As Single Document"));
    pnlHeader->setVisible(true);
    auto* v = new QVBoxLayout(pnlClientBody);
    pnlLocalOutputDir = new QWidget(pnlClientBody);
    auto* inner = new QVBoxLayout(pnlLocalOutputDir);
    chkApplyGlobalStylesToDestFile =
        new QCheckBox(QStringLiteral("Apply Global Styles To Target File Before Compilation"), pnlLocalOutputDir);
    chkApplyGlobalStylesToDestFile->setObjectName(QStringLiteral("chkApplyGlobalStylesToDestFile"));
    inner->addWidget(chkApplyGlobalStylesToDestFile);
    v->addWidget(pnlLocalOutputDir);
    v->addStretch(1);
    connect(chkApplyGlobalStylesToDestFile, &QCheckBox::toggled, this,
            QzCallbackGuard::Guard(QStringLiteral("combined document settings"), [this](bool) { SetDirty(true); }));
}

TfrmSingleWordDocCompilationSettings::~TfrmSingleWordDocCompilationSettings() = default;

void TfrmSingleWordDocCompilationSettings::FormCreate()
{
    TfrmBaseProjectSettingsSubForm::FormCreate();
    EnsureOptions();
}

void TfrmSingleWordDocCompilationSettings::EnsureOptions()
{
    // A row already held is kept, so edits applied to it are not lost to a second load. While
    // there is no project database FOptions stays null, and the next call tries again.
    if (FOptions)
        return;
    if (std::shared_ptr<TProjectDb> db = GetProjectDb(true))
        FOptions = SingleWordDocPublishLogic::LoadOrCreateOptions(*db);
}

void TfrmSingleWordDocCompilationSettings::ShowProjectSettings()
{
    TfrmBaseProjectSettingsSubForm::ShowProjectSettings();
    EnsureOptions();
    if (!FOptions)
        return;
    // Without the blocker, setChecked would emit toggled whenever the stored value differs from
    // the box, and merely showing the page would mark it dirty.
    const QSignalBlocker b(chkApplyGlobalStylesToDestFile);
    chkApplyGlobalStylesToDestFile->setChecked(FOptions->AppleGlobalStylesToDestFileBeforeCompile);
}

void TfrmSingleWordDocCompilationSettings::ApplyUIToProjectData()
{
    TfrmBaseProjectSettingsSubForm::ApplyUIToProjectData();
    EnsureOptions();
    if (FOptions)
        FOptions->AppleGlobalStylesToDestFileBeforeCompile = chkApplyGlobalStylesToDestFile->isChecked();
}

bool TfrmSingleWordDocCompilationSettings::WriteProjectData(TQzSQLRestServerDB& aDb)
{
    if (!TfrmBaseProjectSettingsSubForm::WriteProjectData(aDb))
        return false;
    // No row means that nothing was loaded or edited, which counts as success. Returning false
    // here would report a failed save.
    if (!FOptions)
        return true;
    return aDb.UpdateSingleRecord(*FOptions, QStringLiteral("AppleGlobalStylesToDestFileBeforeCompile"), false);
}
