// The output commands of the main controller: print the minutes
// (`Print1Click`), send the meeting by e-mail (`EMailAll1Click`,
// `EMailAudio1Click`, `EMailText1Click`) and review another meeting's minutes
// (`PreviousMeetingReview1Click`). The report is always built from a saved
// meeting file, never from the editors; printing and the review window are
// the window's, through the prompts.

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "app/controller.h"
#include "platform/mail_client.h"

namespace quillon {

bool Controller::outputAllowed(int playingMessage, int recordingMessage) {
    if (isPlaying() || isRecording()) {
        m_options.prompts->show({messages()[0], messages()[isPlaying() ? playingMessage : recordingMessage],
                                 MsgIcon::Information, MsgButtons::Ok, MsgResult::Ok});
        return false;
    }
    const DocumentState& state = document().state;
    return !state.Busy && state.CassetteIn;
}

void Controller::print() {
    if (!outputAllowed(93, 94)) return;
    MeetingDocument& doc = document();
    const bool saved = saveCurrent();
    doc.cassette.closeStream();
    if (!saved) return;
    const QString file = doc.state.CurrentQLNFile;
    const std::optional<ReportParts> parts =
        m_options.prompts->choosePrintParts(messages().text(95, QFileInfo(file).fileName()));
    if (!parts) return;
    if (!m_options.prompts->printMinutes(file, *parts, messages()))
        m_options.prompts->error(messages()[0], messages()[130]);
}

void Controller::sendByEmail(SendForm form) {
    if (!outputAllowed(98, 99)) return;
    MeetingDocument& doc = document();
    const MessageTable& m = messages();
    if (!m_options.mail) {
        m_options.prompts->error(m[0], m[92]);
        return;
    }
    const SendMenuState enabled = sendMenuState();
    if (!(form == SendForm::Complete    ? enabled.complete
          : form == SendForm::AudioOnly ? enabled.audio
                                        : enabled.text))
        return;

    bool savedInFull = false;
    if (form == SendForm::Complete || doc.needsSaveAs()) {
        savedInFull = saveCurrent();
        doc.cassette.closeStream();
        // A failed save still leaves the last saved file to send.
        if (form == SendForm::Complete && !savedInFull && !QFileInfo::exists(doc.state.CurrentQLNFile))
            return;
        if (form != SendForm::Complete && !savedInFull) return;
    }
    QString attachment = doc.state.CurrentQLNFile;
    if (form != SendForm::Complete) {
        const ReducedAttachment reduced = WriteReducedAttachment(doc, form, DefaultAttachmentRoot());
        doc.cassette.closeStream();
        if (reduced.file.isEmpty()) {
            // Sending the whole meeting instead could hand over what the user
            // meant to keep back: nothing is sent.
            showErrors(reduced.save.errors);
            QString text;
            if (reduced.lowSpace)
                text = QStringLiteral("There is not enough free space in %1 for the file to send.")
                           .arg(reduced.folder);
            else if (!reduced.folder.isEmpty())
                text = QStringLiteral("The folder for the file to send could not be made in %1.")
                           .arg(QDir::toNativeSeparators(reduced.folder));
            else
                text = QStringLiteral("The file to send could not be written.");
            m_options.prompts->error(m[0], text);
            return;
        }
        attachment = reduced.file;
        // The meeting file itself is saved in full, as after every send.
        if (!savedInFull) {
            saveCurrent();
            doc.cassette.closeStream();
        }
    }
    composeMail(attachment);
}

void Controller::composeMail(const QString& attachment) {
    MailClient& mail = *m_options.mail;
    // Without a mail program the message says so in the words of the
    // message table first; either way it names the file to attach by hand.
    const QString missing = mail.available() ? QString() : messages()[92] + QStringLiteral("\r\n");
    QPointer<Controller> self(this);
    mail.compose(MailSubject(document().state.CurrentQLNFile), attachment,
                 [self, attachment, missing](const MailResult& result) {
                     if (!self || result.ok) return;
                     self->m_options.prompts->error(self->messages()[0],
                                                    missing + MailFailureText(result.reason, attachment));
                 });
}

void Controller::reviewPreviousMeeting() {
    const QString recent = m_options.store->ReadSetting(QStringLiteral("RecentQLNFile1"));
    const std::optional<QString> chosen = m_options.prompts->openFileName(recent);
    if (!chosen || !QFileInfo(*chosen).isFile()) return;
    m_options.prompts->reviewMinutes(*chosen, messages());
}

}  // namespace quillon
