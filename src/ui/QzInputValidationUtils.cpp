/*
 * Reads a named published property of one or several input widgets and reports blank text through
 * a tooltip and a false result.
 */
#include "ui/QzInputValidationUtils.h"

#include "foundation/QzAppHooks.h"
#include "foundation/QzFastRttiUtilsU.h"
#include "ui/QzHintModule.h"

#include <QWidget>

bool TQzInputValidationUtils::CheckTextIsNotEmpty(QWidget* aEditBox, const QString& aErrMsgLangStringId,
                                                  const QString& aTextPropName)
{
    if (!TQzFastRttiUtils::GetPublishedPropValue(aEditBox, aTextPropName).trimmed().isEmpty())
        return true;
    // no default text: an untranslated key shows as itself
    QString msg = QzAppHooks::TranslateText(aErrMsgLangStringId, aErrMsgLangStringId);
    // An empty translation would leave the tooltip without words, so the key stands in.
    if (msg.isEmpty())
        msg = aErrMsgLangStringId;
    TQzHintModule::GetInst().ShowTooltip(aEditBox, msg, 2, true, 3, true);
    return false;
}

bool TQzInputValidationUtils::CheckTextBoxesAreNotEmpty(const QList<QWidget*>& aEditBoxArray,
                                                        const QString& aErrMsgLangStringId,
                                                        const QString& aTextPropName)
{
    bool all = true;
    // There is no early exit: with A blank, B filled and C blank, both A and C are reported. An
    // empty list answers true.
    for (QWidget* w : aEditBoxArray)
        if (!CheckTextIsNotEmpty(w, aErrMsgLangStringId, aTextPropName))
            all = false;
    return all;
}
