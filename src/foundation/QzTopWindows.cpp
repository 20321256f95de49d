/*
 * Lists the shown top-level windows of an X display through xcb, tells which one is in front, and
 * raises one. `TDisplay` keeps the connection, the root window and the interned atoms in `Impl`,
 * and its queries answer empty, false or 0 when no display is open. Where a window manager
 * announces itself, its root properties supply the client list and the active window; otherwise
 * the code falls back on the root's children and the input focus. `ClassMatches` needs no display:
 * it compares a text with the names that `List` has read.
 */
#include "foundation/QzTopWindows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace QzTopWindows {

namespace {

/// A reply of xcb, freed when it goes.
template <typename T>
struct TReply
{
    // xcb hands over replies allocated with malloc, or null on failure. `free` accepts null, so
    // callers need only test the reply before reading it.
    explicit TReply(T* reply) : P(reply) {}
    ~TReply() { std::free(P); }
    TReply(const TReply&) = delete;
    TReply& operator=(const TReply&) = delete;
    T* operator->() const { return P; }
    explicit operator bool() const { return P != nullptr; }
    T* P;
};

// These values index both `cAtomNames` and `Impl::Atoms`, so the names must stay in the same
// order; `aAtomCount` stays last because it sizes both arrays.
enum TAtom {
    aClientListStacking,
    aSupportingWmCheck,
    aActiveWindow,
    aWmName,
    aUtf8String,
    aWmPid,
    aWindowType,
    aWindowTypeDialog,
    aAtomCount
};

constexpr const char* cAtomNames[aAtomCount] = {"_NET_CLIENT_LIST_STACKING",
                                                "_NET_SUPPORTING_WM_CHECK",
                                                "_NET_ACTIVE_WINDOW",
                                                "_NET_WM_NAME",
                                                "UTF8_STRING",
                                                "_NET_WM_PID",
                                                "_NET_WM_WINDOW_TYPE",
                                                "_NET_WM_WINDOW_TYPE_DIALOG"};

} // namespace

struct TDisplay::Impl
{
    xcb_connection_t* C = nullptr;
    xcb_window_t Root = XCB_NONE;
    xcb_atom_t Atoms[aAtomCount] = {};

