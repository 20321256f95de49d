#pragma once

// Tooltips that point into a control (the not-empty check uses them), the flashing hint, and the
// shared 24-pixel icon lists.

#include <QIcon>
#include <QList>
#include <QPoint>
#include <QString>
#include <functional>

class QWidget;

/// One tooltip request, as the hint module would show it.
struct TQzTooltipRequest
{
    QWidget* Control = nullptr;
    QString Text;
    QString Title;
    int IconIndex = -1;
    QPoint ScreenPos;
    int Milliseconds = 0;
};

class TQzHintModule
{
public:
    static TQzHintModule& GetInst();

    /// x = left + width div 2, y = top + trunc(height × 0.7), in the parent's coordinates.
    static QPoint TooltipAnchor(const QRect& controlGeometry);
    void ShowTooltip(QWidget* control, const QString& text, int iconIndex, bool show = true, int seconds = 3,
                     bool focus = false, int xOffset = 0, int yOffset = 0);
    void ShowFlashingHint(const QPoint& screenPos, const QString& text, const QString& title, int iconIndex,
                          int milliseconds = 600);

    /// The hint icons (index 2 is the error sign of the not-empty check).
    QList<QIcon> imglstIcons;

    /// Replaces what shows a tooltip (tests record the requests); null restores QToolTip.
    using TTooltipSink = std::function<void(const TQzTooltipRequest&)>;
    void SetTooltipSink(TTooltipSink sink) { FSink = std::move(sink); }

private:
    TQzHintModule();
    void show(const TQzTooltipRequest& r);
    TTooltipSink FSink;
};

/// The shared button and edit-box glyphs: 0 and 1 clear (hot, normal), 3 search, 4 manage.
class TdmQzCommonModule
{
public:
    static TdmQzCommonModule& GetInst();
    QList<QIcon> imgLstIcons;
    /// The address the HTML views use for one of the list's icons.
    static QString ImageAddress(const QString& listName, int index);

private:
    TdmQzCommonModule();
};
