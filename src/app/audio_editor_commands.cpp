// "Audio Editor": the editor window works on the current section through
// this host, which plays through the main transport and cuts through the
// editing library.

#include "app/controller.h"
#include "audio/navigation.h"
#include "editing/audio_editor_model.h"
#include "editing/rearrange_list.h"
#include "editing/section_cut.h"
#include "editing/section_envelope.h"

namespace quillon {

namespace {

// Adapts the transport to the editor's AudioEditorHost interface. State queries read the transport
// and its cassette, and cuts and undo go through the editing library. A single CutUndo lives as
// long as the host, so undoCut can only reverse cuts made in the same editor session. m_cutDone
// records whether any cut or undo finished successfully.
class EditorHost : public AudioEditorHost {
public:
    EditorHost(Transport& t, Prompts& prompts, const MessageTable& messages)
        : m_t(t), m_prompts(prompts), m_messages(messages) {}

    bool playing() const override { return m_t.Playing; }
    bool paused() const override { return m_t.PlaybackPaused; }
    bool decoding() const override { return m_t.document().OvOggVorbis1.Decoding(); }
    void play() override { m_t.playButtonClick(); }
    void stop() override { m_t.stopButtonClick(); }
    qint64 currentPos() const override { return cassette().CurrentPos(); }
    // Clamps to the message bounds, so a position past MessageEnd lands on MessageEnd and one
    // before MessageStart lands on MessageStart.
    void setCurrentPos(qint64 pos) override {
        Cassette& c = m_t.cassette();
        c.setCurrentPos(qBound(c.MessageStart(), pos, c.MessageEnd()));
    }
    qint64 messageStart() const override { return cassette().MessageStart(); }
    qint64 messageEnd() const override { return cassette().MessageEnd(); }
    bool compressed() const override { return cassette().isVorbis(); }
    // Vorbis cassettes report their raw (decoded) byte rate. Other cassettes report their stored
    // bytes per second.
    double bytesPerSecond() const override {
        Cassette& c = m_t.cassette();
        return c.isVorbis() ? c.VorbisOneSecondRawBytes() : double(c.OneSecondBytes());
    }
    // Times are in seconds. total is the message length, for example 882000 bytes at 176400 bytes
    // per second gives 5 s, or 0 when the rate is 0. fromStart and toEnd replace the given times
    // with 0 and total, and also force atStart and atEnd even when CutRangeFor did not set them.
    bool cut(double beginTime, double endTime, bool fromStart, bool toEnd) override {
        Cassette& c = m_t.cassette();
        const double bps = bytesPerSecond();
        const double total = bps > 0 ? double(c.MessageEnd() - c.MessageStart()) / bps : 0;
        CutRange range = CutRangeFor(c, fromStart ? 0.0 : beginTime, toEnd ? total : endTime, total);
        range.atStart = range.atStart || fromStart;
        range.atEnd = range.atEnd || toEnd;
        const CutResult r = CutSection(m_t.document(), range, m_undo, m_prompts.progress());
        return finish(r.ok());
    }
    bool undoCut() override { return finish(UndoLastCut(m_t.document(), m_undo, m_prompts.progress()).ok()); }
    bool canUndo() const override { return m_undo.canUndo(m_t.document().files.TempFolder()); }
    std::vector<float> levelEnvelope(int pixels) const override {
        return SectionEnvelope(m_t.document(), pixels);
    }

    bool cutDone() const { return m_cutDone; }

private:
    Cassette& cassette() const { return m_t.cassette(); }
    // Marks the Vorbis rate stale on failure as well as on success. On failure it shows the
    // disk-write error text. On success it sets m_cutDone, which openAudioEditor reads to move the
    // position to the message start.
    bool finish(bool ok) {
        Cassette& c = m_t.cassette();
        c.VorbisRateStale = true;
        if (!ok) {
            m_prompts.error(m_messages[0], RearrangeList::DefaultTexts()[RearrangeList::kDiskWriteError]);
            return false;
        }
        m_cutDone = true;
        m_t.navigator().showPosition();
        return true;
    }

    Transport& m_t;
    Prompts& m_prompts;
    const MessageTable& m_messages;
    CutUndo m_undo;
    bool m_cutDone = false;
};

}  // namespace

// Does nothing while the editor is already open, the transport runs, the document is busy, or the
// current section is empty. The editor call blocks, and host lives only for that call. Afterwards
// the position returns to where it was, unless a cut was done, in which case it goes to the
// message start and the document is marked modified.
void Controller::openAudioEditor() {
    Transport& t = *m_transport;
    MeetingDocument& doc = document();
    Cassette& c = doc.cassette;
    if (m_editorOpen || t.Playing || t.Recording || doc.state.Busy || c.SectionCount <= 0 ||
        c.MessageEnd() == c.MessageStart())
        return;
    m_editorOpen = true;
    // Stop must not jump to the section start while the editor plays.
    const bool autoRewind = t.settings.autoRewindOnStop;
    t.settings.autoRewindOnStop = false;
    const qint64 position = c.CurrentPos();
    EditorHost host(t, *m_options.prompts, messages());
    m_options.prompts->audioEditor(host);
    // Playback is stopped before autoRewindOnStop is restored, so this stop does not rewind
    // either.
    if (t.Playing) t.StopTransport();
    t.settings.autoRewindOnStop = autoRewind;
    c.VorbisRateStale = true;
    if (host.cutDone()) {
        c.setCurrentPos(c.MessageStart());
        doc.state.Modified = true;
    } else {
        c.setCurrentPos(position);
    }
    t.navigator().showPosition();
    if (!t.Playing) t.sleep();
    m_editorOpen = false;
}

}  // namespace quillon
