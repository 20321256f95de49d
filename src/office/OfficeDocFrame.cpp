// Documents shown in windows of ours: the office's frame is made a child of one of our X11 windows
// (the office's documented system-child mechanism), so that the user edits in the office's own
// window, menus and toolbars inside the program's tab.

#include "office/OfficeAppCommands.h"
#include "office/OfficeDocument.h"
#include "office/OfficeInstance.h"
#include "office/OfficeInstanceImpl.h"
#include "office/OfficeKeyboard.h"
#include "office/OfficeLockFiles.h"
#include "office/QzOLEUtils.h"

#include <QFileInfo>
#include <QStringList>

#include <atomic>

#include <com/sun/star/awt/Key.hpp>
#include <com/sun/star/awt/KeyEvent.hpp>
#include <com/sun/star/awt/KeyModifier.hpp>
#include <com/sun/star/awt/MouseEvent.hpp>
#include <com/sun/star/awt/PosSize.hpp>
#include <com/sun/star/awt/Rectangle.hpp>
#include <com/sun/star/awt/SystemDependentXWindow.hpp>
#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XToolkit2.hpp>
#include <com/sun/star/awt/XExtendedToolkit.hpp>
#include <com/sun/star/awt/XKeyHandler.hpp>
#include <com/sun/star/awt/XMouseClickHandler.hpp>
#include <com/sun/star/awt/XSystemChildFactory.hpp>
#include <com/sun/star/awt/XSystemDependentWindowPeer.hpp>
#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XUserInputInterception.hpp>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/awt/XWindowPeer.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/document/DocumentEvent.hpp>
#include <com/sun/star/document/XDocumentEventBroadcaster.hpp>
#include <com/sun/star/frame/DispatchDescriptor.hpp>
#include <com/sun/star/frame/FeatureStateEvent.hpp>
#include <com/sun/star/frame/Frame.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDispatch.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XDispatchProviderInterception.hpp>
#include <com/sun/star/frame/XInterceptorInfo.hpp>
#include <com/sun/star/frame/XStatusListener.hpp>
#include <com/sun/star/frame/XFrame2.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/frame/XFramesSupplier.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/SystemDependent.hpp>
#include <com/sun/star/text/XPageCursor.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/util/URL.hpp>
#include <com/sun/star/util/URLTransformer.hpp>
#include <com/sun/star/util/XSearchable.hpp>
#include <com/sun/star/util/XSearchDescriptor.hpp>
#include <com/sun/star/util/XURLTransformer.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <com/sun/star/view/XViewCursor.hpp>
#include <cppuhelper/implbase1.hxx>
#include <cppuhelper/implbase2.hxx>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

using namespace UnoBridge;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

std::mutex gSharedMutex;
std::shared_ptr<TOfficeInstance> gSharedVisible;

/// Hands the document's events to the sink; the office calls it on its own threads.
class TDocEventRelay : public cppu::WeakImplHelper1<css::document::XDocumentEventListener>
{
public:
    explicit TDocEventRelay(std::shared_ptr<TOfficeDocEventSink> sink) : FSink(std::move(sink)) {}
    void SAL_CALL documentEventOccured(const css::document::DocumentEvent& event) override
    {
        FSink->Deliver(ToQ(event.EventName));
    }
    void SAL_CALL disposing(const css::lang::EventObject&) override {}

private:
    std::shared_ptr<TOfficeDocEventSink> FSink;
};

/// A command of a shown document's frame that the program takes instead of the office: shown as
/// enabled, so that the user's key or menu entry reaches the program, and handed to the sink.
class TProgramCommandDispatch : public cppu::WeakImplHelper1<css::frame::XDispatch>
{
public:
    using TTake = void (*)(TOfficeDocEventSink&, const QString& command);
    TProgramCommandDispatch(std::shared_ptr<TOfficeDocEventSink> sink, TTake take) : FSink(std::move(sink)), FTake(take)
    {}
    void SAL_CALL dispatch(const css::util::URL& url, const css::uno::Sequence<css::beans::PropertyValue>&) override
    {
        FTake(*FSink, ToQ(url.Complete));
    }
    void SAL_CALL addStatusListener(const Reference<css::frame::XStatusListener>& listener,
                                    const css::util::URL& url) override
    {
        if (!listener.is())
            return;
        css::frame::FeatureStateEvent state;
        state.Source = static_cast<cppu::OWeakObject*>(this);
        state.FeatureURL = url;
        state.IsEnabled = true;
        state.Requery = false;
        listener->statusChanged(state);
    }
    void SAL_CALL removeStatusListener(const Reference<css::frame::XStatusListener>&, const css::util::URL&) override {}

private:
    std::shared_ptr<TOfficeDocEventSink> FSink;
    TTake FTake;
};

