// One start of the program as far as the single-instance guard goes, for the
// tests that need real processes:
//
//     single_instance_probe FOLDER KEY TIMEOUT_MS [ARGUMENT...]
//
// As the first instance it prints "first", then "message <text>" for every
// hand-off (the text percent-encoded, so one line each) until it is killed.
// With QUILLON_PROBE_BUSY_MS set it first keeps its thread busy that long, as
// a long save would. As a later start it hands its arguments over and exits
// 0, or exits 1 with the reason on stderr when the running instance does not
// answer, 2 when the guard can't be used.

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

#include "platform/single_instance.h"

using quillon::SingleInstance;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fputs("usage: single_instance_probe FOLDER KEY TIMEOUT_MS [ARGUMENT...]\n", stderr);
        return 2;
    }
    SingleInstance instance(args[2], args[1]);
    switch (instance.claim(quillon::HandOffMessage(args.mid(4)), args[3].toInt())) {
        case SingleInstance::Role::HandedOff:
            return 0;
        case SingleInstance::Role::NotAnswering:
            std::fprintf(stderr, "%s\n", qPrintable(instance.errorString()));
            return 1;
        case SingleInstance::Role::Unavailable:
            std::fprintf(stderr, "%s\n", qPrintable(instance.errorString()));
            return 2;
        case SingleInstance::Role::First:
            break;
    }
    QObject::connect(&instance, &SingleInstance::messageReceived, [](const QString& message) {
        std::printf("message %s\n", message.toUtf8().toPercentEncoding("/ ").constData());
        std::fflush(stdout);
    });
    std::puts("first");
    std::fflush(stdout);
    QThread::msleep(qEnvironmentVariableIntValue("QUILLON_PROBE_BUSY_MS"));
    return app.exec();
}
