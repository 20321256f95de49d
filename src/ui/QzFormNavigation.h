#pragma once

// Back-navigation between the forms a pane shows one at a time. The histories refer to forms
// without owning them, through QPointer: a form destroyed meanwhile is an entry to skip.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <deque>
#include <memory>

class INavigatableForm
{
public:
    virtual ~INavigatableForm() = default;
    /// The form has become the current form of its host.
    virtual void NavigatedTo(const QString& aParam, INavigatableForm* aPreviousForm) = 0;
    /// Another form replaced this one.
    virtual void NavigatedAway() = 0;
};

class TFormNavItem
{
public:
    TFormNavItem(QWidget* aForm, QString aParam) : Form(aForm), Param(std::move(aParam)) {}
    QPointer<QWidget> Form;
    QString Param;
};

/// A bounded stack of forms, oldest first.
class TFormNavigation
{
public:
    explicit TFormNavigation(int aMaxNavItemCount) : FMaxNavItemCount(aMaxNavItemCount) {}
    void Push(QWidget* aForm, const QString& aParam);
    /// The newest item, handed over; null when empty.
    std::unique_ptr<TFormNavItem> Pop();
    void RemoveExcess();
    int GetCount() const { return static_cast<int>(FItems.size()); }
    int MaxNavItemCount() const { return FMaxNavItemCount; }

private:
    int FMaxNavItemCount;
    std::deque<std::unique_ptr<TFormNavItem>> FItems;
};

class INavigatableFormParent
{
public:
    virtual ~INavigatableFormParent() = default;
    virtual void NavigateToNewForm(QWidget* aNewForm, const QString& aNewFormParam) = 0;
    virtual void TryNavigateToPreviousFormInHistory() = 0;
    virtual TFormNavigation& GetBackwardFormNavHistory() = 0;
    virtual TFormNavigation& GetForwardFormNavHistory() = 0;
    virtual QWidget* GetCurrentActiveNavigatableForm() const = 0;
};

/// The ready-made navigation a host delegates to.
class TDefaultNavigatableFormParentImplementer : public INavigatableFormParent
{
public:
    explicit TDefaultNavigatableFormParentImplementer(QWidget* AForForm = nullptr) : FForForm(AForForm) {}
    void NavigateToNewForm(QWidget* aNewForm, const QString& aNewFormParam) override;
    void TryNavigateToPreviousFormInHistory() override;
    TFormNavigation& GetBackwardFormNavHistory() override { return FBackward; }
    /// Kept and handed out; nothing fills it.
    TFormNavigation& GetForwardFormNavHistory() override { return FForward; }
    QWidget* GetCurrentActiveNavigatableForm() const override { return FCurrent.data(); }

    static constexpr int kHistoryCapacity = 20;

private:
    QPointer<QWidget> FForForm;
    QPointer<QWidget> FCurrent;
    TFormNavigation FBackward{kHistoryCapacity};
    TFormNavigation FForward{kHistoryCapacity};
};