/// Sits in front of a shown document's frame: the office's application-wide commands get no
/// dispatch there (so their keys and menu entries do nothing), its close commands go to the program,
/// and everything else goes on to the frame. The office asks it only about the commands of
/// `OfficeAppCommands::InterceptedPatterns`, on its own threads; nothing here waits for the program.
class TAppCommandInterceptor
    : public cppu::WeakImplHelper2<css::frame::XDispatchProviderInterceptor, css::frame::XInterceptorInfo>
{
public:
    explicit TAppCommandInterceptor(std::shared_ptr<TOfficeDocEventSink> sink) : FSink(std::move(sink)) {}

    Reference<css::frame::XDispatch> SAL_CALL queryDispatch(const css::util::URL& url, const rtl::OUString& target,
                                                            sal_Int32 flags) override
    {
        switch (OfficeAppCommands::Classify(ToQ(url.Complete))) {
        case OfficeAppCommands::TCommandKind::ckDrop: return {};
        case OfficeAppCommands::TCommandKind::ckRefuse:
            return new TProgramCommandDispatch(
                FSink, [](TOfficeDocEventSink& sink, const QString& command) { sink.RefuseCommand(command); });
        case OfficeAppCommands::TCommandKind::ckClose:
            // the program closes the document (saving it as its tab does), so the office neither
            // asks its own question nor empties the frame under the tab; with nobody to take it,
            // the office closes as it would
            if (FSink->HasCloseRequestHandler())
                return new TProgramCommandDispatch(
                    FSink, [](TOfficeDocEventSink& sink, const QString&) { sink.RequestClose(); });
            break;
        case OfficeAppCommands::TCommandKind::ckKeep: break;
        }
        const Reference<css::frame::XDispatchProvider> slave = getSlaveDispatchProvider();
        return slave.is() ? slave->queryDispatch(url, target, flags) : Reference<css::frame::XDispatch>();
    }
    css::uno::Sequence<Reference<css::frame::XDispatch>> SAL_CALL
    queryDispatches(const css::uno::Sequence<css::frame::DispatchDescriptor>& requests) override
    {
        css::uno::Sequence<Reference<css::frame::XDispatch>> out(requests.getLength());
        for (sal_Int32 i = 0; i < requests.getLength(); ++i)
            out.getArray()[i] = queryDispatch(requests[i].FeatureURL, requests[i].FrameName, requests[i].SearchFlags);
        return out;
    }
    Reference<css::frame::XDispatchProvider> SAL_CALL getSlaveDispatchProvider() override
    {
        std::lock_guard lock(FMutex);
        return FSlave;
    }
    void SAL_CALL setSlaveDispatchProvider(const Reference<css::frame::XDispatchProvider>& slave) override
    {
        std::lock_guard lock(FMutex);
        FSlave = slave;
    }
    Reference<css::frame::XDispatchProvider> SAL_CALL getMasterDispatchProvider() override
    {
        std::lock_guard lock(FMutex);
        return FMaster;
    }
    void SAL_CALL setMasterDispatchProvider(const Reference<css::frame::XDispatchProvider>& master) override
    {
        std::lock_guard lock(FMutex);
        FMaster = master;
    }
    css::uno::Sequence<rtl::OUString> SAL_CALL getInterceptedURLs() override
    {
        const QStringList patterns = OfficeAppCommands::InterceptedPatterns();
        css::uno::Sequence<rtl::OUString> out(patterns.size());
        for (int i = 0; i < patterns.size(); ++i)
            out.getArray()[i] = ToOU(patterns[i]);
        return out;
    }

private:
    std::shared_ptr<TOfficeDocEventSink> FSink;
    std::mutex FMutex;
    Reference<css::frame::XDispatchProvider> FSlave, FMaster;
};

std::atomic<bool> gKeyboardHeldByProgram{false};

/// Hands a key the office got for a document to the program: the writer typed it while the program
/// held the keyboard.
void HandToProgram(const css::awt::KeyEvent& event, bool press)
{
    OfficeKeyboard::HandToProgram(
        OfficeKeyboard::ProgramKeyOf(press, event.KeyCode, char16_t(event.KeyChar), event.Modifiers));
}

/// Stands before a shown document's view: while the program holds the keyboard, the keys the office
/// got for the document are dropped and handed to the program (the office asks it first, on its own
/// threads); a press of the mouse inside the document gives the keyboard back to the documents. A key
/// this gate is asked about passed the gate before every window (`TDocWindowsKeyGate`), which drops
/// a key for good: no key is handed over twice.
class TKeyboardGate : public cppu::WeakImplHelper2<css::awt::XKeyHandler, css::awt::XMouseClickHandler>
{
public:
    sal_Bool SAL_CALL keyPressed(const css::awt::KeyEvent& event) override { return Drops(event, true); }
    sal_Bool SAL_CALL keyReleased(const css::awt::KeyEvent& event) override { return Drops(event, false); }
    sal_Bool SAL_CALL mousePressed(const css::awt::MouseEvent&) override
    {
        OfficeKeyboard::SetHeldByProgram(false);
        return false;
    }
    sal_Bool SAL_CALL mouseReleased(const css::awt::MouseEvent&) override { return false; }
    void SAL_CALL disposing(const css::lang::EventObject&) override {}

private:
    static bool Drops(const css::awt::KeyEvent& event, bool press)
    {
        if (!OfficeKeyboard::IsHeldByProgram())
            return false;
        HandToProgram(event, press);
        return true;
    }
};

/// The containers of the documents shown in our windows, as the office's interface objects (one
/// object, one pointer: the bridge gives each of the office's objects one proxy).
struct TDocWindowList
{
    struct TEntry
    {
        Reference<css::awt::XWindow> Window;   // as it was given
        Reference<css::uno::XInterface> Ident; // the object itself, to compare with
    };
    std::mutex Lock;
    std::vector<TEntry> Windows;

    bool Contains(const Reference<css::uno::XInterface>& ident)
    {
        std::lock_guard lock(Lock);
        return std::any_of(Windows.begin(), Windows.end(),
                           [&](const TEntry& x) { return x.Ident.get() == ident.get(); });
    }
};

TDocWindowList& DocWindowList()
{
    static auto* list = new TDocWindowList; // the office's threads may still ask at the process's end
    return *list;
}

