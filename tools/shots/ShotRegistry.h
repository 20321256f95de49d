#pragma once
// Pictures of the program's forms and controls in a fixed sample state, drawn by scripts/shots into
// build/shots/ so that anyone can look at what the user sees. Each layer adds a file here that
// registers its shots with QUIRE_SHOT; nothing else needs to change to add a picture.
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

struct TShot
{
    QString Name;                   ///< file name without ".png"
    std::function<QWidget*()> Make; ///< builds the widget in its sample state (not shown yet)
    QSize Size;                     ///< size to give the widget; invalid keeps its own size hint
    /// Drawn only on the X11 platform (under Xvfb), grabbed from the screen with the windows of other
    /// programs inside it; left out of the offscreen pass.
    bool NeedsX11 = false;
};

/// Every registered shot, in registration order.
std::vector<TShot>& RegisteredShots();
bool RegisterShot(TShot shot);

/// Defines and registers one shot: QUIRE_SHOT(MsgBoxInfo, 0, 0) { return new QLabel("x"); }
/// A size of 0 x 0 keeps the widget's size hint.
#define QUIRE_SHOT(name, w, h)                                                                                         \
    static QWidget* quireShot_##name();                                                                                \
    [[maybe_unused]] static const bool quireShotReg_##name =                                                           \
        RegisterShot({QStringLiteral(#name), &quireShot_##name, QSize(w, h)});                                         \
    static QWidget* quireShot_##name()

/// A shot drawn on the X11 platform only (scripts/shots runs those under xvfb-run).
#define QUIRE_SHOT_X11(name, w, h)                                                                                     \
    static QWidget* quireShot_##name();                                                                                \
    [[maybe_unused]] static const bool quireShotReg_##name =                                                           \
        RegisterShot({QStringLiteral(#name), &quireShot_##name, QSize(w, h), true});                                   \
    static QWidget* quireShot_##name()
