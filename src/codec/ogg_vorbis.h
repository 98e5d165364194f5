// TOvOggVorbis: the program's Ogg Vorbis component. Encodes raw PCM into an
// Ogg Vorbis file, decodes one into PCM with positions in samples, PCM bytes,
// raw file bytes and seconds, and cuts and joins Ogg Vorbis files at the page
// and packet level without re-encoding. Everything runs synchronously on the
// caller's thread; the On* events fire inside the calls.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "sound/pcm_converter.h"

namespace quillon {

class ByteStream;

// A decoder input that is not Ogg Vorbis.
class EInvalidFile : public std::runtime_error {
public:
    explicit EInvalidFile(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

// A file's first Vorbis stream as its headers tell it.
struct OggStreamHeaders {
    int sampleRate = 0;
    int channels = 0;
    // The identification and set-up headers. Packets decode only with the
    // set-up they were made with: two streams join page by page only when
    // these are the same.
    QByteArray setup;
};

// How Split reads its position.
enum TCutType {
    ctRawBytes = 0,    // byte offset in the Ogg file
    ctPCMSamples = 1,  // sample (frame) number
    ctPCMBytes = 2,    // byte offset in the stream decoded to 16 bits
};

class TOvOggVorbis : public QObject {
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(TOvOggVorbis& Sender)>;
    using TSizeEvent = std::function<void(TOvOggVorbis& Sender, qint64 Size)>;
    using TErrorMsgEvent = std::function<void(TOvOggVorbis& Sender, const QString& ErrMsg)>;
    using TModifyReadBufferEvent = std::function<void(TOvOggVorbis& Sender, void* Buffer, int BufLen)>;

    explicit TOvOggVorbis(QObject* owner = nullptr);
    ~TOvOggVorbis() override;

    // ---- Properties ----
    const QStringList& Comments() const { return m_comments; }
    void SetComments(const QStringList& lines) { m_comments = lines; }
    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    float Compression() const { return m_compression; }
    void SetCompression(float quality) { m_compression = quality; }
    qint32 Serial() const { return m_serial; }
    void SetSerial(qint32 serial) { m_serial = serial; }
    qint32 Channels() const { return m_channels; }
    void SetChannels(qint32 channels) { m_channels = channels; }
    qint32 Bits() const { return m_bits; }
    void SetBits(qint32 bits);
    qint32 SampleRate() const { return m_sampleRate; }
    void SetSampleRate(qint32 rate) { m_sampleRate = rate; }
    qint32 EncodeToChannels() const { return m_encodeToChannels; }
    void SetEncodeToChannels(qint32 channels);
    qint32 EncodeToSampleRate() const { return m_encodeToSampleRate; }
    void SetEncodeToSampleRate(qint32 rate) { m_encodeToSampleRate = rate; }
    qint32 MaxBitrate() const { return m_maxBitrate; }
    void SetMaxBitrate(qint32 v) { m_maxBitrate = v; }
    qint32 NominalBitrate() const { return m_nominalBitrate; }
    void SetNominalBitrate(qint32 v) { m_nominalBitrate = v; }
    qint32 MinBitrate() const { return m_minBitrate; }
    void SetMinBitrate(qint32 v) { m_minBitrate = v; }
    bool UseBitrate() const { return m_useBitrate; }
    void SetUseBitrate(bool on) { m_useBitrate = on; }
    bool ConvertPCMOnDecode() const { return m_convertOnDecode; }
    void SetConvertPCMOnDecode(bool on) { m_convertOnDecode = on; }
    bool ConvertPCMOnEncode() const { return m_convertOnEncode; }
    void SetConvertPCMOnEncode(bool on) { m_convertOnEncode = on; }
    bool Valid() const { return m_valid; }
    qint64 PCMSourceStartPos() const { return m_sourceStart; }
    void SetPCMSourceStartPos(qint64 pos) { m_sourceStart = pos; }
    qint64 PCMSourceEndPos() const { return m_sourceEnd; }
    void SetPCMSourceEndPos(qint64 pos) { m_sourceEnd = pos; }
    qint64 PCMDestinationPosition() const { return m_destinationPos; }
    void SetPCMDestinationPosition(qint64 pos) { m_destinationPos = pos; }
    qint64 PCMCurrentPosition() const { return m_currentPos; }
    qint64 Size() const { return m_size; }
    qint64 Progress() const { return m_progress; }
    qint64 EncOffset() const { return m_encOffset; }
    void SetEncOffset(qint64 offset);
    // Whole seconds of the first logical stream of FileName; opens and closes
    // the file when no decoder is open (and may throw EInvalidFile then).
    qint32 Time();
    bool Decoding() const { return m_openCount > 0; }
    bool Encoding() const { return m_encoding; }
    bool Splitting() const { return m_splitting; }
    bool Merging() const { return m_merging; }
    bool EndOfStream() const { return m_endOfStream; }
    ByteStream* EncodeFileStream() const { return m_encFile.get(); }
    // Kept for the callers' sake; file names are always Unicode here.
    bool WideOrUnicode() const { return m_wideOrUnicode; }
    void SetWideOrUnicode(bool on) { m_wideOrUnicode = on; }
    qint32 Tag() const { return m_tag; }
    void SetTag(qint32 tag) { m_tag = tag; }

    // ---- Events ----
    TSizeEvent OnEncodeBegin;
    TSizeEvent OnDecodeBegin;
    TSizeEvent OnProgress;
    TNotifyEvent OnEncodeEnd;
    TNotifyEvent OnDecodeEnd;
    TErrorMsgEvent OnErrorMsg;
    TSizeEvent OnSplitBegin;
    TNotifyEvent OnSplitEnd;
    TSizeEvent OnMergeBegin;
    TNotifyEvent OnMergeEnd;
    TModifyReadBufferEvent OnModifyReadBuffer;

    // ---- Encoding ----
    bool PrepareEncode(const QString& outputFile);
    // Length 0 ends the Vorbis stream.
    void Encode(const void* buffer, qint64 length);
    void FinishEncode();
    // Puts the packets encoded so far on a page, writes it and waits until the
    // file's data is on the disk, so that a crash keeps the stream up to here.
    // Returns the length of the file on disk; -1 when no encode runs or a
    // write failed (a failed page write ends the encode, as in Encode).
    qint64 syncEncodeFile();
    // Encodes [PCMSourceStartPos, PCMSourceEndPos) of a raw PCM file into
    // FileName. False when the encode could not be set up or did not complete.
    bool FileEncode(const QString& sourceFile);
    // Encodes a PCM WAV file into FileName at quality 0..1.
    bool WavEncode(const QString& wavFile, float quality);
    bool RePrepareACMForEncode();
    static qint64 GetFileLength(const QString& fileName);

    // ---- PCM conversion ----
    bool PCMPrepare(int srcRate, int srcChannels, int srcBits, int dstRate, int dstChannels, int dstBits);
    qint64 PCMSrcBufSize(qint64 length);
    qint64 PCMDstBufSize(qint64 length);
    // Converts srcLength bytes into dst (room for dstLength bytes). Output the
    // buffer can't take is kept and handed out first by the next call; the
    // count written goes to produced when given. A call with srcLength 0 ends
    // the stream and hands out what the resampler still holds.
    bool PCMConvert(const void* src, qint64 srcLength, qint64 dstLength, void* dst,
                    qint64* produced = nullptr);
    void PCMClose();

    // ---- Decoding and positions ----
    bool PrepareDecode(const QString& inputFile);
    qint64 Decode(void* buffer, qint64 length);
    void FinishDecode();
    bool DecodeToFile(const QString& destinationFile);
    bool DecodeToWav(const QString& wavFile);
    bool JumpInPCMSamples(quint64 pos);
    bool JumpInPCMBytes(quint64 pos);
    bool JumpInRawBytes(quint64 pos);
    bool JumpInSeconds(double pos);
    qint64 TellInPCMSamples();
    qint64 TellInPCMBytes();
    qint64 TellInRawBytes();
    double TellInSeconds();
    qint64 TotalInPCMSamples();
    qint64 TotalInPCMBytes();
    qint64 TotalInRawBytes();
    double TotalInSeconds();
    static bool WavInfo(const QString& wavFile, qint32& sampleRate, qint32& bits, qint32& channels);
    // The headers of a file's first stream, read without decoding; nullopt
    // when it has no readable Vorbis headers.
    static std::optional<OggStreamHeaders> ReadStreamHeaders(const QString& file);
    // The set-up (as in OggStreamHeaders) this component's encoder writes for
    // a rate, channel count and quality; empty when libvorbis refuses them.
    static QByteArray EncoderSetup(int sampleRate, int channels, float quality);

    // ---- Split and merge ----
    bool FileSplit(const QString& sourceFile, const QString& firstFile, const QString& secondFile,
                   qint64 position, TCutType cutType);
    bool Split(const QString& firstFile, const QString& secondFile, qint64 position, TCutType cutType);
    bool Split_vcut(const QString& firstFile, const QString& secondFile, qint64 cutSample);
    // Joins the files into destination; the entries of files become the end
    // offsets of the pieces in the destination (decimal text).
    bool Merge(QStringList& files, const QString& destination);

protected:
    virtual void DoEncodeBegin(qint64 size);
    virtual void DoDecodeBegin(qint64 size);
    virtual void DoProgress(qint64 size);
    virtual void DoEncodeEnd();
    virtual void DoDecodeEnd();
    virtual void DoErrorMsg(const QString& message);
    virtual void DoSplitBegin(qint64 size);
    virtual void DoSplitEnd();
    virtual void DoMergeBegin(qint64 size);
    virtual void DoMergeEnd();

private:
    struct Encoder;
    struct Decoder;
    struct SplitJob;
    struct MergeJob;
    friend struct SplitJob;
    friend struct MergeJob;

    int frameSize() const { return m_frameSize; }
    void updateFrameSize();

    bool DoPrepareEnc(const QString& outputFile);
    void DoEncode(const void* buffer, qint64 length);
    bool TryEncode(const void* buffer, qint64 length);
    void DoFinishEnc();
    bool writeEncoderPage(bool flush);
    void abandonEncode();
    bool encodeFromStream(ByteStream& source, qint64 endPos, bool modifyHook);

    bool DoPrepareDec(const QString& inputFile);
    qint64 DoDecode(void* buffer, qint64 length);
    void DoFinishDec();
    bool fillDecodeQueue(qint64 wanted);
    void afterJump(bool ok);

    bool ACMPrepareForConversion(PcmConverter& conv, int srcRate, int srcChannels, bool& flag,
                                 qint32& dstChannels, qint32& dstRate);
    qint64 ACMCalculateSrcBufSize(PcmConverter& conv, bool& flag, qint64 length);
    qint64 ACMCalculateDstBufSize(PcmConverter& conv, bool& flag, qint64 length);
    bool ACMDoConvert(PcmConverter& conv, bool& flag, const void* src, qint64 length, bool last,
                      std::vector<char>& out);
    void ACMDoClose(PcmConverter& conv);

    void SplitProgress(qint64 inputPos);
    void DoMergeProgress(qint64 bytesRead);

    QStringList m_comments;
    QString m_fileName;
    float m_compression = 0.5f;
    qint32 m_serial = 0;
    qint32 m_channels = 2;
    qint32 m_bits = 16;
    qint32 m_sampleRate = 44100;
    qint32 m_encodeToChannels = 2;
    qint32 m_encodeToSampleRate = 44100;
    qint32 m_maxBitrate = -1;
    qint32 m_nominalBitrate = 160000;
    qint32 m_minBitrate = -1;
    bool m_useBitrate = false;
    bool m_convertOnDecode = true;
    bool m_convertOnEncode = false;
    bool m_valid = false;
    qint64 m_sourceStart = 0;
    qint64 m_sourceEnd = 0;
    qint64 m_destinationPos = 0;
    qint64 m_currentPos = 0;
    qint64 m_size = 0;
    qint64 m_progress = 0;
    qint64 m_encOffset = 0;
    qint32 m_time = 0;
    bool m_encoding = false;
    bool m_splitting = false;
    bool m_merging = false;
    bool m_endOfStream = false;
    bool m_wideOrUnicode = false;
    qint32 m_tag = 0;

    int m_frameSize = 4;
    int m_openCount = 0;
    bool m_encOffsetSet = false;
    bool m_encodeFailed = false;  // the running or last encode lost data
    qint64 m_mergeBytes = 0;

    std::unique_ptr<ByteStream> m_encFile;
    std::unique_ptr<Encoder> m_enc;
    std::unique_ptr<Decoder> m_dec;
    // Conversion streams, one per direction and one for the PCM* operations.
    PcmConverter m_encConv;
    PcmConverter m_decConv;
    PcmConverter m_pcmConv;
    std::vector<char> m_pcmPending;
};

}  // namespace quillon