/// Stands before every window of the office, from before the first document loads: the keys the
/// office gets for a document shown in one of our windows while the program holds the keyboard are
/// dropped and handed to the program, also while the document is still loading (the office gives its
/// window the input focus as it shows it, before the document's own view can be asked). The keys of
/// the office's other windows (its questions) go through. The office asks it on its own threads, with
/// the window that has its focus in front, before any window of its own sees the key.
class TDocWindowsKeyGate : public cppu::WeakImplHelper1<css::awt::XKeyHandler>
{
public:
    explicit TDocWindowsKeyGate(const Reference<css::awt::XExtendedToolkit>& toolkit) : FToolkit(toolkit) {}
    sal_Bool SAL_CALL keyPressed(const css::awt::KeyEvent& event) override { return Drops(event, true); }
    sal_Bool SAL_CALL keyReleased(const css::awt::KeyEvent& event) override { return Drops(event, false); }
    void SAL_CALL disposing(const css::lang::EventObject&) override {}

private:
    bool Drops(const css::awt::KeyEvent& event, bool press)
    {
        if (!ForADocument())
            return false;
        HandToProgram(event, press);
        return true;
    }
    bool ForADocument()
    {
        if (!OfficeKeyboard::IsHeldByProgram())
            return false;
        try {
            // The office's window in front is the one the key is for: a document's container or
            // one of the office's own (a question it asks).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            const Reference<css::uno::XInterface> front(FToolkit->getActiveTopWindow(), UNO_QUERY);
#pragma GCC diagnostic pop
            if (front.is() && DocWindowList().Contains(front))
                return true;
        } catch (...) {}
        // None of the documents' windows is the office's active one yet (or any more): the X focus
        // says whether the key is typed into a document's window or into a question of the office.
        return OfficeKeyboard::DocumentHasTheXFocus();
    }

    Reference<css::awt::XExtendedToolkit> FToolkit;
};

/// The gate of the documents' keys before every window of the running office, once per start.
void GateTheDocumentsKeys(TOfficeInstance::Impl& d)
{
    if (d.KeyGateStart == d.StartCount && d.KeyGateToolkit.is())
        return;
    Reference<css::awt::XExtendedToolkit> toolkit(css::awt::Toolkit::create(d.Context), UNO_QUERY_THROW);
    // Marked deprecated in the office's type library, yet the one way to see every key it gets.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    toolkit->addKeyHandler(new TDocWindowsKeyGate(toolkit));
#pragma GCC diagnostic pop
    d.KeyGateToolkit.set(toolkit, UNO_QUERY);
    d.KeyGateStart = d.StartCount;
}

/// Puts the keyboard's gate before the document's view (its controller asks it about every key and
/// press).
void GateTheKeyboard(const Reference<css::lang::XComponent>& component)
{
    Reference<css::frame::XModel> model(component, UNO_QUERY);
    Reference<css::awt::XUserInputInterception> input(
        model.is() ? model->getCurrentController() : Reference<css::frame::XController>(), UNO_QUERY);
    if (!input.is())
        return;
    Reference<css::awt::XKeyHandler> gate = new TKeyboardGate;
    input->addKeyHandler(gate);
    input->addMouseClickHandler(Reference<css::awt::XMouseClickHandler>(gate, UNO_QUERY));
}

/// Puts the interceptor in front of the frame (before the document loads, so that nothing of the
/// office's own gets through in between).
void InterceptAppCommands(TOfficeDocument::Handle& handle)
{
    Reference<css::frame::XDispatchProviderInterception> interception(handle.Frame, UNO_QUERY);
    if (!interception.is())
        return;
    handle.Interceptor = new TAppCommandInterceptor(handle.Sink);
    interception->registerDispatchProviderInterceptor(handle.Interceptor);
}

// The office's cursor moves at most 32767 characters a step.
void MoveRight(const Reference<css::text::XTextCursor>& cursor, int count, bool expand)
{
    while (count > 0) {
        const sal_Int16 step = sal_Int16(std::min(count, 32767));
        if (!cursor->goRight(step, expand))
            return;
        count -= step;
    }
}

Reference<css::document::XDocumentEventListener> ListenTo(const Reference<css::lang::XComponent>& component,
                                                          const std::shared_ptr<TOfficeDocEventSink>& sink)
{
    Reference<css::document::XDocumentEventBroadcaster> broadcaster(component, UNO_QUERY);
    if (!broadcaster.is())
        return {};
    Reference<css::document::XDocumentEventListener> listener = new TDocEventRelay(sink);
    broadcaster->addDocumentEventListener(listener);
    return listener;
}

Reference<css::text::XTextCursor> RangeCursor(const Reference<css::lang::XComponent>& component, int start, int end)
{
    Reference<css::text::XTextDocument> doc(component, UNO_QUERY_THROW);
    Reference<css::text::XTextCursor> cursor = doc->getText()->createTextCursor();
    cursor->gotoStart(false);
    MoveRight(cursor, std::max(0, start), false);
    MoveRight(cursor, std::max(0, end - std::max(0, start)), true);
    return cursor;
}

Reference<css::frame::XController> ControllerOf(const Reference<css::lang::XComponent>& component)
{
    Reference<css::frame::XModel> model(component, UNO_QUERY_THROW);
    Reference<css::frame::XController> controller = model->getCurrentController();
    if (!controller.is())
        throw EOfficeError(QStringLiteral("The document has no window"));
    return controller;
}

