// Grabs the X screen's root window into a PNG file (the first argument), for the tests that run the
// program under a virtual X server. Exit code 0 when the file was written. With "--clipboard" first,
// writes the text of the X clipboard into the file named second instead.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstring>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc < 2) return 2;
    if (std::strcmp(argv[1], "--clipboard") == 0) {
        if (argc < 3) return 2;
        QFile out(QString::fromLocal8Bit(argv[2]));
        if (!out.open(QIODevice::WriteOnly)) return 5;
        out.write(QGuiApplication::clipboard()->text().toUtf8());
        return 0;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 3;
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull()) return 4;
    return shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 5;
}
