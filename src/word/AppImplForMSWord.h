#pragma once

// The word-processor edition of the program: .docx documents, edited in a shared LibreOffice shown
// inside the program's tabs.

#include "app/App.h"
#include "word/MouseWheelWatcher.h"

#include <memory>

class TAppImplForMSWord : public TBaseOfficeAppImpl
{
public:
    using TBaseOfficeAppImpl::TBaseOfficeAppImpl;
    ~TAppImplForMSWord() override;

    static constexpr const char* SettingsCheckExt = ".Virtual_SettingsCheck";
    static constexpr const char* OutlineOptionsFormClass = "outlineOptionsForm";

    QString GetAppDescription() const override;
    bool IsHostAppMainWindow(quintptr) const override { return false; }
    /// Copies the styles of `srcPath` (a template) into the document `destPath` and saves it; false
    /// when the destination is no Word document. Raises when both are the same file.
    bool CopyDocument(const QString& srcPath, const QString& destPath) override;
    QString GetProjectStyleTemplateFileName() const override { return QStringLiteral("Global-Styles.dotx"); }
    QString GetDefaultStyleTemplateFilePath() const override;
    void InitHostApp(TAppContext& context, bool lastSettingsCheckOk) override;
    void FinalizeHostApp() override;
    QString GetMainDocFileExt() const override { return QStringLiteral(".docx"); }
    QString GetMainDocTypeName() const override;
    void AddSystemInfoToBugReport(TEndUserBug& report) override;
    QString GetAppIdentifier() const override;
    void ResetHostAppConnection() override;

private:
    std::unique_ptr<TMouseWheelWatcher> FMouseWatcher;
};