// The view's state as the office writes it for a document's settings: fields separated by ";", the
// cursor's place first, then the zoom, then the visible area (left, top, right, bottom), all in twips.
struct TViewData
{
    QStringList Fields;
    bool Valid() const { return Fields.size() >= 7; }
    long long VisTop() const { return Fields[4].toLongLong(); }
};

TViewData ReadViewData(const Reference<css::frame::XController>& controller)
{
    rtl::OUString text;
    controller->getViewData() >>= text;
    return TViewData{ToQ(text).split(QLatin1Char(';'))};
}

// The laid-out height of the document in twips: where its end stands. Moves the view cursor, which
// the caller puts back.
double LayoutHeightTwips(const Reference<css::text::XTextViewCursor>& view)
{
    view->gotoEnd(false);
    return view->getPosition().Y * 1440.0 / 2540.0; // 1/100 mm to twips
}

// Where the view cursor stands and what it spans, to be put back after it was moved.
struct TCursorPlace
{
    Reference<css::text::XTextRange> Start, End;
    explicit TCursorPlace(const Reference<css::text::XTextViewCursor>& view)
        : Start(view->getStart()), End(view->getEnd())
    {}
    void Restore(const Reference<css::text::XTextViewCursor>& view) const
    {
        view->gotoRange(Start, false);
        view->gotoRange(End, true);
    }
};

// Puts the view's top line at `target` (1/100 mm from the document's top). The office takes no visible
// area from outside once a document is shown, but it scrolls to keep its cursor in sight, and by no
// more than that. So the cursor goes to the end (the view at the bottom), then to the start of the
// page below the place wanted, then up line by line: from there on each step up scrolls the view,
// whose top line is the cursor's. The cursor ends on the top line.
void ScrollTopTo(const Reference<css::text::XTextViewCursor>& view, sal_Int32 target)
{
    Reference<css::text::XPageCursor> pages(view, UNO_QUERY_THROW);
    Reference<css::view::XViewCursor> lines(view, UNO_QUERY_THROW);
    view->gotoEnd(false);
    const sal_Int32 bottom = std::max<sal_Int32>(1, view->getPosition().Y);
    const sal_Int16 last = pages->getPage();
    sal_Int16 page = sal_Int16(std::clamp(int(last * double(target) / bottom) + 2, 1, int(last)));
    pages->jumpToPage(page);
    while (page < last && view->getPosition().Y < target)
        pages->jumpToPage(++page);
    for (int step = 0; step < 2000 && view->getPosition().Y > target; ++step)
        if (!lines->goUp(1, false))
            break;
}

Reference<css::text::XTextViewCursor> ViewCursorOf(const Reference<css::frame::XController>& controller)
{
    return Reference<css::text::XTextViewCursorSupplier>(controller, UNO_QUERY_THROW)->getViewCursor();
}

} // namespace

std::shared_ptr<TOfficeInstance> TOfficeInstance::SharedVisibleInstance()
{
    std::lock_guard lock(gSharedMutex);
    if (!gSharedVisible) {
        Options o;
        o.Headless = false;
        o.Restore = true;
        gSharedVisible = std::make_shared<TOfficeInstance>(o);
    }
    return gSharedVisible;
}

void TOfficeInstance::ReleaseSharedVisibleInstance()
{
    std::shared_ptr<TOfficeInstance> instance;
    {
        std::lock_guard lock(gSharedMutex);
        instance.swap(gSharedVisible);
    }
    if (instance)
        instance->d->End(cEndWaitForCallMs, cEndWaitForExitMs);
}

namespace {
/// What every document shown to the user starts from: the file is there, a lock file that a dead
/// office left is gone, and the handle has its event sink.
std::unique_ptr<TOfficeDocument::Handle> NewShownDocHandle(const QString& full)
{
    if (!QFileInfo(full).isFile())
        throw EOfficeError(QStringLiteral("File does NOT exist: ") + full);
    OfficeLockFiles::ClearStaleLockFile(full);
    auto handle = std::make_unique<TOfficeDocument::Handle>();
    handle->Sink = std::make_shared<TOfficeDocEventSink>();
    return handle;
}

/// A shown document runs no macros and leaves its links alone; in a window of its own it is also
/// asked to be visible. A template (the project's styles) is the file the user edits, not the
/// start of a new untitled document: without that its saves fail and what was typed is lost when
/// the document goes.
Props ShownDocLoadProps(bool ownWindow)
{
    const css::beans::PropertyValue macros = Prop("MacroExecutionMode", css::uno::Any(sal_Int16(0)));
    const css::beans::PropertyValue links = Prop("UpdateDocMode", css::uno::Any(sal_Int16(0)));
    const css::beans::PropertyValue itself = Prop("AsTemplate", css::uno::Any(false));
    return ownWindow ? MakeProps({Prop("Hidden", css::uno::Any(false)), macros, links, itself})
                     : MakeProps({macros, links, itself});
}
} // namespace

