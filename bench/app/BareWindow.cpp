// The reference the program's start-up is measured against: a bare Qt Widgets window of the same
// size, shown as soon as the application object exists.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1024, 720);
    window.show();
    return app.exec();
}
