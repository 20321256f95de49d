#pragma once

// The word-processor object model backed by a LibreOffice instance: documents open in the office,
// with its live layout behind page counts and its filters behind SaveAs. What the office half does
// not offer (styles, sections, bibliography: the native engine's work) raises a "not supported" error.

#include "docx/WordObjectModel.h"

#include <memory>
#include <mutex>
#include <vector>

class TOfficeInstance;
class TOfficeDocument;

class TOfficeWordApplication : public IWordApplication, public std::enable_shared_from_this<TOfficeWordApplication>
{
public:
    /// The format level the office reads and writes, as Word numbers it (the same as the native
    /// engine's), so that callers choosing between .doc and .docx choose .docx.
    static constexpr const char* kFormatVersion = "16.0";

    /// An application on `instance` (null: a new private instance of its own).
    static std::shared_ptr<TOfficeWordApplication> Create(std::shared_ptr<TOfficeInstance> instance = nullptr);
    /// The application on the process-wide private instance, shared while someone holds it.
    static std::shared_ptr<TOfficeWordApplication> PrivateApplication();

    std::shared_ptr<TOfficeInstance> Instance() const { return FInstance; }

    IWordDocumentsPtr Documents() override;
    IWordDocumentPtr ActiveDocument() override;
    QString Version() override;
    // A headless office shows no alerts, screens or task-bar buttons: these only remember the value.
    void SetDisplayAlerts(int alerts) override { FDisplayAlerts = alerts; }
    void SetWarnBeforeSavingPrintingSendingMarkup(bool) override {}
    bool ScreenUpdating() override { return FScreenUpdating; }
    void SetScreenUpdating(bool on) override { FScreenUpdating = on; }
    bool ShowWindowsInTaskbar() override { return false; }
    void SetShowWindowsInTaskbar(bool) override {}
    QList<TWordAddin> COMAddIns() override { return {}; }
    QList<TWordFileConverter> FileConverters() override;
    void SetNormalTemplateSaved(bool) override {}
    void OrganizerCopy(const QString& source, const QString& destination, const QString& name, int object) override;
    /// Closes every document without saving and ends the office process.
    void Quit() override;

    // ---- for the documents collection

    int DocumentCount();
    IWordDocumentPtr DocumentAt(int index);
    IWordDocumentPtr Open(const TWordOpenArgs& args);
    IWordDocumentPtr Add();
    void Forget(const IWordDocument* doc);

private:
    explicit TOfficeWordApplication(std::shared_ptr<TOfficeInstance> instance) : FInstance(std::move(instance)) {}
    IWordDocumentPtr Track(std::shared_ptr<TOfficeDocument> doc);

    std::shared_ptr<TOfficeInstance> FInstance;
    std::mutex FLock;
    std::vector<IWordDocumentPtr> FDocuments;
    int FDisplayAlerts = 0;
    bool FScreenUpdating = true;
};
