/*
 * Wraps Qt widgets in helper functions: message boxes, task dialogs, file pickers, form placement,
 * the busy cursor, scaling, silent control updates and synthetic input. Widgets belong to the UI
 * thread, so the message boxes first ask which thread is calling. A worker's question is queued to
 * the UI thread and waited for, while its error box is queued and left to itself. Both consult the
 * closing flag, so that a shutdown does not hang on a worker and unseen messages go to the log.
 * The dialog makers are split into a Create function that builds and a Show function that runs the
 * result and reads the answer back.
 */
#include "ui/QzUiUtils.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFastRttiUtilsU.h"
#include "foundation/QzSysUtils.h"
#include "foundation/QzCallbackGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMovie>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <utility>

Q_LOGGING_CATEGORY(lcUiUtils, "quire.ui")

TQzSuspendChangeEvents::TQzSuspendChangeEvents(QObject* control, const char* eventName)
    : FBlocker(control), FSuspend(control, eventName)
{}

// Builds the frame shared by both kinds of task dialog, with the parts from top to bottom being
// heading, text, an empty button panel and a check box. The Create functions later fill the panel
// through its layout and add their button row below the check box, so the panel needs its layout
// here already.
TQzTaskDialog::TQzTaskDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQzTaskDialog"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 14, 16, 12);
    lay->setSpacing(10);
    lblInstruction = new QLabel(this);
    lblInstruction->setObjectName(QStringLiteral("lblInstruction"));
    QFont f = lblInstruction->font();
    // The heading grows from the font the label already has, so it follows the user's font size:
    // 10 points become 13.5.
    f.setPointSizeF(f.pointSizeF() * 1.35);
    lblInstruction->setFont(f);
    lblInstruction->setStyleSheet(QStringLiteral("color: #003399;"));
    // Word wrap makes the label's height depend on its width, which is why sizeHint works the
    // height out again.
    lblInstruction->setWordWrap(true);
    lblContent = new QLabel(this);
    lblContent->setObjectName(QStringLiteral("lblContent"));
    lblContent->setTextFormat(Qt::RichText);
    lblContent->setWordWrap(true);
    // Links in the content open only through the kit's own allow-list, never straight to the shell.
    lblContent->setOpenExternalLinks(false);
    pnlButtons = new QWidget(this);
    auto* bl = new QVBoxLayout(pnlButtons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(2);
    chkVerification = new QCheckBox(this);
    chkVerification->setObjectName(QStringLiteral("chkVerification"));
    // Stays hidden unless setupTaskDialog gets a text for it.
    chkVerification->hide();
    lay->addWidget(lblInstruction);
    lay->addWidget(lblContent);
    lay->addWidget(pnlButtons);
    lay->addWidget(chkVerification);
    setMinimumWidth(420);
}

// The wrapped labels need more lines in a narrow dialog than in a wide one, so the height is asked
// for at the width really used. If the base hint is 300 wide and the minimum 420, the height is
// worked out for 420; the height for 300 would leave empty space.
QSize TQzTaskDialog::sizeHint() const
{
    QSize s = QDialog::sizeHint();
    const int w = qMax(s.width(), minimumWidth());
    if (layout() && layout()->hasHeightForWidth())
        s.setHeight(layout()->totalHeightForWidth(w));
    s.setWidth(w);
    return s;
}

namespace QzUiUtils {
namespace {

// Becomes null by itself when the window is destroyed, so MainWindow and MessageBoxOwner do not
// hand out a dangling pointer. The window is not owned here.
QPointer<QWidget> gMainWindow;
// Atomic because waiting workers poll it while another thread sets it.
std::atomic<bool> gClosing{false};
// The cached dots per inch; zero or less means not measured yet, and ScreenPixelsPerInch then asks
// the screen.
int gPpi = 0;

// False as well when there is no application object. Callers therefore test for the object
// separately before they queue anything to it.
bool onUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// An empty caption falls back to the program's display name, then to its plain application name.
QString boxCaption(const QString& caption)
{
    if (!caption.isEmpty())
        return caption;
    const QString title = QGuiApplication::applicationDisplayName();
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

// Translates Qt's button value to the ID constants that callers compare with. Zero stands for no
// known button, and showBoxOnUiThread relies on that to notice a box that was closed without one.
int buttonId(int standardButton)
{
    switch (standardButton) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return 0;
    }
}

// Runs the box modally and returns the ID of the chosen button. It must be called on the UI
// thread; MsgBox and MsgBoxErr see to that for workers.
int showBoxOnUiThread(const QString& msg, const QString& caption, std::uint32_t options)
{
    std::unique_ptr<QMessageBox> box(CreateMessageBox(msg, caption, options, MessageBoxOwner()));
    const int id = buttonId(box->exec());
    if (id != 0)
        return id;
    // Closed another way: Cancel when the box has one, else its only button
    const QList<QAbstractButton*> buttons = box->buttons();
    for (QAbstractButton* b : buttons)
        if (box->standardButton(b) == QMessageBox::Cancel)
            return IDCANCEL;
    // With several buttons and no Cancel among them the answer is still IDCANCEL, so closing a box
    // never counts as a yes. A box with only OK reports IDOK.
    return buttons.size() == 1 ? buttonId(box->standardButton(buttons.first())) : IDCANCEL;
}

/// What a worker and the UI thread share for one call; the worker may stop waiting (closing), and
/// then the UI thread does not run the call any more.
struct TUiCall
{
    // Guards the two flags below. Whichever side takes it first decides the call's fate: either
    // the worker abandons the call or the UI thread starts it, never both.
    std::mutex Lock;
    bool Abandoned = false;
    // Set just before the call runs. From then on the worker has to wait for the end, because the
    // call may write to variables on the worker's stack.
    bool Started = false;
    // Fulfilled when the call returns, or given the exception it threw.
    std::promise<void> Done;
};

} // namespace

// Builds the box without showing it. The options pack three fields into one number: the button set
// in the lowest four bits, the icon in the next four, and the index of the default button in bits
// 8 and 9. The caller deletes the box, unless it leaves that to the owner widget.
QMessageBox* CreateMessageBox(const QString& msg, const QString& caption, std::uint32_t options, QWidget* owner)
{
    auto* box = new QMessageBox(owner);
    box->setObjectName(QStringLiteral("QzMsgBox"));
    box->setWindowTitle(boxCaption(caption));
    box->setText(msg);
    switch (options & 0xF0) {
    case MB_ICONERROR: box->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box->setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box->setIcon(QMessageBox::Information); break;
    default: break;
    }
    // Kept as an ordered list because the default button is picked by position in it. The flag set
    // handed to Qt below has no order, and Qt arranges the buttons in the platform's manner.
    QList<QMessageBox::StandardButton> buttons;
    switch (options & 0xF) {
    case MB_OKCANCEL: buttons = {QMessageBox::Ok, QMessageBox::Cancel}; break;
    case MB_ABORTRETRYIGNORE: buttons = {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}; break;
    case MB_YESNOCANCEL: buttons = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}; break;
    case MB_YESNO: buttons = {QMessageBox::Yes, QMessageBox::No}; break;
    case MB_RETRYCANCEL: buttons = {QMessageBox::Retry, QMessageBox::Cancel}; break;
    // Any unknown button set becomes a single OK, so the box can be answered in every case.
    default: buttons = {QMessageBox::Ok}; break;
    }
    QMessageBox::StandardButtons all;
    for (QMessageBox::StandardButton b : buttons)
        all |= b;
    box->setStandardButtons(all);
    // The index counts from zero: with MB_YESNO and 0x100 in the options it is 1, which is No. An
    // index past the end, such as 2 for these two buttons, sets no default here and leaves the
    // choice to Qt.
    const int def = static_cast<int>((options & 0x300) >> 8);
    if (def < buttons.size())
        box->setDefaultButton(buttons.at(def));
    return box;
}

