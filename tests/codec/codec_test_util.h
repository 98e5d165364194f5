// Helpers for the codec tests: generated audio, WAV files, Ogg page listings
// and the standard Ogg Vorbis tools.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

#include "codec/ogg_vorbis.h"

namespace quillon::test {

// Deterministic test audio: a rising tone per channel with a little noise.
QByteArray makePcm(int rate, int channels, int bits, double seconds, unsigned seed = 1);

void writeWav(const QString& path, int rate, int channels, int bits, const QByteArray& pcm,
              const QByteArray& trailingChunk = {});
// The data chunk of a WAV file; empty when there is none.
QByteArray wavData(const QString& path);

// Encodes raw PCM into an Ogg Vorbis file with FileEncode.
void encodeOgg(const QString& oggPath, const QByteArray& pcm, int rate, int channels, int bits,
               float quality = 0.3f, qint32 serial = 1234567890);
// Decodes a whole file with a fresh component (stream's own format, 16 bits).
QByteArray decodeOgg(const QString& oggPath, int bits = 16);

struct PageInfo {
    qint64 offset;
    qint64 granule;
    quint32 serial;
    bool bos, eos, continued;
    int packetsEnding;
};
std::vector<PageInfo> oggPages(const QByteArray& file);

struct ToolRun {
    int exitCode = -1;
    QString output;  // stdout and stderr together
};
ToolRun runTool(const QString& program, const QStringList& args);
QByteArray decodeWithOggdec(const QString& oggPath, const QString& scratchDir, int bits = 16);

// A fixture with a temporary folder.
class TempDirTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

}  // namespace quillon::test
