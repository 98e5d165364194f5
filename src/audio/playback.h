// Playback of the current section: the output device fed with blocks of up
// to 256 KiB read from the cassette (or decoded from its Ogg Vorbis section),
// two in flight; pause with the instant rewind, stop, loop, slow and fast
// play, and the one mechanism behind every jump: set the position, mark it
// changed and reset the device, so that the block-done handler reopens the
// device there.
#pragma once

#include <QByteArray>
#include <list>
#include <memory>

#include "audio/program_timer.h"
#include "sound/wave_device.h"

namespace quillon {

class Transport;
class TimeStretch;

class Player {
public:
    static constexpr qint64 kBlockLimit = 262144;
    static constexpr int kTimer2Ms = 50;

    explicit Player(Transport& t);
    ~Player();

    // --- state (the main window's names)
    int PlayQueueState = 0;  // 0 none; 1 the last block is queued; 2+ refilling
    qint64 PlayBlockSize = 0;
    qint64 LastPlayedBytes = 0;
    bool isChangedCassPos = false;
    bool GoToOnPlay = false;  // Ctrl held on the play button

    // --- commands
    void playButtonMouseDown(bool ctrl) { GoToOnPlay = ctrl; }
    void playButtonClick();
    void Play1Click();
    void pauseButtonClick();
    // Slow and fast play while playing (the next and previous section while
    // not; see Navigator).
    void SpeedUp();
    void SlowDown();

    // --- shared with the other parts
    bool StartPlayback();
    // After CurrentPos changed while playing: back to normal speed, reset the
    // device; the returned blocks reopen it at the new position.
    void RestartAt();
    // Pause or resume the playback (the instant rewind on resume).
    void TogglePause();
    // The playback half of StopTransport.
    void stopPlayback();
    // A jump while playing: raises the queue state, stops Timer2, marks the
    // position changed and resets the device (speed as it is).
    void jump();
    // Brings CurrentPos to where the device stands now (Timer2 moves it
    // only every 50 ms); the commands that start from it call this first.
    void syncPosition();
    // Re-arms the decoder when it reached the end of its stream.
    void reArmDecoder();
    bool deviceOpen() const { return m_device && m_device->isOpen(); }
    // The speed table of the cassette's rate: step and the range around it.
    static int speedStep(int sampleRate);

    ProgramTimer& timer2() { return *Timer2; }

    // The device notification: a block came back.
    void OnWaveOutDone(WaveHeader* h);
    void Timer2Timer();

private:
    struct Block {
        WaveHeader header;
        QByteArray data;
    };

    bool OpenWaveOut();
    void CloseWaveOut();
    // The next block from the cassette; empty when there is none.
    std::unique_ptr<Block> FillBlock();
    bool QueueBlock(std::unique_ptr<Block> block);
    void endPlayback();
    void changeSpeed(int rate);
    qint64 oneSecondPosition() const;
    // The played offset of CurrentPos from the device's byte count; the
    // seconds played since the device opened.
    double setPlayedOffset(qint64 deviceBytes);

    Transport& t;
    std::unique_ptr<WaveOut> m_device;
    std::list<std::unique_ptr<Block>> OutHeaders;  // oldest first
    qint64 m_nextBlockStart = 0;                   // device bytes where the next block begins
    std::unique_ptr<ProgramTimer> Timer2;
    std::unique_ptr<TimeStretch> m_stretch;  // slow and fast play that keep the pitch
};

}  // namespace quillon
