#include "ShotRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFont>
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

void settle()
{
    // a few turns of the event loop: layouts, deferred set-up and queued calls finish before the grab
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

// Usage: quire_shots <output folder> [name ...]; without names every shot is drawn.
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

    int failed = 0;
    for (const TShot& shot : RegisteredShots()) {
        if (!only.isEmpty() && !only.contains(shot.Name))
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
        settle();
        const QString file = out.filePath(shot.Name + QStringLiteral(".png"));
        if (!w->grab().save(file)) {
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
