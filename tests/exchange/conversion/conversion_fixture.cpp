/*
 * Builds the audio and meeting files that the conversion tests feed in, and measures what comes
 * out. Every tone comes from toneValue, so the raw PCM, the libsndfile WAVs and the Ogg and MP3
 * files carry the same sines for a given channel and seed. pcmMeetingFile lays such bytes out as
 * an uncompressed meeting file, which MeetingFixture::openPcm then writes and opens. The measuring
 * helpers give seconds or decoded frames, or -1 when the file cannot be read. MeetingFixture's
 * section helpers read either the single cassette file or one Ogg file per section, depending on
 * whether the cassette is Vorbis.
 */
#include "conversion_fixture.h"

#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cmath>

#include "codec/mp3.h"
#include "codec/ogg_vorbis.h"
#include "document/section_table.h"
#include "document/working_files.h"
#include "test_support.h"

namespace quillon::test {

namespace {

// Amplitude 0.5 and a frequency set by seed and channel, so channels and seeds differ audibly and
// byte-wise: seed 1 gives 220 Hz on channel 0 and 330 Hz on channel 1, seed 2 gives 440 Hz and 550
// Hz.
double toneValue(qint64 frame, int channel, int rate, int seed) {
    const double f = 220.0 * seed + 110.0 * channel;
    return 0.5 * std::sin(2 * M_PI * f * double(frame) / rate);
}

}  // namespace

// The frame count is seconds * rate, rounded to the nearest integer.
QByteArray pcmTone(int rate, int channels, int bits, double seconds, int seed) {
    const qint64 frames = std::llround(seconds * rate);
    QByteArray out;
    out.reserve(int(frames * channels * bits / 8));
    for (qint64 i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double v = toneValue(i, c, rate, seed);
            // 8-bit samples are unsigned around 128, so v in [-0.5, 0.5] maps to 78..178. Any
            // other bits value is written as signed 16-bit, which spans ±10000.
            if (bits == 8) {
                out.append(char(quint8(std::lround(128 + 100 * v))));
            } else {
                const qint16 s = qint16(std::lround(20000 * v));
                // Low byte first, which is the little-endian order WAV data and the cassette
                // expect.
                out.append(char(s & 0xFF));
                out.append(char((s >> 8) & 0xFF));
            }
        }
    }
    return out;
}

void writeSndfileWav(const QString& path, int rate, int channels, int sfCoding, bool extensible,
                     double seconds) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    // The container is WAV or WAVEX, and sfCoding supplies the sample encoding, for example a PCM
    // or float subtype.
    info.format = (extensible ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | sfCoding;
    // ASSERT_* in a void helper returns from the helper only. The hex coding in the message tells
    // which parameter set libsndfile rejected.
    ASSERT_TRUE(sf_format_check(&info)) << "coding " << std::hex << sfCoding;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const qint64 frames = std::llround(seconds * rate);
    // Interleaved frames: sample c of frame i sits at i * channels + c. The seed is fixed at 1.
    std::vector<double> samples(std::size_t(frames * channels));
    for (qint64 i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) samples[std::size_t(i * channels + c)] = toneValue(i, c, rate, 1);
    EXPECT_EQ(sf_writef_double(f, samples.data(), frames), frames);
    sf_close(f);
}

double sndfileSeconds(const QString& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    // -1 marks an unreadable file, so callers can tell it from a zero-length one.
    if (!f) return -1;
    sf_close(f);
    return double(info.frames) / info.samplerate;
}

void writeOgg(const QString& path, int rate, int channels, double seconds, const QStringList& comments,
              qint32 serial) {
    const QByteArray pcm = pcmTone(rate, channels, 16, seconds);
    TOvOggVorbis codec;
    codec.SetSampleRate(rate);
    codec.SetChannels(channels);
    codec.SetBits(16);
    // The PCM handed over is already in the codec's set rate, channels and bits. Compression 0.3
    // is fixed for every test file.
    codec.SetConvertPCMOnEncode(false);
    codec.SetCompression(0.3f);
    codec.SetSerial(serial);
    codec.SetComments(comments);
    ASSERT_TRUE(codec.PrepareEncode(path));
    // The codec is fed all data, then an empty Encode call, then FinishEncode, in that order.
    codec.Encode(pcm.constData(), pcm.size());
    codec.Encode(nullptr, 0);
    codec.FinishEncode();
}

