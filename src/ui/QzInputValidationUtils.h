#pragma once

// Checks that input boxes are not empty, pointing a tooltip at each empty one.

#include <QList>
#include <QString>

class QWidget;

class TQzInputValidationUtils
{
public:
    /// True when the named text property, trimmed, is not empty; otherwise shows the translated
    /// message (icon 2, 3 seconds) on the focused control and answers false.
    static bool CheckTextIsNotEmpty(QWidget* aEditBox, const QString& aErrMsgLangStringId,
                                    const QString& aTextPropName = QStringLiteral("text"));
    /// Checks every box (each empty one shows its tooltip; the last empty one keeps the focus).
    static bool CheckTextBoxesAreNotEmpty(const QList<QWidget*>& aEditBoxArray, const QString& aErrMsgLangStringId,
                                          const QString& aTextPropName = QStringLiteral("text"));
};