// Prefers the active window, so that a box opened from a dialog lies above that dialog and not
// behind it. With no active window it is the main window, which may be null; the box then has no
// parent.
QWidget* MessageBoxOwner()
{
    if (QWidget* w = QApplication::activeWindow())
        return w;
    return gMainWindow.data();
}

void SetMainWindow(QWidget* w)
{
    gMainWindow = w;
}

QWidget* MainWindow()
{
    return gMainWindow.data();
}

// Once set, workers' boxes are logged in place of being shown, and a worker waiting for a call
// that has not started is let go within one poll. Boxes asked for on the UI thread itself are
// still shown.
void SetProgramClosing(bool closing)
{
    gClosing = closing;
}

bool IsProgramClosing()
{
    // The second test also covers an application object that is already being destroyed without
    // the flag having been set.
    return gClosing || QCoreApplication::closingDown();
}

// Shows a box and returns the ID of the button pressed, from any thread. Zero means that nothing
// was shown, either because show is false or because the program is closing. A caller must not
// take zero for consent; the wrappers below compare with the one ID they want, so for them it
// counts as no.
int MsgBox(const QString& aMsg, const QString& aWindowCaption, bool show, std::uint32_t aOptions)
{
    if (!show)
        return 0;
    if (onUiThread())
        return showBoxOnUiThread(aMsg, aWindowCaption, aOptions);
    if (!QCoreApplication::instance() || IsProgramClosing()) {
        qCWarning(lcUiUtils).noquote() << "Message not shown (closing):" << aWindowCaption << aMsg;
        return 0;
    }
    // Written by the UI thread through a reference. That works because RunOnUiThreadAndWait
    // returns either after the call has finished or with the call abandoned before it began, so
    // the variable outlives every write.
    int answer = 0;
    if (!RunOnUiThreadAndWait(
            [&answer, aMsg, aWindowCaption, aOptions] { answer = showBoxOnUiThread(aMsg, aWindowCaption, aOptions); }))
        qCWarning(lcUiUtils).noquote() << "Message not shown (closing):" << aWindowCaption << aMsg;
    return answer;
}

// Runs fn on the UI thread and returns true once it is done; an exception from fn reaches the
// caller on either path. False means that fn did not run and will not run later.
bool RunOnUiThreadAndWait(const std::function<void()>& fn)
{
    // Called directly here, since a queued call could not start while its own thread sat waiting
    // for it.
    if (onUiThread()) {
        fn();
        return true;
    }
    if (!QCoreApplication::instance() || IsProgramClosing())
        return false;
    // Only this worker waits; the UI thread runs the call when its loop comes to it. The wait is
    // cut short when the program starts closing, so a shutdown that waits for this worker ends.
    auto req = std::make_shared<TUiCall>();
    // Taken before the call is queued, so the worker holds its end of the promise whatever the UI
    // thread does next. The shared pointer keeps the promise alive for a queued call that the
    // worker has given up on.
    std::future<void> done = req->Done.get_future();
    // The lambda holds its own copy of fn, because the caller's function object may be gone by the
    // time an abandoned call is taken from the queue.
    QMetaObject::invokeMethod(qApp,
                              QzCallbackGuard::Guard(QStringLiteral("QzUiUtils"),
                                                     [req, fn] {
                                                         {
                                                             // The lock covers just the decision and is released
                                                             // before fn runs. If it were held during fn, a
                                                             // worker that noticed the closing would block on the
                                                             // lock.
                                                             std::lock_guard<std::mutex> l(req->Lock);
                                                             if (req->Abandoned)
                                                                 return;
                                                             req->Started = true;
                                                         }
                                                         try {
                                                             fn();
                                                             req->Done.set_value();
                                                         } catch (...) {
                                                             // Carries the exception over to the worker, where
                                                             // done.get() throws it again; without this it would
                                                             // end up in the UI thread's event loop.
                                                             req->Done.set_exception(std::current_exception());
                                                         }
                                                     }),
                              Qt::QueuedConnection);
    // Wakes up every 50 ms only to look at the closing flag; a finished call ends the wait at
    // once.
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (IsProgramClosing()) {
            std::lock_guard<std::mutex> l(req->Lock);
            // A call that has already started is not given up, even while the program closes. If
            // it is showing a box, the worker goes on waiting until that box is answered.
            if (!req->Started) {
                req->Abandoned = true;
                return false;
            }
        }
    }
    done.get(); // hands an exception of fn on to the caller
    return true;
}