void writeMp3(const QString& path, int rate, int channels, int bitrate, double seconds) {
    const QByteArray pcm = pcmTone(rate, channels, 16, seconds);
    Mp3Encoder encoder;
    ASSERT_TRUE(encoder.open(path, Mp3Format{rate, channels, bitrate})) << qPrintable(encoder.errorText());
    // The count is frames: 2 bytes per sample times channels. The qint16 view matches pcmTone's
    // low-byte-first output on a little-endian host.
    ASSERT_TRUE(encoder.write(reinterpret_cast<const qint16*>(pcm.constData()), pcm.size() / (2 * channels)));
    ASSERT_TRUE(encoder.finish(std::nullopt)) << qPrintable(encoder.errorText());
}

ToolRun runTool(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess p;
    p.start(program, args);
    ToolRun r;
    // On a timeout, or when waitForFinished fails for another reason, the process is killed and
    // reaped. The result keeps exitCode -1 and empty output.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash also reports -1, so tests that expect 0 fail either way.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

double oggSeconds(const QString& path) {
    TOvOggVorbis codec;
    codec.SetConvertPCMOnDecode(false);
    try {
        // Both a false return and an EInvalidFile exception count as unreadable.
        if (!codec.PrepareDecode(path)) return -1;
    } catch (const EInvalidFile&) {
        return -1;
    }
    // The total PCM samples per channel divided by the rate give the time from first to last
    // sample.
    const double seconds = double(codec.TotalInPCMSamples()) / codec.SampleRate();
    codec.FinishDecode();
    return seconds;
}

Mp3Decoded mpg123Frames(const QString& path, const QString& scratch) {
    const QString wav = scratch + QStringLiteral("/mpg123.wav");
    // Removing an old output first keeps a failed mpg123 run from leaving a stale WAV to be
    // measured.
    QFile::remove(wav);
    const ToolRun r =
        runTool(QStringLiteral("mpg123"), {QStringLiteral("-q"), QStringLiteral("-w"), wav, path});
    // A failed run is reported but does not stop the helper. If no WAV exists, frames stays -1 and
    // rate 0.
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    Mp3Decoded d;
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(wav).constData(), SFM_READ, &info);
    if (!f) return d;
    d.frames = info.frames;
    d.rate = info.samplerate;
    sf_close(f);
    return d;
}

// Layout is the audio of all sections, the table marker, the format word, one record per section,
// the minutes parts, and last the index. Records hold 1-based numbers and byte offsets into the
// audio: sections of 100 and 150 bytes get 0–100 and 100–250.
QByteArray pcmMeetingFile(int rate, int channels, int bits, const std::vector<SectionSpec>& sections,
                          const QString& meeting, const QString& present) {
    QByteArray audio;
    QByteArray records;
    const QDateTime when(QDate(2009, 5, 14), QTime(10, 30, 0));
    int number = 0;
    for (const SectionSpec& s : sections) {
        SectionRecord r;
        r.number = ++number;
        r.start = qint32(audio.size());
        audio += s.audio;
        r.end = qint32(audio.size());
        // Each section's time is the base time plus its number in seconds, so no two names share a
        // time. An empty userName gives an unnamed section.
        r.nameField = MakeNameField(EncodeNameText(BuildNameText(when.addSecs(number), QStringLiteral("255%"),
                                                                 QStringLiteral("65280%"), s.userName)));
        records += EncodeRecord(r);
    }
    QByteArray file = audio + Le32(kTableMarker) + Le32(PcmFormatWord(rate, bits, channels)) + records;
    QList<QByteArray> parts;
    // Five parts follow: the strings part with meeting title, day and place ("Room 4"), the
    // Present RTF, and three empty RTF parts.
    parts << Minutes::EncodeStrings(meeting, Minutes::DayNumber(QDate(2009, 5, 14)),
                                    QStringLiteral("Room 4"));
    parts << QByteArray("{\\rtf1\\ansi ") + present.toLatin1() + "\\par}";
    for (int i = 0; i < 3; ++i) parts << QByteArray("{\\rtf1\\ansi \\par}");
    QByteArray index = Le32(kIndexMarker);
    for (const QByteArray& p : parts) {
        // Each index entry is the part's start offset in the whole file, taken before the part is
        // appended.
        index += Le32(quint32(file.size()));
        file += p;
    }
    return file + index;
}

