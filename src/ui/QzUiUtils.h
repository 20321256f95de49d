#pragma once

// Stateless routines every form uses: message boxes (callable from any thread), task dialogs with
// command links or radio buttons, file dialogs that take "Name|mask" filter texts, modal display
// with a parent, the busy cursor, scale arithmetic, and helpers that set controls without running
// their change handlers.
//
// One rule for a programmatic change that must not look like the user's: TQzSuspendChangeEvents
// blocks the control's Qt signals (QSignalBlocker) and suspends its named event (TQzSuspendEvent),
// so neither connected slots nor handlers installed by name run.

#include "ui/QzUiTypes.h"
#include "foundation/QzSuspendEvent.h"

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSignalBlocker>
#include <QSize>
#include <QStringList>
#include <cstdint>
#include <functional>

class QFont;
class QIcon;
class QLabel;
class QMessageBox;
class QMenu;
class QTabWidget;
class QTextEdit;
class QWheelEvent;
class QWidget;
class QCheckBox;
class QButtonGroup;

/// Button identifiers a message box answers (callers compare against them).
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

/// Message-box style bits (buttons, icon, default button); other bits are accepted and ignored.
enum : std::uint32_t {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONHAND = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
    MB_DEFBUTTON1 = 0x0,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_TOPMOST = 0x40000
};

/// Blocks a control's signals and suspends its named event for the life of the guard.
class TQzSuspendChangeEvents
{
public:
    explicit TQzSuspendChangeEvents(QObject* control, const char* eventName = "OnChange");

private:
    QSignalBlocker FBlocker;
    TQzSuspendEvent FSuspend;
};

/// The task dialog: a main instruction, rich-text content, command links or radio buttons, Cancel
/// (and OK for radio buttons) and an optional verification check box.
class TQzTaskDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TQzTaskDialog(QWidget* parent = nullptr);
    /// The height the wrapped texts need at the dialog's width (not at the narrowest width).
    QSize sizeHint() const override;
    QLabel* lblInstruction = nullptr;
    QLabel* lblContent = nullptr;
    QCheckBox* chkVerification = nullptr;
    QButtonGroup* grpRadios = nullptr; ///< only in the radio variant
    QWidget* pnlButtons = nullptr;     ///< holds the command links or radio buttons
};