// Shows an error box. On the UI thread it returns after the user has closed the box; from a worker
// it returns at once, so the worker must not assume that the message has been read.
void MsgBoxErr(const QString& aMsg, const QString& aWindowCaption, bool show)
{
    if (!show)
        return;
    if (onUiThread()) {
        showBoxOnUiThread(aMsg, aWindowCaption, MB_ICONERROR | MB_OK);
        return;
    }
    if (!QCoreApplication::instance() || IsProgramClosing()) {
        qCWarning(lcUiUtils).noquote() << "Error not shown (closing):" << aWindowCaption << aMsg;
        return;
    }
    // The texts are captured by value, because the worker goes on and its strings may be gone
    // before the UI thread gets here.
    QMetaObject::invokeMethod(qApp,
                              QzCallbackGuard::Guard(QStringLiteral("QzUiUtils"),
                                                     [aMsg, aWindowCaption] {
                                                         // Asked a second time because the closing may have
                                                         // begun while the call lay in the queue.
                                                         if (IsProgramClosing()) {
                                                             qCWarning(lcUiUtils).noquote()
                                                                 << "Error not shown (closing):" << aWindowCaption
                                                                 << aMsg;
                                                             return;
                                                         }
                                                         showBoxOnUiThread(aMsg, aWindowCaption, MB_ICONERROR | MB_OK);
                                                     }),
                              Qt::QueuedConnection);
}

// True only for OK. Cancel, a closed box and a box not shown because of closing all give false, so
// the guarded action is not taken.
bool MsgBoxWarningOkCancel(const QString& msg, const QString& caption)
{
    return MsgBox(msg, caption, true, MB_ICONWARNING | MB_OKCANCEL) == IDOK;
}

bool MsgBoxQuestionOkCancel(const QString& msg, const QString& caption)
{
    return MsgBox(msg, caption, true, MB_ICONQUESTION | MB_OKCANCEL) == IDOK;
}

bool MsgBoxYesNo(const QString& msg, const QString& caption)
{
    return MsgBox(msg, caption, true, MB_ICONQUESTION | MB_YESNO) == IDYES;
}

// --- task dialogs ----------------------------------------------------------------------------

namespace {

// Fills the parts that both kinds of task dialog share. An empty title or text hides its label, so
// it leaves no gap. The check box appears, with the flag as its starting state, only when it has a
// text; the Show functions read it back under the same condition.
void setupTaskDialog(TQzTaskDialog& dlg, const QString& title, const QString& text, bool verificationFlag,
                     const QString& caption, const QString& verificationText)
{
    dlg.setWindowTitle(boxCaption(caption));
    dlg.lblInstruction->setText(title);
    dlg.lblInstruction->setVisible(!title.isEmpty());
    dlg.lblContent->setText(text);
    dlg.lblContent->setVisible(!text.isEmpty());
    if (!verificationText.isEmpty()) {
        dlg.chkVerification->setText(verificationText);
        dlg.chkVerification->setChecked(verificationFlag);
        dlg.chkVerification->show();
    }
}

} // namespace

// Builds a dialog with one large button for each caption and a Cancel below them. The result of
// button i is -(i + 1), so the first gives -1 and the third -3. Negative numbers cannot collide
// with QDialog's 0 and 1 or with mrCancel. The hints may be fewer than the captions, and a default
// index outside the list marks no button.
TQzTaskDialog* CreateCommandLinkTaskDialog(const QString& aTitle, const QString& aText, bool verificationFlag,
                                           const QStringList& aButtonCaptions, const QStringList& aButtonHints,
                                           int aDefaultIndex, const QString& aCaption, const QString& aVerificationText,
                                           QWidget* owner)
{
    auto* dlg = new TQzTaskDialog(owner);
    setupTaskDialog(*dlg, aTitle, aText, verificationFlag, aCaption, aVerificationText);
    for (int i = 0; i < aButtonCaptions.size(); ++i) {
        auto* b = new QCommandLinkButton(aButtonCaptions.at(i), dlg->pnlButtons);
        b->setObjectName(QStringLiteral("cmdLink%1").arg(i));
        // Takes away the arrow that a command link button draws by default.
        b->setIcon(QIcon());
        if (i < aButtonHints.size() && !aButtonHints.at(i).isEmpty())
            b->setDescription(aButtonHints.at(i));
        if (i == aDefaultIndex) {
            b->setDefault(true);
            b->setFocus();
        }
        // Worked out here and captured by value, so each button keeps its own number after the
        // loop has moved on.
        const int result = -(i + 1);
        QObject::connect(b, &QAbstractButton::clicked, dlg,
                         QzCallbackGuard::Guard(QStringLiteral("QzUiUtils"), [dlg, result] { dlg->done(result); }));
        dlg->pnlButtons->layout()->addWidget(b);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Cancel, dlg);
    QObject::connect(box, &QDialogButtonBox::rejected, dlg,
                     QzCallbackGuard::Guard(QStringLiteral("QzUiUtils"), [dlg] { dlg->done(mrCancel); }));
    dlg->layout()->addWidget(box);
    return dlg;
}

