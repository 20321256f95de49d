/*
 * Runs the engine through a whole write cycle and lets a separate soffice process judge the
 * result. A small template supplies the styles and numbering; the new document gets its text, then
 * the merged styles, then a bibliography source, and is saved and closed. The converter then reads
 * that file from disk and writes plain text, in which both paragraphs must turn up.
 */
#include "DocxFixture.h"
#include "docx/QzMsWordUtils.h"
#include "TestUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>

using QzWordEngine::TQzMsWordUtils;

// A document the engine wrote (new, text set, styles merged with a list, a source added) opens in
// LibreOffice: the package, its relationships and its styles are sound for another reader too.
TEST(DocxOfficeSmoke, EngineOutputOpensInLibreOffice)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (no soffice on PATH)";

    QuireTest::TempDir dir;
    const QString tpl = dir.file(QStringLiteral("tpl.dotx"));
    // Heading1 is tied to list 1 and Brand is based on Heading1, so the style merge has both a
    // numbering definition and a style reference to carry over.
    DocxFixture::Write(
        tpl,
        {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")},
         {QStringLiteral("word/styles.xml"),
          DocxFixture::StylesXml(
              R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr><w:outlineLvl w:val="0"/></w:pPr></w:style>)"
              R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="Brand"><w:name w:val="Brand"/><w:basedOn w:val="Heading1"/></w:style>)")},
         {QStringLiteral("word/numbering.xml"),
          R"(<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)"}});

    const QString path = dir.file(QStringLiteral("made.docx"));
    ASSERT_TRUE(TQzMsWordUtils::CreateEmptyDocFileInDisk(nullptr, path));
    const IWordApplicationPtr app = TQzMsWordUtils::NativeApplication();
    TWordOpenArgs args;
    args.FileName = path;
    const IWordDocumentPtr doc = app->Documents()->Open(args);
    // The carriage return is Word's paragraph mark, so this text makes two paragraphs.
    TQzMsWordUtils::SetDocumentContentAsPlainText(doc, QStringLiteral("Smoke marker one\rSecond paragraph"));
    ASSERT_TRUE(TQzMsWordUtils::CopyStylesUsingOrganizerCopy(app, tpl, doc));
    doc->Bibliography()->Sources()->Add(QStringLiteral(
        R"(<b:Source xmlns:b="http://schemas.openxmlformats.org/officeDocument/2006/bibliography"><b:Tag>t1</b:Tag><b:SourceType>Book</b:SourceType><b:Title>A</b:Title></b:Source>)"));
    // The save has to come before the conversion, because soffice sees just what is on disk.
    doc->Save();
    doc->Close(false);

    const QString out = dir.file(QStringLiteral("out"));
    QProcess p;
    p.setProgram(soffice);
    // The profile lives inside the temporary directory, so the run neither touches the user's
    // LibreOffice settings nor gets handed over to an instance that is already running on them.
    p.setArguments(
        {QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
         QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir.file(QStringLiteral("profile"))).toString(),
         QStringLiteral("--convert-to"), QStringLiteral("txt:Text"), QStringLiteral("--outdir"), out, path});
    p.start();
    ASSERT_TRUE(p.waitForStarted(10000));
    // The limit is 100000 ms. On timeout the process is killed and given up to 5 s to end before
    // FAIL leaves the test, as the directory it works in goes away with the test.
    if (!p.waitForFinished(100000)) {
        p.kill();
        p.waitForFinished(5000);
        FAIL() << "LibreOffice did not finish converting within 100 s";
    }
    // The converter keeps the base name and swaps the extension, so made.docx becomes
    // out/made.txt. If the conversion failed, the file is missing and the converter's stderr goes
    // into the message.
    QFile txt(out + QStringLiteral("/made.txt"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
    const QByteArray text = txt.readAll();
    EXPECT_TRUE(text.contains("Smoke marker one")) << text.toStdString();
    EXPECT_TRUE(text.contains("Second paragraph")) << text.toStdString();
}
