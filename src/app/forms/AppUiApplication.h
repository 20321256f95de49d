#pragma once

// The application core's answers to the widget kit (IQzUiApplication): the context's project
// manager and the project rules by which a metadata change
// is saved and announced, so a choice in any view is stored like every other metadata change and
// every view hears of it. It is the core's host too (IAppHost, with the base answers: no forms);
// the workspace adds its own answers in a class derived from this one.

#include "app/AppHost.h"
#include "ui/QzUiApplication.h"

class TAppUiApplication : public IQzUiApplication, public IAppHost
{
public:
    TProjectDbMgr* ProjectDbMgrOf(TAppContext* ctx) override;
    QString ReadProjectLastSelectedFile(TAppContext* ctx, const QString& projectFolder) override;
    void SaveFileMetadata(TAppContext* ctx, const QString& prjFolder, const QString& path, TSQLFileMeta& meta,
                          const QString& fieldsCsv) override;
    void PostFileMetadataModified(TAppContext* ctx, const QString& projectFolder, const QString& path,
                                  const std::shared_ptr<TSQLFileMeta>& meta, const QString& fieldName) override;
    void PostTagNameChanged(TAppContext* ctx, const QString& projectFolder, qint64 tagId,
                            const QString& tagName) override;
    QString ReplaceAppNamePlaceholder(const QString& text) override;
    const IQzUiThemeProvider* UiThemeProvider(TAppContext* ctx) override;
};
