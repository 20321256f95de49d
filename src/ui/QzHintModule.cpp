/*
 * Shows short-lived tooltips, optionally with a title and an icon, and holds two shared icon
 * lists. The two public ways in, one anchored to a control and one at a screen point, only fill a
 * request; the private show then hands it to the installed sink or builds the HTML for QToolTip.
 * Both singletons take their icons from the application style when first used, so the QApplication
 * must exist before the first GetInst call.
 */
#include "ui/QzHintModule.h"

#include "foundation/ProcQueue.h"

#include <QApplication>
#include <QBuffer>
#include <QPixmap>
#include <QStyle>
#include <QToolTip>
#include <QWidget>
#include <cmath>

TQzHintModule::TQzHintModule()
{
    QStyle* s = QApplication::style();
    imglstIcons = {s->standardIcon(QStyle::SP_MessageBoxInformation), s->standardIcon(QStyle::SP_MessageBoxWarning),
                   s->standardIcon(QStyle::SP_MessageBoxCritical), s->standardIcon(QStyle::SP_MessageBoxQuestion)};
}

TQzHintModule& TQzHintModule::GetInst()
{
    static TQzHintModule inst;
    return inst;
}

QPoint TQzHintModule::TooltipAnchor(const QRect& g)
{
    // A control at left 10, top 20, 101 wide and 25 high gives x = 10 + 50 = 60 and y = 20 + 17 =
    // 37.
    return QPoint(g.left() + g.width() / 2, g.top() + static_cast<int>(std::trunc(g.height() * 0.7)));
}

void TQzHintModule::ShowTooltip(QWidget* control, const QString& text, int iconIndex, bool show, int seconds,
                                bool focus, int xOffset, int yOffset)
{
    if (!show || !control)
        return;
    if (focus && control->focusPolicy() != Qt::NoFocus)
        control->setFocus(Qt::OtherFocusReason);
    QPoint anchor = TooltipAnchor(control->geometry());
    // A child's geometry is relative to its parent, so the parent does the mapping; without a
    // parent the geometry is already in screen coordinates.
    if (QWidget* p = control->parentWidget())
        anchor = p->mapToGlobal(anchor);
    TQzTooltipRequest r;
    r.Control = control;
    r.Text = text;
    r.IconIndex = iconIndex;
    r.ScreenPos = anchor + QPoint(xOffset, yOffset);
    r.Milliseconds = seconds * 1000;
    this->show(r);
}

void TQzHintModule::ShowFlashingHint(const QPoint& screenPos, const QString& text, const QString& title, int iconIndex,
                                     int milliseconds)
{
    TQzTooltipRequest r;
    r.Text = text;
    r.Title = title;
    r.IconIndex = iconIndex;
    r.ScreenPos = screenPos;
    r.Milliseconds = milliseconds;
    show(r);
}

void TQzHintModule::show(const TQzTooltipRequest& r)
{
    // The sink gets the raw request, before any escaping or icon rendering, and QToolTip is not
    // touched.
    if (FSink) {
        FSink(r);
        return;
    }
    QString html;
    if (!r.Title.isEmpty())
        html += QStringLiteral("<b>%1</b><br>").arg(r.Title.toHtmlEscaped());
    html += r.Text.toHtmlEscaped();
    // An index outside the list, such as the request's default of -1, leaves the tooltip without
    // an icon.
    if (r.IconIndex >= 0 && r.IconIndex < imglstIcons.size()) {
        // the tooltip's rich text takes the icon as an inline image through a data address
        const QPixmap pm = imglstIcons.at(r.IconIndex).pixmap(24, 24);
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        pm.save(&buf, "PNG");
        html = QStringLiteral("<table><tr><td><img src=\"data:image/png;base64,%1\"></td><td>%2</td></tr></table>")
                   .arg(QString::fromLatin1(png.toBase64()), html);
    }
    QToolTip::showText(r.ScreenPos, html, r.Control, QRect(), r.Milliseconds);
}

TdmQzCommonModule::TdmQzCommonModule()
{
    QStyle* s = QApplication::style();
    const QIcon clear = s->standardIcon(QStyle::SP_LineEditClearButton);
    // Icons are picked by position, so the clear icon is entered twice to fill 0 and 1 and keep
    // the later ones in place.
    imgLstIcons = {clear, clear, s->standardIcon(QStyle::SP_DialogResetButton),
                   s->standardIcon(QStyle::SP_FileDialogContentsView),
                   s->standardIcon(QStyle::SP_FileDialogDetailedView)};
}

TdmQzCommonModule& TdmQzCommonModule::GetInst()
{
    static TdmQzCommonModule inst;
    return inst;
}

QString TdmQzCommonModule::ImageAddress(const QString& listName, int index)
{
    return QStringLiteral("/ImageList/") + listName + QLatin1Char('/') + QString::number(index);
}
