/*
 * Keeps a modal progress form on screen while a procedure runs on a second thread. Start launches
 * the worker and then runs the form's modal loop on the calling thread; progress calls made by the
 * worker pass through OnForm, which hands them to the form's thread and waits until they are
 * applied. The form pointer and the text sit in a shared state behind a mutex, and once the
 * pointer is cleared progress calls do nothing. A TWait serves one Start, made on the thread that
 * owns the form.
 */
#include "ui/Wait.h"

#include "data/QzWaitHook.h"
#include "foundation/QzCallbackGuard.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

/// The form is laid out for 130 pixels per inch; sizes follow the screen's logical density.
int Scaled(const QWidget* w, int designPixels)
{
    const QScreen* screen = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    // At 96 dots per inch a design size of 64 becomes 64 * 96 / 130 = 47.3, rounded to 47.
    return qRound(designPixels * dpi / 130.0);
}

/// A pixel height at 130 pixels per inch as a point size.
qreal PointsOf(int designPixelHeight)
{
    // A point is 1/72 inch, so 18 design pixels give about 9.97 points. The screen's density plays
    // no part, as Qt applies it when it renders a point size.
    return designPixelHeight * 72.0 / 130.0;
}

std::mutex& DisplayerLock()
{
    // A local static is built on first use, and the language makes that safe between threads.
    static std::mutex lock;
    return lock;
}

TWait::TErrorDisplayer& Displayer()
{
    static TWait::TErrorDisplayer displayer;
    return displayer;
}

void ShowError(QWidget* form, const QString& message)
{
    TWait::TErrorDisplayer displayer;
    {
        // Only the copy is made under the lock. The displayer may keep a dialog open for long or
        // call SetErrorDisplayer itself, which would deadlock on this non-recursive mutex.
        std::lock_guard guard(DisplayerLock());
        displayer = Displayer();
    }
    if (displayer) {
        displayer(form, message);
        return;
    }
    // The kit's own message box is not there yet; a standard one over the wait form does the job.
    QMessageBox box(QMessageBox::Critical, form ? form->windowTitle() : QString(), message, QMessageBox::Ok, form);
    box.exec();
}

} // namespace

// ---- activity indicator ------------------------------------------------------------------------------

TQzActivityIndicator::TQzActivityIndicator(QWidget* parent) : QWidget(parent), FTimer(new QTimer(this))
{
    // Eight steps of 90 ms make one turn in 720 ms.
    FTimer->setInterval(90);
    connect(FTimer, &QTimer::timeout, this, QzCallbackGuard::Guard(QStringLiteral("Wait"), [this] {
                FFrame = (FFrame + 1) % 8;
                update();
            }));
}

void TQzActivityIndicator::SetActive(bool active)
{
    if (active)
        FTimer->start();
    else
        FTimer->stop();
    // Needed when stopping too: no further tick will come to repaint the ring in its idle look.
    update();
}

bool TQzActivityIndicator::Active() const
{
    return FTimer->isActive();
}

QSize TQzActivityIndicator::sizeHint() const
{
    const int side = Scaled(this, 64);
    return {side, side};
}

void TQzActivityIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const qreal dot = side / 8.0;
    // The ring is drawn in by one dot radius so that a full dot just touches the edge: a side of
    // 64 gives a dot radius of 8 and a ring radius of 24, together half the side.
    const qreal radius = side / 2.0 - dot;
    p.translate(width() / 2.0, height() / 2.0);
    const QColor base = palette().color(QPalette::Highlight);
    // Adding 8 keeps the remainder from going negative. At frame 2, point 2 has age 0, point 1 has
    // age 1 and point 3 has age 7, the faintest, with an opacity of 1 - 0.77 = 0.23.
    for (int i = 0; i < 8; ++i) {
        // the leading point is full, the ones behind it fade
        const int age = (FFrame - i + 8) % 8;
        QColor c = base;
        c.setAlphaF(Active() ? 1.0 - age * 0.11 : 0.25);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // Saving and restoring keeps the turns from adding up, since each angle is measured from
        // the unrotated painter.
        p.save();
        p.rotate(i * 45.0);
        p.drawEllipse(QPointF(0, -radius), dot * (age == 0 ? 1.0 : 0.8), dot * (age == 0 ? 1.0 : 0.8));
        p.restore();
    }
}

// ---- form ----------------------------------------------------------------------------------------------

