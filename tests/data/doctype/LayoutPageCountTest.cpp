// A Word document whose file states no page count gets one from the office's layout, in the
// background, and its metadata row is saved with it.

#include "TestUtils.h"
#include "threads/DocTypeTestHost.h"
#include "data/MetadataDbMgr.h"
#include "data/doctype/MsWordDocTypeServiceImpl.h"
#include "foundation/QzThreadPool.h"
#include "office/QzMsWordUtils.h"
#include "office/OfficeInstallation.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(WordServiceOffice, MissingPageCountComesFromTheLayoutInTheBackground)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    QuireTest::TempDir dir;
    const QString prj = dir.path() + QStringLiteral("/Book");
    QDir().mkpath(prj + QStringLiteral("/Writings"));
    const QString path = prj + QStringLiteral("/Writings/two.docx");
    {
        const IWordDocumentPtr doc = TQzMsWordUtils::NativeApplication()->Documents()->Add();
        TQzMsWordUtils::SetDocumentContentAsPlainText(doc, QStringLiteral("Page one\fPage two"));
        TWordSaveAsArgs args;
        args.FileName = path;
        doc->SaveAs(args);
        doc->Close(false);
    }
    TQzThreadPool pool;
    TMetadataDbMgr mgr(&pool);
    const auto row = mgr.GetCachedFileMetadata(prj, path, true, true);
    ASSERT_NE(row, nullptr);

    TMsWordDocTypeServiceImpl svc(std::make_shared<TDocTypeTestHost>(&mgr, &pool, prj));
    TDocPropsResult r;
    TWordOpenArgs args;
    args.FileName = path;
    const IWordDocumentPtr doc = TQzMsWordUtils::NativeApplication()->Documents()->Open(args);
    ASSERT_FALSE(TQzMsWordUtils::GetPageCount(doc).has_value()); // the engine stores none
    svc.RetrieveDocProperties(path, doc, nullptr, *row, r, TFileOperationType::fotOpenFile, true,
                              {TDocPropType::dptPageCount});
    EXPECT_FALSE(r.MetaChangedFields.contains(QStringLiteral("PageCount"))); // not known yet

    auto stored = [&] {
        TSQLFileMeta fromDb;
        return mgr.LoadFileMetadata(prj, path, fromDb) ? fromDb.PageCount : -1;
    };
    ASSERT_TRUE(QuireTest::waitUntil([&] { return stored() == 2; }, 120000)) << stored();
    // The cached row follows the stored one, on this (the UI) thread.
    EXPECT_TRUE(QuireTest::waitUntil([&] { return row->PageCount == 2; }, 60000)) << row->PageCount;
}
