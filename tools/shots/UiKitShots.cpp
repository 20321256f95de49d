// Pictures of the widget kit: message box, task dialogs, HTML panels, the flash message, a
// drop-down, the base dialog, and a form at the user scale 1.5.
#include "ShotRegistry.h"

#include "ui/FormBase.h"
#include "ui/QzActionStatusbarFrame.h"
#include "ui/QzBaseDropdownFormU.h"
#include "ui/QzFlashMessagePanelFormU.h"
#include "ui/QzHtmlInfoPanelFrameU.h"
#include "ui/QzHtmlUtils.h"
#include "ui/QzModalTextEditorFormU.h"
#include "ui/QzSingleLineHtmlInfoFrameU.h"
#include "ui/QzUIScaleHelper.h"
#include "ui/QzUiUtils.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBrowser>

// Builds dialogs and panels of the widget kit with sample texts and hands each back without
// running it. Panels that belong inside another widget get a plain host to sit in. Two small
// subclasses fill the drop-down and the form base with content, since those bases are meant to be
// built upon. Sizes come from explicit scaling calls, and the form pictures also change the shared
// user scale for a moment and put it back.
QUIRE_SHOT(UiMessageBox, 0, 0)
{
    // The dialog is only created here. Running it would start a modal loop, and the function would
    // not return until somebody answered.
    return QzUiUtils::CreateMessageBox(
        QStringLiteral(
            "The document \"Chapter 12 - The Crossing.docx\" has changes that are not saved.\n\nSave them now?"),
        QStringLiteral("Quirewright"), MB_YESNOCANCEL | MB_ICONQUESTION, nullptr);
}

QUIRE_SHOT(UiMessageBoxError, 0, 0)
{
    return QzUiUtils::CreateMessageBox(
        QStringLiteral("Could not open the project database:\n/home/ann/Novel/.quire/project.db"), QString(),
        MB_OK | MB_ICONERROR, nullptr);
}

QUIRE_SHOT(UiCommandLinkTaskDialog, 0, 0)
{
    // There are three choices but two descriptions, so the last choice, "Keep it as one document",
    // stands without one.
    auto* dlg = QzUiUtils::CreateCommandLinkTaskDialog(
        QStringLiteral("How should the chapter be split?"),
        QStringLiteral("The document has <b>14</b> headings. Choose how to divide it into separate files."), true,
        {QStringLiteral("Split at every heading 1"), QStringLiteral("Split at headings 1 and 2"),
         QStringLiteral("Keep it as one document")},
        {QStringLiteral("Makes 4 documents, one per part."), QStringLiteral("Makes 14 documents, one per scene.")}, 0,
        QStringLiteral("Split Document"), QStringLiteral("Remember my choice"));
    // Fits the dialog to its texts now, as no fixed size is given for this shot.
    dlg->adjustSize();
    return dlg;
}

QUIRE_SHOT(UiRadioTaskDialog, 0, 0)
{
    auto* dlg = QzUiUtils::CreateRadioButtonTaskDialog(
        QStringLiteral("Which files should be exported?"), QStringLiteral("Choose the documents to include."), false,
        {QStringLiteral("The whole project"), QStringLiteral("The selected folder"),
         QStringLiteral("The current document")},
        1, QStringLiteral("Export"), QString());
    dlg->adjustSize();
    return dlg;
}

QUIRE_SHOT(UiHtmlInfoPanel, 520, 200)
{
    auto* host = new QWidget;
    auto* lay = new QVBoxLayout(host);
    lay->setContentsMargins(0, 0, 0, 0);
    // An empty widget with stretch 1 takes the spare height, so the panel is not pulled out to
    // fill the host.
    lay->addWidget(new QWidget(host), 1);
    QzHtmlInfoPanelFrameU::ShowHtmlInfoPanel(
        host,
        QStringLiteral(
            "<p>This folder holds the <b>research notes</b> of the project. Documents here are not "
            "counted in the manuscript's word count.</p><p><a href=\"https://example.org/help\">Learn more</a></p>"),
        QString(), nullptr, TInfoPanelSide::ipsTop, 150, 8);
    return host;
}

