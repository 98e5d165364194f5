#include "output/mail_send.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>

#include "exchange/export_job.h"
#include "platform/file_system.h"
#include "platform/private_files.h"

namespace quillon {

namespace {

constexpr qint64 kMiB = 1048576;
constexpr qint64 kIndexBytes = 24;
const QString kFolderPrefix = QStringLiteral("send-");

// The attachments of old sends: a mail program that has not read its
// attachment within a week has long given up the message.
void RemoveOldFolders(const QString& root) {
    const QDateTime limit = QDateTime::currentDateTime().addDays(-7);
    const QFileInfoList folders =
        QDir(root).entryInfoList({kFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : folders)
        if (folder.lastModified() < limit) QDir(folder.absoluteFilePath()).removeRecursively();
}

}  // namespace

SendMenuState SendMenuEnabling(MeetingDocument& document) {
    SendMenuState s;
    s.audio = ExportJob::HasAudio(document);
    s.text = ExportJob::HasText(document);
    s.complete = s.audio && s.text;
    return s;
}

QString MailSubject(const QString& meetingFile) {
    return (QStringLiteral("Quillon: ") + QFileInfo(meetingFile).fileName()).left(kMailSubjectLimit);
}

MeetingDocument::Kind SaveKind(SendForm form) {
    switch (form) {
        case SendForm::AudioOnly:
            return MeetingDocument::kAudioOnly;
        case SendForm::TextOnly:
            return MeetingDocument::kTextOnly;
        case SendForm::Complete:
            break;
    }
    return MeetingDocument::kComplete;
}

QString DefaultAttachmentRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/mail");
}

ReducedAttachment WriteReducedAttachment(MeetingDocument& document, SendForm form, const QString& root) {
    ReducedAttachment a;
    const MeetingDocument::Kind kind = SaveKind(form);
    // The copies of meetings lie in a folder of the user's alone, never reached through a link.
    if (!MakePrivateFolder(root)) {
        a.folder = root;
        return a;
    }
    RemoveOldFolders(root);
    // QTemporaryDir makes the folder readable by its owner only.
    QTemporaryDir folder(root + QLatin1Char('/') + kFolderPrefix + QStringLiteral("XXXXXX"));
    if (!folder.isValid()) {
        a.folder = root;
        return a;
    }
    // Packing without room would move the working cassette itself into the
    // attachment and close the meeting: refuse before that.
    const qint64 needed = (kind == MeetingDocument::kTextOnly ? 8 : document.cassette.CassetteSize()) +
                          (kind == MeetingDocument::kAudioOnly ? 0 : document.minutes.MinutesPartsSize()) +
                          kIndexBytes;
    if (needed / kMiB + 1 > std::llround(FreeMiB(folder.path()))) {
        a.lowSpace = true;
        a.folder = QDir::toNativeSeparators(root);
        return a;
    }
    const QString file = folder.filePath(QFileInfo(document.state.CurrentQLNFile).fileName());
    a.save = document.SaveMeeting(file, kind);
    if (a.save.saved()) {
        // The mail program reads it later: the folder stays.
        folder.setAutoRemove(false);
        a.file = file;
    }
    return a;
}

QString MailFailureText(const QString& reason, const QString& attachment) {
    QString text = QStringLiteral("The e-mail program could not take the message.");
    if (!reason.isEmpty()) text += QLatin1Char(' ') + reason;
    text +=
        QStringLiteral("\r\nThe file to send was saved as:\r\n%1\r\nYou can attach it to a message yourself.")
            .arg(QDir::toNativeSeparators(attachment));
    return text;
}

}  // namespace quillon
