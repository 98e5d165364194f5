// Meetings and audio files made by the tests themselves: uncompressed
// meeting files laid out byte by byte, compressed ones built by importing
// Ogg Vorbis sections, WAV files of every flavour through libsndfile, Ogg
// Vorbis through the codec, MP3 through the encoder and the lame tool.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "document/headless_document.h"
#include "document/meeting_document.h"
#include "platform/message_table.h"

namespace quillon::test {

// Deterministic tones, different for each seed.
QByteArray pcmTone(int rate, int channels, int bits, double seconds, int seed = 1);

// A WAV file written by libsndfile; format is an SF_FORMAT_* coding (the
// container is WAV, or WAVEX when extensible).
void writeSndfileWav(const QString& path, int rate, int channels, int sfCoding, bool extensible,
                     double seconds);
// Seconds of a file as libsndfile reads it.
double sndfileSeconds(const QString& path);
// An Ogg Vorbis file of a tone, with comments such as "TITLE=Budget".
void writeOgg(const QString& path, int rate, int channels, double seconds, const QStringList& comments = {},
              qint32 serial = 1234567890);
// An MP3 of a tone made by our encoder (constant bitrate, no tag).
void writeMp3(const QString& path, int rate, int channels, int bitrate, double seconds);

struct ToolRun {
    int exitCode = -1;
    QByteArray out;  // standard output
    QByteArray err;  // standard error
};
ToolRun runTool(const QString& program, const QStringList& args, int timeoutMs = 120000);

// Seconds of an Ogg Vorbis file (first to last sample), by our decoder.
double oggSeconds(const QString& path);
// Frames mpg123 decodes from an MP3, with its sample rate.
struct Mp3Decoded {
    qint64 frames = -1;
    int rate = 0;
};
Mp3Decoded mpg123Frames(const QString& path, const QString& scratch);

struct SectionSpec {
    SectionSpec(QByteArray a, QString name = {}) : audio(std::move(a)), userName(std::move(name)) {}
    QByteArray audio;
    QString userName;  // empty: an unnamed section
};

// An uncompressed meeting file: the sections' audio, the table, the minutes
// parts (meeting title and Present text given) and the index.
QByteArray pcmMeetingFile(int rate, int channels, int bits, const std::vector<SectionSpec>& sections,
                          const QString& meeting = {}, const QString& present = {});

// A meeting opened headless with its working files in a folder of its own.
class MeetingFixture : public ::testing::Test {
protected:
    void SetUp() override;
    QString path(const QString& name) const { return m_dir.filePath(name); }
    MeetingDocument& doc() { return m_headless->doc(); }
    // Writes and opens an uncompressed meeting of these sections.
    void openPcm(int rate, int channels, int bits, const std::vector<SectionSpec>& sections,
                 const QString& meeting = {}, const QString& present = {});
    // A new empty meeting of either kind (compressed: quality 3).
    void newMeeting(bool compressed, int rate, int channels = 1, int bits = 16);
    // The working cassette's bytes: the uncompressed cassette, or the footer
    // and every section file of a compressed one.
    QByteArray cassetteBytes();
    // The audio of section n: its bytes (uncompressed) or its file.
    QByteArray sectionAudio(int n);
    double sectionSeconds(int n);
    QString sectionUserName(int n);
    QString workFolder() const { return m_work; }

    QTemporaryDir m_dir;
    MessageTable messages;
    QString m_work;
    std::unique_ptr<HeadlessDocument> m_headless;
};

}  // namespace quillon::test
