#pragma once
// A temporary project folder with its own application context, shared by the tests of the project
// rules: documents made by the engine, folders, and the metadata rows as cached and as stored.
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "foundation/ParamManager.h"
#include "foundation/QzFileUtils.h"

#include "TestUtils.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace QuireAppTest {

struct Project
{
    QuireTest::TempDir dir;
    TParamManager store;
    std::unique_ptr<TAppContext> ctx = std::make_unique<TAppContext>(QSize(800, 600), &store);
    QString prj = dir.path();

    QString P(const QString& rel) const { return prj + u'/' + rel; }
    QString Doc(const QString& rel) const
    {
        QDir().mkpath(QzFileUtils::GetParentFolder(P(rel)));
        EXPECT_TRUE(TAppUtils::CreateBlankMainDocFile(P(rel))) << qPrintable(rel);
        return P(rel);
    }
    QString Folder(const QString& rel) const
    {
        QDir().mkpath(P(rel));
        return P(rel);
    }
    std::shared_ptr<TSQLFileMeta> Row(const QString& path)
    {
        return ctx->MetadataDbMgr->GetCachedFileMetadata(prj, path, true, true);
    }
    /// Writes the whole cached row at once.
    void Save(const std::shared_ptr<TSQLFileMeta>& row, const QString& path)
    {
        ASSERT_TRUE(ctx->MetadataDbMgr->UpdateMetadata(*row, path, QString(), false)) << qPrintable(path);
    }
    /// The row as stored in the database of its folder (bypassing the cache).
    bool Stored(const QString& path, TSQLFileMeta& rec)
    {
        ctx->MetadataDbMgr->WaitForQueuedWrites();
        std::shared_ptr<TMetadataDb> db;
        if (!ctx->MetadataDbMgr->GetMetadataDbForFile(path, db, false, false) || !db)
            return false;
        return db->LoadFileMetadataByFullPath(path, rec);
    }
    ~Project() { ctx->Shutdown(5000, 5); }
};

} // namespace QuireAppTest
