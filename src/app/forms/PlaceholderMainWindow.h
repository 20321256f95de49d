#pragma once

// A minimal top-level window until the workspace's window exists: the program's name as its title,
// an empty central area and File > Quit. Closing it ends the program.

#include <QMainWindow>

class TfrmPlaceholderMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmPlaceholderMain(QWidget* parent = nullptr);
    QAction* QuitAction() const { return FQuit; }

signals:
    /// The window accepted its close; the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* FQuit = nullptr;
};
