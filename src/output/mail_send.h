// Sending the meeting by e-mail, without the dialogs: which of the three
// forms can be sent, the message's subject, and the attachment of a reduced
// form. The mail program reads its attachment long after it was handed over
// (often only when the user sends), so a reduced form never goes through
// the meeting file itself, which is saved in full again right after: it is
// written under the meeting's name into a private folder of its own, one per
// send, that nothing else writes to.
#pragma once

#include <QString>

#include "document/meeting_document.h"

namespace quillon {

enum class SendForm { Complete = 0, AudioOnly = 1, TextOnly = 2 };

// The items of "Send File by EMail" that can be used now.
struct SendMenuState {
    bool complete = false;
    bool audio = false;  // a loaded meeting with at least one section
    bool text = false;   // a loaded meeting with text in a field other than the date
};
SendMenuState SendMenuEnabling(MeetingDocument& document);

// "Quillon: " and the meeting file's name without its folder, at most 255
// characters.
QString MailSubject(const QString& meetingFile);
inline constexpr int kMailSubjectLimit = 255;

MeetingDocument::Kind SaveKind(SendForm form);

// Where the attachment folders go: "mail" in the user's cache folder.
QString DefaultAttachmentRoot();

// A reduced form written for one send.
struct ReducedAttachment {
    QString file;           // the attachment, named as the meeting file; empty when not written
    SaveResult save;        // what the save did
    bool lowSpace = false;  // refused before writing: too little room in the folder
    QString folder;         // the folder that was too full, or that could not be made
};

// Writes the open meeting in form (AudioOnly or TextOnly) into a new
// owner-only folder under root, under the meeting file's name. The meeting
// itself, its file and its modified state stay as they are. Folders of
// earlier sends older than a week are removed first.
ReducedAttachment WriteReducedAttachment(MeetingDocument& document, SendForm form, const QString& root);

// The message when the mail program could not take the message: why, and
// the saved file the user can attach by hand.
QString MailFailureText(const QString& reason, const QString& attachment);

}  // namespace quillon