// Runs the dialog and returns the negative number of the button, or mrCancel. The flag is updated
// however the dialog was closed, also on Cancel, but stays untouched when there is no check box
// text.
int ShowCommandLinkTaskDialog(const QString& aTitle, const QString& aText, bool& verificationFlag,
                              const QStringList& aButtonCaptions, const QStringList& aButtonHints, int aDefaultIndex,
                              const QString& aCaption, const QString& aVerificationText)
{
    std::unique_ptr<TQzTaskDialog> dlg(CreateCommandLinkTaskDialog(aTitle, aText, verificationFlag, aButtonCaptions,
                                                                   aButtonHints, aDefaultIndex, aCaption,
                                                                   aVerificationText, MessageBoxOwner()));
    const int r = dlg->exec();
    if (!aVerificationText.isEmpty())
        verificationFlag = dlg->chkVerification->isChecked();
    // Escape and the window's close button end a dialog with Rejected, which is 0; callers get
    // mrCancel for these as for the Cancel button.
    return r == QDialog::Rejected ? mrCancel : r;
}

// Builds a dialog with one radio button for each caption, above OK and Cancel. A default index
// outside the list leaves them all unchecked.
TQzTaskDialog* CreateRadioButtonTaskDialog(const QString& aTitle, const QString& aText, bool verificationFlag,
                                           const QStringList& aRadioCaptions, int aDefaultIndex,
                                           const QString& aCaption, const QString& aVerificationText, QWidget* owner)
{
    auto* dlg = new TQzTaskDialog(owner);
    setupTaskDialog(*dlg, aTitle, aText, verificationFlag, aCaption, aVerificationText);
    dlg->grpRadios = new QButtonGroup(dlg);
    for (int i = 0; i < aRadioCaptions.size(); ++i) {
        auto* r = new QRadioButton(aRadioCaptions.at(i), dlg->pnlButtons);
        r->setObjectName(QStringLiteral("radio%1").arg(i));
        r->setChecked(i == aDefaultIndex);
        // The id is the caption's position, so that checkedId later gives the caller's index
        // directly; with nothing checked it gives -1.
        dlg->grpRadios->addButton(r, i);
        dlg->pnlButtons->layout()->addWidget(r);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    QObject::connect(box, &QDialogButtonBox::accepted, dlg,
                     QzCallbackGuard::Guard(QStringLiteral("QzUiUtils"), [dlg] { dlg->done(mrOk); }));
    QObject::connect(box, &QDialogButtonBox::rejected, dlg,
                     QzCallbackGuard::Guard(QStringLiteral("QzUiUtils"), [dlg] { dlg->done(mrCancel); }));
    dlg->layout()->addWidget(box);
    return dlg;
}

// Returns mrOk or mrCancel. The radio index is filled in after Cancel too, so a caller must look
// at the result before using the index.
int ShowRadioButtonTaskDialog(const QString& aTitle, const QString& aText, int& radioIndex, bool& verificationFlag,
                              const QStringList& aRadioCaptions, int aDefaultIndex, const QString& aCaption,
                              const QString& aVerificationText)
{
    radioIndex = -1;
    std::unique_ptr<TQzTaskDialog> dlg(CreateRadioButtonTaskDialog(aTitle, aText, verificationFlag, aRadioCaptions,
                                                                   aDefaultIndex, aCaption, aVerificationText,
                                                                   MessageBoxOwner()));
    const int r = dlg->exec();
    radioIndex = dlg->grpRadios->checkedId();
    if (!aVerificationText.isEmpty())
        verificationFlag = dlg->chkVerification->isChecked();
    return r == QDialog::Rejected ? mrCancel : r;
}

// --- file dialogs ----------------------------------------------------------------------------

QStringList FilterToNameFilters(const QString& filter, bool addAllFiles)
{
    // Turns a filter of name and mask pairs split by bars into Qt's form: "Text (*.txt)|*.txt;
    // *.log" becomes "Text (*.txt *.log)". A last name without masks is dropped, because the loop
    // takes whole pairs only.
    QStringList out;
    const QStringList parts = filter.isEmpty() ? QStringList() : filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts.at(i).trimmed();
        QStringList masks = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& m : masks) {
            m = m.trimmed();
            // In Qt "*.*" matches only names with a dot in them, so files without an extension
            // would be missing from the list.
            if (m == QLatin1String("*.*"))
                m = QStringLiteral("*");
        }
        const QString maskText = masks.join(QLatin1Char(' '));
        // A name that already shows its masks ("All Files (*.*)") shows them once, in Qt's form.
        const int paren = name.indexOf(QLatin1Char('('));
        // A name that starts with the bracket is kept whole, as cutting there would leave it
        // empty.
        const QString shown = paren > 0 ? name.left(paren).trimmed() : name;
        out << QStringLiteral("%1 (%2)").arg(shown, maskText);
    }
    if (addAllFiles)
        out << QStringLiteral("%1 (*)").arg(
            QzAppHooks::TranslateText(QStringLiteral("lngAllFiles"), QStringLiteral("All Files")));
    return out;
}

// The list works both ways: its first entry is preselected, and on success it is replaced by the
// chosen paths. On Cancel it keeps what it held and the result is false.
bool ShowFileOpenDialog(QStringList& items, QWidget* owner, const QString& defaultFolder, const QString& filter,
                        bool allowNonExisting, bool multiSelect, bool pickFolders, bool addAllFiles)
{
    QFileDialog dlg(owner);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // Picking folders wins over the other modes: multiSelect, allowNonExisting and the filters
    // have no effect then. In the same way multiSelect wins over allowNonExisting.
    if (pickFolders) {
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly, true);
    } else if (multiSelect) {
        dlg.setFileMode(QFileDialog::ExistingFiles);
    } else {
        dlg.setFileMode(allowNonExisting ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    }
    if (!defaultFolder.isEmpty())
        dlg.setDirectory(defaultFolder);
    if (!items.isEmpty() && !items.first().isEmpty())
        dlg.selectFile(items.first());
    const QStringList filters = FilterToNameFilters(filter, addAllFiles);
    if (!filters.isEmpty() && !pickFolders)
        dlg.setNameFilters(filters);
    dlg.setLabelText(QFileDialog::Accept,
                     QzAppHooks::TranslateText(QStringLiteral("lngSelect"), QStringLiteral("Select")));
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dlg.selectedFiles();
    if (chosen.isEmpty())
        return false;
    items = chosen;
    return true;
}

