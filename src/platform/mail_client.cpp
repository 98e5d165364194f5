/*
 * Runs xdg-email, found on PATH, as one QProcess per message and reports the outcome to the
 * caller's done callback, always later from the event loop. Every process is a child of
 * m_processes, which pending() counts; each ending path disconnects the process and deletes it
 * later, so done runs at most once per message.
 */
#include "platform/mail_client.h"

#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace quillon {

XdgEmailClient::XdgEmailClient() : m_processes(std::make_unique<QObject>()) {}

// Disconnecting stops done from running after the client is gone; unparenting keeps the deletion
// of m_processes from deleting the process at once, leaving that to deleteLater.
XdgEmailClient::~XdgEmailClient() {
    // A mail program still starting is left to itself; nobody waits for its answer.
    for (QProcess* p : m_processes->findChildren<QProcess*>()) {
        p->disconnect();
        p->setParent(nullptr);
        p->deleteLater();
    }
}

bool XdgEmailClient::available() const {
    return !QStandardPaths::findExecutable(QString::fromLatin1(kProgram)).isEmpty();
}

int XdgEmailClient::pending() const {
    return int(m_processes->findChildren<QProcess*>().size());
}

void XdgEmailClient::compose(const QString& subject, const QString& attachment, Done done) {
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(kProgram));
    auto fail = [this, done](const QString& reason) {
        // Posted with m_processes as context, so done never runs inside compose and is dropped if
        // the client is destroyed first.
        QTimer::singleShot(0, m_processes.get(), [done, reason] { done({false, reason}); });
    };
    if (program.isEmpty()) {
        fail(QStringLiteral("The program %1 was not found.").arg(QString::fromLatin1(kProgram)));
        return;
    }
    auto* process = new QProcess(m_processes.get());
    process->setProgram(program);
    process->setArguments({QStringLiteral("--subject"), subject, QStringLiteral("--attach"), attachment});
    // No input and merged output, so readAll below holds stdout and stderr together.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::MergedChannels);
    auto finish = [process, done](const MailResult& result) {
        process->disconnect();
        process->deleteLater();
        done(result);
    };
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, finish](QProcess::ProcessError error) {
                         // Only a failed start is handled here, because finished never follows it;
                         // a crash is followed by finished, which reports it.
                         if (error != QProcess::FailedToStart) return;
                         finish({false, QStringLiteral("%1 could not be started: %2")
                                            .arg(process->program(), process->errorString())});
                     });
    QObject::connect(
        process, &QProcess::finished, process, [process, finish](int code, QProcess::ExitStatus status) {
            if (status == QProcess::NormalExit && code == 0) {
                finish({true, {}});
                return;
            }
            QString reason =
                status == QProcess::CrashExit
                    ? QStringLiteral("%1 stopped unexpectedly.").arg(process->program())
                    : QStringLiteral("%1 ended with exit code %2.").arg(process->program()).arg(code);
            // program() is the full path found on PATH; any output, trimmed and cut to 500
            // characters, is appended to the reason.
            const QString output = QString::fromLocal8Bit(process->readAll()).trimmed();
            if (!output.isEmpty()) reason += QLatin1Char(' ') + output.left(500);
            finish({false, reason});
        });
    process->start();
}

}  // namespace quillon
