// Recording: a take becomes a new section at the end of the cassette or, as
// an insert, goes into the current section where the position stands.
// Capture runs in 1,024-byte blocks, at most 8 queued; each block passes the
// pause test, the voice-operated gate, the free-space test and the size
// limit before it is written behind the audio (uncompressed cassettes) or
// fed to the Ogg Vorbis encoder. A journal keeps the take recoverable: the
// take's file and the journal are flushed to disk at least once a second.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <list>
#include <memory>

#include "audio/program_timer.h"
#include "audio/voice_gate.h"
#include "document/section_table.h"
#include "platform/progress.h"
#include "sound/pcm_converter.h"
#include "sound/wave_device.h"

namespace quillon {

class Transport;
class TakeJournal;

class Recorder {
public:
    static constexpr int CaptureBlockSize = 1024;
    static constexpr int kMaxQueued = 8;
    static constexpr int kTimer7Ms = 150;
    // The take's file and the journal reach the disk this often (well within
    // the second a crash may cost).
    static constexpr int kSyncMs = 500;

    explicit Recorder(Transport& t);
    ~Recorder();

    // --- state (the main window's names)
    double CaptureRatio = 1;
    qint64 TakeStart = 0;
    bool InsertAtEnd = false;
    QByteArray SavedTable;
    qint64 CassetteSizeAtInsert = 0;
    qint64 InsertLength = 0;
    VoiceGate gate;

    // --- commands
    void recButtonMouseDown(bool ctrl);
    void recButtonClick();
    void Record1Click();
    void TogglePause();
    // The recording half of StopTransport.
    void stopTake();
    // Stop button picture back to normal a moment after a stop.
    void armStopPicture();

    // What became of the last take.
    enum class TakeOutcome {
        None,       // no take has ended yet
        Stored,     // where it was asked: a new last section, or inserted into its section
        KeptApart,  // an insert that could not be joined: the section as it was, the take a new last section
        NotStored,  // left in the working files for recovery
    };
    TakeOutcome lastTake() const { return m_lastTake; }

    void OnWaveInData(WaveHeader* h);
    bool deviceOpen() const { return m_device && m_device->isOpen(); }
    // Bytes of the take's audio written to its file so far.
    qint64 takeBytes() const { return m_takeBytes; }

private:
    struct Block {
        WaveHeader header;
        std::vector<char> data;
    };

    void StartRecording();
    bool OpenWaveIn();
    bool startCapture();
    void stopCapture();
    bool queueBlock(Block* block);
    // Takes in, before a pause or stop, every block the device has returned
    // and the one it was filling: all that was captured belongs to the take.
    void takeInCaptured();
    // A full disk or the size limit ends the take, with text for the user;
    // met while captured blocks are taken in, it acts once that is done.
    void limitReached(const QString& text, bool limitSound);
    void reportLimit();
    bool readTable();
    void showTakeLabel();
    qint64 sizeTotal();
    bool writeBlock(const char* data, qint64 bytes);
    // Flushes the take's file and then tells the journal how far it reaches.
    void syncTake();
    // Puts the take into the cassette with its table, as the journal says;
    // false when it could not (the working files keep it for recovery).
    bool storeTake();
    // An insert into a compressed section that could not be joined: the
    // section goes back as it was, the take becomes a new last section. False
    // when even that could not be done.
    bool keepTakeApart();
    // Where an insert's merge shows its progress.
    ProgressSink& mergeProgress();
    void showSectionName(const SectionRecord& r);

    Transport& t;
    std::unique_ptr<WaveIn> m_device;
    std::list<std::unique_ptr<Block>> m_blocks;  // every capture block; InHeaders are those lent
    std::unique_ptr<ProgramTimer> Timer7;
    std::unique_ptr<TakeJournal> m_journal;
    std::unique_ptr<QFile> m_insertFile;  // an uncompressed insert's take
    qint64 m_takeBytes = 0;
    qint64 m_tableOffset = 0;  // where the table of an uncompressed cassette began
    std::unique_ptr<ProgramTimer> m_syncTimer;
    // From the rate the device gave to the cassette's; open only when they differ.
    PcmConverter m_rateConverter;
    std::vector<char> m_converted;
    bool m_takingIn = false;     // takeInCaptured() runs
    bool m_writesEnded = false;  // a limit ended the take: nothing more is written
    QString m_limitText;         // the limit's message, not yet shown
    bool m_limitSound = false;
    TakeOutcome m_lastTake = TakeOutcome::None;
    QString m_notJoined;  // why an insert could not be joined
};

}  // namespace quillon
