/*
 * Moves a host between forms and keeps a bounded history for going back. Moving forward pushes the
 * current form on the backward stack, tells it that it is left, then tells the new one; going back
 * pops the stack instead. Entries hold weak pointers, so a form may die while it is in the
 * history.
 */
#include "ui/QzFormNavigation.h"

void TFormNavigation::Push(QWidget* aForm, const QString& aParam)
{
    FItems.push_back(std::make_unique<TFormNavItem>(aForm, aParam));
    RemoveExcess();
}

std::unique_ptr<TFormNavItem> TFormNavigation::Pop()
{
    if (FItems.empty())
        return nullptr;
    std::unique_ptr<TFormNavItem> item = std::move(FItems.back());
    FItems.pop_back();
    return item;
}

void TFormNavigation::RemoveExcess()
{
    // With a limit of 20, the 21st push drops the oldest entry.
    while (static_cast<int>(FItems.size()) > FMaxNavItemCount)
        FItems.pop_front();
}

void TDefaultNavigatableFormParentImplementer::NavigateToNewForm(QWidget* aNewForm, const QString& aNewFormParam)
{
    if (!aNewForm || aNewForm == FCurrent.data())
        return;
    INavigatableForm* previous = nullptr;
    if (QWidget* current = FCurrent.data()) {
        // The parameter is stored empty, so a form reached by going back gets an empty string, not
        // its earlier parameter.
        FBackward.Push(current, QString());
        previous = dynamic_cast<INavigatableForm*>(current);
        if (previous)
            previous->NavigatedAway();
    }
    if (auto* nf = dynamic_cast<INavigatableForm*>(aNewForm))
        nf->NavigatedTo(aNewFormParam, previous);
    FCurrent = aNewForm;
}

void TDefaultNavigatableFormParentImplementer::TryNavigateToPreviousFormInHistory()
{
    // Entries whose form has been destroyed are passed over.
    std::unique_ptr<TFormNavItem> item;
    do {
        // Popped entries are gone for good; if no live one turns up, the current form stays.
        item = FBackward.Pop();
        if (!item)
            return;
    } while (!item->Form);
    INavigatableForm* leaving = nullptr;
    if (QWidget* current = FCurrent.data()) {
        leaving = dynamic_cast<INavigatableForm*>(current);
        if (leaving)
            leaving->NavigatedAway();
        if (current->isVisible())
            current->hide();
    }
    QWidget* back = item->Form.data();
    if (auto* nf = dynamic_cast<INavigatableForm*>(back)) {
        nf->NavigatedTo(item->Param, leaving);
        if (back->isHidden())
            back->show();
    }
    FCurrent = back;
}
