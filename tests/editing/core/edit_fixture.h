// A headless meeting document over a working folder that a test fills with a
// cassette of either kind (crashed_session.h generates them).
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "crashed_session.h"
#include "document/headless_document.h"
#include "platform/file_system.h"

namespace quillon::test {

struct EditFixture : ::testing::Test {
    QTemporaryDir root;
    FakeVolumes vols;
    QString work;
    std::unique_ptr<HeadlessDocument> headless;

    void SetUp() override {
        setVolumes(&vols);
        work = root.filePath(QStringLiteral("work")) + QLatin1Char('/');
        QDir().mkpath(work);
        headless = std::make_unique<HeadlessDocument>(work);
    }
    void TearDown() override {
        headless.reset();
        setVolumes(nullptr);
    }

    MeetingDocument& doc() { return headless->doc(); }
    Cassette& cassette() { return doc().cassette; }
    QString section(int n) const { return work + WorkingFiles::sectionFileName(n); }

    // The table read as after an open; the stream closed as between operations.
    void load(bool vorbis) {
        cassette().setCachedKind(vorbis);
        cassette().setOggLengthProvider(&doc().lengths());
        ASSERT_TRUE(cassette().ReadTableAfterOpen().valid);
        cassette().closeStream();
    }
    PcmCassette openPcm(const std::vector<qint64>& lengths, int rate = 11025, int channels = 2,
                        int bits = 16) {
        PcmCassette c = writePcmCassette(work, lengths, rate, channels, bits);
        load(false);
        return c;
    }
    OggCassette openOgg(const std::vector<double>& seconds) {
        OggCassette c = writeOggCassette(work, seconds);
        load(true);
        return c;
    }
    double seconds(const QString& file) {
        const auto t = doc().lengths().totals(file);
        return t ? t->seconds : -1;
    }
};

}  // namespace quillon::test
