#pragma once

// The project-settings page of the combined document: whether the project's style template is
// applied to the combined document. It edits row 1 of the project database's options table.

#include "views/ProjectSettingsEditor.h"

#include <memory>

class QCheckBox;
class TSQLSingleWordDocCompileOptions;

class TfrmSingleWordDocCompilationSettings : public TfrmBaseProjectSettingsSubForm
{
    Q_OBJECT
public:
    TfrmSingleWordDocCompilationSettings(bool aAsNestedForm, QObject* AOwner, TAppContext* aAppCtx,
                                         std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                         QWidget* aParent);
    ~TfrmSingleWordDocCompilationSettings() override;

    void ShowProjectSettings() override;
    void ApplyUIToProjectData() override;
    bool WriteProjectData(TQzSQLRestServerDB& aDb) override;
    TPublishType GetPublishType() const override { return TPublishType::ptCombinedWordDoc; }
    /// The document extension the page's publish type produces.
    static QString GetFileExt() { return QStringLiteral(".docx"); }

    /// The options row (null until the project database could be had).
    TSQLSingleWordDocCompileOptions* Options() const { return FOptions.get(); }

    QWidget* pnlLocalOutputDir = nullptr;
    QCheckBox* chkApplyGlobalStylesToDestFile = nullptr;

protected:
    void FormCreate() override;

private:
    void EnsureOptions();
    std::unique_ptr<TSQLSingleWordDocCompileOptions> FOptions;
};
