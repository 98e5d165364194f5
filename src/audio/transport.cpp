/*
 * Builds the Transport's parts, routes the window's commands to them, and keeps the button, tray,
 * menu and label states that the parts share through the TransportView. The constructor settles
 * the timer factory before the parts exist, because the Transcriber creates its timer from it. The
 * destructor releases the parts in the reverse order of their creation. The tray menu's record and
 * play items do not act at once: they set m_timer4Tag and start m_timer4, whose timeout runs the
 * matching button click and then clears the tag.
 */
#include "audio/transport.h"

#include "audio/navigation.h"
#include "audio/playback.h"
#include "audio/recording.h"
#include "audio/transcription.h"

namespace quillon {

Transport::Transport(MeetingDocument& document, const Messenger& messenger, TransportView& view,
                     TransportServices services)
    : m_document(document), m_messenger(messenger), m_view(view), m_services(std::move(services)) {
    // A function-local static, so this fallback factory outlives every Transport that uses it; it
    // is used only when the services bring no factory.
    static RealTimerFactory realTimers;
    if (!m_services.timers) m_services.timers = &realTimers;
    // The parts are made after the timer factory is settled, since the Transcriber's constructor
    // creates its timer through services().timers.
    m_recorder = std::make_unique<Recorder>(*this);
    m_player = std::make_unique<Player>(*this);
    m_navigator = std::make_unique<Navigator>(*this);
    m_transcriber = std::make_unique<Transcriber>(*this);
    m_timer4 = m_services.timers->create(1000, true);
    connect(m_timer4.get(), &ProgramTimer::timeout, this, [this] {
        // The tag picks the click: 1 records, 2 plays, and 0 does nothing.
        if (m_timer4Tag == 1) recButtonClick();
        if (m_timer4Tag == 2) playButtonClick();
        m_timer4Tag = 0;
    });
    // Playback starts at a rate equal to the cassette's SampleRate, which is speed 1.
    PlaybackRate = cassette().SampleRate;
}

Transport::~Transport() {
    // The parts go first: their devices and timers call back into the rest.
    m_transcriber.reset();
    m_navigator.reset();
    m_player.reset();
    m_recorder.reset();
}

// ---------------------------------------------------------------------------
// Commands

void Transport::recButtonMouseDown(bool ctrl) {
    m_recorder->recButtonMouseDown(ctrl);
}

void Transport::recButtonClick() {
    m_recorder->recButtonClick();
}

void Transport::Record1Click() {
    // With tag 1 on the tray's record item, the item stops the transport instead of arming a
    // delayed recording.
    if (m_view.menu(MenuItem::TrayRecord).tag == 1) {
        stopButtonClick();
        return;
    }
    m_timer4Tag = 1;
    m_timer4->start();
}

void Transport::playButtonMouseDown(bool ctrl) {
    m_player->playButtonMouseDown(ctrl);
}

void Transport::playButtonClick() {
    m_player->playButtonClick();
}

void Transport::Play1Click() {
    // The tray's play item toggles: while playing it stops, otherwise it arms a delayed play
    // through m_timer4.
    if (Playing) {
        stopButtonClick();
        return;
    }
    m_timer4Tag = 2;
    m_timer4->start();
}

void Transport::pauseButtonClick() {
    m_player->pauseButtonClick();
}

void Transport::stopButtonClick() {
    // Refused unless Stop shows as usable and the document is not busy.
    if (m_view.status(TransportButton::Stop) != ButtonStatus::UnpressedOK || Busy()) return;
    m_view.setPicture(TransportButton::Stop, QStringLiteral("StopA.BMP"));
    StopTransport();
}

void Transport::StopTransport() {
    // Both are called whatever is running, so one Stop ends a playback and a take alike.
    m_player->stopPlayback();
    m_recorder->stopTake();
    m_recorder->armStopPicture();
}

void Transport::setVoiceOperated(bool on) {
    // The mode cannot change while busy or recording; in that case neither the flag nor the
    // setting changes.
    if (Busy() || Recording) return;
    VoiceOperated = on;
    // The setting is named RecMode and sent as VOR or NOR; the program writes it on this signal.
    emit settingChanged(QStringLiteral("RecMode"), on ? QStringLiteral("VOR") : QStringLiteral("NOR"));
}

// ---------------------------------------------------------------------------
// Shared display

void Transport::setIdleButtons() {
    for (TransportButton b :
         {TransportButton::Play, TransportButton::Record, TransportButton::Rewind, TransportButton::Forward,
          TransportButton::Slow, TransportButton::Fast, TransportButton::Exit, TransportButton::Settings})
        m_view.setStatus(b, ButtonStatus::UnpressedOK);
    // Pause and Stop are unusable when idle, and the section buttons then follow the section
    // count.
    m_view.setStatus(TransportButton::Pause, ButtonStatus::UnpressedNO);
    m_view.setStatus(TransportButton::Stop, ButtonStatus::UnpressedNO);
    updateSectionButtons();
}

void Transport::setPlayingButtons() {
    m_view.setStatus(TransportButton::Play, ButtonStatus::Pressed);
    m_view.setStatus(TransportButton::Record, ButtonStatus::UnpressedNO);
    m_view.setStatus(TransportButton::Settings, ButtonStatus::UnpressedNO);
    for (TransportButton b :
         {TransportButton::Pause, TransportButton::Stop, TransportButton::Rewind, TransportButton::Forward,
          TransportButton::Slow, TransportButton::Fast, TransportButton::Exit})
        m_view.setStatus(b, ButtonStatus::UnpressedOK);
}

void Transport::setRecordingButtons() {
    // While recording, the move, speed and settings buttons are off; besides the pressed Record,
    // only Pause, Stop and Exit stay usable.
    m_view.setStatus(TransportButton::Play, ButtonStatus::UnpressedNO);
    m_view.setStatus(TransportButton::Record, ButtonStatus::Pressed);
    m_view.setStatus(TransportButton::Pause, ButtonStatus::UnpressedOK);
    m_view.setStatus(TransportButton::Stop, ButtonStatus::UnpressedOK);
    m_view.setStatus(TransportButton::Exit, ButtonStatus::UnpressedOK);
    for (TransportButton b : {TransportButton::Rewind, TransportButton::Forward, TransportButton::Slow,
                              TransportButton::Fast, TransportButton::Settings})
        m_view.setStatus(b, ButtonStatus::UnpressedNO);
}

void Transport::updateSectionButtons() {
    const Cassette& c = m_document.cassette;
    const int n = c.MessageNumber(), count = c.SectionCount;
    // Next needs a later section: with 3 sections it is usable at 1 and 2 but not at 3. Previous
    // needs section number 2 or more.
    m_view.setStatus(TransportButton::NextSection,
                     count > 1 && n < count ? ButtonStatus::UnpressedOK : ButtonStatus::UnpressedNO);
    m_view.setStatus(TransportButton::PreviousSection,
                     count >= 2 && n >= 2 ? ButtonStatus::UnpressedOK : ButtonStatus::UnpressedNO);
}

void Transport::setTrayLook(TrayLook look) {
    // Each look sets a pair of tray icons, the active one and the inactive one.
    switch (look) {
        case TrayLook::Idle:
            m_view.setTrayIcon(QStringLiteral("idle1.ico"), QStringLiteral("idle4.ico"));
            break;
        case TrayLook::Playing:
            m_view.setTrayIcon(QStringLiteral("play.ico"), QStringLiteral("idle5.ico"));
            break;
        case TrayLook::Paused:
            m_view.setTrayIcon(QStringLiteral("pause.ico"), QStringLiteral("idle7.ico"));
            break;
        case TrayLook::Recording:
            m_view.setTrayIcon(QStringLiteral("record.ico"), QStringLiteral("idle8.ico"));
            break;
    }
}

void Transport::enableSectionMenus(bool on) {
    for (MenuItem item : {MenuItem::DeleteSection, MenuItem::SendEmail, MenuItem::DeleteAll,
                          MenuItem::GoToSection, MenuItem::Rearrange, MenuItem::EditSectionName})
        m_view.setMenuEnabled(item, on);
}

void Transport::showSectionLabel() {
    const Cassette& c = m_document.cassette;
    // Shows number over count, e.g. 2/5.
    m_view.setMessageLabel(QStringLiteral("%1/%2").arg(c.MessageNumber()).arg(c.SectionCount));
}

void Transport::sleep() {
    m_document.cassette.closeStream();
}

void Transport::message(const QString& caption, const QString& text, MsgIcon icon) {
    // An Ok-only message whose default result is Ok.
    m_messenger.service.show({caption, text, icon, MsgButtons::Ok, MsgResult::Ok});
}

}  // namespace quillon
