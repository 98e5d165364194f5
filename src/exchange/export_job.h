// Export (`Export1Click` without its dialog): the meeting's minutes as an RTF
// file and its audio as WAV, Ogg Vorbis or MP3 files, for one section, for
// all sections in one file or for all sections in separate files, at the
// cassette's rate or a lower one, mono or stereo.
//
// The job runs without a window: the dialog's choices come in an
// ExportRequest, and what the program shows afterwards (the overwrite
// prompt before, the errors and the done message after) comes out as
// message-box requests for the caller to show. An uncompressed cassette's
// WAV and MP3 files are made by the conversion component (`OVAConv1`), its
// Ogg files by the Ogg Vorbis encoder (`OvOggVorbisConv`); a compressed
// cassette's sections are copied, joined (Merge) or decoded.
//
// Every file is written beside its target and renamed into place when
// complete: a failed export never leaves a half file where an older good one
// was.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "codec/mp3.h"
#include "exchange/audio_converter.h"
#include "platform/message_service.h"
#include "platform/message_table.h"
#include "platform/progress.h"

namespace quillon {

class MeetingDocument;
struct SectionRecord;

enum class AudioFileType { Wav, Ogg, Mp3 };
// "MSG", "CST" and "ALL" of the dialog and the converter.
enum class ExportRange { Section, AllInOne, Separate };

QString TypeCode(AudioFileType type);  // "WAV", "OGG", "MP3"
QString RangeCode(ExportRange range);  // "MSG", "CST", "ALL"
// The type a file name's extension names (case ignored); nothing for others.
std::optional<AudioFileType> TypeOfFileName(const QString& name);

struct ExportRequest {
    bool text = false;
    QString textFile;
    bool audio = false;
    QString audioFile;
    AudioFileType type = AudioFileType::Wav;
    ExportRange range = ExportRange::Section;
    int section = 0;          // Section: the section to export, 0 for the current one
    int sampleRate = 0;       // 0: the cassette's; otherwise a rate up to it
    int channels = 0;         // 0: the cassette's
    int bits = 0;             // WAV: 8 or 16; 0: the cassette's (16 for a compressed one)
    double oggQuality = 3.0;  // Ogg: 0..10
    // MP3: the format chosen among Mp3Format::choices(rate, channels), once
    // for all files.
    std::optional<Mp3Format> mp3Format;
};

struct ExportOutcome {
    bool ok = false;  // everything asked for was written
    bool textWritten = false;
    QStringList audioFiles;             // written, in order
    QList<MessageBoxRequest> messages;  // to show, in order: failures, then the done message
};

class ExportJob {
public:
    ExportJob(MeetingDocument& document, const MessageTable& messages);

    void setProgress(ProgressSink* sink) { m_progress = sink ? sink : &m_noProgress; }
    // Where the conversion log goes (the system's temporary folder by default).
    void setTempFolder(const QString& folder);
    AudioConverter& converter() { return m_converter; }
    // Saves the meeting before its minutes are exported; false stops the text
    // export. By default the meeting is saved under its name (and not at all
    // when it has none yet).
    void setSaveMeeting(std::function<bool()> save) { m_saveMeeting = std::move(save); }

    // There is text: a minutes field other than the date holds more than blanks.
    static bool HasText(MeetingDocument& document);
    // There is audio: a cassette with sections.
    static bool HasAudio(MeetingDocument& document);

    // The audio files a request writes: the target, or for separate files
    // the target with the section number in three digits before its
    // extension (Talk.wav: Talk001.wav, Talk002.wav, ...).
    QStringList audioTargets(const ExportRequest& request) const;
    static QStringList SeparateNames(const QString& target, int count);
    static QStringList ExistingFiles(const QStringList& files);
    // "\r\n  a,\r\n  b,\r\n  c?\r\n", cut after 22 names with "  ..." when
    // there are more than 23.
    static QString OverwriteListText(const QStringList& names);
    // Message 109 (one file) or 110 (several), caption 91, OK and Cancel with
    // Cancel as the default.
    static MessageBoxRequest OverwritePrompt(const QStringList& existing, const MessageTable& messages);
    // Message 111 for the first existing file that can't be opened for writing.
    static std::optional<MessageBoxRequest> CheckWritable(const QStringList& existing,
                                                          const MessageTable& messages);

    // A section's name as an export shows it: the user name of its record,
    // or "Untitled" (message 117) when it has none.
    static QString SectionName(const SectionRecord& record, const MessageTable& messages);
    // The title an Ogg file gets: the section's name, or for an untitled one
    // the meeting file's name without folder and extension + " - Section #" + n.
    static QString OggTitle(const QString& sectionName, const QString& meetingFile, int number,
                            const MessageTable& messages);

    // Runs the export; existing targets are replaced (the caller asked first).
    ExportOutcome run(const ExportRequest& request);

private:
    struct Entry {
        QString file;
        qint64 start = 0;
        qint64 end = 0;
        int number = 0;
        QString name;
    };
    bool exportText(const ExportRequest& request, ExportOutcome& outcome);
    bool exportPcm(const ExportRequest& request, const std::vector<Entry>& entries, ExportOutcome& outcome);
    bool exportPcmOgg(const ExportRequest& request, const std::vector<Entry>& entries,
                      ExportOutcome& outcome);
    bool exportOggCassette(const ExportRequest& request, const std::vector<Entry>& entries,
                           ExportOutcome& outcome);
    std::optional<QString> validate(const ExportRequest& request) const;
    std::vector<Entry> entries(const ExportRequest& request) const;
    QString meetingTitle() const;
    MessageBoxRequest box(int caption, const QString& text) const;
    MessageBoxRequest doneBox(int caption, const ExportRequest& request, const ExportOutcome& outcome) const;

    MeetingDocument& m_document;
    const MessageTable& m_messages;
    NoProgress m_noProgress;
    ProgressSink* m_progress = &m_noProgress;
    AudioConverter m_converter;
    std::function<bool()> m_saveMeeting;
    QString m_textFile;
};

}  // namespace quillon