void MeetingFixture::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    m_work = m_dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(m_work));
    m_headless = std::make_unique<HeadlessDocument>(m_work);
    doc().files.setMode(TempFolderMode::Custom);
    // The trailing slash matters because the helpers below build paths as TempFolder() plus a bare
    // file name.
    doc().files.setCustomTempFolder(m_work + QLatin1Char('/'));
}

void MeetingFixture::openPcm(int rate, int channels, int bits, const std::vector<SectionSpec>& sections,
                             const QString& meeting, const QString& present) {
    const QString file = path(QStringLiteral("meeting.qln"));
    writeFile(file, pcmMeetingFile(rate, channels, bits, sections, meeting, present));
    const OpenResult r = doc().OpenFile(file);
    ASSERT_TRUE(r.opened);
    ASSERT_EQ(doc().origin(), MeetingOrigin::File);
    // The section count check confirms the built table was parsed record by record.
    ASSERT_EQ(doc().cassette.SectionCount, int(sections.size()));
}

void MeetingFixture::newMeeting(bool compressed, int rate, int channels, int bits) {
    // The format must be set before NewEmptyMeeting, which creates the working files from it.
    doc().cassette.SampleRate = rate;
    doc().cassette.Channels = channels;
    doc().cassette.BitsPerSample = bits;
    doc().state.NewFilesAreOgg = compressed;
    doc().state.DefaultOggQuality = 3;
    doc().NewEmptyMeeting(path(QStringLiteral("new.qln")));
    ASSERT_EQ(doc().cassette.isVorbis(), compressed);
}

QByteArray MeetingFixture::cassetteBytes() {
    const QString folder = doc().files.TempFolder();
    if (!doc().cassette.isVorbis()) return readFile(folder + WorkingFiles::kCassette);
    QByteArray all = readFile(doc().files.FTmpFooterFileName());
    // Order is the footer file, then section files 1 through SectionCount + 1.
    for (int n = 1; n <= doc().cassette.SectionCount + 1; ++n)
        all += readFile(folder + WorkingFiles::sectionFileName(n));
    return all;
}

QByteArray MeetingFixture::sectionAudio(int n) {
    const QString folder = doc().files.TempFolder();
    if (doc().cassette.isVorbis()) return readFile(folder + WorkingFiles::sectionFileName(n));
    const auto r = doc().cassette.LookUp(n);
    // No record for n yields an empty array rather than a slice.
    if (!r) return {};
    return readFile(folder + WorkingFiles::kCassette).mid(r->start, r->end - r->start);
}

double MeetingFixture::sectionSeconds(int n) {
    if (doc().cassette.isVorbis())
        return oggSeconds(doc().files.TempFolder() + WorkingFiles::sectionFileName(n));
    const auto r = doc().cassette.LookUp(n);
    if (!r) return -1;
    // Record bytes divided by the cassette's bytes per second.
    return double(r->end - r->start) / doc().cassette.OneSecondBytes();
}

QString MeetingFixture::sectionUserName(int n) {
    const auto r = doc().cassette.LookUp(n);
    // An unknown section and an unnamed one both give an empty string.
    return r ? UserNameOf(DecodeNameText(r->nameText())) : QString();
}

}  // namespace quillon::test
