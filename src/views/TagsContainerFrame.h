#pragma once

// The tags of one item as chips flowed left to right in rows, followed by an "Add Tag..." link. The
// frame knows no documents or databases: it shows the list it is given and reports clicks on a
// chip, on a chip's close glyph and on the link. Chips are reused between lists and only hidden,
// so a selection that changes often does not churn widgets; they are freed by ClearTags.

#include "foundation/QzTagTypesU.h"
#include "ui/QzTagControlU.h"

#include <QColor>
#include <QFrame>
#include <QPoint>
#include <QSize>

#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
#include <QStringList>

class TfraTagsContainer : public QFrame, public ITagParentPanel
{
    Q_OBJECT
public:
    static constexpr QRgb cDefaultTagNormalBack = 0x0087E1;
    static constexpr QRgb cDefaultTagHoverBack = 0x006FB9;
    static constexpr QRgb cDefaultTagNormalFore = 0xFFFFFF;
    static constexpr QRgb cDefaultTagCloseFore = 0xC0C0C0;
    static constexpr QRgb cHotLinkColor = 0x097AEF;
    static constexpr QRgb cNormalLinkColor = 0x808080;
    static constexpr QRgb cFrameColor = 0xE9E9E9;

    /// An invalid colour takes its default.
    TfraTagsContainer(QWidget* AOwner, const QColor& aTagNormalBack = QColor(), const QColor& aTagHoverBack = QColor(),
                      const QColor& aTagNormalFore = QColor(), const QColor& aTagCloseFore = QColor());
    ~TfraTagsContainer() override;

    /// Shows exactly the list's tags, in its order.
    void UpdateTags(const TStringTagList& aTagList, bool aReArrangeTags);
    void UpdateTags(const QStringList& aTagNames);
    void UpdateTags(const QString& aDelimited, QChar aDelimiter);
    void AddTag(qint64 aTagId, const QString& aTagName, bool aReArrangeTags);
    /// Frees every chip.
    void ClearTags();
    void HideAllTags();
    void UpdateAllTagSizes();
    void ResetTagHoveringStatus();
    void DeselectTagsExcept(TQzTag* aExcept);
    void PerformUserCustomScale(int aDesignTimeFontSizePt, float aSystemScale, float aUserScale);
    void UpdateTagFontSizes(int aBaseFontSize);
    void ArrangeTags();

    /// Where the flow puts controls of these sizes: rows wrap when a control (after the first) would
    /// pass the client width, a row advances by the height of the control that starts the next row,
    /// and `aScrollPos` shifts the whole flow up.
    static std::vector<QPoint> CalcArrangePositions(const std::vector<QSize>& aSizes, int aClientWidth,
                                                    int aSpacingHorz, int aSpacingVert, int aScrollPos);

    /// The chips in display order, hidden ones included.
    const std::vector<TQzTag*>& Chips() const { return FChips; }
    int VisibleChipCount() const;
    qint64 LastClickedTagId() const { return FLastClickedTagId; }
    int SpacingHorz() const { return FSpacingHorz; }
    int SpacingVert() const { return FSpacingVert; }
    /// The height the flow needs at the current width.
    int ContentHeight() const { return FContentHeight; }

    // ITagParentPanel
    TColor GetTagNormalBackColor() override;
    TColor GetTagHoverBackColor() override;
    TColor GetTagNormalForeColor() override;
    TColor GetTagCloseButtonNormalForeColor() override;

    QColor TagNormalBackColor;
    QColor TagHoverBackColor;
    QColor TagNormalForeColor;
    QColor TagCloseButtonNormalForeColor;
    QColor HotLinkFontColor{cHotLinkColor};

    TTagControlEvent OnTagClicked;
    TTagControlEvent OnTagDeleted;
    std::function<void(QWidget* aSender)> OnAddTagButtonClicked;

    QScrollArea* sbMain = nullptr;
    QLabel* btnAddTag = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HandleTagClick(TQzTag* aTag, TStringTag* aTagObj);
    void HandleTagCloseClick(TQzTag* aTag, TStringTag* aTagObj);
    void HideChip(TQzTag* aTag);
    void SetLinkColor(const QColor& c);

    QWidget* FContent = nullptr;
    std::vector<TQzTag*> FChips;
    int FSpacingHorz = 4;
    int FSpacingVert = 4;
    qint64 FLastClickedTagId = -1;
    int FBaseFontSizePt = 8;
    float FSystemScale = 1.0f;
    float FUserScale = 1.0f;
    int FContentHeight = 0;
};
