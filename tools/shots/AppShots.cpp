// Pictures of the application core's forms: the single-instance alert, the placeholder window, the
// usage and crash boxes, the toasts and the icon-font lists.
#include "ShotRegistry.h"

#include "app/AppLang.h"
#include "app/GlobalDataModule.h"
#include "app/MainController.h"
#include "app/forms/AppForms.h"
#include "app/forms/SingleInstanceAlert.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QVBoxLayout>

QUIRE_SHOT(AppSingleInstanceAlert, 0, 0)
{
    return new TfrmSingleInstanceAlert(nullptr, QStringLiteral("Quirewright"));
}

QUIRE_SHOT(AppUsageBox, 0, 0)
{
    // The text comes from the real command line parser, so the picture follows any change to the
    // usage message. The first element stands for the program name.
    return AppForms::MakeUsageBox(
        ParseAppCommandLine({QStringLiteral("quirewright"), QStringLiteral("--help")}).UsageText);
}

QUIRE_SHOT(AppCrashReportBox, 0, 0)
{
    return AppForms::MakeCrashReportBox(
        QStringLiteral("/home/writer/.local/share/Quirewright/CrashReports/crash-4242.txt"),
        QStringLiteral("SIGSEGV: fatal signal 11"));
}

QUIRE_SHOT(AppIconLists, 0, 0)
{
    // Built on the first call and kept for the life of the process, so the list pointers used
    // below stay valid.
    static TdmGlobal* dm = [] {
        auto* d = new TdmGlobal;
        d->LoadIconFont();
        d->UpdateIconSizeScale(96, 1.0);
        return d;
    }();
    auto* host = new QWidget;
    auto* grid = new QGridLayout(host);
    int row = 0;
    for (TIconFontImageList* list : {&dm->NormalImageList(), &dm->StatusImageList(), &dm->LabelImageList()}) {
        grid->addWidget(new QLabel(list->Name(), host), row, 0);
        int col = 1;
        for (int index : {0, 1, 2, 19, 24, 53, 64, 70, 75, 201, 203, 204, 206, 3, 4, 5}) {
            // Shorter lists skip the indexes they lack. The column advances for drawn icons alone,
            // so a list of 20 fills columns 1 to 7 with 0, 1, 2, 19, 3, 4 and 5.
            if (index >= list->Count())
                continue;
            // Decoded from the bytes the HTML views get for an address such as
            // "/ImageList/Status/3". If decoding fails it stays null and the label is blank.
            QPixmap pm;
            pm.loadFromData(
                dm->OnGetImageHandlerForHtmlCompLib(QStringLiteral("/ImageList/%1/%2").arg(list->Name()).arg(index)));
            auto* icon = new QLabel(host);
            icon->setPixmap(pm);
            icon->setToolTip(QString::number(index));
            grid->addWidget(icon, row, col++);
        }
        ++row;
    }
    return host;
}