namespace QzUiUtils {

// --- message boxes ---------------------------------------------------------------------------

/// Shows a box with the caller's style bits; answers the pressed button (IDOK…), 0 when `show` is
/// false. From a worker the box is shown by the UI thread while only that worker waits; once the
/// program is closing the message goes to the log instead and the answer is 0.
int MsgBox(const QString& aMsg, const QString& aWindowCaption = QString(), bool show = true,
           std::uint32_t aOptions = MB_OK);
/// An error box with an OK button. From a worker it is queued and the worker goes on at once.
void MsgBoxErr(const QString& aMsg, const QString& aWindowCaption = QString(), bool show = true);
bool MsgBoxWarningOkCancel(const QString& msg, const QString& caption = QString());
bool MsgBoxQuestionOkCancel(const QString& msg, const QString& caption = QString());
bool MsgBoxYesNo(const QString& msg, const QString& caption = QString());

/// The box MsgBox shows, not shown yet (the caller owns it).
QMessageBox* CreateMessageBox(const QString& msg, const QString& caption, std::uint32_t options, QWidget* owner);
/// The window that owns a box: the active window, else the main window, else none.
QWidget* MessageBoxOwner();
/// The program's main window (start-up sets it; held without ownership).
void SetMainWindow(QWidget* w);
QWidget* MainWindow();
/// Runs `fn` on the UI thread and waits for it (at once when already there). Only the calling
/// worker waits; once the program is closing a call not yet started is dropped and the answer is
/// false. An exception of `fn` comes back to the caller.
bool RunOnUiThreadAndWait(const std::function<void()>& fn);
/// From now on boxes asked for by workers are logged, not shown, and waiting workers go on.
void SetProgramClosing(bool closing);
bool IsProgramClosing();

// --- task dialogs ----------------------------------------------------------------------------

/// Command link i answers -(i+1); Cancel answers mrCancel. `verificationFlag` comes back as the
/// check box's state (left alone when there is no verification text).
int ShowCommandLinkTaskDialog(const QString& aTitle, const QString& aText, bool& verificationFlag,
                              const QStringList& aButtonCaptions, const QStringList& aButtonHints, int aDefaultIndex,
                              const QString& aCaption = QString(), const QString& aVerificationText = QString());
/// The dialogs the two functions show, not shown yet (the caller owns them).
TQzTaskDialog* CreateCommandLinkTaskDialog(const QString& aTitle, const QString& aText, bool verificationFlag,
                                           const QStringList& aButtonCaptions, const QStringList& aButtonHints,
                                           int aDefaultIndex, const QString& aCaption, const QString& aVerificationText,
                                           QWidget* owner = nullptr);
TQzTaskDialog* CreateRadioButtonTaskDialog(const QString& aTitle, const QString& aText, bool verificationFlag,
                                           const QStringList& aRadioCaptions, int aDefaultIndex,
                                           const QString& aCaption, const QString& aVerificationText,
                                           QWidget* owner = nullptr);
/// OK or Cancel with the chosen radio button's index in `radioIndex`.
int ShowRadioButtonTaskDialog(const QString& aTitle, const QString& aText, int& radioIndex, bool& verificationFlag,
                              const QStringList& aRadioCaptions, int aDefaultIndex, const QString& aCaption = QString(),
                              const QString& aVerificationText = QString());

// --- file dialogs ----------------------------------------------------------------------------

/// Converts "Name|*.a;*.b|Other|*.c" into Qt name filters ("Name (*.a *.b)"), dropping a final
/// name without mask; with `addAllFiles` the translated "All Files (*)" comes last.
QStringList FilterToNameFilters(const QString& filter, bool addAllFiles);
bool ShowFileOpenDialog(QStringList& items, QWidget* owner, const QString& defaultFolder, const QString& filter,
                        bool allowNonExisting, bool multiSelect, bool pickFolders, bool addAllFiles);
bool SelectFileToOpen(QString& path, QWidget* owner, const QString& initialFolder, const QString& filter,
                      bool allowNonExisting = false, bool pickFolder = false);
/// The save filter is the caller's followed by "All Files (*.*)".
QString SaveDialogFilter(const QString& filter);
bool SelectFileToSave(QString& fileName, QWidget* owner, const QString& initialFolder, const QString& filter);

// --- forms -----------------------------------------------------------------------------------

/// Shows `form` modally over `parent`: 40 pixels right of and below a parent that is itself modal,
/// else centred. Answers the modal result.
int ShowFormModal(QDialog* form, QWidget* parent, bool stayOnTop = false);
/// Where ShowFormModal puts a window that runs a modal loop of its own: made a dialog window of
/// `parent`'s window, then placed as above. Nothing is shown.
void PlaceModalForm(QWidget* form, QWidget* parent, bool stayOnTop = false);
/// Where ShowFormModal puts a form over a modal parent whose frame is at `parentTopLeft`.
QPoint ModalChildPosition(const QPoint& parentTopLeft);
void PlaceFormOffsetFrom(QWidget* form, const QWidget* reference, int offset);
bool MaximizeFormIfLargerThanScreen(QWidget* form);
bool MaximizeFormIfLargerThanWorkArea(QWidget* form);
/// Whether `form` still exists among the program's widgets (false for null).
bool IsFormAlive(const QWidget* form);
/// Borderless, filling `parent` (through its layout), then shown as part of it.
void EmbedFormInParent(QWidget* parent, QWidget* form);

// --- busy cursor -----------------------------------------------------------------------------

/// Sets the hourglass (busy) or the default cursor; answers true only when it changed the cursor.
bool SetScreenBusyCursor(bool busy, bool enabled = true);

/// The busy cursor for the life of a scope, put back on every way out (a return, an exception).
/// Scopes nest: one opened while the busy cursor shows already changes nothing, so the outermost
/// one alone restores it, and any other cursor a caller set before (a drag's) comes back as it was.
/// Away from the UI thread, or without a GUI application, it does nothing.
class TScopedBusyCursor
{
public:
    explicit TScopedBusyCursor(bool enabled = true);
    ~TScopedBusyCursor();
    TScopedBusyCursor(const TScopedBusyCursor&) = delete;
    TScopedBusyCursor& operator=(const TScopedBusyCursor&) = delete;
    /// Puts the cursor back now (a long step is over before the scope ends); once only.
    void Restore();
    /// Whether this scope set the busy cursor (and so restores it).
    bool Changed() const { return FChanged; }

private:
    bool FChanged = false;
};

// --- scaling ---------------------------------------------------------------------------------

/// size × screen factor × user scale, rounded once; with `applyMinimum` a size below 7 is 7 first.
int ScaleFontSizeByFactors(int size, float screenFactor, float userScale, bool applyMinimum);
int ScaleSizeByFactors(int size, float screenFactor, float userScale);
/// The screen's logical pixels per inch, read once (96 when there is no screen).
int ScreenPixelsPerInch();
/// Replaces the screen's pixels per inch (tests; 0 reads the screen again).
void SetScreenPixelsPerInch(int ppi);
/// Pixels per inch over the 130 the forms are designed at.
float ScreenFactor();
float PointsToPixels(float points);

// --- controls --------------------------------------------------------------------------------

/// Sets the named property (or a multi-line box's whole text) without change handlers; raises
/// "Could not set the property value in SetTextWithoutOnChange" when neither exists.
bool SetTextWithoutOnChange(QObject* control, const QString& text, const QString& propName = QStringLiteral("text"));
void SetBoolPropWithoutEvent(QObject* obj, bool value, const QString& propName, const char* eventName = "OnChange");
/// Sets the current index of a combo box, list or tab widget without change handlers.
void SetItemIndexWithoutOnChange(QObject* obj, int index);
void SetRichEditTextWithoutOnChange(QTextEdit* edit, const QString& text);
/// A fixed line height of `points` over the whole document.
void SetRichEditLineSpacing(QTextEdit* edit, float points);
void SetRedrawSuspended(QWidget* control, bool suspend);
bool TrySetFocus(QWidget* control);
bool IsControlVisibleWithParents(const QWidget* control);
bool IsMouseOverAnyControl(const QList<QWidget*>& controls);
void MoveMouseToControlCenter(QWidget* control);
void PopupMenuBelowControl(QWidget* control, QMenu* menu);
void SetControlBoundsRect(QWidget* control, const QRect& r);
/// Centres in the parent (halves truncated toward zero) plus a vertical offset.
void CenterControlInParent(QWidget* control, int verticalOffset = 0);
/// The left margin that centres children of these widths in `containerWidth`.
int HorizontalCenteringMargin(int containerWidth, const QList<int>& childWidths);
/// Sets the container layout's left margin so that its visible children sit centred; answers the
/// margin, or -1 when no child is visible.
int CenterChildControlsHorizontally(QWidget* container);
void SetAllMargins(QWidget* control, int value);
void HideAllTabs(QTabWidget* pages);
/// Clears the label's picture, then shows icon `index` of the list (nothing when out of range).
void ShowImageListItem(const QList<QIcon>& imageList, QLabel* image, int index);
/// Starts or stops the label's animation; true when it has one. With `setVisible` the label
/// shows while animating and hides otherwise.
bool SetGifAnimating(QLabel* image, bool animate, bool setVisible);
/// Hands a wheel event on to another widget.
void ForwardMouseWheel(QWidget* target, QWheelEvent* event);
int GetScrollBarSize(bool horizontal);
QString GetWindowClassName(const QWidget* w);
QWidget* GetTopLevelWindow(QWidget* w);
QSize GetTextExtent(const QFont& font, const QString& text);
QSize GetTextSizeWithPadding(const QFont& font, const QString& text, int hPadding, int vPadding);
Qt::KeyboardModifiers GetCurrentShiftState();
bool IsAnyModifierKeyDown();

} // namespace QzUiUtils

/// Keyboard and mouse state. Only the modifier keys and our own windows can be reached here.
class TQzInputUtils
{
public:
    static bool IsEnterKey(int key, Qt::KeyboardModifiers shift);
    /// Only the modifier keys (Control, Alt, Shift, Meta) can be asked for.
    static bool IskeyPressed(Qt::Key key);
    static bool IsCtrlPressed();
    static bool IsAltPressed();
    static bool IsShiftPressed();
    static Qt::KeyboardModifiers GetShiftState();
    static bool IsAnyModifierKeyDown(Qt::KeyboardModifiers shift);
    static bool IsAnyModifierKeyDown();
    static bool KeyStrokeEqualsShortcut(int aShortcut, int aKey, Qt::KeyboardModifiers aShift);
    static Qt::MouseButton KeysToMouseButton(Qt::MouseButtons keys);
    static bool IsPrimaryMouseButtonSwitched() { return false; }
    /// Moves the cursor there and clicks our own widget under it.
    static void SimulateMouseClick(const QPoint& aScreenPos);
    static void SendLeftMouseClickMessage(const QPoint& aScreenPos);
    static void SendDoubleClickMessage(const QPoint& aScreenPos);
};