QUIRE_SHOT(UiSingleLineInfo, 560, 80)
{
    auto* host = new QWidget;
    auto* lay = new QVBoxLayout(host);
    lay->setContentsMargins(0, 0, 0, 0);
    // The empty widget stands for the page content, and the info line is asked for at the bottom
    // edge below it.
    lay->addWidget(new QWidget(host), 1);
    QzSingleLineHtmlInfoFrameU::ShowSingleLineHtmlInfo(
        host,
        QStringLiteral("A new version is available: <b>0.2.0</b>. <a href=\"https://example.org\">Release notes</a>"),
        nullptr, Qt::AlignBottom, true, nullptr);
    return host;
}

QUIRE_SHOT(UiFlashMessagePanel, 820, 260)
{
    auto* pane = new QWidget;
    pane->setAutoFillBackground(true);
    // The pane gets its size before the panel is made. A new QWidget counts as 640 by 480 until it
    // is resized, and a centre worked out from that would be off in a pane of 820 by 260.
    pane->resize(820, 260);
    auto* panel = new TQzFlashMessagePanel(pane, pane, TMessagePosition::mpCenter);
    panel->ShowFlashMessage(QStringLiteral("Loading Metadata"), true, TMessageIconType::mitPreloader, false);
    return pane;
}

QUIRE_SHOT(UiFlashMessageInfo, 820, 260)
{
    auto* pane = new QWidget;
    pane->resize(820, 260);
    auto* panel = new TQzFlashMessagePanel(pane, pane, TMessagePosition::mpCenter);
    // A longer text with bold markup, to show how the panel copes with more than a short phrase.
    // The pane is sized first here too.
    panel->ShowFlashMessage(QStringLiteral("Ensure all documents are closed before the project is moved to "
                                           "another folder; <b>3 documents</b> are still open."),
                            true, TMessageIconType::mitInfo, false);
    return pane;
}

namespace {

// Gives the bare drop-down a list and a status text. The content is made in the constructor, which
// is why LoadContent has nothing left to do.
class TSampleDropdown : public TfrmQzBaseDropdown
{
public:
    TSampleDropdown()
    {
        auto* lay = new QVBoxLayout(ClientArea());
        lay->setContentsMargins(4, 4, 4, 4);
        auto* list = new QListWidget(ClientArea());
        list->addItems({QStringLiteral("Draft"), QStringLiteral("First revision"), QStringLiteral("Second revision"),
                        QStringLiteral("Final"), QStringLiteral("To be checked by the editor")});
        list->setCurrentRow(1);
        lay->addWidget(list);
        // Fixed text: it has to be changed by hand if the list above no longer has five entries.
        StatusBar->showMessage(QStringLiteral("5 statuses"));
    }
    void LoadContent() override {}
};

} // namespace

QUIRE_SHOT(UiDropDownForm, 319, 264)
{
    auto* dd = new TSampleDropdown;
    dd->PerformUserCustomScale(9, 13, 1.0f);
    // The design size is 432 by 357. Times 96/130 that is about 319.0 by 263.6, which rounds to
    // the 319 by 264 declared for the shot. The resize follows the scaling call, so this size is
    // the one that stays.
    dd->resize(QzUiUtils::ScaleSizeByFactors(432, QzUiUtils::ScreenFactor(), 1),
               QzUiUtils::ScaleSizeByFactors(357, QzUiUtils::ScreenFactor(), 1));
    return dd;
}