    Impl()
    {
        if (std::getenv("DISPLAY") == nullptr)
            return;
        int screenNo = 0;
        C = xcb_connect(nullptr, &screenNo);
        // `xcb_connect` returns an object even on failure, and that object must be disconnected
        // too. Clearing `C` keeps the destructor from doing it again and makes `IsOpen` false.
        if (xcb_connection_has_error(C)) {
            xcb_disconnect(C);
            C = nullptr;
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(C));
        // Steps to the screen that the display name selects: screen 1 takes one step. If the
        // screens run out first, `Root` stays none and the display counts as not open.
        for (int i = 0; i < screenNo && it.rem; ++i)
            xcb_screen_next(&it);
        Root = it.rem ? it.data->root : xcb_window_t(XCB_NONE);
        xcb_intern_atom_cookie_t cookies[aAtomCount];
        // All requests are sent before the first reply is read, so the atoms cost about one round
        // trip instead of one each.
        for (int i = 0; i < aAtomCount; ++i)
            cookies[i] = xcb_intern_atom(C, 0, uint16_t(std::strlen(cAtomNames[i])), cAtomNames[i]);
        for (int i = 0; i < aAtomCount; ++i) {
            TReply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(C, cookies[i], nullptr));
            Atoms[i] = r ? r->atom : xcb_atom_t(XCB_NONE);
        }
    }
    ~Impl()
    {
        if (C)
            xcb_disconnect(C);
    }

    // Reads at most `maxLongs` units of 4 bytes, so the default stops at 4096 bytes and cuts off
    // the rest. A property of another type yields an empty value, just like a missing one or a
    // failed request.
    QByteArray Property(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, uint32_t maxLongs = 1024)
    {
        TReply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(C, xcb_get_property(C, 0, w, property, type, 0, maxLongs), nullptr));
        if (!r || r->type == XCB_NONE)
            return {};
        return QByteArray(static_cast<const char*>(xcb_get_property_value(r.P)), xcb_get_property_value_length(r.P));
    }

    /// The first 32-bit value of a property of the given type; 0 when it is not set.
    quint32 Cardinal(xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
    {
        const QByteArray v = Property(w, property, type, 1);
        // Guards the 4-byte copy against a shorter value. Callers cannot tell a stored 0 from a
        // missing property.
        if (v.size() < 4)
            return 0;
        quint32 value = 0;
        std::memcpy(&value, v.constData(), 4);
        return value;
    }

    /// Errors of requests about windows that went meanwhile come as events: nobody reads them.
    void DropEvents()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(C))
            std::free(e);
    }

    /// The window manager's own window, when one runs that says so.
    bool WindowManagerRuns()
    {
        // The root property names a check window, which must carry the same property naming
        // itself. A leftover root property of a window manager that has ended therefore does not
        // count, as its check window is gone.
        const xcb_window_t check = Cardinal(Root, Atoms[aSupportingWmCheck], XCB_ATOM_WINDOW);
        return check != XCB_NONE && Cardinal(check, Atoms[aSupportingWmCheck], XCB_ATOM_WINDOW) == check;
    }

    /// The candidates for top-level windows, bottom first: the window manager's list of its clients
    /// where it keeps one, else the root's children.
    std::vector<xcb_window_t> Candidates(bool& managed)
    {
        std::vector<xcb_window_t> out;
        managed = WindowManagerRuns();
        if (managed) {
            const QByteArray list = Property(Root, Atoms[aClientListStacking], XCB_ATOM_WINDOW, 65536);
            if (!list.isEmpty()) {
                // One id takes 4 bytes, so 12 bytes give three windows; the division drops an
                // incomplete tail.
                out.resize(size_t(list.size()) / sizeof(xcb_window_t));
                std::memcpy(out.data(), list.constData(), out.size() * sizeof(xcb_window_t));
                return out;
            }
            // Without a usable list the root's children are taken, which may include menus and
            // tooltips; false makes `Shown` filter those out.
            managed = false;
        }
        TReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(C, xcb_query_tree(C, Root), nullptr));
        if (!tree)
            return out;
        // The array lies inside the reply, so it is copied before `tree` frees it.
        const xcb_window_t* children = xcb_query_tree_children(tree.P);
        out.assign(children, children + xcb_query_tree_children_length(tree.P));
        return out;
    }

    /// Shown, and a window of an application rather than a menu or a tooltip.
    bool Shown(xcb_window_t w, bool managed)
    {
        TReply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(C, xcb_get_window_attributes(C, w), nullptr));
        // Viewable means that the window and all its ancestors are mapped. Override-redirect marks
        // windows that bypass the window manager, such as menus; the test is skipped for entries
        // from the manager's own client list.
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE && (managed || !a->override_redirect);
    }

    // Climbs from a window to the ancestor directly below the root, for example from a focused
    // input field to its dialog. The root itself has no parent and is returned as it is. A failed
    // query or more than 64 levels gives none; each level costs a round trip.
    xcb_window_t TopLevelOf(xcb_window_t w)
    {
        for (int depth = 0; w != XCB_NONE && depth < 64; ++depth) {
            TReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(C, xcb_query_tree(C, w), nullptr));
            if (!tree)
                return XCB_NONE;
            if (tree->parent == Root || tree->parent == XCB_NONE)
                return w;
            w = tree->parent;
        }
        return XCB_NONE;
    }
};

TDisplay::TDisplay() : d(std::make_unique<Impl>()) {}

TDisplay::~TDisplay() = default;

bool TDisplay::IsOpen() const
{
    return d->C != nullptr && d->Root != XCB_NONE;
}

bool TDisplay::HasWindowManager()
{
    return IsOpen() && d->WindowManagerRuns();
}