// The single-path form of ShowFileOpenDialog. The path that comes in is the preselection, and it
// changes only when the result is true.
bool SelectFileToOpen(QString& path, QWidget* owner, const QString& initialFolder, const QString& filter,
                      bool allowNonExisting, bool pickFolder)
{
    QStringList items;
    if (!path.isEmpty())
        items << path;
    if (!ShowFileOpenDialog(items, owner, initialFolder, filter, allowNonExisting, false, pickFolder, true))
        return false;
    // There is a first entry, because ShowFileOpenDialog returns true only for a list that is not
    // empty.
    path = items.first();
    return true;
}

// Adds the pair for all files at the end, so the caller's own filter stays first and is the one
// selected at the start.
QString SaveDialogFilter(const QString& filter)
{
    return filter.isEmpty() ? QStringLiteral("All Files (*.*)|*.*") : filter + QStringLiteral("|All Files (*.*)|*.*");
}

bool SelectFileToSave(QString& fileName, QWidget* owner, const QString& initialFolder, const QString& filter)
{
    QFileDialog dlg(owner);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (!initialFolder.isEmpty())
        dlg.setDirectory(initialFolder);
    if (!fileName.isEmpty())
        dlg.selectFile(fileName);
    // The second argument is false because SaveDialogFilter has already added the entry for all
    // files; with true it would be listed twice.
    dlg.setNameFilters(FilterToNameFilters(SaveDialogFilter(filter), false));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    fileName = dlg.selectedFiles().first();
    return true;
}

// --- forms -----------------------------------------------------------------------------------

QPoint ModalChildPosition(const QPoint& parentTopLeft)
{
    // A modal child at (100, 80) gets its own child at (140, 120), so the title bars of nested
    // dialogs stay visible.
    return parentTopLeft + QPoint(40, 40);
}

// Places the form, runs it and returns its result; a null form gives mrNone. The form is not
// deleted here, but with a parent it becomes a child of that parent's window and is then deleted
// together with it.
int ShowFormModal(QDialog* form, QWidget* parent, bool stayOnTop)
{
    if (!form)
        return mrNone;
    PlaceModalForm(form, parent, stayOnTop);
    return form->exec();
}

void PlaceModalForm(QWidget* form, QWidget* parent, bool stayOnTop)
{
    if (!form)
        return;
    // Set before the flags are read below, so that it is carried over to the new parent.
    if (stayOnTop)
        form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (parent) {
        QWidget* top = parent->window();
        // Reparenting hides a widget and resets its window flags. It is therefore skipped when the
        // parent is already right, and otherwise the old flags are passed on, with Qt::Dialog
        // keeping the form a window of its own.
        if (form->parentWidget() != top) {
            const Qt::WindowFlags flags = form->windowFlags();
            form->setParent(top, flags | Qt::Dialog);
        }
        // Over a modal window the form is stepped down and to the right of it; over an ordinary
        // window it goes to the middle of the screen area free of task bars. The centring uses the
        // form's present size, so a form that is resized afterwards is off centre.
        if (top->isModal() || QApplication::activeModalWidget() == top) {
            form->move(ModalChildPosition(top->frameGeometry().topLeft()));
        } else {
            const QRect area = top->screen() ? top->screen()->availableGeometry() : QRect();
            if (area.isValid())
                form->move(area.center() - QPoint(form->width() / 2, form->height() / 2));
        }
    }
}

void PlaceFormOffsetFrom(QWidget* form, const QWidget* reference, int offset)
{
    if (form && reference)
        form->move(reference->pos() + QPoint(offset, offset));
}

namespace {
// Maximizes a form whose frame is wider or higher than the area, or begins left of it or above it.
// With an area of 1920 by 1040, a frame of 1400 by 1100 is too high and is maximized although its
// width fits. True means that the state was changed.
bool maximizeIfLarger(QWidget* form, bool workArea)
{
    // A form that is already maximized, minimized or full screen is left as it is.
    if (!form || form->windowState() != Qt::WindowNoState || !form->screen())
        return false;
    QRect r = workArea ? form->screen()->availableGeometry() : QRect(QPoint(0, 0), form->screen()->size());
    const QRect g = form->frameGeometry();
    if (r.width() < g.width() || r.height() < g.height() || g.left() < r.left() || g.top() < r.top()) {
        form->setWindowState(Qt::WindowMaximized);
        return true;
    }
    return false;
}
} // namespace

bool MaximizeFormIfLargerThanScreen(QWidget* form)
{
    return maximizeIfLarger(form, false);
}

bool MaximizeFormIfLargerThanWorkArea(QWidget* form)
{
    return maximizeIfLarger(form, true);
}

// Only compares addresses and never reads through the pointer, so a pointer to a form that may
// have been deleted can be passed. The search looks through all widgets, not just windows.
bool IsFormAlive(const QWidget* form)
{
    if (!form)
        return false;
    const QWidgetList all = QApplication::allWidgets();
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (*it == form)
            return true;
    return false;
}

void EmbedFormInParent(QWidget* parent, QWidget* form)
{
    if (!parent || !form)
        return;
    // Qt::Window is also part of the dialog flags, so this catches dialogs too. A widget that
    // stayed a window would float on its own and not sit inside the parent.
    if (form->windowFlags() & Qt::Window)
        form->setWindowFlags(Qt::Widget);
    form->setParent(parent);
    QLayout* lay = parent->layout();
    // A parent that has a layout keeps it with its margins; only a bare parent gets a new one
    // without margins, so that the form fills it.
    if (!lay) {
        lay = new QVBoxLayout(parent);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
    }
    // Calling this again for the same form must not add it to the layout a second time.
    if (lay->indexOf(form) < 0)
        lay->addWidget(form);
}

// --- busy cursor -----------------------------------------------------------------------------