namespace {

/// A small settings form laid out like the program's forms, scaled by the form base.
class TSampleForm : public TfrmBase
{
public:
    // The cast gives the null pointer a type, so that the base constructor taking a QObject is
    // chosen.
    TSampleForm() : TfrmBase(static_cast<QObject*>(nullptr))
    {
        auto* lay = new QVBoxLayout(this);
        title = new QLabel(QStringLiteral("Project settings"), this);
        lay->addWidget(title);
        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("Title:"), new QLineEdit(QStringLiteral("The Long Crossing"), this));
        form->addRow(QStringLiteral("Author:"), new QLineEdit(QStringLiteral("Ann Example"), this));
        form->addRow(QStringLiteral("Target words:"), new QLineEdit(QStringLiteral("90000"), this));
        lay->addLayout(form);
        lay->addStretch(1);
        status = new TfraQzActionStatusbar(this);
        status->SetStatusText(QStringLiteral("Saved <b>3</b> settings"));
        status->SetState(TActionState::asSucceeded);
        lay->addWidget(status);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(new QPushButton(QStringLiteral("&OK"), this));
        buttons->addWidget(new QPushButton(QStringLiteral("&Cancel"), this));
        lay->addLayout(buttons);
    }
    // Scales the parts that are particular to this form after the base has done its share. It uses
    // the title and the status bar, so both must have been made by then.
    void PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize) override
    {
        // Comes first so that the scale helpers called below work with the form's new scale and
        // not the former one.
        TfrmBase::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
        QFont f = title->font();
        f.setPointSize(ScaleFontSize(12));
        f.setBold(true);
        title->setFont(f);
        status->setFixedHeight(ScaleControlSize(36, 16));
        // findChildren searches at every depth, so a push button inside the status bar frame would
        // be widened as well.
        for (QPushButton* b : findChildren<QPushButton*>())
            b->setMinimumWidth(ScaleControlSize(150));
        // The unscaled design size is written here, so the form always grows from 661 by 436 and
        // repeated calls do not add up.
        resize(ScaleControlSize(661), ScaleControlSize(436));
    }
    QLabel* title;
    TfraQzActionStatusbar* status;
};

// Makes the form at a given user scale. The scale sits in a helper shared by the whole program, so
// it is set before the form is created and put back afterwards; otherwise later pictures would be
// drawn at this scale too.
QWidget* sampleFormAt(float scale)
{
    const float before = UIScaleHelper().UserCustomScale();
    UIScaleHelper().SetUserCustomScale(scale);
    auto* f = TfrmBase::CreateForm<TSampleForm>();
    // The font size is read from the helper after the new scale was set, so that it belongs to
    // that scale.
    f->PerformUserCustomScale(9, scale, UIScaleHelper().FScaledFontSizeInPoint);
    // The form has taken its sizes by now, so the shared scale can go back before the form is
    // drawn.
    UIScaleHelper().SetUserCustomScale(before);
    return f;
}

} // namespace

// sizes: the design 661 x 436 at 96 pixels per inch, times the user scale
QUIRE_SHOT(UiFormScale1, 488, 322)
{
    return sampleFormAt(1.0f);
}

QUIRE_SHOT(UiFormScale15, 732, 483)
{
    // The declared size is that of the picture above times 1.5: 488 by 322 becomes 732 by 483.
    return sampleFormAt(1.5f);
}

QUIRE_SHOT(UiBaseDialog, 486, 332)
{
    auto* dlg = new TfrmBaseDialog;
    dlg->setWindowTitle(QStringLiteral("Rename Folder"));
    // A widget holds one layout at a time, so this works as long as the dialog's body panel comes
    // without one.
    auto* lay = new QFormLayout(dlg->pnlClientBody);
    lay->addRow(QStringLiteral("New name:"), new QLineEdit(QStringLiteral("Part Two"), dlg->pnlClientBody));
    return dlg;
}

QUIRE_SHOT(UiTextViewer, 579, 359)
{
    // The text has a blank line and a single line break, so both kinds of break can be seen.
    return new TfrmQzModalTextEditor(nullptr,
                                     QStringLiteral("Chapter 1\n\nThe river was higher than anyone in the "
                                                    "village could remember.\nIt had rained for nine days."));
}
