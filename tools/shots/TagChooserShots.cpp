// Pictures of the list choosers (tags with a search applied, statuses and labels with the program's
// icons, the list editor), tag chips, a stack of toasts and the HTML message box.
#include "ShotRegistry.h"

#include "app/GlobalDataModule.h"
#include "ui/QzHtmlMsgBoxU.h"
#include "ui/QzNotificationWindowU.h"
#include "ui/QzStringTree.h"
#include "ui/QzTagControlU.h"
#include "ui/QzTagsChooserFormU.h"
#include "workspace/WorkspaceHooks.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QLineEdit>
#include <QStyle>

namespace {

// Makes the list choosers from plain names, and beside them tag chips in a wrapping row, a column
// of toasts and an HTML message box. The choosers share one start: the form is made, scaled and
// loaded with rows whose ids count up from 1. Each picture then sets its callbacks, search text or
// current row on the loaded form. The callbacks know a row by its id, so the order of the names
// decides which icon and font style a row gets.
TfrmQzTagsChooser* Chooser(TFormMode mode, bool checks, const QStringList& names)
{
    auto* f = new TfrmQzTagsChooser(nullptr, mode, checks);
    f->PerformUserCustomScale(9, 13, 1.0f);
    TStringTagList rows;
    // Ids follow the list order from 1: in the search picture "Poetry" is 1 and "Report" is 2.
    // Putting a name in the middle of a list shifts the ids that the callbacks compare with.
    qint64 id = 1;
    for (const QString& n : names)
        rows.AddTag(n, id++);
    f->LoadRows(rows);
    return f;
}

struct TChipColors : ITagParentPanel
{
    TColor GetTagNormalBackColor() override { return 0x00F5E8DA; }
    TColor GetTagHoverBackColor() override { return 0x00EBD0B0; }
    TColor GetTagNormalForeColor() override { return 0x00503010; }
    TColor GetTagCloseButtonNormalForeColor() override { return 0x00806040; }
};
// Every chip is given a pointer to this one object, so it sits at namespace scope, where it
// outlives the function that makes the chips.
TChipColors gChipColors;

} // namespace

QUIRE_SHOT(TagsChooserSearch, 0, 0)
{
    // The letters "po" stand, ignoring case, at the start of two names, inside "Report" and in the
    // angle brackets of "Villain <POV>", but not in "Notes" or "Flashback". The brackets and the
    // ampersand show whether names are drawn as plain text.
    auto* f = Chooser(TFormMode::fmDropdownList, false,
                      {QStringLiteral("Poetry"), QStringLiteral("Report"), QStringLiteral("Notes"),
                       QStringLiteral("Flashback"), QStringLiteral("Villain <POV>"), QStringLiteral("Port & harbour")});
    f->OnEditTagsButtonClicked = [](QObject*) {};
    // Id 2 is "Report", so that is the one name with the other font style.
    f->OnGetTagNameDisplayFontStyles = [](TfrmQzTagsChooser*, TStringTag* t) { return t->FTagId == 2; };
    f->SetSearchPrompt(QStringLiteral("search or add new tag..."));
    f->edtSearch->setText(QStringLiteral("po"));
    // Applies the search text at once, so the list is already narrowed when the form is handed
    // back.
    f->FilterNow();
    return f;
}

QUIRE_SHOT(TagsChooserCreateNew, 0, 0)
{
    auto* f = Chooser(TFormMode::fmDropdownList, false, {QStringLiteral("Poetry"), QStringLiteral("Report")});
    // Neither of the two names contains this text, so the picture has a search without a fitting
    // row.
    f->edtSearch->setText(QStringLiteral("Subplot"));
    f->FilterNow();
    return f;
}

/// The program's data module, for the icons the choosers show (as the program draws them).
static void ensureIcons()
{
    // Either icon chooser may be drawn first, so both ask for the module and it is made only if
    // there is none yet. The application is its parent and deletes it at the end.
    if (!TdmGlobal::Instance()) {
        auto* dm = new TdmGlobal(QCoreApplication::instance());
        dm->LoadIconFont();
    }
}

QUIRE_SHOT(StatusChooser, 0, 0)
{
    ensureIcons();
    // The statuses a project starts with, switched on.
    auto* f = Chooser(TFormMode::fmDropdownList, false,
                      {QStringLiteral("No Status"), QStringLiteral("Todo Next"), QStringLiteral("Doing"),
                       QStringLiteral("Waiting On"), QStringLiteral("Done"), QStringLiteral("Postponed"),
                       QStringLiteral("Black Flag"), QStringLiteral("Green Flag"), QStringLiteral("Light Yellow Flag"),
                       QStringLiteral("Dark Yellow Flag"), QStringLiteral("First Draft"),
                       QStringLiteral("Revised Draft"), QStringLiteral("Final Draft")});
    f->CreateNewButtonEnabled = false;
    f->OnEditTagsButtonClicked = [](QObject*) {};
    // Id 3 is "Doing", the third name in the list.
    f->OnGetTagNameDisplayFontStyles = [](TfrmQzTagsChooser*, TStringTag* t) { return t->FTagId == 3; };
    f->OnGetTagImageIndex = [](TfrmQzTagsChooser*, TStringTag* t, int) {
        return TWorkspaceUiApplication().StatusIcon(nullptr, int(t->FTagId) - 1);
    };
    f->treeTags->setCurrentIndex(f->treeTags->IndexOf(f->NodeOfRow(2)));
    return f;
}

