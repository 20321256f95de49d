#include "office/OfficeAppCommands.h"

namespace OfficeAppCommands {

TCommandKind Classify(const QString& commandUrl)
{
    const QString url = commandUrl.section(QLatin1Char('?'), 0, 0);
    if (url.startsWith(QLatin1String(".uno:"))) {
        const QString name = url.mid(5);
        static const QStringList close = {QStringLiteral("CloseDoc"), QStringLiteral("CloseWin"),
                                          QStringLiteral("CloseFrame")};
        // Reload swaps the document under the tab for a new one, which the tab would not know.
        static const QStringList drop = {
            QStringLiteral("Quit"),         QStringLiteral("Open"),      QStringLiteral("OpenRemote"),
            QStringLiteral("OpenTemplate"), QStringLiteral("AddDirect"), QStringLiteral("NewDoc"),
            QStringLiteral("NewWindow"),    QStringLiteral("Reload"),    QStringLiteral("BasicIDEAppear")};
        if (close.contains(name))
            return TCommandKind::ckClose;
        // The print dialogs end the office when its window sits inside the program's.
        static const QStringList refuse = {QStringLiteral("Print"), QStringLiteral("PrintDefault"),
                                           QStringLiteral("PrinterSetup")};
        if (refuse.contains(name))
            return TCommandKind::ckRefuse;
        // every module's own Open (OpenFromWriter, OpenFromCalc, ...)
        if (drop.contains(name) || name.startsWith(QLatin1String("OpenFrom")))
            return TCommandKind::ckDrop;
        return TCommandKind::ckKeep;
    }
    // A file dispatched to a frame opens it (recent documents, a dropped file); a factory URL or a
    // wizard makes a new document; both in a window of the office's own.
    if (url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)
        || url.startsWith(QLatin1String("private:factory"), Qt::CaseInsensitive)
        || url.startsWith(QLatin1String("service:com.sun.star.wizards"), Qt::CaseInsensitive)
        || url == QLatin1String("slot:5500"))
        return TCommandKind::ckDrop;
    return TCommandKind::ckKeep;
}

QStringList InterceptedPatterns()
{
    return {QStringLiteral(".uno:Quit"),
            QStringLiteral(".uno:Open*"),
            QStringLiteral(".uno:AddDirect*"),
            QStringLiteral(".uno:NewDoc*"),
            QStringLiteral(".uno:NewWindow*"),
            QStringLiteral(".uno:Reload*"),
            QStringLiteral(".uno:BasicIDEAppear*"),
            QStringLiteral(".uno:Close*"),
            QStringLiteral(".uno:Print*"),
            QStringLiteral("file:*"),
            QStringLiteral("private:factory*"),
            QStringLiteral("service:com.sun.star.wizards*"),
            QStringLiteral("slot:5500")};
}

} // namespace OfficeAppCommands