std::shared_ptr<TOfficeDocument> TOfficeInstance::LoadDocumentInWindow(const QString& path,
                                                                       unsigned long long parentWindow, int width,
                                                                       int height, bool inputEnabled)
{
    if (d->Opts.Headless)
        throw EOfficeError(QStringLiteral("A headless LibreOffice cannot show a document in a window"));
    if (parentWindow == 0)
        throw EOfficeError(QStringLiteral("No window to show the document in"));
    const QString full = QFileInfo(path).absoluteFilePath();
    auto handle = NewShownDocHandle(full);
    d->Call(QStringLiteral("opening ") + full, [&] {
        Reference<css::awt::XSystemChildFactory> factory(css::awt::Toolkit::create(d->Context), UNO_QUERY_THROW);
        css::uno::Sequence<sal_Int8> processId(16); // not looked at for X11
        Reference<css::awt::XWindowPeer> peer = factory->createSystemChild(
            css::uno::Any(sal_Int64(parentWindow)), processId, css::lang::SystemDependent::SYSTEM_XWINDOW);
        if (!peer.is())
            throw EOfficeError(QStringLiteral("LibreOffice could not make a window inside ours"));
        Reference<css::awt::XWindow> container(peer, UNO_QUERY_THROW);
        GateTheDocumentsKeys(*d);
        OfficeDocWindows::Add(container);
        Reference<css::frame::XFrame2> frame = css::frame::Frame::create(d->Context);
        frame->initialize(container);
        Reference<css::frame::XFramesSupplier>(d->Desktop, UNO_QUERY_THROW)
            ->getFrames()
            ->append(Reference<css::frame::XFrame>(frame, UNO_QUERY_THROW));
        container->setPosSize(0, 0, std::max(1, width), std::max(1, height), css::awt::PosSize::POSSIZE);
        container->setVisible(true);
        handle->Frame.set(frame, UNO_QUERY_THROW);
        handle->Container = container;
        InterceptAppCommands(*handle);
        Props args = ShownDocLoadProps(false);
        Reference<css::lang::XComponent> component;
        try {
            component = Reference<css::frame::XComponentLoader>(frame, UNO_QUERY_THROW)
                            ->loadComponentFromURL(FileUrl(full), "_self", 0, args);
        } catch (...) {
            OfficeDocWindows::Forget(container);
            Reference<css::lang::XComponent>(frame, UNO_QUERY_THROW)->dispose();
            throw;
        }
        if (!component.is()) {
            OfficeDocWindows::Forget(container);
            Reference<css::lang::XComponent>(frame, UNO_QUERY_THROW)->dispose();
            throw EOfficeError(QStringLiteral("LibreOffice could not open ") + full);
        }
        handle->Component = component;
        handle->Listener = ListenTo(component, handle->Sink);
        GateTheKeyboard(component);
        // The document's window and every window in it, once they are there: a window made inside
        // one that is switched off stays off when the outer one is switched on again.
        if (!inputEnabled)
            if (Reference<css::awt::XWindow> inner = frame->getComponentWindow(); inner.is())
                inner->setEnable(false);
    });
    return std::shared_ptr<TOfficeDocument>(new TOfficeDocument(d, handle.release(), full));
}

std::shared_ptr<TOfficeDocument> TOfficeInstance::LoadDocumentInOwnWindow(const QString& path)
{
    if (d->Opts.Headless)
        throw EOfficeError(QStringLiteral("A headless LibreOffice cannot show a document"));
    const QString full = QFileInfo(path).absoluteFilePath();
    auto handle = NewShownDocHandle(full);
    d->Call(QStringLiteral("opening ") + full, [&] {
        Reference<css::frame::XComponentLoader> loader(d->Desktop, UNO_QUERY_THROW);
        Reference<css::lang::XComponent> component =
            loader->loadComponentFromURL(FileUrl(full), "_blank", 0, ShownDocLoadProps(true));
        if (!component.is())
            throw EOfficeError(QStringLiteral("LibreOffice could not open ") + full);
        handle->Component = component;
        handle->Frame = ControllerOf(component)->getFrame();
        if (handle->Frame.is()) {
            handle->Container = handle->Frame->getContainerWindow();
            InterceptAppCommands(*handle);
        }
        handle->Listener = ListenTo(component, handle->Sink);
    });
    return std::shared_ptr<TOfficeDocument>(new TOfficeDocument(d, handle.release(), full));
}

// ---------------------------------------------------------------------------------------------------
// TOfficeDocument: the view side

void TOfficeDocument::SetEventHandler(TEventHandler handler)
{
    if (!FHandle->Sink)
        return;
    std::lock_guard lock(FHandle->Sink->Lock);
    FHandle->Sink->Handler = std::move(handler);
}

void TOfficeDocument::SetCloseRequestHandler(TCloseRequestHandler handler)
{
    if (!FHandle->Sink)
        return;
    std::lock_guard lock(FHandle->Sink->Lock);
    FHandle->Sink->CloseRequest = std::move(handler);
}

void TOfficeDocument::SetCommandRefusedHandler(TCommandRefusedHandler handler)
{
    if (!FHandle->Sink)
        return;
    std::lock_guard lock(FHandle->Sink->Lock);
    FHandle->Sink->CommandRefused = std::move(handler);
}

bool TOfficeDocument::Dispatch(const QString& command)
{
    CheckOpen();
    if (!FHandle->Frame.is())
        throw EOfficeError(QStringLiteral("The document is not shown in a window: ") + FPath);
    bool available = false;
    FInstance->Call(
        QStringLiteral("running %1 in %2").arg(command, FPath),
        [&] {
            css::util::URL url;
            url.Complete = ToOU(command);
            css::util::URLTransformer::create(FInstance->Context)->parseStrict(url);
            Reference<css::frame::XDispatchProvider> provider(FHandle->Frame, UNO_QUERY_THROW);
            Reference<css::frame::XDispatch> dispatch = provider->queryDispatch(url, "_self", 0);
            if (!dispatch.is())
                return;
            available = true;
            dispatch->dispatch(url, {});
        },
        0, FGeneration);
    return available;
}

