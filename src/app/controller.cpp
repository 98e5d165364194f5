#include "app/controller.h"

#include <QFileInfo>

#include "audio/navigation.h"
#include "audio/playback.h"
#include "audio/recording.h"
#include "audio/transcription.h"
#include "document/recovery.h"
#include "platform/file_system.h"
#include "sound/audio_devices.h"

namespace quillon {

namespace {

ProcessPriority::Level levelOf(PriorityClass p) {
    switch (p) {
        case PriorityClass::Normal:
            return ProcessPriority::Level::Normal;
        case PriorityClass::High:
            return ProcessPriority::Level::High;
        case PriorityClass::Realtime:
            break;
    }
    return ProcessPriority::Level::Realtime;
}

}  // namespace

Controller::Controller(ControllerOptions options) : m_options(std::move(options)) {
    m_core =
        std::make_unique<ProgramCore>(*m_options.store, *m_options.prompts, *this, *this, *m_options.desktop,
                                      m_options.programFolder, m_options.programFile);
    TransportServices services;
    services.timers = m_options.timers;
    services.createWaveIn = m_options.createWaveIn ? m_options.createWaveIn : [] { return CreateWaveIn(); };
    services.createWaveOut =
        m_options.createWaveOut ? m_options.createWaveOut : [] { return CreateWaveOut(); };
    services.priority = m_options.priority;
    services.now = m_options.now;
    services.playSound = m_options.playSound;
    services.programFolder = m_options.programFolder;
    services.cassetteLimitBytes = m_options.cassetteLimitBytes;
    m_transport =
        std::make_unique<Transport>(m_core->document(), m_core->messenger(), m_view, std::move(services));
    connect(m_transport.get(), &Transport::settingChanged, this,
            [this](const QString& name, const QString& value) {
                if (name == QLatin1String("RecMode")) m_core->settings().values().recMode = value;
                m_options.store->WriteSetting(name, value);
            });
    connect(m_transport.get(), &Transport::goToSectionRequested, this, [this] {
        if (const std::optional<int> n = m_options.prompts->chooseSection()) {
            if (*n >= 1 && *n <= document().cassette.SectionCount) m_transport->navigator().SelectSection(*n);
        }
    });
}

Controller::~Controller() {
    // The transport's devices and timers go before the document they use.
    m_transport.reset();
}

// ---------------------------------------------------------------------------
// Start and end

void Controller::start(const QStringList& arguments) {
    // Before the settings choose the temporary folder: that drops the working
    // files it finds there.
    const QString recovered = offerRecovery();
    m_core->start(m_options.documentsFolder);
    applySettings();
    m_transport->setVoiceOperated(m_core->settings().values().recMode == QLatin1String("VOR"));

    MeetingDocument& doc = document();
    const QString path = recovered.isEmpty() ? arguments.join(QLatin1Char(' ')).trimmed() : recovered;
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        doc.OpenFile(QFileInfo(path).absoluteFilePath());
        emit showWindowRequested();
    } else {
        const QString name = doc.DefaultMeetingName();
        doc.setTickerFileName(name);
        doc.NewEmptyMeeting(name);
    }
    doc.cassette.closeStream();
    meetingChanged();
}

void Controller::handOff(const QString& message) {
    if (message == QLatin1String("show")) {
        emit showWindowRequested();
        return;
    }
    if (isRecording() || isPlaying() || document().state.Busy) return;
    MeetingDocument& doc = document();
    if (!doc.AskToSave()) return;
    if (QFileInfo(message).isFile()) {
        clearLevelDisplay();
        doc.cassette.closeStream();
        doc.OpenFile(QFileInfo(message).absoluteFilePath());
        meetingChanged();
    }
    doc.cassette.closeStream();
    emit showWindowRequested();
}

bool Controller::exitRequested() {
    if (isRecording()) m_transport->StopTransport();
    m_core->settings().SaveSettings();
    if (!document().AskToSave()) return false;
    document().state.Modified = false;
    document().cassette.closeStream();
    return true;
}

void Controller::shutdown() {
    if (isRecording()) m_transport->StopTransport();
    if (isPlaying()) {
        m_transport->player().stopPlayback();
        m_transport->player().OnWaveOutDone(nullptr);
    }
    MeetingDocument& doc = document();
    doc.cassette.closeStream();
    // A take the program could not store is left for the next start.
    if (!QFileInfo::exists(doc.files.TempFile(WorkingFiles::kJournal))) doc.files.DeleteWorkingFiles();
}

