/*
 * Exercises the widget layer of the UI kit: the flash message panel, back-navigation, form and
 * dialog bases, drop-downs and the form class registry. Small fakes stand in for the application,
 * the dependency injector and the forms; they count calls or append to a shared log, and the tests
 * compare those records with what the widgets did. Several subjects touch process-wide state, such
 * as the override cursor, the UI scale, the installed application host and the open drop-down, so
 * a test that changes one has to put it back before it ends. Modal loops are driven by zero timers
 * queued before the loop starts, and deferred deletions are flushed by hand because no event loop
 * runs between the statements of a test.
 */
#include "ui/FormBase.h"
#include "ui/ImportPlotvellumPrjFormU.h"
#include "ui/QzUIScaleHelper.h"
#include "data/project/WorkSpaceContext.h"
#include "ui/QzBaseDropdownFormU.h"
#include "ui/QzFlashMessagePanelFormU.h"
#include "ui/QzFormClassProvider.h"
#include "ui/QzFormNavigation.h"
#include "ui/QzSpinner.h"
#include "ui/QzUiApplication.h"
#include "foundation/QzUtils.h"

#include "TestUtils.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

// --- flash message panel ---------------------------------------------------------------------

TEST(TQzFlashMessagePanel, WrapsPlainTextInOneParagraph)
{
    // Plain text gets a paragraph around it; text that already starts with a p tag, in either case
    // and with or without attributes, comes back unchanged, so paragraphs are not nested.
    EXPECT_EQ(TQzFlashMessagePanel::MessageHtml("Loading"), "<p>Loading</p>");
    EXPECT_EQ(TQzFlashMessagePanel::MessageHtml("<P>Upper</P>"), "<P>Upper</P>");
    EXPECT_EQ(TQzFlashMessagePanel::MessageHtml("<p class=x>Lower</p>"), "<p class=x>Lower</p>");
    EXPECT_TRUE(TQzFlashMessagePanel::GetCssStyles(13, 1, 1).contains("font-size: 13pt; \r\n"));
    // A requested size of 5 comes out as 7pt, while the 13 above is kept: small sizes are raised.
    EXPECT_TRUE(TQzFlashMessagePanel::GetCssStyles(5, 1, 1).contains("font-size: 7pt;"));
    // The leading blanks and the CR LF are part of the expected text, so reformatting the style
    // template breaks this check.
    EXPECT_TRUE(TQzFlashMessagePanel::GetCssStyles(13, 1, 1).startsWith("     p { \r\n        font-size"));
}

