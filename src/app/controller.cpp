/*
 * Ties the program core, the transport and the window together. The constructor builds the core
 * and a transport from the options, using default wave devices where none are supplied, and routes
 * transport signals into the settings store and section navigation. Start-up runs startCore and
 * then openStartMeeting. Each file command checks fileCommandsAllowed, asks to save, changes the
 * document, then closes the cassette stream and calls meetingChanged to reset the transport's
 * buttons and menus. Saving goes through saveCurrent or saveUnder into finishSave, and terminate
 * records whether shutdown keeps the working files.
 */
#include "app/controller.h"

#include <QFileInfo>
#include <utility>

#include "app/document_messages.h"
#include "audio/navigation.h"
#include "audio/playback.h"
#include "audio/recording.h"
#include "audio/transcription.h"
#include "document/recovery.h"
#include "exchange/cassette_compression.h"
#include "platform/file_system.h"
#include "sound/audio_devices.h"

namespace quillon {

namespace {

// Realtime, and any value outside the three named ones, falls through to
// ProcessPriority::Level::Realtime.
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
    // A factory supplied in the options wins. Otherwise the platform device is created each time a
    // device is needed.
    services.createWaveIn = m_options.createWaveIn ? m_options.createWaveIn : [] { return CreateWaveIn(); };
    services.createWaveOut =
        m_options.createWaveOut ? m_options.createWaveOut : [] { return CreateWaveOut(); };
    services.priority = m_options.priority;
    services.now = m_options.now;
    services.playSound = m_options.playSound;
    services.programFolder = m_options.programFolder;
    services.cassetteLimitBytes = m_options.cassetteLimitBytes;
    // The progress object is fetched from the prompts on every call, not taken once here.
    services.progress = [this] { return m_options.prompts->progress(); };
    m_transport =
        std::make_unique<Transport>(m_core->document(), m_core->messenger(), m_view, std::move(services));
    // Every transport setting change is written to the store. RecMode also updates the core's
    // in-memory values so they agree with the store.
    connect(m_transport.get(), &Transport::settingChanged, this,
            [this](const QString& name, const QString& value) {
                if (name == QLatin1String("RecMode")) m_core->settings().values().recMode = value;
                m_options.store->WriteSetting(name, value);
            });
    connect(m_transport.get(), &Transport::goToSectionRequested, this, &Controller::goToSection);
    // A take that found the section table unusable left a new empty meeting.
    connect(m_transport.get(), &Transport::transportStopped, this, [this] {
        // m_shownMeeting is set by showDocumentState, so a different serial means the document was
        // replaced during the take and the window must catch up.
        if (document().meetingSerial() != m_shownMeeting) showDocumentState();
    });
    // The audio editor works on the current section when it holds audio.
    document().cassette.setSectionRangeChanged(
        [this](bool hasAudio) { m_view.setMenuEnabled(MenuItem::AudioEditor, hasAudio); });
    // Before the settings load, which need to know whether the mixer answers.
    setUpVolume();
}

Controller::~Controller() {
    // The transport's devices and timers go before the document they use.
    m_transport.reset();
}

// ---------------------------------------------------------------------------
// Start and end

void Controller::start(const QStringList& arguments) {
    // The order matters: openStartMeeting reads m_recovered and the record mode, and both are set
    // by startCore.
    startCore();
    openStartMeeting(arguments);
}

void Controller::startCore() {
    // Before the settings choose the temporary folder: that drops the working
    // files it finds there.
    m_recovered = offerRecovery();
    // applySettings must follow the core start, since it copies the loaded settings into the
    // transport.
    m_core->start(m_options.documentsFolder);
    applySettings();
    // The window stands where it was left; both values or none.
    const QString x = m_options.store->ReadSetting(QStringLiteral("QLNX")),
                  y = m_options.store->ReadSetting(QStringLiteral("QLNY"));
    // Either value failing to parse gives (30, 30). For example, x "120" with y empty falls back
    // to the default rather than using half a saved position.
    bool xOk = false, yOk = false;
    const QPoint saved(x.toInt(&xOk), y.toInt(&yOk));
    m_window.position = xOk && yOk ? saved : QPoint(30, 30);
    m_view.setTrayHint(messages()[0]);
}

bool Controller::openStartMeeting(const QStringList& arguments) {
    m_transport->setVoiceOperated(m_core->settings().values().recMode == QLatin1String("VOR"));
    MeetingDocument& doc = document();
    // A recovered meeting file wins over the command line, and std::exchange empties m_recovered
    // so it is used only once. Arguments are joined with spaces, so a path split across several
    // arguments is rebuilt.
    const QString path =
        m_recovered.isEmpty() ? arguments.join(QLatin1Char(' ')).trimmed() : std::exchange(m_recovered, {});
    // A path that is not an existing file is treated like no path, and a new empty meeting with
    // the default name is made.
    const bool given = !path.isEmpty() && QFileInfo(path).isFile();
    if (given) {
        openFile(QFileInfo(path).absoluteFilePath());
        emit showWindowRequested();
    } else {
        const QString name = doc.DefaultMeetingName();
        doc.setTickerFileName(name);
        doc.NewEmptyMeeting(name);
        showDocumentState();
    }
    // Reached on both paths, so the cassette stream is always closed before the transport is
    // reset.
    doc.cassette.closeStream();
    meetingChanged();
    return given;
}

void Controller::handOff(const QString& message) {
    // Any message other than "show" is taken as a file path.
    if (message == QLatin1String("show")) {
        emit showWindowRequested();
        return;
    }
    // Ignored while recording, playing or busy. If the user cancels the save question, the window
    // is not raised. A message that is not an existing file still raises the window after the
    // question.
    if (isRecording() || isPlaying() || document().state.Busy) return;
    MeetingDocument& doc = document();
    if (!askToSave()) return;
    if (QFileInfo(message).isFile()) {
        doc.cassette.closeStream();
        openFile(QFileInfo(message).absoluteFilePath());
        meetingChanged();
    }
    doc.cassette.closeStream();
    emit showWindowRequested();
}

bool Controller::exitRequested() {
    // Returns false only when the save question is cancelled. Modified is then cleared so nothing
    // later asks again.
    if (isRecording()) m_transport->StopTransport();
    m_core->settings().SaveSettings();
    if (!askToSave()) return false;
    document().state.Modified = false;
    document().cassette.closeStream();
    return true;
}

void Controller::shutdown() {
    // A conversion still running is abandoned; the old cassette stays whole.
    m_compression.reset();
    // The compression is dropped before the transport stops and the stream closes.
    stopTransport();
    MeetingDocument& doc = document();
    doc.cassette.closeStream();
    // A take the program could not store is left for the next start.
    if (!m_keepWorkingFiles && !QFileInfo::exists(doc.files.TempFile(WorkingFiles::kJournal)))
        doc.files.DeleteWorkingFiles();
}

// After stopping playback, the player's wave-out-done handling is called with no buffer, so the
// end of playback is handled within this call.
void Controller::stopTransport() {
    if (isRecording()) m_transport->StopTransport();
    if (isPlaying()) {
        m_transport->player().stopPlayback();
        m_transport->player().OnWaveOutDone(nullptr);
    }
}

void Controller::terminate() {
    stopTransport();
    m_core->settings().SaveSettings();
    // A document still modified at termination keeps its working files; shutdown sees the flag and
    // does not delete them.
    m_keepWorkingFiles = document().state.Modified;
}

// ---------------------------------------------------------------------------
// File commands

bool Controller::fileCommandsAllowed() const {
    return !isPlaying() && !isRecording() && !m_core->document().state.Busy;
}

void Controller::newMeeting() {
    createMeeting(std::nullopt);
}

void Controller::newMeeting(const NewMeetingFormat& format) {
    createMeeting(format);
}

// The cassette's current format and the Ogg defaults seed the format prompt. When format is given,
// as by the second newMeeting overload, the prompt is skipped. BeginNew returns a remembered name,
// and if the prompt is cancelled and that name is not empty, CancelNew restores it.
void Controller::createMeeting(std::optional<NewMeetingFormat> format) {
    if (!fileCommandsAllowed()) return;
    MeetingDocument& doc = document();
    if (!askToSave()) return;
    NewMeetingFormat current;
    current.sampleRate = doc.cassette.SampleRate;
    current.channels = doc.cassette.Channels;
    current.bitsPerSample = doc.cassette.BitsPerSample;
    current.ogg = doc.state.NewFilesAreOgg;
    current.oggQuality = doc.state.DefaultOggQuality;
    const QString remembered = doc.BeginNew();
    if (!format) format = m_options.prompts->newMeetingFormat(current);
    if (format) {
        clearLevelDisplay();
        showErrors(doc.FinishNew(*format));
        showDocumentState();
    } else if (!remembered.isEmpty()) {
        showErrors(doc.CancelNew(remembered));
        showDocumentState();
    }
    doc.cassette.closeStream();
    meetingChanged();
}

void Controller::openMeeting() {
    if (!fileCommandsAllowed()) return;
    MeetingDocument& doc = document();
    if (!askToSave()) return;
    const std::optional<QString> path = m_options.prompts->openFileName(doc.files.CurrentFolder());
    // A cancelled or empty choice returns before closing the stream or calling meetingChanged.
    if (!path || path->isEmpty()) return;
    openFile(*path);
    doc.cassette.closeStream();
    meetingChanged();
}

void Controller::openRecent(const QString& path) {
    if (!fileCommandsAllowed()) return;
    if (!askToSave()) return;
    openFile(path);
    document().cassette.closeStream();
    meetingChanged();
}

// Errors are shown in every case. The level trace is cleared and the state redrawn only when the
// open actually changed the document.
void Controller::openFile(const QString& path) {
    const OpenResult result = document().OpenFile(path);
    if (result.changed) clearLevelDisplay();
    showErrors(result.errors);
    if (result.changed) showDocumentState();
}

bool Controller::save() {
    if (document().state.Busy) return false;
    const bool ok = saveCurrent();
    document().cassette.closeStream();
    return ok;
}

bool Controller::saveAs() {
    MeetingDocument& doc = document();
    if (doc.state.Busy) return false;
    // While the transport runs, saveAs falls back to saveCurrent, which then shows the playing or
    // recording message and returns false.
    if (isPlaying() || isRecording()) return saveCurrent();
    const std::optional<QString> name = m_options.prompts->saveFileName(doc.state.CurrentQLNFile);
    const bool ok = name && saveUnder(*name);
    doc.cassette.closeStream();
    return ok;
}

bool Controller::saveAs(const QString& name) {
    if (document().state.Busy) return false;
    const bool ok = saveUnder(name);
    document().cassette.closeStream();
    return ok;
}

void Controller::closeFile() {
    if (!fileCommandsAllowed()) return;
    if (askToSave()) {
        clearLevelDisplay();
        showErrors(document().Close());
        showDocumentState();
    }
    document().cassette.closeStream();
    meetingChanged();
}

// Returns false only for Cancel. Yes saves, and the result of that save is ignored. No discards
// the changes. Settings are written and a running recording is stopped before Modified is read.
bool Controller::askToSave() {
    m_core->settings().SaveSettings();
    if (isRecording()) m_transport->StopTransport();
    const MeetingDocument& doc = document();
    if (!doc.state.Modified) return true;
    const MessageTable& m = messages();
    const MsgResult answer =
        m_options.prompts->show({m[68], m[66] + QStringLiteral("\r\n") + m.text(67, doc.state.CurrentQLNFile),
                                 MsgIcon::Question, MsgButtons::YesNoCancel, MsgResult::Yes});
    if (answer == MsgResult::Cancel) return false;
    if (answer == MsgResult::Yes) saveCurrent();
    return true;
}

bool Controller::saveCurrent() {
    if (isPlaying() || isRecording()) {
        m_options.prompts->show(
            {messages()[0], messages()[isPlaying() ? 88 : 89], MsgIcon::None, MsgButtons::Ok, MsgResult::Ok});
        return false;
    }
    MeetingDocument& doc = document();
    // A document that needs a name goes through the name prompt, and a cancelled or empty name
    // returns false.
    if (doc.needsSaveAs()) {
        const std::optional<QString> name = m_options.prompts->saveFileName(doc.state.CurrentQLNFile);
        return name && !name->isEmpty() && saveUnder(*name);
    }
    return finishSave(doc.SaveMeeting(doc.state.CurrentQLNFile, MeetingDocument::kComplete));
}

bool Controller::saveUnder(const QString& name) {
    if (name.isEmpty()) return false;
    const bool exists = QFileInfo::exists(name);
    // An existing file is replaced only after confirmation, and its existence is passed on to
    // SaveAs.
    if (exists && !m_options.prompts->confirm(messages()[91], messages()[90])) return false;
    MeetingDocument& doc = document();
    if (!finishSave(doc.SaveAs(name, exists))) return false;
    m_view.setTicker(doc.TickerFileName(), false);
    return true;
}

// Only Saved returns true. SavedAndClosed redraws the window but still returns false. LowSpace and
// Failed build an error text. If the user accepts the saveError prompt, the working files are
// exported and listed.
bool Controller::finishSave(const SaveResult& result) {
    showErrors(result.errors);
    MeetingDocument& doc = document();
    QString failure;
    switch (result.outcome) {
        case SaveResult::Saved:
            return true;
        case SaveResult::NotSaved:
            return false;
        case SaveResult::SavedAndClosed:
            clearLevelDisplay();
            showDocumentState();
            return false;
        case SaveResult::LowSpace:
            failure = LowSpaceSaveErrorText(m_core->saveErrorTexts(), result.drive, doc.files.TempFolder());
            break;
        case SaveResult::Failed:
            failure = GeneralSaveErrorText(m_core->saveErrorTexts(), doc.files.TempFolder());
            break;
    }
    if (m_options.prompts->saveError(failure)) {
        const QStringList exported = doc.ExportWorkingFiles();
        m_options.prompts->show(ExportedFilesBox(doc.files.TempFolder(), exported, messages()));
    }
    return false;
}

// PlaybackRate is reset to the cassette's sample rate, so a speed changed during the previous
// meeting does not carry over. Position and section label are shown only when there are sections.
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
    // The settings' priority class is converted through levelOf.
    s.priorityClass = levelOf(v.priorityClass);
    s.keepPitch = v.keepPitch;
    m_transport->LoopMessage = v.loopMessage;
    m_transport->transcriber().SetTranscription(v.transcription);
}