// ---------------------------------------------------------------------------
// File commands

bool Controller::fileCommandsAllowed() const {
    return !isPlaying() && !isRecording() && !m_core->document().state.Busy;
}

void Controller::newMeeting() {
    if (!fileCommandsAllowed()) return;
    MeetingDocument& doc = document();
    if (!doc.AskToSave()) return;
    NewMeetingFormat current;
    current.sampleRate = doc.cassette.SampleRate;
    current.channels = doc.cassette.Channels;
    current.bitsPerSample = doc.cassette.BitsPerSample;
    current.ogg = doc.state.NewFilesAreOgg;
    current.oggQuality = doc.state.DefaultOggQuality;
    const QString remembered = doc.BeginNew();
    const std::optional<NewMeetingFormat> format = m_options.prompts->newMeetingFormat(current);
    if (format)
        doc.FinishNew(*format);
    else
        doc.CancelNew(remembered);
    doc.cassette.closeStream();
    meetingChanged();
}

void Controller::openMeeting() {
    if (!fileCommandsAllowed()) return;
    MeetingDocument& doc = document();
    if (!doc.AskToSave()) return;
    const std::optional<QString> path = m_options.prompts->openFileName(doc.files.CurrentFolder());
    if (!path || path->isEmpty()) return;
    doc.OpenFile(*path);
    doc.cassette.closeStream();
    meetingChanged();
}

void Controller::openRecent(const QString& path) {
    if (!fileCommandsAllowed()) return;
    MeetingDocument& doc = document();
    if (!doc.AskToSave()) return;
    doc.OpenFile(path);
    doc.cassette.closeStream();
    meetingChanged();
}

bool Controller::save() {
    if (document().state.Busy) return false;
    const bool ok = document().Save1Click();
    document().cassette.closeStream();
    return ok;
}

bool Controller::saveAs() {
    MeetingDocument& doc = document();
    if (doc.state.Busy) return false;
    if (isPlaying() || isRecording()) return doc.Save1Click();
    const std::optional<QString> name = m_options.prompts->saveFileName(doc.state.CurrentQLNFile);
    const bool ok = name && doc.SaveAs(*name);
    doc.cassette.closeStream();
    return ok;
}

void Controller::closeFile() {
    if (!fileCommandsAllowed()) return;
    document().Close1Click();
    document().cassette.closeStream();
    meetingChanged();
}

void Controller::meetingChanged() {
    Transport& t = *m_transport;
    Cassette& c = document().cassette;
    t.PlaybackRate = c.SampleRate;
    t.setIdleButtons();
    t.setTrayLook(Transport::TrayLook::Idle);
    t.enableSectionMenus(c.SectionCount > 0);
    t.view().setMenuEnabled(MenuItem::SendEmail, true);
    t.view().setMenuCaption(MenuItem::TrayRecord, messages()[48], 0);
    if (c.SectionCount > 0) {
        t.navigator().showPosition();
        t.showSectionLabel();
    }
    t.view().setTranscriptionMark(t.Transcription);
}

// ---------------------------------------------------------------------------
// Settings

void Controller::applySettings() {
    const ProgramSettings& v = m_core->settings().values();
    TransportSettings& s = m_transport->settings;
    s.autoRewindOnStop = v.autoRewindOnStop;
    s.instantRewindInterval = v.instantRewindInterval;
    s.micSense = v.micSense;
    s.mouseWheelStep = v.mouseWheelStep;
    s.transcriptionLength = v.transcriptionLength;
    s.transcriptionPause = v.transcriptionPause;
    s.transcriptionRewind = v.transcriptionRewind;
    s.priorityClass = levelOf(v.priorityClass);
    s.keepPitch = v.keepPitch;
    m_transport->LoopMessage = v.loopMessage;
    m_transport->transcriber().SetTranscription(v.transcription);
}

void Controller::setTranscription(bool on) {
    m_core->settings().values().transcription = on;
    m_transport->transcriber().SetTranscription(on);
}

void Controller::setVolumeHints(const QString& increase, const QString& decrease) {
    m_window.increaseVolumeHint = increase;
    m_window.decreaseVolumeHint = decrease;
    emit windowSettingsChanged();
}

void Controller::setHotKeyModifiers(int group, int modifiers) {
    if (group < 0 || group > 1) return;
    m_window.hotKeyModifiers[group] = modifiers;
    emit windowSettingsChanged();
}

