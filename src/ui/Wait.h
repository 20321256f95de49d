#pragma once

// The wait form: one procedure runs on a thread of its own while a modal form shows a caption, a
// progress text, an activity indicator and, once the procedure reports steps, a progress bar.
//
// The procedure reports through the TWait object from its own thread; every change is made on the
// UI thread and the call returns once the form shows it. The form always closes when the procedure
// ends, whatever it throws (the error is shown first), and calls that arrive after the form closed
// do nothing.

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QTimer;

/// A spinning ring of points.
class TQzActivityIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit TQzActivityIndicator(QWidget* parent = nullptr);
    void SetActive(bool active);
    bool Active() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* FTimer;
    int FFrame = 0;
};

/// The modal form itself.
class TfrmWait : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmWait(QWidget* parent = nullptr);
    /// The designed client size (757 by 194 at 130 pixels per inch), scaled.
    QSize sizeHint() const override;

    QLabel* lblProgressText;
    TQzActivityIndicator* ActivityIndicator;
    QProgressBar* ProgressBar;

protected:
    /// The user cannot close the form while the procedure runs.
    void reject() override {}
};

class TWait
{
public:
    /// Shows an error that ended the procedure, over the wait form (tests install their own).
    using TErrorDisplayer = std::function<void(QWidget* waitForm, const QString& message)>;

    /// Builds the (hidden) form over `aPopupParent` with the caption and the progress text.
    TWait(QWidget* aPopupParent, const QString& aFormCaption, const QString& aProgressText);
    ~TWait();
    TWait(const TWait&) = delete;
    TWait& operator=(const TWait&) = delete;

    /// Runs `aProc` on a new thread and shows the form modally until it has ended; an exception of
    /// any kind is shown and then the form closes. Once Start returns the object is spent: its
    /// progress calls do nothing. Call on the UI thread, once.
    void Start(const std::function<void()>& aProc);

    /// Any thread. The label's text; answers the object so calls can be chained.
    TWait* SetProgressText(const QString& Content);
    /// The label's current text.
    QString Content() const;
    void SetFormCaption(const QString& aCaption);
    /// Shows the bar when hidden and sets its maximum.
    void SetProgressBarMaxValue(int aMaxValue);
    /// Shows the bar when hidden and adds `aStep` to its value.
    void StepProgressBar(int aStep);
    /// The form's progress bar (UI thread; nullptr once the form has gone).
    QProgressBar* ProgressBar() const;
    /// The form (UI thread; nullptr once it has gone).
    TfrmWait* Form() const;

    /// `SetProgressText` when the object exists.
    static void SetProgressTextIfAssigned(TWait* aWait, const QString& aText);

    static void SetErrorDisplayer(TErrorDisplayer displayer);
    /// Makes the wait form the runner of the data layer's long work (QzWaitHook).
    static void InstallAsWaitRunner();

private:
    struct TState;
    /// Runs `change` on the UI thread while the form is alive, waiting for it; nothing once closed.
    void OnForm(const std::function<void(TfrmWait&)>& change) const;

    std::shared_ptr<TState> FState;
};
