#include "ShotRegistry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>

std::vector<TShot>& RegisteredShots()
{
    static std::vector<TShot> shots;
    return shots;
}

bool RegisterShot(TShot shot)
{
    RegisteredShots().push_back(std::move(shot));
    return true;
}

namespace {

void settle(int ms = 100)
{
    // turns of the event loop: layouts, deferred set-up and queued calls finish before the grab
    QElapsedTimer t;
    t.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    while (t.elapsed() < ms);
}

} // namespace

// Usage: quire_shots <output folder> [name ...]; without names every shot is drawn. On the X11 platform
// only the shots that need it are drawn, on any other platform all the others.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quirewright"));
    // A fixed font so that pictures compare between machines.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));

    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: quire_shots <output folder> [name ...]\n");
        return 2;
    }
    const QDir out(args.at(1));
    QDir().mkpath(out.absolutePath());
    const QStringList only = args.mid(2);

    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    int failed = 0;
    for (const TShot& shot : RegisteredShots()) {
        if (!only.isEmpty() && !only.contains(shot.Name))
            continue;
        if (shot.NeedsX11 != x11)
            continue;
        std::unique_ptr<QWidget> w(shot.Make());
        if (!w) {
            std::fprintf(stderr, "shots: %s made no widget\n", qPrintable(shot.Name));
            ++failed;
            continue;
        }
        if (shot.Size.isValid() && !shot.Size.isEmpty())
            w->resize(shot.Size);
        else
            w->resize(w->sizeHint().expandedTo(QSize(80, 30)));
        w->show();
        // another program's windows inside ours take their time to draw
        settle(shot.NeedsX11 ? 4000 : 100);
        const QString file = out.filePath(shot.Name + QStringLiteral(".png"));
        const QPixmap picture = shot.NeedsX11 ? w->screen()->grabWindow(w->winId()) : w->grab();
        if (!picture.save(file)) {
            std::fprintf(stderr, "shots: could not write %s\n", qPrintable(file));
            ++failed;
            continue;
        }
        std::printf("%s\n", qPrintable(file));
        w->hide();
        settle();
    }
    return failed == 0 ? 0 : 1;
}