QUIRE_SHOT(LabelChooser, 0, 0)
{
    ensureIcons();
    QStringList names = {QStringLiteral("No Label")};
    // The kind is the outer loop, so the seven pins come before the seven hearts, 15 names with
    // "No Label". "Black Pin" gets id 2 and icon 1, "Black Heart" id 9 and icon 8. Swapping the
    // loops would put names beside the wrong icons.
    for (const char* kind : {"Pin", "Heart"})
        for (const char* colour : {"Black", "Green", "Light Yellow", "Dark Yellow", "Red", "Purple", "Blue"})
            names << QStringLiteral("%1 %2").arg(QString::fromLatin1(colour), QString::fromLatin1(kind));
    auto* f = Chooser(TFormMode::fmDropdownList, false, names);
    f->CreateNewButtonEnabled = false;
    f->OnEditTagsButtonClicked = [](QObject*) {};
    f->OnGetTagImageIndex = [](TfrmQzTagsChooser*, TStringTag* t, int) {
        return TWorkspaceUiApplication().LabelIcon(nullptr, int(t->FTagId) - 1);
    };
    return f;
}

QUIRE_SHOT(StatusListEditor, 0, 0)
{
    auto* f = Chooser(TFormMode::fmEditTags, true,
                      {QStringLiteral("No Status"), QStringLiteral("To Do"), QStringLiteral("First Draft"),
                       QStringLiteral("Unused Status")});
    f->OnTagEdited = [](TfrmQzTagsChooser*, qint64, QString&) { return true; };
    f->TagList().Items(3)->FEnabled = false;
    // The flag was changed after the rows were loaded, so the tree has to be refreshed to show it.
    f->RefreshTreeview();
    f->setWindowTitle(QStringLiteral("Edit"));
    return f;
}

QUIRE_SHOT(TagChips, 370, 90)
{
    auto* pane = new QWidget;
    pane->setAutoFillBackground(true);
    QPalette p = pane->palette();
    p.setColor(QPalette::Window, Qt::white);
    pane->setPalette(p);
    int x = 8;
    int y = 8;
    int h = 0;
    qint64 id = 1;
    for (const char* name : {"Villain", "Flashback", "Act One", "Harbour town", "Unreliable narrator", "Rain"}) {
        auto* chip = new TQzTag(pane, id++, QString::fromUtf8(name), {}, {}, 9, 96.0f / 130.0f, 1.0f, &gChipColors);
        // The width and height read below are right only after the chip has worked out its size.
        chip->UpdateTagSize();
        // Starts a new line when the chip would pass x = 360. A chip 100 wide at x = 270 would end
        // at 370, so it goes to x = 8, below the line by the last chip's height plus 6. The chips
        // are taken to be equally high.
        if (x + chip->width() > 360) {
            x = 8;
            y += h + 6;
        }
        chip->move(x, y);
        x += chip->width() + 6;
        h = chip->height();
        // The id was already raised when the chip was made, so 3 here means the second chip,
        // "Flashback", whose own id is 2.
        if (id == 3)
            chip->SetIsHovering(true);
    }
    pane->resize(370, y + h + 8);
    return pane;
}

QUIRE_SHOT(ToastStack, 0, 0)
{
    auto* area = new QWidget;
    auto* lay = new QVBoxLayout(area);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    const std::pair<const char*, TNotificationType> toasts[] = {
        {"Publishing function NOT implemented yet for this output type!", TNotificationType::ntWarning},
        {"Invalid file/folder name!", TNotificationType::ntError},
        {"The project was backed up to /home/ann/Backups/Novel-2026-12-14.zip", TNotificationType::ntSuccess},
        {"Word count updated: 84,312 words", TNotificationType::ntInfo},
    };
    for (const auto& [msg, type] : toasts) {
        auto* t = new TQzNotificationWindow(QString::fromUtf8(msg), type, 0);
        // A toast is a window of its own. The Qt::Widget flag turns it into an ordinary child that
        // the layout can place.
        t->setParent(area, Qt::Widget);
        // Holds the toast at the size it chose for its text, as the layout would otherwise be free
        // to stretch it.
        t->setFixedSize(t->size());
        lay->addWidget(t);
    }
    return area;
}

QUIRE_SHOT(HtmlMsgBox, 0, 0)
{
    auto* box = new TfrmQzHtmlMsgBox;
    // The box is filled but not run: a modal loop would keep this function from returning it.
    box->Prepare(QStringLiteral("<p><b>The compiled document could not be saved.</b></p>"
                                "<p>The file <code>/home/ann/Novel/Out/Novel.docx</code> is open in another program. "
                                "Close it and try again, or read <a href=\"https://example.org/help/compile\">how "
                                "compiling works</a>.</p><p>Error: <i>Permission denied</i></p>"),
                 TNotificationType::ntError, QString(), QString(), true, {});
    return box;
}
