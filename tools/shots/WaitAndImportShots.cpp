// The wait form (as an import shows it) and the Plotvellum import dialog.
#include "ShotRegistry.h"

#include "ui/ImportPlotvellumPrjFormU.h"
#include "ui/Wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

// Fills the wait form by hand in two states, under way with a count and just starting, and the
// import dialog with sample paths. No import runs, so texts, bar and indicator are set directly.
QUIRE_SHOT(WaitForm, 0, 0)
{
    auto* form = new TfrmWait;
    form->setWindowTitle(QStringLiteral("Importing documents..."));
    form->lblProgressText->setText(QStringLiteral("Importing 3 of 12"));
    // Three of twelve, a quarter of the bar, agrees with the label above; the two are set
    // separately and must be kept in step.
    form->ProgressBar->setMaximum(12);
    form->ProgressBar->setValue(3);
    form->ProgressBar->setVisible(true);
    form->ActivityIndicator->SetActive(true);
    return form;
}

QUIRE_SHOT(WaitFormStarting, 0, 0)
{
    auto* form = new TfrmWait;
    form->setWindowTitle(QStringLiteral("Importing documents..."));
    form->lblProgressText->setText(QStringLiteral("Starting new Microsoft Word instance..."));
    // No count is known at this stage, so the indicator alone shows activity and the progress bar
    // is left as the form made it.
    form->ActivityIndicator->SetActive(true);
    return form;
}

QUIRE_SHOT(ImportPlotvellumPrj, 0, 0)
{
    auto* form = new TfrmImportPlotvellumPrj(nullptr, nullptr);
    form->edtSourceFile->setText(QStringLiteral("/home/writer/Plotvellum/The Long Winter.pvprj"));
    form->edtTarget->setText(QStringLiteral("/home/writer/Quirewright/The Long Winter"));
    return form;
}
