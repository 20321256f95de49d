#pragma once

// One tag shown as a small coloured chip: the tag's name and a close glyph "X". A click on the
// chip reports the tag; a click on the glyph asks for its removal. The pane holding the chips lays
// them out and gives their colours (ITagParentPanel).

#include "foundation/QzTagTypesU.h"
#include "ui/QzTaggedText.h" // TColor

#include <QFrame>
#include <functional>
#include <memory>

class QLabel;
class TQzTag;

/// The colours of a pane's chips.
class ITagParentPanel
{
public:
    virtual ~ITagParentPanel() = default;
    virtual TColor GetTagNormalBackColor() = 0;
    virtual TColor GetTagHoverBackColor() = 0;
    virtual TColor GetTagNormalForeColor() = 0;
    virtual TColor GetTagCloseButtonNormalForeColor() = 0;
};

using TTagControlEvent = std::function<void(TQzTag* Sender, TStringTag* aTagObj)>;

class TQzTag : public QFrame
{
    Q_OBJECT
public:
    TQzTag(QWidget* AOwner, qint64 aTagId, const QString& aTagName, TTagControlEvent aOnCloseBtnClick,
           TTagControlEvent aOnTagClick, int aBaseFontSizePt, float aSystemScale, float aUserCustomScale,
           ITagParentPanel* AParentPanel);
    ~TQzTag() override;

    void SetTagProps(qint64 aTagId, const QString& aTagName);
    /// Sizes the chip to its caption; throws "Caption is empty!" without one.
    void UpdateTagSize();
    void PerformUserCustomScale(int aBaseFontSize, float aSystemScale, float aUserScale);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& c);
    bool IsSelected() const { return FIsSelected; }
    void SetIsSelected(bool v);
    bool IsHovering() const { return FIsHovering; }
    void SetIsHovering(bool v);
    bool IsHoveringCloseButton() const { return FIsHoveringCloseButton; }
    void SetIsHoveringCloseButton(bool v);
    TStringTag* TagObject() const { return FTagObject.get(); }
    int Spacing() const { return FSpacing; }
    int FontPixelsPerInch() const { return FPpi; }
    QColor BackColor() const { return FBack; }
    QColor BorderColor() const { return FBorder; }

    QLabel* CloseButton = nullptr;
    TTagControlEvent OnCloseButtonClick;
    TTagControlEvent OnTagClick;

    /// The pixel size of a point size at a pixels-per-inch value.
    static int PixelSizeFor(int pointSize, int ppi);

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyFonts();
    ITagParentPanel* FParent;
    std::unique_ptr<TStringTag> FTagObject;
    QString FCaption;
    int FSpacing = 2;
    int FPpi = 130;
    int FBaseFontSizePt = 9;
    bool FIsSelected = false;
    bool FIsHovering = false;
    bool FIsHoveringCloseButton = false;
    QColor FBack;
    QColor FBorder;
};