std::vector<TTopWindow> TDisplay::List()
{
    std::vector<TTopWindow> out;
    if (!IsOpen())
        return out;
    d->DropEvents();
    bool managed = false;
    // The candidates come bottom first and keep that order, so the last entry of the result is the
    // topmost shown window.
    for (xcb_window_t w : d->Candidates(managed)) {
        if (!d->Shown(w, managed))
            continue;
        TTopWindow t;
        t.Id = w;
        QByteArray title = d->Property(w, d->Atoms[aWmName], d->Atoms[aUtf8String]);
        // The UTF-8 title is preferred; the older `WM_NAME` is read as Latin-1 only when that one
        // is missing or empty.
        t.Title = title.isEmpty() ? QString::fromLatin1(d->Property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
                                  : QString::fromUtf8(title);
        // WM_CLASS: the instance name and the class name, each ended by a NUL.
        const QList<QByteArray> cls = d->Property(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
        // Splitting "term\0Term\0" gives "term", "Term" and an empty tail. The size checks leave a
        // name empty when its part is missing.
        t.InstanceName = cls.size() > 0 ? QString::fromLatin1(cls[0]) : QString();
        t.ClassName = cls.size() > 1 ? QString::fromLatin1(cls[1]) : QString();
        t.Pid = d->Cardinal(w, d->Atoms[aWmPid], XCB_ATOM_CARDINAL);
        // A window that is transient for another counts as a dialog at once; the type list is read
        // only when this does not settle it.
        t.IsDialog = d->Cardinal(w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW) != XCB_NONE;
        if (!t.IsDialog && d->Atoms[aWindowTypeDialog] != XCB_NONE) {
            const QByteArray types = d->Property(w, d->Atoms[aWindowType], XCB_ATOM_ATOM, 32);
            // A window may state several types, and one dialog entry among them is enough. The ids
            // are copied in steps of 4 bytes: 8 bytes give i = 0 and 4.
            for (qsizetype i = 0; i + 4 <= types.size(); i += 4) {
                xcb_atom_t type = XCB_NONE;
                std::memcpy(&type, types.constData() + i, 4);
                t.IsDialog = t.IsDialog || type == d->Atoms[aWindowTypeDialog];
            }
        }
        out.push_back(std::move(t));
    }
    return out;
}

bool TDisplay::IsInFront(quint32 window)
{
    if (!IsOpen())
        return false;
    if (d->WindowManagerRuns())
        return d->Cardinal(d->Root, d->Atoms[aActiveWindow], XCB_ATOM_WINDOW) == window;
    bool managed = false;
    const std::vector<xcb_window_t> all = d->Candidates(managed);
    xcb_window_t top = XCB_NONE;
    // Walks from the top of the stack down to the first shown window.
    for (auto it = all.rbegin(); it != all.rend() && top == XCB_NONE; ++it)
        if (d->Shown(*it, managed))
            top = *it;
    if (top != window)
        return false;
    // Being topmost is not enough without a window manager: the input focus must also lie in the
    // window or in one of its descendants.
    TReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(d->C, xcb_get_input_focus(d->C), nullptr));
    return focus && d->TopLevelOf(focus->focus) == window;
}

quint32 TDisplay::FrontWindow()
{
    if (!IsOpen())
        return 0;
    if (d->WindowManagerRuns())
        return d->Cardinal(d->Root, d->Atoms[aActiveWindow], XCB_ATOM_WINDOW);
    TReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(d->C, xcb_get_input_focus(d->C), nullptr));
    // These focus values stand for no particular window. The root has to be caught here because
    // `TopLevelOf` would return it as a top-level window.
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == d->Root)
        return 0;
    return d->TopLevelOf(focus->focus);
}

void TDisplay::BringToFront(quint32 window)
{
    if (!IsOpen() || window == XCB_NONE)
        return;
    if (d->WindowManagerRuns() && d->Atoms[aActiveWindow] != XCB_NONE) {
        // As a pager or task bar asks for it (source 2), which window managers do not refuse as
        // they may refuse an application taking the focus for itself.
        xcb_client_message_event_t ev;
        // Clears the data words that are not set below, so that no stray stack contents are sent.
        std::memset(&ev, 0, sizeof ev);
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = window;
        ev.type = d->Atoms[aActiveWindow];
        ev.data.data32[0] = 2;
        ev.data.data32[1] = XCB_CURRENT_TIME;
        // The event goes to the root with the masks that window managers select there, so the
        // manager receives the request and does the raising itself.
        xcb_send_event(d->C, 0, d->Root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
    } else {
        // With no manager to ask, the window is raised and focused directly. If it later goes
        // away, the focus falls back to its parent.
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(d->C, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(d->C, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    }
    // Round trip: the request has reached the server (and any error of a window that just went has
    // come back) when this returns.
    TReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(d->C, xcb_get_input_focus(d->C), nullptr));
}

// An entry matches when it equals either name, or when the class name continues it after a space
// or hyphen, ignoring case: "edit" matches "Edit-Main" and "Edit 2", but not "Editor".
bool ClassMatches(const QString& entry, const TTopWindow& window)
{
    // An empty entry would otherwise equal the empty names of a window without `WM_CLASS`.
    if (entry.isEmpty())
        return false;
    if (window.InstanceName.compare(entry, Qt::CaseInsensitive) == 0
        || window.ClassName.compare(entry, Qt::CaseInsensitive) == 0)
        return true;
    // The size test keeps `at(entry.size())` below within the class name.
    if (!window.ClassName.startsWith(entry, Qt::CaseInsensitive) || window.ClassName.size() <= entry.size())
        return false;
    const QChar next = window.ClassName.at(entry.size());
    return next == u' ' || next == u'-';
}

} // namespace QzTopWindows
