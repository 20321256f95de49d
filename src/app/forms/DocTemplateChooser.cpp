// The parts of the project dialogs built on the widget kit's lists and buttons: the chooser of a
// document template and the pressed look of a bar's buttons. Apart from ProjectDialogs.cpp, as the
// kit and the application core's texts and events declare some of the same names.
#include "app/forms/ProjectDialogs.h"

#include "data/project/FileSysObjEx.h"
#include "ui/BaseAppListViewFormU.h"
#include "ui/QzUiUtils.h"

#include <QAbstractButton>
#include <QColor>

namespace ProjectDialogs {

TfrmDocTemplateList* MakeDocTemplateSelectionDialog(QWidget* parent, TAppContext* ctx, TWorkSpaceContext* ws,
                                                    std::shared_ptr<IListViewClient> client, const QString& caption,
                                                    bool singleClickMode)
{
    // A window of its own over the parent (a child window, so it stays in front); the caller frees it.
    auto* dlg = new TfrmDocTemplateList(parent, ctx, nullptr, ws, singleClickMode, std::move(client), nullptr);
    dlg->AfterConstruction();
    if (!caption.isEmpty())
        dlg->setWindowTitle(caption);
    return dlg;
}

TFileSysObjEx* ChosenDocTemplate(const TfrmBaseAppListView& dlg)
{
    if (dlg.ModalResult() != mrOk)
        return nullptr;
    return dynamic_cast<TFileSysObjEx*>(dlg.GetSelectedObject());
}

TFileSysObjEx* ShowDocTemplateSelectionDialog(QWidget* parent, TAppContext* ctx, TWorkSpaceContext* ws,
                                              std::shared_ptr<IListViewClient> client, const QString& caption,
                                              bool singleClickMode)
{
    std::unique_ptr<TfrmDocTemplateList> dlg(
        MakeDocTemplateSelectionDialog(parent, ctx, ws, std::move(client), caption, singleClickMode));
    dlg->ShowModal();
    return ChosenDocTemplate(*dlg);
}

void SetAllGpButtonsPressedBackColor(QWidget* parent, const QColor& color, bool recursive)
{
    if (!parent)
        return;
    const Qt::FindChildOptions depth = recursive ? Qt::FindChildrenRecursively : Qt::FindDirectChildrenOnly;
    // Opaque: the colour's alpha is not part of the rule.
    const QString own =
        QStringLiteral("QAbstractButton:pressed { background-color: %1; }").arg(color.name(QColor::HexRgb));
    for (QAbstractButton* b : parent->findChildren<QAbstractButton*>(QString(), depth)) {
        // The rule of an earlier call is replaced; a sheet the button had of its own stays.
        QString sheet = b->styleSheet();
        const QString mark = QStringLiteral("/*pressed*/");
        if (const qsizetype at = sheet.indexOf(mark); at >= 0)
            sheet.truncate(at);
        b->setStyleSheet(sheet + mark + own);
    }
}

} // namespace ProjectDialogs
