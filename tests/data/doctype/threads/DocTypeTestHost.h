#pragma once

// The document-type services' host in the tests: a metadata manager (which the test may take away,
// as a closing program does), a pool and one project folder for every file.

#include "data/doctype/DocTypeService.h"

#include <QString>

#include <atomic>
#include <utility>

class TDocTypeTestHost : public IDocTypeHost
{
public:
    TDocTypeTestHost(TMetadataDbMgr* mgr, TQzThreadPool* pool, QString prj)
        : FMgr(mgr), FPool(pool), FPrj(std::move(prj))
    {}
    TMetadataDbMgr* MetadataDbMgr() const override { return FMgr; }
    TQzThreadPool* ThreadPool() const override { return FPool; }
    QString GetProjectFolderOfFile(const QString&) const override { return FPrj; }

    std::atomic<TMetadataDbMgr*> FMgr;

private:
    TQzThreadPool* FPool;
    QString FPrj;
};