QRect TOfficeDocument::WindowPosSize()
{
    CheckOpen();
    QRect rect;
    if (!FHandle->Container.is())
        return rect;
    FInstance->Call(
        QStringLiteral("reading the place of the window of ") + FPath,
        [&] {
            const css::awt::Rectangle r = FHandle->Container->getPosSize();
            rect = QRect(r.X, r.Y, r.Width, r.Height);
        },
        5000, FGeneration);
    return rect;
}

unsigned long long TOfficeDocument::WindowId()
{
    CheckOpen();
    if (!FHandle->Container.is())
        throw EOfficeError(QStringLiteral("The document is not shown in a window of ours: ") + FPath);
    unsigned long long id = 0;
    FInstance->Call(
        QStringLiteral("reading the window of ") + FPath,
        [&] {
            Reference<css::awt::XSystemDependentWindowPeer> peer(FHandle->Container, UNO_QUERY_THROW);
            css::uno::Sequence<sal_Int8> processId(16);
            const css::uno::Any any = peer->getWindowHandle(processId, css::lang::SystemDependent::SYSTEM_XWINDOW);
            css::awt::SystemDependentXWindow xw;
            if (any >>= xw)
                id = static_cast<unsigned long long>(xw.WindowHandle);
        },
        5000, FGeneration);
    return id;
}

void TOfficeDocument::SetWindowPosSize(int x, int y, int width, int height)
{
    CheckOpen();
    if (!FHandle->Container.is())
        return;
    FInstance->Call(
        QStringLiteral("placing the window of ") + FPath,
        [&] {
            FHandle->Container->setPosSize(x, y, std::max(1, width), std::max(1, height), css::awt::PosSize::POSSIZE);
        },
        5000, FGeneration);
}

void TOfficeDocument::SetWindowVisible(bool visible)
{
    CheckOpen();
    if (!FHandle->Container.is())
        return;
    FInstance->Call(
        QStringLiteral("showing the window of ") + FPath, [&] { FHandle->Container->setVisible(visible); }, 5000,
        FGeneration);
}

void TOfficeDocument::SetInputEnabled(bool enabled)
{
    CheckOpen();
    if (!FHandle->Container.is())
        return;
    FInstance->Call(
        QStringLiteral("enabling the window of ") + FPath,
        [&] {
            // The switch reaches the windows inside the one it is given: the document's window gets
            // it, so that its keys follow.
            Reference<css::awt::XWindow> component =
                FHandle->Frame.is() ? FHandle->Frame->getComponentWindow() : Reference<css::awt::XWindow>();
            if (component.is())
                component->setEnable(enabled);
        },
        5000, FGeneration);
}

bool TOfficeDocument::IsInputEnabled()
{
    CheckOpen();
    if (!FHandle->Container.is())
        return true;
    bool enabled = true;
    FInstance->Call(
        QStringLiteral("asking whether the window of ") + FPath + QStringLiteral(" takes input"),
        [&] {
            Reference<css::awt::XWindow2> component(
                FHandle->Frame.is() ? FHandle->Frame->getComponentWindow() : Reference<css::awt::XWindow>(), UNO_QUERY);
            enabled = !component.is() || component->isEnabled();
        },
        5000, FGeneration);
    return enabled;
}

void TOfficeDocument::FocusComponentWindow()
{
    Reference<css::awt::XWindow> window =
        FHandle->Frame.is() ? FHandle->Frame->getComponentWindow() : Reference<css::awt::XWindow>();
    if (window.is())
        window->setFocus();
}

void TOfficeDocument::FocusWindow()
{
    CheckOpen();
    FInstance->Call(
        QStringLiteral("focusing ") + FPath, [&] { FocusComponentWindow(); }, 5000, FGeneration);
}

void TOfficeDocument::BringToFront()
{
    CheckOpen();
    FInstance->Call(
        QStringLiteral("raising ") + FPath,
        [&] {
            Reference<css::awt::XTopWindow> top(FHandle->Container, UNO_QUERY);
            if (top.is())
                top->toFront();
            FocusComponentWindow();
        },
        5000, FGeneration);
}

int TOfficeDocument::ScrollPercent()
{
    CheckOpen();
    int percent = 0;
    FInstance->Call(
        QStringLiteral("reading the view of ") + FPath,
        [&] {
            Reference<css::frame::XController> controller = ControllerOf(FHandle->Component);
            const TViewData data = ReadViewData(controller);
            if (!data.Valid())
                return;
            Reference<css::text::XTextViewCursor> view = ViewCursorOf(controller);
            const TCursorPlace place(view);
            // the height is where the end stands, which the cursor has to go to: the view is put back
            // after, and the cursor, which keeps it there while it was in sight
            const double height = LayoutHeightTwips(view);
            ScrollTopTo(view, sal_Int32(data.VisTop() * 2540.0 / 1440.0));
            place.Restore(view);
            if (height > 0)
                percent = std::clamp(int(data.VisTop() * 100.0 / height + 0.5), 0, 100);
        },
        0, FGeneration);
    return percent;
}

void TOfficeDocument::SetScrollPercent(int percent)
{
    CheckOpen();
    percent = std::clamp(percent, 0, 100);
    FInstance->Call(
        QStringLiteral("scrolling ") + FPath,
        [&] {
            Reference<css::text::XTextViewCursor> view = ViewCursorOf(ControllerOf(FHandle->Component));
            view->gotoEnd(false);
            ScrollTopTo(view, sal_Int32(view->getPosition().Y * (percent / 100.0)));
        },
        0, FGeneration);
}

