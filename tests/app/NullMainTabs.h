/*
 * Answers IMainTabs calls with fixed empty results and keeps no state, so code that needs a tabs
 * object can run without any widgets.
 */
#pragma once

// A window for tests that has no tabs: every question is answered "no" and every request does
// nothing. A test derives from it and answers only what its code asks.

#include "app/IMainTabs.h"

namespace QuireTest {

class TNullMainTabs : public IMainTabs
{
public:
    // Null even for a valid path, so code that goes on to use the editor needs a derived class
    // that returns one.
    IFileEditor* OpenFileInContainer(const QString&, const QString&, bool, bool, const QString&, TWorkSpaceContext*,
                                     QObject*, TFileViewMode) override
    {
        return nullptr;
    }
    QString GetActiveFilePath() const override { return {}; }
    void UpdateAddressBar(const QString&) override {}
    bool CloseFileByFullPath(const QString&, TFileViewMode) override { return false; }
    int CloseAllFilesInFolder(const QString&, bool, const QString&) override { return 0; }
    // Agrees with the null lookups and the zero from CountTabsOfFile. A derived class that reports
    // a file as open should also override whichever of those its code asks, or the answers
    // contradict each other.
    bool IsFileOpened(const QString&, TFileViewMode, bool) const override { return false; }
    TChromeTab* GetTabHeaderByFilePath(const QString&, TFileViewMode) const override { return nullptr; }
    QWidget* GetActiveEditorControl() const override { return nullptr; }
    void UpdateMainFormCaption(const QString&) override {}
    // False means nothing was closed, so a caller that repeats until this fails stops at its first
    // call.
    bool CloseActiveTab() override { return false; }
    bool CloseEditorTab(TfrmBaseEditor*) override { return false; }
    void BringMainFormToFront() override {}
    bool IsProjectOpened(const QString&) const override { return false; }
    void ActivateMainWindow(bool) override {}
    bool ActivateTabByFilePath(const QString&, TEditorActivationCause, TFileViewMode, bool) override { return false; }
    IFileEditor* GetFileEditorByFilePath(const QString&, TFileViewMode) const override { return nullptr; }
    IFileEditor* OpenProjectInTab(const QString&, bool, bool, const QString&, TFileViewMode) override
    {
        return nullptr;
    }
    void UpdateTabCaption(TfrmBaseEditor*, const QString&, bool) override {}
    int CountTabsOfFile(const QString&) const override { return 0; }
    void CloseMainWindow() override {}
};

} // namespace QuireTest