bool SetScreenBusyCursor(bool busy, bool enabled)
{
    // Does nothing off the UI thread or in a program without a graphical application object. The
    // result of the function is true only when the cursor really changed, so a caller can tell
    // whether it is the one to switch it back.
    if (!enabled || !onUiThread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QCursor* current = QGuiApplication::overrideCursor();
    const bool isBusy = current && current->shape() == Qt::WaitCursor;
    if (busy) {
        if (isBusy)
            return false;
        // Another override cursor is replaced in place, so it does not come back when the busy
        // state ends.
        if (current)
            QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        return true;
    }
    if (!isBusy)
        return false;
    // Empties the whole stack of override cursors, including any pushed elsewhere. Calls do not
    // nest: the first one with false ends the busy state for everybody. Code that needs nesting
    // uses TScopedBusyCursor.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    return true;
}

TScopedBusyCursor::TScopedBusyCursor(bool enabled)
{
    if (!enabled || !onUiThread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QCursor* current = QGuiApplication::overrideCursor();
    if (current && current->shape() == Qt::WaitCursor)
        return; // an outer scope (or SetScreenBusyCursor) shows it and puts it back
    // Pushed, not changed: what the stack held before is the stack's again when this one goes.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Only the scope that pushed the cursor remembers it, so an inner scope ends without taking
    // the cursor from an outer one.
    FChanged = true;
}

TScopedBusyCursor::~TScopedBusyCursor()
{
    Restore();
}

void TScopedBusyCursor::Restore()
{
    // Clears the flag while reading it, so that the destructor does nothing after an explicit
    // Restore.
    if (!std::exchange(FChanged, false))
        return;
    // The stack may have been emptied meanwhile (SetScreenBusyCursor(false) clears it): pop only our own.
    const QCursor* current = QGuiApplication::overrideCursor();
    if (current && current->shape() == Qt::WaitCursor)
        QGuiApplication::restoreOverrideCursor();
}

// --- scaling ---------------------------------------------------------------------------------

int ScaleFontSizeByFactors(int size, float screenFactor, float userScale, bool applyMinimum)
{
    // The minimum applies before scaling: size 5 with a factor of 2 gives 14, not 10.
    if (applyMinimum && size < 7)
        size = 7;
    // Rounds to the nearest whole number and, in the default rounding mode, takes halves to the
    // even one: 7 times 1.5 is 10.5 and gives 10.
    return static_cast<int>(std::nearbyint(static_cast<float>(size) * screenFactor * userScale));
}

// For lengths rather than fonts, so small values stay small: 2 with a factor of 1.5 gives 3.
int ScaleSizeByFactors(int size, float screenFactor, float userScale)
{
    return ScaleFontSizeByFactors(size, screenFactor, userScale, false);
}

int ScreenPixelsPerInch()
{
    // Measured once and then kept, so a later change of the primary screen is not noticed until
    // SetScreenPixelsPerInch is called.
    if (gPpi <= 0) {
        const QScreen* s = QGuiApplication::primaryScreen();
        // Qt already multiplies by the device pixel ratio, so the logical dpi is the one to use
        gPpi = s ? qRound(s->logicalDotsPerInch()) : 96;
        if (gPpi <= 0)
            gPpi = 96;
    }
    return gPpi;
}

void SetScreenPixelsPerInch(int ppi)
{
    // Overrides the measured value; zero or a negative number makes the next query measure again.
    gPpi = ppi;
}

float ScreenFactor()
{
    return static_cast<float>(ScreenPixelsPerInch()) / 130.0f;
}

float PointsToPixels(float points)
{
    // A point is 1/72 inch, so 12 points at 96 dots per inch are 16 pixels.
    return points * static_cast<float>(ScreenPixelsPerInch()) / 72.0f;
}

// --- controls --------------------------------------------------------------------------------

bool SetTextWithoutOnChange(QObject* control, const QString& text, const QString& propName)
{
    // Tries a published property of the given name first, then the plain text of the two
    // multi-line editors. The guard lives until the function returns, so change events are held
    // back for the whole assignment. A null control, or one that fits none of the cases, ends in
    // the exception.
    if (control) {
        TQzSuspendChangeEvents guard(control);
        if (TQzFastRttiUtils::HasPublishedProp(control, propName)) {
            TQzFastRttiUtils::SetPublishedPropValue(control, propName, text);
            return true;
        }
        if (auto* p = qobject_cast<QPlainTextEdit*>(control)) {
            p->setPlainText(text);
            return true;
        }
        if (auto* t = qobject_cast<QTextEdit*>(control)) {
            t->setPlainText(text);
            return true;
        }
    }
    throw EAppBaseException(QStringLiteral("Could not set the property value in SetTextWithoutOnChange"));
}

void SetBoolPropWithoutEvent(QObject* obj, bool value, const QString& propName, const char* eventName)
{
    TQzSuspendChangeEvents guard(obj, eventName);
    TQzFastRttiUtils::SetPublishedPropValue(obj, propName, value);
}

// Chooses the call by the kind of control, as a list speaks of rows and the others of indexes. Any
// other object must have a currentIndex property. For combo boxes and lists, -1 clears the
// selection.
void SetItemIndexWithoutOnChange(QObject* obj, int index)
{
    TQzSuspendChangeEvents guard(obj);
    if (auto* c = qobject_cast<QComboBox*>(obj))
        c->setCurrentIndex(index);
    else if (auto* l = qobject_cast<QListWidget*>(obj))
        l->setCurrentRow(index);
    else if (auto* t = qobject_cast<QTabWidget*>(obj))
        t->setCurrentIndex(index);
    else
        TQzFastRttiUtils::SetPublishedPropValue(obj, QStringLiteral("currentIndex"), index);
}

void SetRichEditTextWithoutOnChange(QTextEdit* edit, const QString& text)
{
    if (!edit)
        return;
    TQzSuspendChangeEvents guard(edit);
    edit->setPlainText(text);
}

void SetRichEditLineSpacing(QTextEdit* edit, float points)
{
    if (!edit)
        return;
    QTextBlockFormat fmt;
    // A fixed height does not grow with the text, so the spacing stays the same for lines with
    // larger characters.
    fmt.setLineHeight(PointsToPixels(points), QTextBlockFormat::FixedHeight);
    // A cursor of its own, so the user's selection and caret in the editor stay where they are.
    // Merging changes the line height alone and keeps alignment, indents and other block settings.
    QTextCursor c(edit->document());
    c.select(QTextCursor::Document);
    c.mergeBlockFormat(fmt);
}

// Suspensions are not counted: the first call with false turns painting on again, however many
// calls with true came before.
void SetRedrawSuspended(QWidget* control, bool suspend)
{
    if (!control)
        return;
    control->setUpdatesEnabled(!suspend);
    if (!suspend)
        control->update();
}

// True means that the focus was asked for, not that the control has it: in a window that is not
// active, Qt gives it the focus only once the window becomes active.
bool TrySetFocus(QWidget* control)
{
    if (!control)
        return false;
    try {
        if (!control->isEnabled() || !control->isVisible() || control->focusPolicy() == Qt::NoFocus)
            return false;
        control->setFocus(Qt::OtherFocusReason);
        return true;
    } catch (...) {
        return false;
    }
}

bool IsControlVisibleWithParents(const QWidget* control)
{
    // One hidden ancestor is enough for false, since a child cannot be seen without it. A null
    // control skips the loop and gives false too.
    for (const QWidget* w = control; w; w = w->parentWidget())
        if (w->isHidden())
            return false;
    return control != nullptr;
}

// Goes by geometry only: a control that lies under another window still counts when the pointer is
// within its rectangle. Null entries are skipped.
bool IsMouseOverAnyControl(const QList<QWidget*>& controls)
{
    const QPoint p = QCursor::pos();
    for (QWidget* w : controls)
        if (w && w->isVisible() && w->rect().contains(w->mapFromGlobal(p)))
            return true;
    return false;
}

void MoveMouseToControlCenter(QWidget* control)
{
    if (control)
        QCursor::setPos(control->mapToGlobal(QPoint(control->width() / 2, control->height() / 2)));
}

void PopupMenuBelowControl(QWidget* control, QMenu* menu)
{
    // The bottom of a QRect is its last row inside, 19 for a height of 20, so one more pixel puts
    // the menu just below the control. popup returns at once, so the menu must live on after this
    // call.
    if (control && menu)
        menu->popup(control->mapToGlobal(control->rect().bottomLeft() + QPoint(0, 1)));
}

void SetControlBoundsRect(QWidget* control, const QRect& r)
{
    if (control)
        control->setGeometry(r.left(), r.top(), r.width(), r.height());
}

void CenterControlInParent(QWidget* control, int verticalOffset)
{
    if (!control || !control->parentWidget())
        return;
    const QWidget* p = control->parentWidget();
    // integer division truncates toward zero, as the halves must
    const QPoint pos((p->width() - control->width()) / 2, (p->height() - control->height()) / 2 + verticalOffset);
    // Skips the move when nothing would change, which spares needless move events when this is
    // called from layout or resize code.
    if (control->pos() != pos)
        control->move(pos);
}

// Half of the space left over: 300 with children of 100 and 80 gives 60. The result is negative
// when the children are wider than the container, and -1 when there are none.
int HorizontalCenteringMargin(int containerWidth, const QList<int>& childWidths)
{
    if (childWidths.isEmpty())
        return -1;
    int sum = 0;
    for (int w : childWidths)
        sum += w;
    return (containerWidth - sum) / 2;
}

int CenterChildControlsHorizontally(QWidget* container)
{
    if (!container)
        return -1;
    QList<int> widths;
    // Hidden children take no room, and child windows such as dialogs are not inside the
    // container, so neither counts.
    for (QObject* o : container->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isHidden() && !w->isWindow())
            widths << w->width();
    const int margin = HorizontalCenteringMargin(container->width(), widths);
    // With no visible children, or with too little room, the layout keeps its margins.
    if (margin < 0)
        return -1;
    // Only the left margin is set. A container without a layout is not changed, and the caller
    // gets the margin to apply itself.
    if (QLayout* lay = container->layout()) {
        QMargins m = lay->contentsMargins();
        m.setLeft(margin);
        lay->setContentsMargins(m);
    }
    return margin;
}

void SetAllMargins(QWidget* control, int value)
{
    if (control && control->layout())
        control->layout()->setContentsMargins(value, value, value, value);
}

void HideAllTabs(QTabWidget* pages)
{
    if (!pages)
        return;
    // Hides just the tabs and not the pages, so code can still switch pages. A page added later
    // shows its tab until this is called again.
    for (int i = 0; i < pages->count(); ++i)
        pages->tabBar()->setTabVisible(i, false);
}

void ShowImageListItem(const QList<QIcon>& imageList, QLabel* image, int index)
{
    if (!image)
        return;
    // Cleared first, so that an index outside the list leaves the label empty rather than with the
    // old picture.
    image->clear();
    if (index >= 0 && index < imageList.size()) {
        // The largest square that fits: a label of 48 by 32 asks for 32. At least 1, so an unsized
        // label does not ask for an empty picture.
        const int side = qMax(1, qMin(image->width(), image->height()));
        image->setPixmap(imageList.at(index).pixmap(side, side));
    }
}

// The result tells whether the label has a movie at all, not whether it is running. With
// setVisible the label follows animate even when there is no movie.
bool SetGifAnimating(QLabel* image, bool animate, bool setVisible)
{
    if (!image)
        return false;
    QMovie* movie = image->movie();
    if (movie) {
        if (animate)
            movie->start();
        else
            movie->stop();
    }
    if (setVisible)
        image->setVisible(animate);
    return movie != nullptr;
}

void ForwardMouseWheel(QWidget* target, QWheelEvent* event)
{
    if (!target || !event)
        return;
    // The position is worked out again in the target's coordinates, as the one in the event
    // belongs to the widget that received it. The modifiers are those held now. Whether the target
    // accepts the copy is not passed back to the original event.
    QWheelEvent copy(target->mapFromGlobal(event->globalPosition()), event->globalPosition(), event->pixelDelta(),
                     event->angleDelta(), event->buttons(), QGuiApplication::queryKeyboardModifiers(), event->phase(),
                     event->inverted());
    QCoreApplication::sendEvent(target, &copy);
}

int GetScrollBarSize(bool horizontal)
{
    Q_UNUSED(horizontal); // one extent for both directions in every Qt style
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

QString GetWindowClassName(const QWidget* w)
{
    // The name comes from Qt's meta object, so a class declared without Q_OBJECT reports its
    // nearest base class that has it.
    return w ? QString::fromLatin1(w->metaObject()->className()) : QString();
}

QWidget* GetTopLevelWindow(QWidget* w)
{
    return w ? w->window() : nullptr;
}

QSize GetTextExtent(const QFont& font, const QString& text)
{
    // Measures the text as one line: line breaks count as spaces and do not add height.
    return QFontMetrics(font).size(Qt::TextSingleLine, text);
}

QSize GetTextSizeWithPadding(const QFont& font, const QString& text, int hPadding, int vPadding)
{
    // The padding counts on both sides: a text of 60 by 14 with paddings 8 and 3 gives 76 by 20.
    return GetTextExtent(font, text) + QSize(2 * hPadding, 2 * vPadding);
}

Qt::KeyboardModifiers GetCurrentShiftState()
{
    return TQzInputUtils::GetShiftState();
}

bool IsAnyModifierKeyDown()
{
    return TQzInputUtils::IsAnyModifierKeyDown();
}

} // namespace QzUiUtils

// --- input -----------------------------------------------------------------------------------

bool TQzInputUtils::IsEnterKey(int key, Qt::KeyboardModifiers shift)
{
    // The Enter key of the number pad arrives with the keypad modifier, which must not count as a
    // modifier here. With Shift, Ctrl, Alt or Meta held the answer is false.
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && (shift & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool TQzInputUtils::IskeyPressed(Qt::Key key)
{
    // Asks for the state of the keyboard now, which may be newer than the event being handled.
    // Only the four modifier keys can be asked for; any other key gives false.
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    switch (key) {
    case Qt::Key_Control: return m & Qt::ControlModifier;
    case Qt::Key_Alt: return m & Qt::AltModifier;
    case Qt::Key_Shift: return m & Qt::ShiftModifier;
    case Qt::Key_Meta: return m & Qt::MetaModifier;
    default: return false;
    }
}

bool TQzInputUtils::IsCtrlPressed()
{
    return IskeyPressed(Qt::Key_Control);
}
bool TQzInputUtils::IsAltPressed()
{
    return IskeyPressed(Qt::Key_Alt);
}
bool TQzInputUtils::IsShiftPressed()
{
    return IskeyPressed(Qt::Key_Shift);
}

Qt::KeyboardModifiers TQzInputUtils::GetShiftState()
{
    return QGuiApplication::queryKeyboardModifiers();
}

bool TQzInputUtils::IsAnyModifierKeyDown(Qt::KeyboardModifiers shift)
{
    // Meta and the keypad flag do not count as modifiers here.
    return shift & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
}

bool TQzInputUtils::IsAnyModifierKeyDown()
{
    return IsAnyModifierKeyDown(GetShiftState());
}

bool TQzInputUtils::KeyStrokeEqualsShortcut(int aShortcut, int aKey, Qt::KeyboardModifiers aShift)
{
    // A shortcut holds the key and its modifiers in one number, as in Qt::ControlModifier |
    // Qt::Key_S; the mask splits them. The modifiers must match exactly, so Ctrl+Shift+S is not
    // Ctrl+S, while the keypad flag of the pressed key is ignored.
    const int key = aShortcut & ~Qt::KeyboardModifierMask;
    const auto mods = Qt::KeyboardModifiers(aShortcut & Qt::KeyboardModifierMask);
    return key == aKey
        && mods == (aShift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Reduces a set of held buttons to one, in the order left, right, middle: right and middle
// together give right. An empty set, or one with only other buttons, gives left.
Qt::MouseButton TQzInputUtils::KeysToMouseButton(Qt::MouseButtons keys)
{
    if (keys & Qt::LeftButton)
        return Qt::LeftButton;
    if (keys & Qt::RightButton)
        return Qt::RightButton;
    if (keys & Qt::MiddleButton)
        return Qt::MiddleButton;
    return Qt::LeftButton;
}

namespace {
// Sends the mouse events straight to the widget at that point. sendEvent delivers at once, so the
// widget's handlers have run by the time this returns.
void clickOwnWidgetAt(const QPoint& screenPos, int clicks)
{
    QWidget* w = QApplication::widgetAt(screenPos);
    if (!w)
        return; // clicks meant for other programs' windows cannot be sent from here
    const QPointF local = w->mapFromGlobal(QPointF(screenPos));
    for (int i = 0; i < clicks; ++i) {
        QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(screenPos), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(screenPos), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
        if (clicks == 2 && i == 0) {
            QMouseEvent dbl(QEvent::MouseButtonDblClick, local, QPointF(screenPos), Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
            QCoreApplication::sendEvent(w, &dbl);
        }
    }
}
} // namespace

// Also moves the real pointer there, so code that asks for the cursor position sees the place of
// the click; SendLeftMouseClickMessage leaves the pointer alone.
void TQzInputUtils::SimulateMouseClick(const QPoint& aScreenPos)
{
    QCursor::setPos(aScreenPos);
    clickOwnWidgetAt(aScreenPos, 1);
}

void TQzInputUtils::SendLeftMouseClickMessage(const QPoint& aScreenPos)
{
    clickOwnWidgetAt(aScreenPos, 1);
}

void TQzInputUtils::SendDoubleClickMessage(const QPoint& aScreenPos)
{
    clickOwnWidgetAt(aScreenPos, 2);
}