std::pair<int, int> TOfficeDocument::Selection()
{
    CheckOpen();
    std::pair<int, int> result{0, 0};
    FInstance->Call(
        QStringLiteral("reading the selection of ") + FPath,
        [&] {
            Reference<css::text::XTextViewCursorSupplier> supplier(ControllerOf(FHandle->Component), UNO_QUERY_THROW);
            Reference<css::text::XTextViewCursor> view = supplier->getViewCursor();
            Reference<css::text::XText> text =
                Reference<css::text::XTextDocument>(FHandle->Component, UNO_QUERY_THROW)->getText();
            const auto offsetOf = [&](const Reference<css::text::XTextRange>& at) {
                Reference<css::text::XTextCursor> cursor = text->createTextCursor();
                cursor->gotoStart(false);
                // a position outside the main story cannot be reached from it
                try {
                    cursor->gotoRange(at, true);
                } catch (const css::uno::RuntimeException&) {
                    return -1;
                }
                return int(cursor->getString().getLength());
            };
            const int start = offsetOf(view->getStart()), end = offsetOf(view->getEnd());
            if (start >= 0 && end >= 0)
                result = {std::min(start, end), std::max(start, end)};
        },
        0, FGeneration);
    return result;
}

void TOfficeDocument::Select(int start, int end)
{
    CheckOpen();
    FInstance->Call(
        QStringLiteral("selecting in ") + FPath,
        [&] {
            Reference<css::view::XSelectionSupplier> selection(ControllerOf(FHandle->Component), UNO_QUERY_THROW);
            selection->select(css::uno::Any(RangeCursor(FHandle->Component, start, end)));
        },
        0, FGeneration);
}

QString TOfficeDocument::RangeText(int start, int end)
{
    CheckOpen();
    QString result;
    FInstance->Call(
        QStringLiteral("reading a range of ") + FPath,
        [&] { result = ToQ(RangeCursor(FHandle->Component, start, end)->getString()); }, 0, FGeneration);
    result.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return result;
}

bool TOfficeDocument::SelectOccurrence(const QString& word, int occurrence)
{
    CheckOpen();
    if (word.isEmpty() || occurrence < 0)
        return false;
    bool found = false;
    FInstance->Call(
        QStringLiteral("searching in ") + FPath,
        [&] {
            Reference<css::util::XSearchable> searchable(FHandle->Component, UNO_QUERY_THROW);
            Reference<css::util::XSearchDescriptor> descriptor = searchable->createSearchDescriptor();
            descriptor->setSearchString(ToOU(word));
            Reference<css::beans::XPropertySet> props(descriptor, UNO_QUERY_THROW);
            props->setPropertyValue("SearchWords", css::uno::Any(true));
            props->setPropertyValue("SearchCaseSensitive", css::uno::Any(false));
            Reference<css::uno::XInterface> hit = searchable->findFirst(descriptor);
            for (int i = 0; i < occurrence && hit.is(); ++i)
                hit =
                    searchable->findNext(Reference<css::text::XTextRange>(hit, UNO_QUERY_THROW)->getEnd(), descriptor);
            if (!hit.is())
                return;
            Reference<css::view::XSelectionSupplier>(ControllerOf(FHandle->Component), UNO_QUERY_THROW)
                ->select(css::uno::Any(hit));
            found = true;
        },
        0, FGeneration);
    return found;
}

void OfficeDocWindows::Add(const Reference<css::awt::XWindow>& container)
{
    const Reference<css::uno::XInterface> ident(container, UNO_QUERY);
    if (!ident.is() || DocWindowList().Contains(ident))
        return;
    std::lock_guard lock(DocWindowList().Lock);
    DocWindowList().Windows.push_back({container, ident});
}

void OfficeDocWindows::Forget(const Reference<css::awt::XWindow>& container)
{
    if (!container.is())
        return;
    TDocWindowList& list = DocWindowList();
    std::vector<TDocWindowList::TEntry> gone; // released outside the lock
    {
        std::lock_guard lock(list.Lock);
        const auto it = std::stable_partition(list.Windows.begin(), list.Windows.end(),
                                              [&](const auto& x) { return x.Window.get() != container.get(); });
        gone.assign(std::make_move_iterator(it), std::make_move_iterator(list.Windows.end()));
        list.Windows.erase(it, list.Windows.end());
    }
}

namespace {
/// A function of the program the office's threads call: replacing or clearing it waits for a call
/// in progress, and the function replaced is released outside the lock.
template <typename TFunction>
class TOfficeThreadsHook
{
public:
    void Set(TFunction f)
    {
        TFunction gone;
        std::lock_guard lock(FLock);
        gone = std::exchange(FFunction, std::move(f));
    }
    /// Runs the function, if there is one.
    template <typename... TArgs>
    void Call(TArgs&&... args)
    {
        std::lock_guard lock(FLock);
        if (FFunction)
            FFunction(std::forward<TArgs>(args)...);
    }
    /// The function's answer; no without one.
    template <typename... TArgs>
    bool Ask(TArgs&&... args)
    {
        std::lock_guard lock(FLock);
        return FFunction && FFunction(std::forward<TArgs>(args)...);
    }

private:
    std::mutex FLock;
    TFunction FFunction;
};

TOfficeThreadsHook<OfficeKeyboard::TProgramKeyReceiver> gProgramKeyReceiver;
TOfficeThreadsHook<OfficeKeyboard::TDocumentFocusProbe> gDocumentFocusProbe;
} // namespace

void OfficeKeyboard::SetProgramKeyReceiver(TProgramKeyReceiver receiver)
{
    gProgramKeyReceiver.Set(std::move(receiver));
}

