#pragma once

// A document open in an office instance. Every call goes through the instance's guarded call (time
// bound, restart after a crash); a document whose instance has been restarted since it was opened is
// gone, and says so.

#include "office/OfficeInstance.h"

#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

class TOfficeDocument
{
public:
    /// Closes the document without saving when it is still open. Never throws.
    ~TOfficeDocument();
    TOfficeDocument(const TOfficeDocument&) = delete;
    TOfficeDocument& operator=(const TOfficeDocument&) = delete;

    /// The file the document was opened from; empty for a new document.
    QString FilePath() const;
    /// True until `Close` and while its instance still runs the process that opened it.
    bool IsOpen() const;

    /// The text of the main story, paragraphs ended by CR as in Word's content range.
    QString Text();
    /// Replaces the whole text of the main story (CR starts a new paragraph, VT is a line break).
    void SetText(const QString& text);
    /// Inserts text at the start or the end of the main story, keeping what is there and its format.
    void InsertText(const QString& text, bool atEnd);
    /// Starts a new paragraph at the end of the main story; with `breakType` 7 (a page break) it
    /// begins on a new page, with 2 (a section break, next page) on a new page that starts a new
    /// section in Word's formats; 3 (a continuous section break) gives a plain new paragraph.
    void AppendBreak(int breakType);
    /// The number of pages of the live layout (the view cursor on the last page), not the count a file
    /// stores.
    int PageCount();
    /// The live word / character count of the document.
    int WordCount();
    int CharacterCount();
    /// Whether the document has unsaved changes; `SetModified(false)` marks it saved.
    bool IsModified();
    void SetModified(bool modified);

    /// Writes the document to `path` with the office filter `filterName` (and its options, if any),
    /// encrypted with `password` when one is given; the document stays where it was. Raises on failure.
    /// `timeoutMs` bounds the call instead of the instance's CallTimeoutMs when given (above 0).
    void StoreTo(const QString& path, const QString& filterName, const QString& filterOptions = QString(),
                 const QString& password = QString(), int timeoutMs = 0);
    /// Saves the document under `path` with the filter; from then on it is that file.
    void StoreAs(const QString& path, const QString& filterName, const QString& filterOptions = QString());
    /// Saves the document to its own file in its own format.
    void Store();
    /// Copies the paragraph, character and list styles of a template file (any format the office reads)
    /// into the document, replacing styles of the same name. The office loads styles only from its own
    /// format, so another template is converted to it first (a temporary file, removed afterwards).
    void LoadStylesFromTemplate(const QString& templatePath);
    /// Inserts another document's content at the end of this one; answers whether any text came in.
    /// `shownAs` names the document in errors (the file inserted may be a temporary copy of it).
    bool AppendDocument(const QString& path, const QString& shownAs = QString());
    /// Builds every table of contents and index of the document anew from its text, as the office's
    /// "Update All" does; answers how many there are.
    int UpdateIndexes();
    /// Closes without saving. Raises only when the office refuses.
    void Close();

    // ---- a document shown in a window of ours (opened by `LoadDocumentInWindow`)

    /// Called with the office's name of each document event ("OnPrepareUnload", "OnUnload", "OnSave",
    /// "OnSaveDone", ...) on one of the office's threads: it must not call back into the office, only
    /// hand the event on. Replaces the previous handler; an empty one stops the events.
    using TEventHandler = std::function<void(const QString& eventName)>;
    void SetEventHandler(TEventHandler handler);
    /// Called on one of the office's threads when the user closes the document from the office's
    /// own frame (its Close, Close Window, the window's close button): the office then leaves the
    /// document open, and closing it is up to the handler (which must not call back into the
    /// office, only hand the request on). Without a handler the office closes it as it would.
    using TCloseRequestHandler = std::function<void()>;
    void SetCloseRequestHandler(TCloseRequestHandler handler);
    /// Called on one of the office's threads with a command the frame refuses to run (printing,
    /// whose dialogs end the office when its window is held by the program's); same rules as above.
    using TCommandRefusedHandler = std::function<void(const QString& command)>;
    void SetCommandRefusedHandler(TCommandRefusedHandler handler);
    /// Runs an office command (".uno:Save") in the document's frame the way its menus and keys do,
    /// through the program's interception of the office's application-wide commands. False when the
    /// command has no dispatch there (one the program takes from the office). Raises on failure.
    bool Dispatch(const QString& command);
    /// The X11 window of the frame's container (a child of the window the document was opened in).
    unsigned long long WindowId();
    void SetWindowPosSize(int x, int y, int width, int height);
    /// Where the frame's window is, relative to the window it is a child of (empty when the
    /// document is not shown).
    QRect WindowPosSize();
    void SetWindowVisible(bool visible);
    /// Whether the document's window and every window in it take keys and clicks; what comes while
    /// they do not is dropped by the office.
    void SetInputEnabled(bool enabled);
    bool IsInputEnabled();
    /// Gives the keyboard focus to the document's window.
    void FocusWindow();
    /// Raises the document's own top-level window above the others (a document opened in a window
    /// of the office's own) and gives it the focus.
    void BringToFront();
    /// How far down the document the view is scrolled, in percent of its laid-out height (0 at the
    /// top). The selection stays; the view may move to show it (read it last, as a document closes).
    int ScrollPercent();
    /// Scrolls the view to a percentage of the document's laid-out height. The office keeps its
    /// cursor in sight: the cursor goes to the view's top line.
    void SetScrollPercent(int percent);
    /// The selection as character offsets into the main story (paragraph ends count one); (0, 0)
    /// when the cursor stands outside the main story (in a table, a frame, a header).
    std::pair<int, int> Selection();
    /// Selects a range of the main story and scrolls it into view; offsets beyond the end stop there.
    void Select(int start, int end);
    /// The text of a range of the main story (paragraph ends as CR).
    QString RangeText(int start, int end);
    /// Selects the `occurrence`-th (0 first) whole-word, case-insensitive occurrence of `word`; false
    /// when there are fewer.
    bool SelectOccurrence(const QString& word, int occurrence);

    struct Handle;

private:
    /// Gives the document's own window the focus (on the office's thread).
    void FocusComponentWindow();
    friend class TOfficeInstance;
    TOfficeDocument(std::shared_ptr<TOfficeInstance::Impl> instance, Handle* handle, QString path);
    void CheckOpen() const;

    std::shared_ptr<TOfficeInstance::Impl> FInstance;
    std::unique_ptr<Handle> FHandle;
    QString FPath;
    int FGeneration = 0;
    bool FClosed = false;
};
