#pragma once

// Panels with the program's preset look (a soft vertical gradient with chosen frame lines), a
// scroll area that never jumps to a focused child, and the UI colour theme.

#include <QFrame>
#include <QScrollArea>
#include <QColor>
#include <memory>

class TqzChromePanel : public QFrame
{
    Q_OBJECT
public:
    enum TFrame : int { frLeft = 1, frTop = 2, frRight = 4, frBottom = 8 };
    explicit TqzChromePanel(QWidget* parent = nullptr);

    QColor Color1 = QColor(0xFF, 0xFF, 0xFF);
    QColor Color2 = QColor(0xF2, 0xF2, 0xF2);
    QColor ColorFrame = QColor(0xC0, 0xC0, 0xC0);
    int Frames = frBottom;
    /// Sets both gradient colours and the frame lines in one step.
    void SetLook(const QColor& c1, const QColor& c2, int frames);

protected:
    void paintEvent(QPaintEvent* e) override;
};

/// A scroll area that does not scroll a child into view when it takes the focus.
class TQzScrollBox : public QScrollArea
{
    Q_OBJECT
public:
    explicit TQzScrollBox(QWidget* parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
};

/// The UI colour theme.
class IQzUiThemeProvider
{
public:
    virtual ~IQzUiThemeProvider() = default;
    virtual QColor GetTreeSelectionColor() const = 0;
    virtual QColor GetTreeUnfocusedSelectionColor() const = 0;
    virtual QColor GetTreeHotRowColor() const = 0;
    virtual QColor GetPathBarColor() const = 0;
    virtual QColor GetTagBackColor() const = 0;
    virtual QColor GetTagForeColor() const = 0;
    virtual QString GetTagBackColorHtml() const = 0;
    virtual QString GetTagForeColorHtml() const = 0;
    virtual QColor GetTagHoverColor() const = 0;
    virtual QString GetTagHoverColorHtml() const = 0;
    virtual bool IsLightTheme() const = 0;
    virtual QColor GetTagCloseButtonForeColor(bool aDarker) const = 0;
    virtual QColor GetButtonPressedColor() const = 0;
    virtual QColor GetButtonNormalColor() const = 0;
    virtual QColor GetLinkColor() const = 0;
    virtual QColor GetTagsPaneBackColor() const = 0;
};

class TBaseUiThemeProvider : public IQzUiThemeProvider
{
public:
    QColor GetTreeSelectionColor() const override { return QColor(0xAA, 0xD9, 0xFF); }
    QColor GetTreeUnfocusedSelectionColor() const override { return QColor(0xD9, 0xD9, 0xD9); }
    QColor GetTreeHotRowColor() const override { return QColor(0xCD, 0xE8, 0xFF); }
    QColor GetPathBarColor() const override { return QColor(0x09, 0x7A, 0xEF); }
    QColor GetTagBackColor() const override { return QColor(0xDE, 0xEC, 0xF4); }
    QColor GetTagForeColor() const override { return QColor(0x0B, 0x58, 0x8B); }
    QString GetTagBackColorHtml() const override { return QStringLiteral("#deecf4"); }
    QString GetTagForeColorHtml() const override { return QStringLiteral("#39739d"); }
    QColor GetTagHoverColor() const override { return QColor(0xBC, 0xDE, 0xED); }
    QString GetTagHoverColorHtml() const override { return QStringLiteral("#bcdeed"); }
    bool IsLightTheme() const override { return true; }
    QColor GetTagCloseButtonForeColor(bool aDarker) const override
    {
        return aDarker ? QColor(0x80, 0x80, 0x80) : QColor(0xB9, 0xB9, 0xB9);
    }
    QColor GetButtonPressedColor() const override { return QColor(0xCB, 0xCB, 0xCB); }
    QColor GetButtonNormalColor() const override;
    QColor GetLinkColor() const override { return QColor(0x09, 0x7A, 0xEF); }
    QColor GetTagsPaneBackColor() const override { return QColor(0xF2, 0xF2, 0xF2); }
};

/// The light theme the application hands out.
class TWinLightUiThemeProvider : public TBaseUiThemeProvider
{};
