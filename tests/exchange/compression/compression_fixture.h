// Meetings with generated audio for the compress and decompress tests: a
// headless document in a temporary folder, uncompressed sections of tones
// written straight into its working cassette, and views of the working files
// that the tests compare before and after.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <numbers>
#include <vector>

#include "document/headless_document.h"
#include "document/meeting_file_reader.h"
#include "document/section_table.h"
#include "exchange/cassette_compression.h"
#include "platform/file_system.h"
#include "platform/working_file.h"
#include "test_support.h"

namespace quillon::test {

struct ToneSection {
    double seconds;
    double hertz;  // the tone; a stereo section carries 1.5 times that on the right
    QString userName;
};

// Interleaved PCM of a sine tone (8-bit unsigned or 16-bit signed); noise
// instead of a tone when hertz is 0 (it compresses badly).
inline QByteArray Tone(int rate, int channels, int bits, double seconds, double hertz) {
    const qint64 frames = std::llround(seconds * rate);
    QByteArray out;
    out.reserve(frames * channels * bits / 8);
    quint32 noise = 12345;
    for (qint64 f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            double v;
            if (hertz > 0) {
                v = 0.5 * std::sin(2 * std::numbers::pi * hertz * (1.0 + 0.5 * c) * double(f) / rate);
            } else {
                noise = noise * 1664525u + 1013904223u;
                v = 0.8 * (double(noise >> 8) / double(1u << 24) - 0.5) * 2;
            }
            if (bits == 16) {
                const auto s = qint16(std::lround(v * 32767));
                out.append(char(s & 0xFF)).append(char((s >> 8) & 0xFF));
            } else {
                out.append(char(quint8(std::lround(128 + v * 127))));
            }
        }
    }
    return out;
}

// Zero crossings of the first channel per second, halved: the tone's pitch.
inline double Pitch(const QByteArray& pcm, int rate, int channels, int bits) {
    const int frame = channels * bits / 8;
    const qint64 frames = pcm.size() / frame;
    if (frames < 2) return 0;
    auto sample = [&](qint64 f) {
        const char* p = pcm.constData() + f * frame;
        return bits == 16 ? double(qint16(quint8(p[0]) | (quint8(p[1]) << 8))) : double(quint8(p[0])) - 128;
    };
    int crossings = 0;
    for (qint64 f = 1; f < frames; ++f)
        if ((sample(f - 1) < 0) != (sample(f) < 0)) ++crossings;
    return crossings / 2.0 / (double(frames) / rate);
}

inline QByteArray NameFieldFor(int n, const QString& userName) {
    const QDateTime when(QDate(2026, 3, n), QTime(9, n, 0));
    return MakeNameField(
        EncodeNameText(BuildNameText(when, QStringLiteral("255%"), QStringLiteral("0%"), userName)));
}

// One section as the working files hold it.
struct SectionView {
    int number = 0;
    QByteArray nameField;
    double seconds = 0;
};

// Records main-thread calls of the progress window.
struct ProgressLog : ProgressSink {
    struct Call {
        char what;  // 'b'egin, 'a'dvance, 'e'nd
        int caption = -1;
        qint64 value = 0;
        QString arg;
    };
    std::vector<Call> calls;
    bool offMainThread = false;

    void note(const Call& c) {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) offMainThread = true;
        calls.push_back(c);
    }
    void begin(int caption, qint64 maximum, const QString& arg) override {
        note({'b', caption, maximum, arg});
    }
    void advance(qint64 position) override { note({'a', -1, position, {}}); }
    void end() override { note({'e', -1, 0, {}}); }
};

struct CompressionFixture : ::testing::Test {
    QTemporaryDir root;
    QString work = root.filePath(QStringLiteral("work")) + QLatin1Char('/');
    bool made = QDir().mkpath(work);
    HeadlessDocument headless{work};
    MeetingDocument& doc = headless.doc();
    std::vector<ToneSection> sections;

    QString working(const QString& name) const { return work + name; }

    // An uncompressed meeting whose sections hold the tones, opened as after
    // a meeting file was opened (section 1 current, the stream open).
    void makeMeeting(int rate, int channels, int bits, const std::vector<ToneSection>& tones) {
        sections = tones;
        Cassette& c = doc.cassette;
        c.SampleRate = rate;
        c.Channels = channels;
        c.BitsPerSample = bits;
        doc.state.NewFilesAreOgg = false;
        doc.NewEmptyMeeting(QString());
        c.closeStream();
        QByteArray audio;
        QByteArray table = Le32(kTableMarker) + Le32(PcmFormatWord(rate, bits, channels));
        for (std::size_t i = 0; i < tones.size(); ++i) {
            SectionRecord r;
            r.number = int(i + 1);
            r.start = qint32(audio.size());
            audio += Tone(rate, channels, bits, tones[i].seconds, tones[i].hertz);
            r.end = qint32(audio.size());
            r.nameField = NameFieldFor(r.number, tones[i].userName);
            table += EncodeRecord(r);
        }
        writeFile(working(WorkingFiles::kCassette), audio + table);
        c.setCachedKind(false);
        ASSERT_TRUE(c.openStream(fmOpenReadWrite | fmShareDenyWrite));
        ASSERT_TRUE(c.ReadTableAfterOpen().valid);
        ASSERT_EQ(c.SectionCount, int(tones.size()));
    }

    // Every file of the working folder with its bytes.
    QMap<QString, QByteArray> snapshot() const {
        QMap<QString, QByteArray> files;
        const QDir dir(work);
        for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            files.insert(f, readFile(dir.filePath(f)));
        return files;
    }

    // The sections of the working cassette, whichever its kind.
    std::vector<SectionView> sectionViews() {
        std::vector<SectionView> out;
        if (doc.cassette.isVorbis()) {
            QFile footer(doc.files.FTmpFooterFileName());
            if (!footer.open(QIODevice::ReadOnly)) return out;
            const auto table = ReadSectionTable(footer, true);
            if (!table) return out;
            for (const SectionRecord& r : table->records) {
                const QString file = working(WorkingFiles::sectionFileName(r.number));
                const auto seconds = OggStreamSeconds(file, 0, FileSize(file));
                out.push_back({r.number, r.nameField, seconds ? *seconds : -1});
            }
            return out;
        }
        QFile cassette(working(WorkingFiles::kCassette));
        if (!cassette.open(QIODevice::ReadOnly)) return out;
        const auto table = ReadSectionTable(cassette, false);
        if (!table) return out;
        const CassetteFormat f = ReadFormatWord(table->formatWord, 3);
        const double perSecond = double(f.sampleRate) * f.channels * f.bitsPerSample / 8;
        for (const SectionRecord& r : table->records)
            out.push_back({r.number, r.nameField, (r.end - r.start) / perSecond});
        return out;
    }

    // Numbers, names and lengths (within 10 ms) are those the meeting was made with.
    void expectOriginalSections() {
        const std::vector<SectionView> views = sectionViews();
        ASSERT_EQ(views.size(), sections.size());
        for (std::size_t i = 0; i < views.size(); ++i) {
            EXPECT_EQ(views[i].number, int(i + 1));
            EXPECT_EQ(views[i].nameField, NameFieldFor(int(i + 1), sections[i].userName))
                << "section " << i + 1;
            EXPECT_NEAR(views[i].seconds, sections[i].seconds, 0.010) << "section " << i + 1;
        }
    }
};

}  // namespace quillon::test