void Controller::setTranscription(bool on) {
    m_core->settings().values().transcription = on;
    m_transport->transcriber().SetTranscription(on);
}

void Controller::setLoopMessage(bool on) {
    m_core->settings().values().loopMessage = on;
    setLoopMenuChecked(on);
}

void Controller::setVolumeHints(const QString& increase, const QString& decrease) {
    m_window.increaseVolumeHint = increase;
    m_window.decreaseVolumeHint = decrease;
    emit windowSettingsChanged();
}

void Controller::setHotKeyModifiers(int group, int modifiers) {
    // Only groups 0 and 1 exist, and any other index is ignored without a signal.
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
    // The guard lets this run while no transport exists.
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
// What the window shows of the meeting

void Controller::showDocumentState() {
    MeetingDocument& doc = document();
    Cassette& c = doc.cassette;
    const MessageTable& m = messages();
    const MeetingOrigin origin = doc.origin();
    // Recorded for the transportStopped handler, which redraws when the serial no longer matches.
    m_shownMeeting = doc.meetingSerial();
    m_tickerHint = m[origin == MeetingOrigin::New ? 63 : 69];
    m_counterHint = m[64];
    // A meeting file whose table was unusable keeps the counters as they stood.
    if (origin == MeetingOrigin::New) {
        m_view.setCounter(QStringLiteral("00:00 / 00:00"));
        m_view.setMessageLabel(QStringLiteral("0/0"));
    } else if (origin == MeetingOrigin::File) {
        // The duration in seconds is shown as mm:ss, for example 125 gives "02:05". Minutes above
        // 99 simply take more digits.
        const int total = c.MessageDuration();
        m_view.setCounter(QStringLiteral("00:00 / %1:%2")
                              .arg(total / 60, 2, 10, QLatin1Char('0'))
                              .arg(total % 60, 2, 10, QLatin1Char('0')));
        m_view.setMessageLabel(QStringLiteral("%1/%2").arg(c.MessageNumber()).arg(c.SectionCount));
    }
    // A file whose section table was unusable keeps its previous button hints as well as its
    // counters.
    if (origin != MeetingOrigin::FileWithoutTable) {
        m_view.setHint(TransportButton::Play, m[65]);
        m_view.setHint(TransportButton::PreviousSection, m[32]);
        m_view.setHint(TransportButton::NextSection, m[33]);
    }
    const DocumentState& s = doc.state;
    // Section-specific text and the delete command apply only to a file with at least one section.
    const bool sections = origin == MeetingOrigin::File && c.SectionCount > 0;
    if (sections) {
        const int n = c.MessageNumber();
        m_view.setTicker(doc.TickerFileName() + s.mnameTextColor3 + m.text(47, QString::number(n)) +
                             QLatin1Char('|') + c.ReadSectionName(n),
                         false);
    } else {
        m_view.setTicker(doc.TickerFileName() + s.mnameTextColor1 + QLatin1Char(' ') + m[52], false);
    }
    const bool fromFile = origin != MeetingOrigin::New;
    m_view.setMenuEnabled(MenuItem::DeleteSection, sections);
    m_view.setMenuEnabled(MenuItem::GoToSection, fromFile);
    m_view.setMenuEnabled(MenuItem::Rearrange, fromFile);
    m_view.setMenuEnabled(MenuItem::EditSectionName, fromFile);
    if (!fromFile) m_view.setMenuEnabled(MenuItem::SendEmail, true);
}

void Controller::showErrors(const DocumentErrors& errors) {
    for (const DocumentError& e : errors) documentError(e);
}

void Controller::clearLevelDisplay() {
    m_view.clearTrace(TraceColour::Play);
}

// ---------------------------------------------------------------------------
// DocumentHost

void Controller::setBusy(bool busy) {
    emit busyChanged(busy);
}

void Controller::documentError(const DocumentError& error) {
    m_options.prompts->show(DocumentErrorBox(error, m_core->messages(), m_core->conversionTexts()));
}

// ---------------------------------------------------------------------------
// Recovery

QString Controller::offerRecovery() {
    // Default folders plus those from the options, with duplicates removed so one session is not
    // offered twice.
    QStringList folders = DefaultRecoveryFolders(*m_options.store) + m_options.recoveryFolders;
    folders.removeDuplicates();
    const QList<CrashedSession> sessions = FindCrashedSessions(folders);
    for (const CrashedSession& session : sessions) {
        // Sessions that cannot be recovered or hold no work are skipped. A No, a cancelled name or
        // a failed recovery moves on to the next session. The first success returns its file,
        // which openStartMeeting then opens.
        if (!session.recoverable() || !session.holdsWork()) continue;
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
        // The suggested name is built from the session's last-written time in yy-MM-dd HH-mm form,
        // inside the documents folder.
        const QString suggested = WithSlash(m_options.documentsFolder) +
                                  QStringLiteral("Recovered meeting %1.qln")
                                      .arg(session.lastWritten.toString(QStringLiteral("yy-MM-dd HH-mm")));
        const std::optional<QString> file = m_options.prompts->saveFileName(suggested);
        if (!file || file->isEmpty()) continue;
        const RecoveryResult result = RecoverSession(session.folder, *file);
        showErrors(result.errors);
        if (result.ok) return *file;
        m_options.prompts->error(
            messages()[0], QStringLiteral("The working files could not be recovered: %1").arg(result.error));
    }
    return {};
}

}  // namespace quillon
