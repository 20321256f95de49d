// The word layer's forms: the settings check after a run.
#include "ShotRegistry.h"

#include "word/MSWordSettingsCheck.h"
#include "word/forms/SettingsCheckView.h"

#include <QPushButton>

QUIRE_SHOT(SettingsCheckAfterRun, 760, 520)
{
    auto* view = TfrmBase::CreateForm<TfrmMSWordAppSettingsCheck>(static_cast<QObject*>(nullptr), nullptr,
                                                                  std::shared_ptr<IMainTabs>(), nullptr, nullptr);
    view->ClearLog();
    view->AddLogLine(QStringLiteral("Starting settings check at 2026-12-14T14:20:05"), 1);
    view->AddLogLine(QString(), 1);
    view->AddLogLine(QStringLiteral("Checking the LibreOffice installation"), 5);
    view->AddLogLine(QStringLiteral("==="), 1);
    view->AddLogLine(QStringLiteral("LibreOffice: /usr/bin/soffice"), 1);
    view->AddLogLine(QStringLiteral("Your LibreOffice Version: 7.4.7.2"), 1);
    view->AddLogLine(QString(), 1);
    view->AddLogLine(QStringLiteral("Checking a conversion through LibreOffice"), 5);
    view->AddLogLine(QStringLiteral("==="), 1);
    view->AddLogLine(QStringLiteral("UNO bridge to LibreOffice: OK"), 4);
    view->AddLogLine(QStringLiteral("Converting a .docx document: OK"), 4);
    view->AddLogLine(QString(), 1);
    view->AddLogLine(QStringLiteral("Checking fonts"), 5);
    view->AddLogLine(QStringLiteral("==="), 1);
    view->AddLogLine(QStringLiteral("Not installed: Caladea. Page counts of documents set in Calibri or Cambria may differ "
                                    "from Word's (Debian: fonts-crosextra-carlito, fonts-crosextra-caladea)."),
                     2);
    view->AddLogLine(QString(), 1);
    view->AddLogLine(QStringLiteral("Checking finished."), 1);
    view->btnCheck->setText(QStringLiteral("Recheck Again"));
    return view;
}
