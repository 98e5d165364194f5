// Import (`Import1Click` without its file dialog): a WAV, MP3 or Ogg Vorbis
// file becomes a new last section of the open meeting, which it selects and
// marks modified.
//
// Into an uncompressed cassette WAV and MP3 go through the conversion
// component (`OVAConv1`), Ogg Vorbis through the decoder (`OvOggVorbisImport`),
// all converted to the cassette's format. Into a compressed cassette a WAV
// file is encoded to a new Ogg Vorbis section in the meeting's format and at
// its quality; an Ogg Vorbis file made as the meeting makes its sections is
// copied unchanged, any other one is converted the same way (so that every
// section plays at its speed and joins with takes); MP3 is refused with an
// explanation.
//
// A refused or failed import leaves the meeting as it was: the working
// cassette, its table and the current section (see section_append.h for how
// the files are changed). What the program shows afterwards comes out as
// message-box requests.
#pragma once

#include <QList>
#include <QString>

#include "exchange/audio_converter.h"
#include "platform/message_service.h"
#include "platform/message_table.h"
#include "platform/progress.h"

namespace quillon {

class MeetingDocument;

struct ImportOutcome {
    bool imported = false;
    int section = 0;                    // the new section's number
    QString name;                       // its name
    QList<MessageBoxRequest> messages;  // the failure, or the done message
};

class ImportJob {
public:
    ImportJob(MeetingDocument& document, const MessageTable& messages);

    void setProgress(ProgressSink* sink) { m_progress = sink ? sink : &m_noProgress; }
    // Where the conversion log goes (the system's temporary folder by default).
    void setTempFolder(const QString& folder) { m_converter.setTempFolder(folder); }
    AudioConverter& converter() { return m_converter; }

    // The file dialog's filter for the cassette's kind.
    static QString DialogFilter(bool compressed);
    // "WAV", "MP3" or "OGG" from the last three characters of the name (case
    // ignored); empty for anything else.
    static QString SourceKind(const QString& file);
    // The explanation shown for an MP3 file and a compressed meeting.
    static QString Mp3IntoCompressedText(const MessageTable& messages);
    // Logical streams in an Ogg file (pages that begin a stream); a chained
    // or multiplexed file has more than one.
    static int OggStreamCount(const QString& file);

    ImportOutcome run(const QString& source);

private:
    // A chained or multiplexed Ogg file is refused with a message.
    bool refuseChainedOgg(const QString& source, ImportOutcome& outcome) const;
    bool importOggIntoPcm(const QString& source, ImportOutcome& outcome);
    bool importWavIntoOgg(const QString& source, int number, ImportOutcome& outcome);
    bool importOggIntoOgg(const QString& source, int number, ImportOutcome& outcome);
    // A compressed section written under a temporary name becomes section
    // number with the source's name.
    bool addStagedSection(const QString& source, const QString& folder, int number, const QString& staged,
                          ImportOutcome& outcome);
    bool importWithConverter(const QString& source, const QString& kind, ImportOutcome& outcome);
    void selectNewSection(int number);
    QString nameText(const QString& title) const;
    MessageBoxRequest box(const QString& caption, const QString& text, MsgIcon icon = MsgIcon::Error) const;

    MeetingDocument& m_document;
    const MessageTable& m_messages;
    NoProgress m_noProgress;
    ProgressSink* m_progress = &m_noProgress;
    AudioConverter m_converter;
};

}  // namespace quillon
