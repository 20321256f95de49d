// The Plotvellum import dialog: its checks, when it closes, and one real import behind the wait form.

#include "../data/ProjectTestFixture.h"
#include "TestUtils.h"
#include "data/MetadataDbMgr.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzThreadPool.h"
#include "ui/ImportPlotvellumPrjFormU.h"
#include "ui/Wait.h"
#include "data/QzWaitHook.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <sqlite3.h>

using ProjectTest::TManagers;

TEST(ImportPlotvellumPrjFormTest, ChecksBothPathsAndClosesOnlyAfterDocumentsWereWritten)
{
    QuireTest::TempDir dir;
    const QString source = dir.write(QStringLiteral("book.pvprj"), "x");
    // Null managers are enough because a stub replaces the import below; the other test runs the
    // real import and passes both managers.
    TfrmImportPlotvellumPrj form(nullptr, nullptr);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Import a Plotvellum Project"));
    EXPECT_EQ(form.lblSourceFile->text(), QStringLiteral("Import From This Plotvellum Project File:"));
    EXPECT_EQ(form.btnOK->text(), QStringLiteral("&Import!"));

    QStringList messages;
    // The stub hands this back as the count of documents written, so 0 keeps the dialog open and 3
    // lets it close.
    int answer = 0;
    QStringList calls;
    form.SetMessageFn([&](QWidget*, const QString& m) { messages << m; });
    // The stub records each request as "source|target", which shows later exactly what the form
    // passed on after tidying both paths.
    form.SetImportFn([&](QWidget* parent, const QString& src, const QString& target) {
        EXPECT_EQ(parent, &form);
        calls << src + u'|' + target;
        return answer;
    });

    // The toolbar's OK button checks before anything closes.
    form.edtSourceFile->setText(dir.file(QStringLiteral("missing.pvprj")));
    form.btnOK->click();
    // The blanks around an existing path must not make the file check fail. The second message is
    // therefore about the target folder, which is still empty.
    form.edtSourceFile->setText(QStringLiteral("  ") + source + QStringLiteral(" "));
    form.btnOK->click();
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(messages,
              (QStringList{"Please select the Plotvellum project file you want to import!",
                           "Please select the target folder!"}));
    // Both clicks failed a check, so neither may have reached the import.
    EXPECT_TRUE(calls.isEmpty());

    // Nothing imported: the dialog stays; documents written: it closes with OK.
    form.edtTarget->setText(QStringLiteral(" /tmp/New Book "));
    form.btnOKClick();
    EXPECT_EQ(form.result(), 0);
    answer = 3;
    form.btnOKClick();
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    // Two entries, one per click that passed the checks: the first answered 0, the second 3. Both
    // carry trimmed paths, although the edits still hold the blanks.
    EXPECT_EQ(calls,
              (QStringList{source + QStringLiteral("|/tmp/New Book"), source + QStringLiteral("|/tmp/New Book")}));
}

TEST(ImportPlotvellumPrjFormTest, ImportRunsBehindTheWaitForm)
{
    QuireTest::TempDir dir;
    const QString source = dir.file(QStringLiteral("one.pvprj"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(source).constData(), &db), SQLITE_OK);
    // The smallest source the import accepts here: one row in Docs and its texts in DocsFTS,
    // joined by DocId 1 = docid 1. Title 'Only' and Ext '.docx' together give the file name
    // checked at the end.
    const char* sql =
        "CREATE TABLE Docs (DocId INTEGER PRIMARY KEY, ParentId, DocType, Idx, Ext, Tag, StartDate, EndDate, Content,"
        " PublishedDate, CreatedTime, ModifiedTime, TargetWordCount, TargetCharCount, MetaData, BreakBefore, Status,"
        " Label);"
        "CREATE VIRTUAL TABLE DocsFTS USING fts4(Title, Synopsis, Notes, Status, Label);"
        "INSERT INTO Docs VALUES (1, -1, 0, 0, '.docx', 'x', 0, 0, X'504B0304', 0, 0, 0, 0, 0, '', 0, 1, 0);"
        "INSERT INTO DocsFTS (docid, Title, Synopsis, Notes, Status, Label) VALUES (1, 'Only', '', '', 'Done', '');";
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // The handle is closed before the form opens the same file, so the import meets no connection
    // left over from the setup.
    sqlite3_close(db);

    TManagers m;
    // The runner is set through static calls and outlives the form, so it must be in place before
    // the click and be taken out again afterwards.
    TWait::InstallAsWaitRunner();
    TfrmImportPlotvellumPrj form(&m.Meta, &m.Projects);
    form.edtSourceFile->setText(source);
    form.edtTarget->setText(dir.file(QStringLiteral("Book")));
    form.btnOKClick();
    // An empty runner removes the wait form again; otherwise later tests in this process would
    // still run through it.
    QzWaitHook::SetRunner({});
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("Book/Writings/Only.docx"))));
}
