// The office edition's host object on real files.

#include "../word_office/DocxFixture.h"
#include "TestUtils.h"
#include "app/AppContext.h"
#include "app/QzEventBus.h"
#include "word/AppImplForMSWord.h"
#include "word/office/OfficeDocument.h"
#include "word/office/OfficeInstallation.h"
#include "word/office/OfficeInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

TAppContext& SharedContext(); // WordEditorTest.cpp

namespace {
QString ZipEntry(const QString& zip, const QString& entry)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry});
    unzip.waitForFinished(10000);
    return QString::fromUtf8(unzip.readAllStandardOutput());
}
} // namespace

TEST(HostApp, NamesAndCopyDocumentArguments)
{
    TAppImplForMSWord app(*SharedContext().GlobalEventBus, *SharedContext().ThreadPool);
    EXPECT_EQ(app.GetProjectStyleTemplateFileName(), "Global-Styles.dotx");
    EXPECT_TRUE(app.GetDefaultStyleTemplateFilePath().endsWith("/DefaultGlobalStyles.dotx"));
    EXPECT_EQ(app.GetMainDocFileExt(), ".docx");
    EXPECT_TRUE(app.GetAppIdentifier().endsWith("ForMSWord"));
    QuireTest::TempDir dir;
    const QString a = DocxFixture::Write(dir.file("a.docx"), {"a"});
    EXPECT_FALSE(app.CopyDocument(a, dir.file("notes.txt")));
    EXPECT_THROW(app.CopyDocument(a, dir.file("A.DOCX")), std::exception);
}

TEST(HostApp, CopyDocumentBringsTheTemplatesStyles)
{
    TAppImplForMSWord app(*SharedContext().GlobalEventBus, *SharedContext().ThreadPool);
    QuireTest::TempDir dir;
    const QString tmpl = DocxFixture::WriteWithStyle(dir.file("styles.docx"), {"x"}, "Chapter Title");
    const QString doc = DocxFixture::Write(dir.file("doc.docx"), {"body"});
    ASSERT_TRUE(app.CopyDocument(tmpl, doc));
    EXPECT_TRUE(ZipEntry(doc, "word/styles.xml").contains("Chapter Title"));
}

TEST(HostApp, DocFilesBecomeDocxBesideAnExistingOneAndGoToTheTrash)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    TAppImplForMSWord app(*SharedContext().GlobalEventBus, *SharedContext().ThreadPool);
    QuireTest::TempDir dir;
    QDir().mkpath(dir.file("Book/Part"));
    const QString old = dir.file("Book/Part/Chapter.doc");
    {
        TOfficeInstance office;
        auto d = office.NewDocument();
        d->SetText("Old words");
        d->StoreTo(old, "MS Word 97");
    }
    DocxFixture::Write(dir.file("Book/Part/Chapter.docx"), {"already here"});
    int asked = 0;
    app.Confirm = [&](const QString&) { ++asked; return true; };
    ASSERT_TRUE(app.UpgradeDocFilesAsDocxFiles(dir.file("Book"), true));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFile::exists(old));
    const QStringList docx = QDir(dir.file("Book/Part")).entryList({"*.docx"}, QDir::Files);
    EXPECT_EQ(docx.size(), 2) << docx.join(',').toStdString();
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    EXPECT_FALSE(QDir(trash).entryList({"Chapter*.doc"}, QDir::Files).isEmpty());
    TOfficeInstance::ReleasePrivateInstance();

    // declined: nothing changes
    const QString other = dir.file("Book/Other.doc");
    QFile::copy(QDir(trash).entryInfoList({"Chapter*.doc"}, QDir::Files).value(0).filePath(), other);
    app.Confirm = [](const QString&) { return false; };
    EXPECT_FALSE(app.UpgradeDocFilesAsDocxFiles(dir.file("Book"), true));
    EXPECT_TRUE(QFile::exists(other));
}
