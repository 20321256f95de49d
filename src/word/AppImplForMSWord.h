#pragma once

// The word-processor edition of the program: .docx documents, edited in a shared LibreOffice shown
// inside the program's tabs.

#include "data/QzDataHooks.h"
#include "app/App.h"
#include "word/MouseWheelWatcher.h"

#include <functional>
#include <future>
#include <memory>

class QObject;
class QWidget;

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
    /// Copies the styles of `styleFile` into each listed document through our own engine (a style
    /// file that is no .dotx is cloned to a temporary one first). A missing document is skipped; a
    /// document that fails is counted and its error added to `errorText` (path, ": ", a line break,
    /// the message; a blank line between entries). Raises when the style file cannot be cloned.
    int ApplyProjectStylesToDocs(const QString& styleFile, const TFileSysObjExList& docs, TWait* wait,
                                 QString& errorText, bool flag) override;
    QString GetDefaultStyleTemplateFilePath() const override;
    void InitHostApp(TAppContext& context, bool lastSettingsCheckOk) override;
    void FinalizeHostApp() override;
    QString GetMainDocFileExt() const override { return QzDataHooks::cMainDocFileExt; }
    QString GetMainDocTypeName() const override;
    void AddSystemInfoToBugReport(TEndUserBug& report) override;
    QString GetAppIdentifier() const override;
    void ResetHostAppConnection() override;
    void StartHostAppIfNeeded() override;
    bool HostAppMayNeedStarting() const override;
    /// The base upgrade, then the .doc files converted (see `UpgradeDocFilesAsDocxFiles`).
    bool UpgradeProjectIfNeeded(TAppContext& ctx, TWorkSpaceContext& ws, const QString& projectFolder, TProjectDb& db,
                                TSQLProjectData& row, TMetadataDbMgr& mgr, bool showConfirmationDialogs,
                                const std::function<void(const QString&)>& showProgress) override;
    /// Converts every .doc file of the project to .docx (a unique name beside it) through the office
    /// and moves each converted .doc to the trash, so that a conversion that lost something can be
    /// undone. False when the user declined; failures are listed to the user. Each file is announced
    /// to `showProgress` ("Converting: <path in the project> -> <new name>") and converted on a
    /// worker while the window keeps answering; the files go one after the other, and the call
    /// returns when all are done.
    bool UpgradeDocFilesAsDocxFiles(const QString& projectFolder, bool showConfirmations,
                                    const std::function<void(const QString&)>& showProgress = {});
    /// The question asked before the upgrade (replaceable for tests); true to go on.
    std::function<bool(const QString& question)> Confirm;

    /// Makes the outline display options dropdown; the word layer's forms set it when they register,
    /// and the host object registers it under `OutlineOptionsFormClass`.
    static std::function<QWidget*(QObject* aOwner)>& OutlineOptionsFormFactory();

protected:
    void RegisterFormClasses() override;

private:
    std::unique_ptr<TMouseWheelWatcher> FMouseWatcher;
    /// The start-up sweep of offices an earlier run left behind.
    std::future<void> FLeftoverSweep;
};