void Controller::enableHotKeyGroup(int group, bool enabled) {
    if (group < 0 || group > 1) return;
    m_window.hotKeyGroupEnabled[group] = enabled;
    emit windowSettingsChanged();
}

void Controller::setLoopMenuChecked(bool checked) {
    m_window.loopChecked = checked;
    if (m_transport) m_transport->LoopMessage = checked;
    emit windowSettingsChanged();
}

void Controller::applyMinutesFont(const MinutesFont& font) {
    m_window.minutesFont = font;
    emit windowSettingsChanged();
}

void Controller::setExitButtonsHint(bool noTray) {
    m_window.noTray = noTray;
    emit windowSettingsChanged();
}

void Controller::updateRecentFiles() {
    document().UpdateRecentFiles(document().state.CurrentQLNFile);
}

// ---------------------------------------------------------------------------
// DocumentHost

void Controller::stopRecording() {
    if (isRecording()) m_transport->StopTransport();
}

void Controller::saveSettings() {
    m_core->settings().SaveSettings();
}

std::optional<QString> Controller::askSaveAsName(const QString& suggested) {
    return m_options.prompts->saveFileName(suggested);
}

bool Controller::showSaveError(const QString& text) {
    return m_options.prompts->saveError(text);
}

void Controller::setBusy(bool busy) {
    emit busyChanged(busy);
}

void Controller::clearLevelDisplay() {
    m_view.clearTrace(TraceColour::Play);
}

void Controller::setAudioEditorEnabled(bool on) {
    m_view.setMenuEnabled(MenuItem::AudioEditor, on);
}

void Controller::showTicker(const QString& text) {
    m_view.setTicker(text, false);
}

void Controller::setTransportHints(const QString& play, const QString& previous, const QString& next) {
    m_view.setHint(TransportButton::Play, play);
    m_view.setHint(TransportButton::PreviousSection, previous);
    m_view.setHint(TransportButton::NextSection, next);
}

void Controller::showSectionCounter(const QString& text) {
    m_view.setMessageLabel(text);
}

void Controller::showTimeCounter(const QString& text) {
    m_view.setCounter(text);
}

void Controller::enableSectionItems(bool del, bool goTo, bool rearrange, bool editName) {
    m_view.setMenuEnabled(MenuItem::DeleteSection, del);
    m_view.setMenuEnabled(MenuItem::GoToSection, goTo);
    m_view.setMenuEnabled(MenuItem::Rearrange, rearrange);
    m_view.setMenuEnabled(MenuItem::EditSectionName, editName);
}

void Controller::enableSendItem(bool on) {
    m_view.setMenuEnabled(MenuItem::SendEmail, on);
}

// ---------------------------------------------------------------------------
// Recovery

QString Controller::offerRecovery() {
    QStringList folders = DefaultRecoveryFolders(*m_options.store) + m_options.recoveryFolders;
    folders.removeDuplicates();
    const QList<CrashedSession> sessions = FindCrashedSessions(folders);
    for (const CrashedSession& session : sessions) {
        if (!session.recoverable()) continue;
        QString what = QStringLiteral("%1 section(s)").arg(session.sections);
        if (session.take != CrashedSession::Take::None && session.take != CrashedSession::Take::Dropped)
            what += QStringLiteral(", the last take up to %1 s").arg(session.takeSeconds, 0, 'f', 1);
        const QString question =
            QStringLiteral(
                "Quillon was not closed properly. The working files of an unsaved meeting are still "
                "there (%1, last written %2).\r\n\r\nRecover them into a meeting file?")
                .arg(what, session.lastWritten.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        const MsgResult answer = m_options.prompts->show(
            {messages()[0], question, MsgIcon::Question, MsgButtons::YesNo, MsgResult::Yes});
        if (answer != MsgResult::Yes) continue;
        const QString suggested = WithSlash(m_options.documentsFolder) +
                                  QStringLiteral("Recovered meeting %1.qln")
                                      .arg(session.lastWritten.toString(QStringLiteral("yy-MM-dd HH-mm")));
        const std::optional<QString> file = m_options.prompts->saveFileName(suggested);
        if (!file || file->isEmpty()) continue;
        const RecoveryResult result = RecoverSession(session.folder, *file, nullptr, m_options.prompts);
        if (result.ok) return *file;
        m_options.prompts->error(
            messages()[0], QStringLiteral("The working files could not be recovered: %1").arg(result.error));
    }
    return {};
}

}  // namespace quillon
