// Entry point of the Quillon desktop program.

#include <QApplication>
#include <QLabel>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Quillon %s (build %s)\n", QUILLON_VERSION, QUILLON_BUILD);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QLabel w(QStringLiteral("Quillon"));
    w.show();
    return app.exec();
}