TfrmWait::TfrmWait(QWidget* parent) : QDialog(parent)
{
    // CustomizeWindowHint drops the default title bar buttons, so the form offers minimising but
    // no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    QFont f = font();
    f.setPointSizeF(PointsOf(18));
    setFont(f);

    ActivityIndicator = new TQzActivityIndicator(this);
    ActivityIndicator->setFixedSize(Scaled(this, 64), Scaled(this, 64));

    lblProgressText = new QLabel(QStringLiteral("Progress Text..."), this);
    lblProgressText->setWordWrap(true);
    lblProgressText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblProgressText->setTextFormat(Qt::PlainText);
    QFont lf = font();
    lf.setPointSizeF(PointsOf(23));
    lf.setWeight(QFont::DemiBold);
    lblProgressText->setFont(lf);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(Scaled(this, 31));
    // Stays hidden until a maximum is set or a step is made, so waits of unknown length show the
    // indicator alone.
    ProgressBar->setVisible(false);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(Scaled(this, 25), Scaled(this, 20), Scaled(this, 20), Scaled(this, 20));
    row->setSpacing(Scaled(this, 29));
    row->addWidget(ActivityIndicator, 0, Qt::AlignVCenter);
    row->addWidget(lblProgressText, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(row, 1);
    column->addWidget(ProgressBar);

    setMinimumSize(Scaled(this, 480), Scaled(this, 150));
    resize(sizeHint());
}

QSize TfrmWait::sizeHint() const
{
    return {Scaled(this, 757), Scaled(this, 194)};
}

// ---- TWait --------------------------------------------------------------------------------------------

struct TWait::TState
{
    // Guards Form and Text. It is held just long enough to read or set them, not while the form is
    // being changed.
    std::mutex Lock;
    QPointer<TfrmWait> Form; // cleared when the form closes: later calls do nothing
    QString Text;            // the label's text as last set (readable from any thread)
    bool Started = false;
};

TWait::TWait(QWidget* aPopupParent, const QString& aFormCaption, const QString& aProgressText)
    : FState(std::make_shared<TState>())
{
    auto* form = new TfrmWait(aPopupParent ? aPopupParent->window() : QApplication::activeWindow());
    // The form is deleted by Start or by the destructor, so closing it must not delete it as well.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    // Has to come before the two setters below, which do nothing while the state holds no form.
    FState->Form = form;
    SetFormCaption(aFormCaption);
    SetProgressText(aProgressText);
    form->ProgressBar->setValue(form->ProgressBar->minimum());
}

TWait::~TWait()
{
    TfrmWait* form = nullptr;
    {
        std::lock_guard guard(FState->Lock);
        form = FState->Form.data();
        // The pointer is taken out under the lock and the form deleted after it is released. After
        // a completed Start it is already null and the delete does nothing.
        FState->Form = nullptr;
    }
    delete form;
}

void TWait::OnForm(const std::function<void(TfrmWait&)>& change) const
{
    QPointer<TfrmWait> form;
    {
        // The lock must be released before the blocking call below: the form's thread may want it,
        // for example in Content(), while this thread waits for that one.
        std::lock_guard guard(FState->Lock);
        form = FState->Form;
    }
    if (!form)
        return;
    // A blocking queued call to one's own thread would wait for itself for ever, so here the
    // change is made directly.
    if (QThread::currentThread() == form->thread()) {
        change(*form);
        return;
    }
    // Served by the modal loop; a form that goes before the call is served drops it and frees us.
    QMetaObject::invokeMethod(form.data(),
                              QzCallbackGuard::Guard(QStringLiteral("TWait"),
                                                     [form, change] {
                                                         if (form)
                                                             change(*form);
                                                     }),
                              Qt::BlockingQueuedConnection);
}

TWait* TWait::SetProgressText(const QString& Content)
{
    {
        std::lock_guard guard(FState->Lock);
        // Without a form the text is not recorded either, so Content() goes on returning the last
        // text that was set while there was one.
        if (!FState->Form)
            return this;
        FState->Text = Content;
    }
    OnForm([Content](TfrmWait& f) {
        f.lblProgressText->setText(Content);
        // Paints at once instead of queueing an update, so the text also appears when the caller
        // keeps the form's thread busy.
        f.lblProgressText->repaint();
    });
    return this;
}

QString TWait::Content() const
{
    std::lock_guard guard(FState->Lock);
    return FState->Text;
}

void TWait::SetFormCaption(const QString& aCaption)
{
    OnForm([aCaption](TfrmWait& f) {
        f.setWindowTitle(aCaption);
        f.repaint();
    });
}

void TWait::SetProgressBarMaxValue(int aMaxValue)
{
    OnForm([aMaxValue](TfrmWait& f) {
        f.ProgressBar->setVisible(true);
        f.ProgressBar->setMaximum(aMaxValue);
        f.ProgressBar->repaint();
    });
}

void TWait::StepProgressBar(int aStep)
{
    OnForm([aStep](TfrmWait& f) {
        f.ProgressBar->setVisible(true);
        // Capped because QProgressBar ignores a value beyond its maximum: at 95 of 100 a step of
        // 10 goes to 100 instead of leaving the bar at 95.
        f.ProgressBar->setValue(qMin(f.ProgressBar->maximum(), f.ProgressBar->value() + aStep));
        f.ProgressBar->repaint();
    });
}

// The bar belongs to the form and goes with it. Being a widget, it may be touched only on the
// form's thread.
QProgressBar* TWait::ProgressBar() const
{
    std::lock_guard guard(FState->Lock);
    return FState->Form ? FState->Form->ProgressBar : nullptr;
}

TfrmWait* TWait::Form() const
{
    std::lock_guard guard(FState->Lock);
    return FState->Form.data();
}

void TWait::SetProgressTextIfAssigned(TWait* aWait, const QString& aText)
{
    if (aWait)
        aWait->SetProgressText(aText);
}

void TWait::SetErrorDisplayer(TErrorDisplayer displayer)
{
    std::lock_guard guard(DisplayerLock());
    // An empty displayer brings back the standard message box.
    Displayer() = std::move(displayer);
}

void TWait::Start(const std::function<void()>& aProc)
{
    QPointer<TfrmWait> form = Form();
    // A repeated call, or one without a form, returns without running the procedure.
    if (!form || FState->Started)
        return;
    FState->Started = true;

    auto finished = std::make_shared<std::atomic<bool>>(false);
    // Capturing this is sound because Start joins the worker before it returns.
    std::thread worker([this, form, aProc, finished] {
        // Whatever happens, the form is told to close: a queued call posted before the modal loop
        // starts is still delivered by it, so even an instant procedure cannot leave it open.
        struct TCloser
        {
            QPointer<TfrmWait> Form;
            std::shared_ptr<std::atomic<bool>> Finished;
            ~TCloser()
            {
                *Finished = true;
                if (Form)
                    QMetaObject::invokeMethod(Form.data(), "done", Qt::QueuedConnection, Q_ARG(int, QDialog::Accepted));
            }
        } closer{form, finished};
        // An exception leaving the thread function would end the program. The closer is declared
        // outside the try block, so the error is shown first, with the worker blocked in OnForm
        // until the message is dismissed, and only then is the form told to close.
        try {
            aProc();
        } catch (...) {
            const QString message = QzWaitHook::ExceptionMessage(std::current_exception());
            OnForm([message](TfrmWait& f) { ShowError(&f, message); });
        }
    });

    form->ActivityIndicator->SetActive(true);
    if (QWidget* owner = form->parentWidget())
        form->move(owner->window()->frameGeometry().center() - form->rect().center());
    form->exec();
    // Should the loop have ended early, the procedure may still wait on a progress call: keep
    // serving them until it is done.
    while (!*finished) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Joining before the finished flag is set could deadlock, with the worker blocked in a
    // progress call that only this thread can serve.
    worker.join();

    {
        std::lock_guard guard(FState->Lock);
        FState->Form = nullptr; // spent: later progress calls do nothing
    }
    // Deleted only after the shared pointer is cleared, so no later call can fetch the form from
    // the state while it is going.
    delete form.data();
}

namespace {

/// The data layer's progress calls, passed to a wait form.
class TWaitProgress : public QzWaitHook::IWaitProgress
{
public:
    explicit TWaitProgress(TWait& wait) : FWait(wait) {}
    void SetProgressText(const QString& text) override { FWait.SetProgressText(text); }
    void SetFormCaption(const QString& caption) override { FWait.SetFormCaption(caption); }
    void SetProgressBarMaxValue(int maxValue) override { FWait.SetProgressBarMaxValue(maxValue); }
    void StepProgressBar(int step) override { FWait.StepProgressBar(step); }

private:
    // Held by reference, so the adapter must not outlive the wait; the runner below declares the
    // wait first and therefore destroys it last.
    TWait& FWait;
};

} // namespace

void TWait::InstallAsWaitRunner()
{
    QzWaitHook::SetRunner(
        [](QObject* popupParent, const QString& caption, const QString& text, const QzWaitHook::TWork& work) {
            // A parent that is null or not a widget becomes null in the cast, and the form then
            // takes the active window as its parent.
            TWait wait(qobject_cast<QWidget*>(popupParent), caption, text);
            TWaitProgress progress(wait);
            // Capturing by reference works because Start returns only when the worker has ended.
            wait.Start([&] { work(progress); });
        });
}