TEST(TQzFlashMessagePanel, HandsTheBusyCursorBackWhenTheMessageChanges)
{
    QWidget pane;
    pane.resize(1000, 600);
    TQzFlashMessagePanel panel(&pane, &pane, TMessagePosition::mpCenter);
    panel.ShowFlashMessage("Loading Metadata", true, TMessageIconType::mitPreloader, true);
    // Qt keeps override cursors on a stack and returns null only when it is empty, so the null
    // check after the next message also proves that no extra cursor was pushed.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(panel.imgIcon->IsAnimating());
    EXPECT_TRUE(panel.isVisible() || !pane.isVisible());
    panel.ShowFlashMessage("Done", false, TMessageIconType::mitInfo, false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(panel.imgIcon->IsAnimating());
    // Uses isHidden() because the pane has not been shown yet: isVisible() would be false for its
    // children whether or not the icon was hidden explicitly.
    EXPECT_TRUE(panel.imgIcon->isHidden());

    // a click hides the panel and leaves the hourglass to a later message or HideMessage
    pane.show();
    panel.ShowFlashMessage("Working", true, TMessageIconType::mitPreloader, true);
    QTest::mouseClick(panel.pnlHtml, Qt::LeftButton);
    EXPECT_TRUE(panel.isHidden());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    // The panel is already hidden by the click, yet HideMessage must still give the cursor back.
    panel.HideMessage();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(TQzFlashMessagePanel, IsNeverWiderThanTheScreen)
{
    QWidget pane;
    TQzFlashMessagePanel panel(&pane, &pane, TMessagePosition::mpUndefined);
    EXPECT_LE(panel.width(), QGuiApplication::primaryScreen()->geometry().width());
}

// --- back-navigation -------------------------------------------------------------------------

namespace {

// Navigation target that writes each notification to a log shared by several forms, so one list
// shows the order of calls across them. An entry reads like "B.to(pb,A)": form B was entered with
// parameter "pb", coming from A.
class TFakeForm : public QWidget, public INavigatableForm
{
public:
    TFakeForm(QString name, QStringList* log) : FName(std::move(name)), FLog(log) {}
    // The downcast holds only while the forms given to the navigator are TFakeForm objects. A null
    // prev, as on the first navigation, is logged as "-".
    void NavigatedTo(const QString& aParam, INavigatableForm* prev) override
    {
        *FLog << QStringLiteral("%1.to(%2,%3)").arg(FName, aParam, prev ? static_cast<TFakeForm*>(prev)->FName : "-");
    }
    void NavigatedAway() override { *FLog << FName + ".away"; }
    QString FName;
    // Not owned; the list must outlive the form.
    QStringList* FLog;
};

} // namespace

TEST(TDefaultNavigatableFormParentImplementer, GoesBackInOrderAndNotifies)
{
    QStringList log;
    TFakeForm a("A", &log), b("B", &log), c("C", &log);
    // The casts give the list one element type. The forms are shown here because the visibility
    // checks below need a form that was visible before it was covered.
    for (QWidget* w : {static_cast<QWidget*>(&a), static_cast<QWidget*>(&b), static_cast<QWidget*>(&c)})
        w->show();
    TDefaultNavigatableFormParentImplementer nav;
    nav.NavigateToNewForm(&a, "pa");
    nav.NavigateToNewForm(&b, "pb");
    nav.NavigateToNewForm(&b, "again"); // the current form: nothing
    nav.NavigateToNewForm(&c, "pc");
    // The form being left hears NavigatedAway before the new one hears NavigatedTo, and the
    // repeated call for B adds nothing.
    EXPECT_EQ(log, QStringList({"A.to(pa,-)", "A.away", "B.to(pb,A)", "B.away", "C.to(pc,B)"}));
    EXPECT_TRUE(b.isVisible()); // covered, not hidden
    // Emptied so that the next comparison covers the backward steps alone.
    log.clear();
    nav.TryNavigateToPreviousFormInHistory();
    EXPECT_EQ(nav.GetCurrentActiveNavigatableForm(), &b);
    EXPECT_TRUE(c.isHidden());
    nav.TryNavigateToPreviousFormInHistory();
    EXPECT_EQ(nav.GetCurrentActiveNavigatableForm(), &a);
    // The backward history is empty by now: A stays current, and the log below shows no further
    // notification.
    nav.TryNavigateToPreviousFormInHistory();
    EXPECT_EQ(nav.GetCurrentActiveNavigatableForm(), &a);
    EXPECT_EQ(log, QStringList({"C.away", "B.to(,C)", "B.away", "A.to(,B)"})); // the parameter is not restored
    // Going back does not fill the forward history.
    EXPECT_EQ(nav.GetForwardFormNavHistory().GetCount(), 0);
}

TEST(TDefaultNavigatableFormParentImplementer, KeepsTwentyEntriesAndSkipsDestroyedForms)
{
    QStringList log;
    // Declared after the log and before the navigator, so the navigator is destroyed first, then
    // the forms, then the log they point to.
    std::vector<std::unique_ptr<TFakeForm>> forms;
    TDefaultNavigatableFormParentImplementer nav;
    // The first call has no form to leave, so 26 calls produce 25 backward entries, forms 0 to 24.
    // With a limit of 20 the oldest five are dropped and 5 to 24 remain, with form 25 current.
    for (int i = 0; i < 26; ++i) {
        forms.push_back(std::make_unique<TFakeForm>(QString::number(i), &log));
        nav.NavigateToNewForm(forms.back().get(), "");
    }
    EXPECT_EQ(nav.GetBackwardFormNavHistory().GetCount(), 20);
    // Twenty steps back from form 25 use up the history and end on form 5, the oldest entry kept;
    // one more step changes nothing.
    for (int i = 0; i < 20; ++i)
        nav.TryNavigateToPreviousFormInHistory();
    EXPECT_EQ(nav.GetCurrentActiveNavigatableForm(), forms[5].get());
    nav.TryNavigateToPreviousFormInHistory();
    EXPECT_EQ(nav.GetCurrentActiveNavigatableForm(), forms[5].get());

    TDefaultNavigatableFormParentImplementer nav2;
    auto gone = std::make_unique<TFakeForm>("gone", &log);
    TFakeForm first("first", &log), last("last", &log);
    nav2.NavigateToNewForm(&first, "");
    nav2.NavigateToNewForm(gone.get(), "");
    nav2.NavigateToNewForm(&last, "");
    // Destroyed while it lies in the history between first and last. A single step back must pass
    // over the dead entry and land on first.
    gone.reset();
    nav2.TryNavigateToPreviousFormInHistory();
    EXPECT_EQ(nav2.GetCurrentActiveNavigatableForm(), &first);
}

// --- form bases ------------------------------------------------------------------------------

namespace {

// Owner that is also an injector. It counts its calls and hands out its own address as the
// application context, which lets a test recognise where the context came from. The pointer is
// only a marker: there is no TAppContext behind it, so nothing may read through it.
class TInjectingOwner : public QObject, public IDependencyInjector
{
public:
    void InjectDependencies(QObject* obj) override
    {
        ++Calls;
        if (auto* f = dynamic_cast<TfrmBase*>(obj))
            f->SetAppCtx(reinterpret_cast<TAppContext*>(this));
    }
    int Calls = 0;
};

// A widget and a navigation parent in one object, so a form created with it as the widget parent
// can reach the navigator from there.
class THostWithNav : public QWidget, public TDefaultNavigatableFormParentImplementer
{};

// Asks for the workspace bus. That alone does not register it: the application must also answer
// true from TakesPartOnWorkspaceBus.
class TBusForm : public TfrmWorkspaceAware
{
public:
    using TfrmWorkspaceAware::TfrmWorkspaceAware;
    bool NeedsWorkspaceEventBus() const override { return true; }
};

} // namespace

TEST(TfrmBase, TheInjectorRunsOnTheOneArgumentPathOnly)
{
    TInjectingOwner owner;
    // Declared after the owner, so the form is destroyed first and is deleted only once even if
    // the owner is its Qt parent.
    std::unique_ptr<TfrmBase> a(TfrmBase::CreateForm<TfrmBase>(static_cast<QObject*>(&owner)));
    EXPECT_EQ(owner.Calls, 1);
    EXPECT_EQ(a->AppCtx(), reinterpret_cast<TAppContext*>(&owner));
    // Same owner, but through the longer overload: the injector is not called again and the
    // context stays null.
    std::unique_ptr<TfrmBase> b(
        TfrmBase::CreateForm<TfrmBase>(static_cast<QObject*>(&owner), nullptr, std::shared_ptr<IMainTabs>(), nullptr));
    EXPECT_EQ(owner.Calls, 1);
    EXPECT_EQ(b->AppCtx(), nullptr);
}

TEST(TfrmBase, NavigateBackWithoutAHostLeavesTheFormAlive)
{
    // A QPointer turns null when its object is destroyed, which makes it possible to ask
    // afterwards whether the form survived.
    QPointer<TfrmBase> f = TfrmBase::CreateForm<TfrmBase>(static_cast<QObject*>(nullptr));
    f->NavigateBack(true);
    // deleteLater() only posts an event, and no event loop runs here. Flushing these events brings
    // any pending deletion forward, so the check that follows means something.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(f.isNull());
    delete f.data();

    THostWithNav host;
    auto* first =
        TfrmBase::CreateForm<TfrmBase>(static_cast<QObject*>(nullptr), nullptr, std::shared_ptr<IMainTabs>(), &host);
    QPointer<TfrmBase> second =
        TfrmBase::CreateForm<TfrmBase>(static_cast<QObject*>(nullptr), nullptr, std::shared_ptr<IMainTabs>(), &host);
    host.NavigateToNewForm(first, "");
    host.NavigateToNewForm(second, "");
    // The same call as above, now with a host that holds a previous form: the host returns to
    // first, and second is freed once the deferred deletions are flushed.
    second->NavigateBack(true);
    EXPECT_EQ(host.GetCurrentActiveNavigatableForm(), first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
}

TEST(TfrmWorkspaceAware, AFormWithoutSubscriberMethodsIsNeverRegistered)
{
    // The application as the kit sees it: it counts, and fails to unregister when told to.
    struct TApp : IQzUiApplication
    {
        // Both switches start off; the test sets them together later to get a registered form
        // whose unregistration fails.
        bool TakesPart = false, Fail = false;
        int Registered = 0, Unregistered = 0;
        bool TakesPartOnWorkspaceBus(QObject*) override { return TakesPart; }
        void RegisterSubscriber(TWorkSpaceContext*, QObject*) override { ++Registered; }
        void UnregisterSubscriber(TWorkSpaceContext*, QObject*) override
        {
            // Throws before counting, so Unregistered holds successful calls only.
            if (Fail)
                throw EAppBaseException("bus gone");
            ++Unregistered;
        }
    };
    auto app = std::make_shared<TApp>();
    // Installed before the first form is created, because the forms reach the counters through
    // this host.
    QzAppHost::TScopedHost installed(app);
    int& registered = app->Registered;
    int& unregistered = app->Unregistered;
    auto* ctx = reinterpret_cast<TWorkSpaceContext*>(&registered); // only passed through
    auto* form = TfrmBase::CreateForm<TBusForm>(static_cast<QObject*>(nullptr), nullptr, std::shared_ptr<IMainTabs>(),
                                                ctx, static_cast<QWidget*>(nullptr));
    // The form wants the bus, but the application says that it takes no part, so registration is
    // skipped.
    EXPECT_FALSE(form->IsRegisteredOnEventBus());
    EXPECT_EQ(registered, 0);
    EXPECT_NO_THROW(form->FormClose());
    EXPECT_NO_THROW(delete form);
    EXPECT_EQ(unregistered, 2); // close and destroy; the bus ignores a form it does not hold

    // a failing unregistration is raised from the close handler and only logged from the destructor
    app->TakesPart = app->Fail = true;
    auto* failing = TfrmBase::CreateForm<TBusForm>(static_cast<QObject*>(nullptr), nullptr,
                                                   std::shared_ptr<IMainTabs>(), ctx, static_cast<QWidget*>(nullptr));
    EXPECT_TRUE(failing->IsRegisteredOnEventBus());
    // Written out instead of using EXPECT_THROW because the message is examined too; ADD_FAILURE
    // covers the case where nothing is thrown.
    try {
        failing->FormClose();
        ADD_FAILURE() << "no exception";
    } catch (const EAppBaseException& e) {
        // The raised error puts its own text first and keeps the original message, "bus gone", at
        // the end.
        EXPECT_TRUE(e.Message().contains("Error unregistering from WorkspaceCtx.EventBus. Original exception:"));
        EXPECT_TRUE(e.Message().endsWith("bus gone"));
    }
    // The bus still fails at this point. An exception leaving a destructor would normally end the
    // program, so it has to be caught inside.
    EXPECT_NO_THROW(delete failing);
}

TEST(TfrmBaseDialog, IsBoundToItsProjectAndLeavesTheBusWhenItsModalLoopEnds)
{
    struct TApp : IQzUiApplication
    {
        int Registered = 0, Unregistered = 0;
        // Stays null until the second half of the test, when the host widget exists.
        INavigatableFormParent* Nav = nullptr;
        bool TakesPartOnWorkspaceBus(QObject*) override { return true; }
        void RegisterSubscriber(TWorkSpaceContext*, QObject*) override { ++Registered; }
        void UnregisterSubscriber(TWorkSpaceContext*, QObject*) override { ++Unregistered; }
        INavigatableFormParent* WorkspaceNavigationParent(TWorkSpaceContext*) override { return Nav; }
    };
    class TBusDialog : public TfrmBaseDialog
    {
    public:
        using TfrmBaseDialog::TfrmBaseDialog;
        bool NeedsWorkspaceEventBus() const override { return true; }
    };
    auto app = std::make_shared<TApp>();
    QzAppHost::TScopedHost installed(app);
    QuireTest::TempDir dir;
    // Bound to the temporary folder and declared after it, so the context is gone before the
    // folder object is destroyed.
    TWorkSpaceContext ws(dir.path(), nullptr);

    // Made on the stack: it takes part on the bus while it is shown, and leaves it when OK ends it.
    {
        TBusDialog dlg(nullptr, nullptr, &ws);
        EXPECT_EQ(dlg.GetWorkspaceCtx(), &ws);
        EXPECT_EQ(dlg.GetProjectFolder(), dir.path());
        EXPECT_EQ(dlg.GetFolderViewMode(), TFileViewMode::fvmMajorColOutliner);
        EXPECT_EQ(dlg.GetProjectDb(true), nullptr); // no application context
        EXPECT_FALSE(dlg.IsRegisteredOnEventBus());
        bool registeredWhileShown = false;
        // ShowDialog blocks until the dialog ends, so the timer is queued beforehand and fires
        // inside the modal loop. With dlg as its context it cannot fire after the dialog is
        // destroyed. The flag is captured by reference and read once the loop has returned.
        QTimer::singleShot(0, &dlg, [&] {
            registeredWhileShown = dlg.IsRegisteredOnEventBus();
            dlg.btnOK->click();
        });
        EXPECT_EQ(dlg.ShowDialog(nullptr, nullptr), 1);
        EXPECT_TRUE(registeredWhileShown);
        EXPECT_FALSE(dlg.IsRegisteredOnEventBus());
        EXPECT_EQ(app->Registered, 1);
        EXPECT_EQ(app->Unregistered, 1);
    }
    EXPECT_EQ(app->Unregistered, 2); // and again when destroyed; the bus ignores a form it does not hold

    // Made through CreateForm: registered at once. Back in the workspace: the host shows the form
    // before, and the dialog is freed.
    THostWithNav host;
    // Must be set before the dialog navigates back, since the workspace's navigation parent is
    // asked from the application.
    app->Nav = &host;
    auto* before =
        TfrmBase::CreateForm<TfrmBase>(static_cast<QObject*>(nullptr), nullptr, std::shared_ptr<IMainTabs>(), &host);
    auto* current =
        TfrmBase::CreateForm<TfrmBase>(static_cast<QObject*>(nullptr), nullptr, std::shared_ptr<IMainTabs>(), &host);
    host.NavigateToNewForm(before, "");
    host.NavigateToNewForm(current, "");
    QPointer<TBusDialog> made = TfrmBase::CreateForm<TBusDialog>(nullptr, nullptr, &ws, nullptr);
    EXPECT_TRUE(made->IsRegisteredOnEventBus());
    // The dialog was never navigated to. It finds the host through the workspace, moves it from
    // current to before, and then schedules its own deletion.
    made->NavigateBackInWorkspace(true);
    EXPECT_EQ(host.GetCurrentActiveNavigatableForm(), before);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(made.isNull());
    // The counters run on from the first half: 1 + 1 registrations, and 2 + 2 unregistrations.
    EXPECT_EQ(app->Registered, 2);
    EXPECT_EQ(app->Unregistered, 4); // closed, then destroyed
}

TEST(TfrmBaseDialog, IsAFormOfTheKitAtTheWritersScaleWithTheModalLoopOfADialog)
{
    // A copy of the process-wide scale, put back once the font checks are done so that later forms
    // are built at the usual size.
    const TQzUIScaleHelper saved = UIScaleHelper();
    SetUIScaleHelper(TQzUIScaleHelper(9, 13, 1.5f));
    // The writer's scale reaches the dialogs built on the base: 9 points at 1.5 are 14.
    {
        TfrmBaseDialog plain;
        TfrmImportPlotvellumPrj import(nullptr, nullptr);
        for (TfrmBase* form : {static_cast<TfrmBase*>(&plain), static_cast<TfrmBase*>(&import)}) {
            // 9 × 1.5 is 13.5, which is rounded up to 14.
            EXPECT_EQ(form->font().pointSize(), 14) << form->objectName().toStdString();
            EXPECT_EQ(form->ScaleFontSize(9), 14);
            // Constructed but not run: a dialog counts as modal only during its modal loop.
            EXPECT_FALSE(form->IsModalForm());
        }
    }
    SetUIScaleHelper(saved);

    // One way of ending the dialog. Act runs inside the modal loop, and Result is the code
    // expected from exec(), result() and the finished signal alike.
    struct TCase
    {
        const char* What;
        std::function<void(TfrmBaseDialog&, QLineEdit&)> Act;
        int Result;
    };
    // OK gives 1 and Cancel gives 2, while Esc and the window's close button give 0. Callers can
    // therefore tell a pressed Cancel from a dialog that was merely dismissed.
    const TCase cases[] = {
        {"OK", [](TfrmBaseDialog& d, QLineEdit&) { d.btnOK->click(); }, 1},
        {"Cancel", [](TfrmBaseDialog& d, QLineEdit&) { d.btnCancel->click(); }, 2},
        {"Esc", [](TfrmBaseDialog&, QLineEdit& e) { QTest::keyClick(&e, Qt::Key_Escape); }, 0},
        {"Enter in a box takes the default button",
         [](TfrmBaseDialog&, QLineEdit& e) { QTest::keyClick(&e, Qt::Key_Return); }, 1},
        {"Enter on Cancel stays Cancel",
         [](TfrmBaseDialog& d, QLineEdit&) {
             // Without the focus on Cancel, Enter would go to the default button and the result
             // would be 1.
             d.btnCancel->setFocus();
             QTest::keyClick(d.btnCancel, Qt::Key_Return);
         },
         2},
        {"the window's close button", [](TfrmBaseDialog& d, QLineEdit&) { d.close(); }, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TfrmBaseDialog dlg;
        // Owned by the panel it is placed in, so it goes with the dialog at the end of each round.
        auto* edit = new QLineEdit(dlg.pnlClientBody);
        edit->setFocus();
        // A value none of the cases expects, so a finished signal that never arrives is noticed.
        int finished = -1;
        QObject::connect(&dlg, &TfrmBaseDialog::finished, [&](int r) { finished = r; });
        bool modalWhileShown = false;
        QTimer::singleShot(0, &dlg, [&] {
            // Both views of modality are compared: the kit's own flag and the widget Qt treats as
            // modal.
            modalWhileShown = dlg.IsModalForm() && QApplication::activeModalWidget() == &dlg;
            c.Act(dlg, *edit);
        });
        EXPECT_EQ(dlg.exec(), c.Result);
        EXPECT_TRUE(modalWhileShown);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), c.Result);
        EXPECT_EQ(finished, c.Result);
    }
}

// --- drop-downs ------------------------------------------------------------------------------

TEST(QzDropDown, Placement)
{
    const QRect wa(0, 0, 800, 600);
    const QSize form(200, 150);
    struct Case
    {
        QRect anchor;
        QPoint expected;
    };
    // The form goes directly under the control, at top plus height: 10 + 20 = 30. At 500 it would
    // end at 520 + 150 = 670, past 600, so it flips above: 500 - 150 = 350. On the right, 700 +
    // 200 passes 800, so x becomes 800 - 200 = 600.
    const Case below[] = {
        {QRect(10, 10, 100, 20), QPoint(10, 30)},   // fits below
        {QRect(10, 500, 100, 20), QPoint(10, 350)}, // too low: above the control
        {QRect(700, 10, 100, 20), QPoint(600, 30)}, // too far right: pulled left
        {QRect(-50, 10, 100, 20), QPoint(0, 30)},   // kept inside the left edge
    };
    for (const Case& c : below)
        EXPECT_EQ(QzDropDown::PlaceBelow(form, c.anchor, wa), c.expected);
    EXPECT_EQ(QzDropDown::PlaceAtPoint(form, QPoint(0, 0), wa), QPoint(0, 0));
    // Without an anchor to flip around, the form slides back inside on both axes: 800 - 200 = 600
    // and 600 - 150 = 450.
    EXPECT_EQ(QzDropDown::PlaceAtPoint(form, QPoint(750, 580), wa), QPoint(600, 450));
    // Larger than the work area: the top left corner wins and the rest runs over the right and
    // bottom edges.
    EXPECT_EQ(QzDropDown::PlaceAtPoint(QSize(900, 700), QPoint(10, 10), wa), QPoint(0, 0));
}

namespace {

// Number of TCountedParams objects alive. It shows when a drop-down frees the parameters it was
// given.
int gParamsAlive = 0;
struct TCountedParams : TBaseExtraParams
{
    TCountedParams() { ++gParamsAlive; }
    // Must be virtual through the base, because the drop-down knows only the base type when it
    // deletes the object.
    ~TCountedParams() override { --gParamsAlive; }
};

// Drop-down whose selection is whatever the test puts into Pick; an empty Pick means that nothing
// is selected. Loads counts how often the content was requested.
class TPickDropdown : public TfrmQzBaseDropdown
{
public:
    QString GetSelectedText() const override { return Pick; }
    void LoadContent() override { ++Loads; }
    QString Pick;
    int Loads = 0;
};

} // namespace

TEST(TfrmQzBaseDropdown, WritesTheAcceptedPickIntoTheControl)
{
    QWidget window;
    auto* edit = new QLineEdit("before", &window);
    edit->resize(150, 24);
    window.show();
    TPickDropdown dd;

    // The fourth argument names the property to write on the control. "Text" here and "text"
    // further down both reach the edit's text, so its case does not matter. The parameters object
    // passes into the drop-down's ownership.
    dd.DropDown(edit, true, "before", "Text", new TCountedParams);
    EXPECT_EQ(dd.width(), 150);
    EXPECT_EQ(dd.Loads, 1);
    EXPECT_TRUE(dd.isVisible());
    // Esc closes without acceptance, so the edit keeps its text.
    QTest::keyClick(&dd, Qt::Key_Escape);
    EXPECT_FALSE(dd.isVisible());
    EXPECT_EQ(edit->text(), "before");

    dd.DropDown(edit, false, "before", "Text", nullptr);
    EXPECT_EQ(gParamsAlive, 0); // the previous parameters are freed by the next drop
    EXPECT_EQ(dd.ExtraParams(), nullptr);
    EXPECT_FALSE(dd.CloseUpWithSelection()); // nothing selected: stays open
    EXPECT_TRUE(dd.isVisible());
    // CloseUp(true) skips the check for a selection that made CloseUpWithSelection refuse just
    // before.
    dd.CloseUp(true); // an accepted empty pick still writes
    EXPECT_EQ(edit->text(), "");

    dd.DropDown(edit, false, "", "text", new TCountedParams);
    dd.Pick = "chosen";
    EXPECT_TRUE(dd.CloseUpWithSelection());
    EXPECT_EQ(edit->text(), "chosen");
    // Closing does not free the parameters: the object from this drop is still alive.
    EXPECT_EQ(gParamsAlive, 1);
}

TEST(TfrmQzBaseDropdown, OpeningAnotherClosesTheFirstWithoutAcceptance)
{
    QWidget window;
    auto* edit = new QLineEdit("keep", &window);
    window.show();
    TPickDropdown first, second;
    // Would show up in the edit if the first drop-down were wrongly accepted when the second one
    // opens.
    first.Pick = "no";
    // Starts as true, so only the closedUp signal can turn it false.
    bool accepted = true;
    QObject::connect(&first, &TfrmQzBaseDropdown::closedUp, &first, [&](bool a) { accepted = a; });
    // The trailing 0, 0 is an explicit position, checked on the next line, and takes the place of
    // the one derived from the control.
    first.DropDown(edit, false, "", "text", nullptr, 0, 0);
    EXPECT_EQ(first.pos(), QPoint(0, 0));
    second.DropDown(edit, false, "", "text", nullptr);
    EXPECT_FALSE(first.isVisible());
    EXPECT_FALSE(accepted);
    EXPECT_EQ(edit->text(), "keep");
    // At most one drop-down is open at a time; opening the second replaces the first here.
    EXPECT_EQ(QzDropDown::OpenDropDown(), &second);
    second.PerformUserCustomScale(9, 5, 1.0f);
    // Closed by hand so that the open drop-down is dismissed before the locals are destroyed.
    second.CloseUp(false);
}

// --- form class registry ---------------------------------------------------------------------

TEST(TQzFormClassProvider, NamesIgnoreTheCaseOfAsciiLettersOnly)
{
    TQzFormClassProvider reg;
    auto first = [](QObject*) -> QWidget* { return new QLabel("first"); };
    auto second = [](QObject*) -> QWidget* { return new QLabel("second"); };
    EXPECT_TRUE(reg.RegisterFormClass("outlineOptionsForm", first));
    // A name that differs only in case is already taken: the call returns false and the first
    // factory stays in place.
    EXPECT_FALSE(reg.RegisterFormClass("OUTLINEOPTIONSFORM", second));
    std::unique_ptr<QWidget> w(reg.GetFormClassByName("outlineoptionsform")(nullptr));
    EXPECT_EQ(static_cast<QLabel*>(w.get())->text(), "first");
    EXPECT_FALSE(reg.GetFormClassByName("unknown"));
    EXPECT_FALSE(reg.IsFormClassRegistered("unknown"));
    // B, E and R are folded but Ü is not. "ÜBER" therefore finds "Über", while "über" with its
    // small ü does not.
    EXPECT_TRUE(reg.RegisterFormClass(QString::fromUtf8("Über"), first));
    EXPECT_FALSE(reg.IsFormClassRegistered(QString::fromUtf8("über")));
    EXPECT_TRUE(reg.IsFormClassRegistered(QString::fromUtf8("ÜBER")));
}

TEST(TfrmQzBaseDropdown, AClickElsewhereClosesWithoutAcceptance)
{
    QWidget window;
    window.resize(400, 300);
    auto* edit = new QLineEdit("keep", &window);
    auto* elsewhere = new QLineEdit(&window);
    elsewhere->move(0, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    TPickDropdown dd;
    dd.resize(150, 100);
    dd.Pick = "not this";
    // Two flags, because accepted alone could not tell a missing signal from an accepted close.
    bool closed = false, accepted = true;
    QObject::connect(&dd, &TfrmQzBaseDropdown::closedUp, &dd, [&](bool a) {
        closed = true;
        accepted = a;
    });
    dd.DropDown(edit, false, "", "text", nullptr);
    ASSERT_TRUE(dd.isVisible());
    // The point is in the popup's own coordinates, and a negative x lies outside it whatever its
    // size. The event goes to the popup's window because an open popup receives mouse presses made
    // elsewhere too.
    QTest::mouseClick(dd.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(-20, 250)); // outside the popup
    ASSERT_TRUE(QuireTest::waitUntil([&] { return closed; }, 60000));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(edit->text(), "keep");
}
