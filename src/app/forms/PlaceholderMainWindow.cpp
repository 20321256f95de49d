#include "app/forms/PlaceholderMainWindow.h"

#include "app/AppGlobals.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QWidget>

TfrmPlaceholderMain::TfrmPlaceholderMain(QWidget* parent) : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(AppGlobals::AppDisplayName());
    setCentralWidget(new QWidget(this));
    QMenu* file = menuBar()->addMenu(tr("&File"));
    FQuit = file->addAction(tr("&Quit"));
    FQuit->setShortcut(QKeySequence::Quit);
    connect(FQuit, &QAction::triggered, this, &QWidget::close);
    resize(900, 600);
}

void TfrmPlaceholderMain::closeEvent(QCloseEvent* event)
{
    // This window holds no project, so it is always the last one that matters for the saved state.
    AppGlobals::gLastMainWindowClosing = true;
    event->accept();
    AppGlobals::gMainWindowClosing = true;
    emit closed();
}
