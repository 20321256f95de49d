#pragma once

// The native engine's application object: documents on disk, read and written by our own OOXML
// code. Thread-safe: the list of open documents is guarded; each document is used by one thread
// at a time.

#include "docx/WordObjectModel.h"

#include <memory>
#include <mutex>
#include <vector>

class TNativeWordDocument;

class TNativeWordApplication : public IWordApplication, public std::enable_shared_from_this<TNativeWordApplication>
{
public:
    /// The format level the engine reads and writes (Word 2016 and later).
    static constexpr const char* kVersion = "16.0";

    static std::shared_ptr<TNativeWordApplication> Create();

    IWordDocumentsPtr Documents() override;
    IWordDocumentPtr ActiveDocument() override;
    QString Version() override;
    void SetDisplayAlerts(int) override {}
    void SetWarnBeforeSavingPrintingSendingMarkup(bool) override {}
    bool ScreenUpdating() override { return true; }
    void SetScreenUpdating(bool) override {}
    bool ShowWindowsInTaskbar() override { return false; }
    void SetShowWindowsInTaskbar(bool) override {}
    QList<TWordAddin> COMAddIns() override { return {}; }
    QList<TWordFileConverter> FileConverters() override { return {}; }
    void SetNormalTemplateSaved(bool) override {}
    void OrganizerCopy(const QString& source, const QString& destination, const QString& name, int object) override;
    void Quit() override;

    // ---- for the engine's own objects

    int DocumentCount();
    IWordDocumentPtr DocumentAt(int index);
    IWordDocumentPtr Open(const TWordOpenArgs& args);
    IWordDocumentPtr Add(const QString& templatePath);
    /// The open document of that file, or null.
    std::shared_ptr<TNativeWordDocument> FindOpen(const QString& fullName);
    void Forget(const TNativeWordDocument* doc);

private:
    TNativeWordApplication() = default;

    std::mutex FLock;
    std::vector<std::shared_ptr<TNativeWordDocument>> FDocuments;
};
