#include "office/OfficeAppCommands.h"

#include <gtest/gtest.h>

using OfficeAppCommands::TCommandKind;

TEST(OfficeAppCommands, ApplicationCommandsAreDroppedClosesHandedOnTheDocumentsKept)
{
    const struct
    {
        const char* Url;
        TCommandKind Kind;
    } cases[] = {
        {".uno:Quit", TCommandKind::ckDrop},
        {".uno:Open", TCommandKind::ckDrop},
        {".uno:OpenFromWriter", TCommandKind::ckDrop},
        {".uno:AddDirect", TCommandKind::ckDrop},
        {".uno:NewDoc", TCommandKind::ckDrop},
        {".uno:Reload", TCommandKind::ckDrop},
        {"private:factory/swriter", TCommandKind::ckDrop},
        {"file:///home/writer/other.docx", TCommandKind::ckDrop},
        {"service:com.sun.star.wizards.letter.CallWizard?start", TCommandKind::ckDrop},
        {".uno:CloseDoc", TCommandKind::ckClose},
        {".uno:CloseWin", TCommandKind::ckClose},
        {".uno:CloseFrame", TCommandKind::ckClose},
        // the document's own, some of them under the same patterns
        {".uno:Save", TCommandKind::ckKeep},
        {".uno:SaveAs", TCommandKind::ckKeep},
        // printing's dialogs end the office whose window the program holds: refused, with word
        {".uno:Print", TCommandKind::ckRefuse},
        {".uno:PrintDefault", TCommandKind::ckRefuse},
        {".uno:PrinterSetup", TCommandKind::ckRefuse},
        {".uno:PrintPreview", TCommandKind::ckKeep},
        {".uno:PrintLayout", TCommandKind::ckKeep},
        {".uno:OpenHyperlinkOnCursor", TCommandKind::ckKeep},
        {".uno:ClosePreview", TCommandKind::ckKeep},
        {".uno:Quitter", TCommandKind::ckKeep},
        {".uno:Bold?Bold:bool=true", TCommandKind::ckKeep},
        {"https://example.org/", TCommandKind::ckKeep},
    };
    const QStringList patterns = OfficeAppCommands::InterceptedPatterns();
    // every pattern is a name or a prefix followed by "*"
    const auto intercepted = [&](const QString& url) {
        for (const QString& p : patterns)
            if (p.endsWith(QLatin1Char('*')) ? url.startsWith(p.chopped(1)) : url == p)
                return true;
        return false;
    };
    for (const auto& c : cases) {
        const QString url = QString::fromLatin1(c.Url);
        EXPECT_EQ(OfficeAppCommands::Classify(url), c.Kind) << c.Url;
        // the office asks about every command that is not to be kept
        if (c.Kind != TCommandKind::ckKeep) {
            EXPECT_TRUE(intercepted(url)) << c.Url;
        }
    }
}
