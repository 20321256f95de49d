#pragma once

// A real project folder in a temporary directory, and the managers as the application context makes
// them (one database worker, the metadata manager, the project manager).

#include "TestUtils.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzThreadPool.h"

#include <QDir>

namespace ProjectTest {

struct TManagers
{
    TQzThreadPool Pool;
    TMetadataDbMgr Meta{&Pool};
    TProjectDbMgr Projects{&Pool, &Meta};
    TManagers()
    {
        Pool.SetMaxThreadCount(1);
        Pool.SetMinRunningThreadCount(1);
    }
    ~TManagers()
    {
        Meta.WaitForQueuedWrites();
        Pool.WaitUntilIdle(5000);
    }
};

/// Book/
///   Writings/ Default.docx a.docx ~$a.docx .hidden.docx x.tmp  Ch1/{Default.docx s1.docx s2.docx}  Old/o.docx
///   Trash/ Default.docx t.docx      Research/notes.txt      Theme/      Global-Styles.dotx
///   Templates/ "New Document.docx"  "New Folder"/
struct TBook
{
    QuireTest::TempDir Dir;
    QString Prj;
    TBook()
    {
        Prj = Dir.path() + QStringLiteral("/Book");
        for (const char* f : {"Writings/Default.docx", "Writings/a.docx", "Writings/~$a.docx", "Writings/.hidden.docx",
                              "Writings/x.tmp", "Writings/Ch1/Default.docx", "Writings/Ch1/s1.docx",
                              "Writings/Ch1/s2.docx", "Writings/Old/o.docx", "Trash/Default.docx", "Trash/t.docx",
                              "Research/notes.txt", "Global-Styles.dotx", "Templates/New Document.docx"})
            Dir.write(QStringLiteral("Book/") + QString::fromUtf8(f), "x");
        QDir().mkpath(Prj + QStringLiteral("/Theme"));
        QDir().mkpath(Prj + QStringLiteral("/Templates/New Folder"));
    }
    QString Path(const QString& rel) const { return Prj + u'/' + rel; }
};

/// The child names of a node, in list order.
inline QStringList Names(TFileSysObjEx* node)
{
    QStringList names;
    if (!node)
        return names;
    for (int i = 0; i < node->ChildrenEx()->Count(); ++i)
        names << node->ChildrenEx()->Items(i)->NameWithExt();
    return names;
}

inline QStringList SortedNames(TFileSysObjEx* node)
{
    QStringList n = Names(node);
    n.sort();
    return n;
}

} // namespace ProjectTest