void OfficeKeyboard::HandToProgram(const TProgramKey& key)
{
    gProgramKeyReceiver.Call(key);
}

void OfficeKeyboard::SetDocumentFocusProbe(TDocumentFocusProbe probe)
{
    gDocumentFocusProbe.Set(std::move(probe));
}

bool OfficeKeyboard::DocumentHasTheXFocus()
{
    return gDocumentFocusProbe.Ask();
}

OfficeKeyboard::TProgramKey OfficeKeyboard::ProgramKeyOf(bool press, int officeKeyCode, char16_t keyChar,
                                                         int officeModifiers)
{
    namespace K = css::awt::Key;
    TProgramKey key;
    key.Press = press;
    if (officeModifiers & css::awt::KeyModifier::SHIFT)
        key.Modifiers |= Qt::ShiftModifier;
    if (officeModifiers & css::awt::KeyModifier::MOD1)
        key.Modifiers |= Qt::ControlModifier;
    if (officeModifiers & css::awt::KeyModifier::MOD2)
        key.Modifiers |= Qt::AltModifier;
    if (officeModifiers & css::awt::KeyModifier::MOD3)
        key.Modifiers |= Qt::MetaModifier;
    const bool control = key.Modifiers.testFlag(Qt::ControlModifier);
    const QChar ch(keyChar);
    // A key that types a character is named by it, as Qt names the keys of an X keyboard (Shift+1 is
    // "!"), a letter by its capital; the others by the office's code.
    if (keyChar >= 0x20 && keyChar != 0x7f && ch.isPrint())
        key.Key = ch.toUpper().unicode();
    else if (officeKeyCode >= K::NUM0 && officeKeyCode <= K::NUM9)
        key.Key = Qt::Key_0 + (officeKeyCode - K::NUM0);
    else if (officeKeyCode >= K::A && officeKeyCode <= K::Z)
        key.Key = Qt::Key_A + (officeKeyCode - K::A);
    else if (officeKeyCode >= K::F1 && officeKeyCode <= K::F26)
        key.Key = Qt::Key_F1 + (officeKeyCode - K::F1);
    else {
        static const std::pair<int, int> named[] = {
            {K::DOWN, Qt::Key_Down},
            {K::UP, Qt::Key_Up},
            {K::LEFT, Qt::Key_Left},
            {K::RIGHT, Qt::Key_Right},
            {K::HOME, Qt::Key_Home},
            {K::END, Qt::Key_End},
            {K::PAGEUP, Qt::Key_PageUp},
            {K::PAGEDOWN, Qt::Key_PageDown},
            {K::RETURN, Qt::Key_Return},
            {K::ESCAPE, Qt::Key_Escape},
            {K::TAB, Qt::Key_Tab},
            {K::BACKSPACE, Qt::Key_Backspace},
            {K::SPACE, Qt::Key_Space},
            {K::INSERT, Qt::Key_Insert},
            {K::DELETE, Qt::Key_Delete},
            {K::ADD, Qt::Key_Plus},
            {K::SUBTRACT, Qt::Key_Minus},
            {K::MULTIPLY, Qt::Key_Asterisk},
            {K::DIVIDE, Qt::Key_Slash},
            {K::POINT, Qt::Key_Period},
            {K::DECIMAL, Qt::Key_Period},
            {K::COMMA, Qt::Key_Comma},
            {K::LESS, Qt::Key_Less},
            {K::GREATER, Qt::Key_Greater},
            {K::EQUAL, Qt::Key_Equal},
            {K::TILDE, Qt::Key_AsciiTilde},
            {K::QUOTELEFT, Qt::Key_QuoteLeft},
            {K::QUOTERIGHT, Qt::Key_Apostrophe},
            {K::BRACKETLEFT, Qt::Key_BracketLeft},
            {K::BRACKETRIGHT, Qt::Key_BracketRight},
            {K::SEMICOLON, Qt::Key_Semicolon},
            {K::CAPSLOCK, Qt::Key_CapsLock},
            {K::NUMLOCK, Qt::Key_NumLock},
            {K::SCROLLLOCK, Qt::Key_ScrollLock},
            {K::CONTEXTMENU, Qt::Key_Menu},
            {K::HELP, Qt::Key_Help},
            {K::OPEN, Qt::Key_Open},
            {K::CUT, Qt::Key_Cut},
            {K::COPY, Qt::Key_Copy},
            {K::PASTE, Qt::Key_Paste},
            {K::UNDO, Qt::Key_Undo},
            {K::REPEAT, Qt::Key_Redo},
            {K::FIND, Qt::Key_Find},
            {K::HANGUL_HANJA, Qt::Key_Hangul_Hanja},
        };
        for (const auto& [office, qt] : named)
            if (office == officeKeyCode)
                key.Key = qt;
    }
    // Shift+Tab goes back, as Qt names it.
    if (key.Key == Qt::Key_Tab && key.Modifiers.testFlag(Qt::ShiftModifier))
        key.Key = Qt::Key_Backtab;
    // The text is what an X keyboard types: Ctrl with a letter types its control character.
    if (control && key.Key >= Qt::Key_A && key.Key <= Qt::Key_Z)
        key.Text = QChar(char16_t(key.Key - Qt::Key_A + 1));
    else if (keyChar != 0)
        key.Text = ch;
    return key;
}

void OfficeKeyboard::SetHeldByProgram(bool held)
{
    gKeyboardHeldByProgram.store(held);
}

bool OfficeKeyboard::IsHeldByProgram()
{
    return gKeyboardHeldByProgram.load();
}
