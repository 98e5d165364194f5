#include "document/meeting_document.h"

#include <QDateTime>
#include <QFileInfo>

#include "platform/file_system.h"
#include "platform/working_file.h"

namespace quillon {

const int MeetingDocument::kRecQualityRates[8] = {11025, 22050, 32000, 44100, 48000, 88200, 96000, 192000};

MeetingDocument::MeetingDocument(SettingsStore& store, const Messenger& messenger, DocumentHost& host)
    : files(*this, messenger),
      cassette(state, files, messenger),
      minutes(files),
      m_store(store),
      m_messenger(messenger),
      m_host(host),
      m_saveErrorTexts(builtInSaveErrorTexts()) {
    cassette.setCodecs(&OvOggVorbis1, &OvOggVorbisPos);
    cassette.setOggLengthProvider(&m_lengths);
    cassette.setWriteMinutes([this] { minutes.WriteMinutes(); });
    cassette.setAudioEditorEnabled([this](bool on) { m_host.setAudioEditorEnabled(on); });
    files.setSettingWriter(
        [this](const QString& v) { m_store.WriteSetting(QStringLiteral("CurrentFolder"), v); });
}

void MeetingDocument::setProgress(ProgressSink* p) {
    m_progress = p ? p : &m_noProgress;
    cassette.setProgress(p);
}

void MeetingDocument::setSaveErrorTexts(const QStringList& texts) {
    m_saveErrorTexts = texts.size() >= 7 ? texts.mid(0, 7) : builtInSaveErrorTexts();
}

void MeetingDocument::setBusy(bool busy) {
    state.Busy = busy;
    m_host.setBusy(busy);
}

void MeetingDocument::setTickerFileName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    m_tickerFileName =
        state.mnameTextColor4 + name.left(qMax<qsizetype>(0, name.size() - 4)) + QLatin1Char('|');
}

QString MeetingDocument::DefaultMeetingName() const {
    const QDateTime now = QDateTime::currentDateTime();
    const QString base = files.MyMeetingsFolder() + m_messenger.messages[117] + QLatin1Char(' ') +
                         now.toString(QStringLiteral("yy-MM-dd")) + QLatin1Char(' ') +
                         now.toString(QStringLiteral("HH-mm"));
    QString name = base + QStringLiteral(".qln");
    for (int i = 2; QFileInfo::exists(name); ++i) name = base + QStringLiteral("(%1).qln").arg(i);
    return name;
}

void MeetingDocument::writeFormatSettings() {
    const SettingsBatch batch(m_store);
    for (int i = 0; i < 8; ++i) {
        if (kRecQualityRates[i] == cassette.SampleRate)
            m_store.WriteSetting(QStringLiteral("RecQuality"), QString::number(i));
    }
    m_store.WriteSetting(QStringLiteral("Channels"), QString::number(cassette.Channels));
    m_store.WriteSetting(QStringLiteral("Bits"), QString::number(cassette.BitsPerSample));
}

void MeetingDocument::showEmptyTicker() {
    m_host.showTicker(m_tickerFileName + state.mnameTextColor1 + QLatin1Char(' ') + m_messenger.messages[52]);
}

void MeetingDocument::showSectionState() {
    const int total = cassette.MessageDuration();
    m_host.showTimeCounter(QStringLiteral("00:00 / %1:%2")
                               .arg(total / 60, 2, 10, QLatin1Char('0'))
                               .arg(total % 60, 2, 10, QLatin1Char('0')));
    m_host.showSectionCounter(
        QStringLiteral("%1/%2").arg(cassette.MessageNumber()).arg(cassette.SectionCount));
    m_host.setTransportHints(m_messenger.messages[65], m_messenger.messages[32], m_messenger.messages[33]);
}

void MeetingDocument::NewEmptyMeeting(const QString& path) {
    files.DeleteWorkingFiles();
    state.CurrentQLNFile = path;
    state.CassetteIn = true;
    minutes.ClearMinutes();
    state.LockedForRecording = false;
    cassette.VorbisRateStale = true;
    // The new cassette's kind is the one chosen for new files.
    state.CassetteKindOverride = 0;
    cassette.CreateEmpty(state.NewFilesAreOgg);
    state.Modified = false;
    m_host.setTickerHint(m_messenger.messages[63]);
    m_host.setCounterHint(m_messenger.messages[64]);
    m_host.setTransportHints(m_messenger.messages[65], m_messenger.messages[32], m_messenger.messages[33]);
    m_host.showSectionCounter(QStringLiteral("0/0"));
    m_host.showTimeCounter(QStringLiteral("00:00 / 00:00"));
    showEmptyTicker();
    m_host.enableSectionItems(false, false, false, false);
    m_host.enableSendItem(true);
    UpdateRecentFiles(state.CurrentQLNFile);
    writeFormatSettings();
}

bool MeetingDocument::AskToSave() {
    m_host.saveSettings();
    if (m_host.isRecording()) m_host.stopRecording();
    if (!state.Modified) return true;
    const MsgResult answer =
        m_messenger.service.show({m_messenger.messages[68],
                                  m_messenger.messages[66] + QStringLiteral("\r\n") +
                                      m_messenger.messages.text(67, state.CurrentQLNFile),
                                  MsgIcon::Question, MsgButtons::YesNoCancel, MsgResult::Yes});
    if (answer == MsgResult::Cancel) return false;
    if (answer == MsgResult::Yes) Save1Click();
    return true;
}

QString MeetingDocument::BeginNew() {
    const QString remembered = state.CurrentQLNFile;
    state.CassetteIn = false;
    state.CurrentQLNFile.clear();
    minutes.ClearMinutes();
    state.Modified = false;
    return remembered;
}

void MeetingDocument::FinishNew(const NewMeetingFormat& f) {
    cassette.SampleRate = IsAcceptedTableRate(f.sampleRate) ? f.sampleRate : 44100;
    cassette.Channels = f.channels == 2 ? 2 : 1;
    cassette.BitsPerSample = f.bitsPerSample == 16 ? 16 : 8;
    state.NewFilesAreOgg = f.ogg;
    state.DefaultOggQuality = qBound(0, f.oggQuality, 10);
    writeFormatSettings();
    m_store.WriteSetting(QStringLiteral("NewFileType"),
                         f.ogg ? QStringLiteral("OGG") : QStringLiteral("PCM"));
    m_store.WriteSetting(QStringLiteral("NewOggQuality"), QString::number(state.DefaultOggQuality));
    cassette.closeStream();
    m_host.clearLevelDisplay();
    const QString name = DefaultMeetingName();
    setTickerFileName(name);
    NewEmptyMeeting(name);
}

void MeetingDocument::CancelNew(const QString& remembered) {
    if (remembered.isEmpty()) return;
    setTickerFileName(remembered);
    if (QFileInfo::exists(remembered))
        OpenMeeting(remembered);
    else
        NewEmptyMeeting(QString());
}

void MeetingDocument::OpenFile(const QString& path) {
    const int rate = cassette.SampleRate, channels = cassette.Channels, bits = cassette.BitsPerSample;
    if (QFileInfo(path).isFile()) {
        cassette.closeStream();
        files.setCurrentFolder(WithSlash(QFileInfo(path).absolutePath()));
        setTickerFileName(path);
        m_host.clearLevelDisplay();
        OpenMeeting(path);
    } else {
        cassette.SampleRate = rate;
        cassette.Channels = channels;
        cassette.BitsPerSample = bits;
    }
    writeFormatSettings();
}

bool MeetingDocument::OpenMeeting(const QString& path) {
    if (OpenCore(path)) return true;
    state.CurrentQLNFile = DefaultMeetingName();
    setTickerFileName(state.CurrentQLNFile);
    NewEmptyMeeting(state.CurrentQLNFile);
    return false;
}

bool MeetingDocument::OpenCore(const QString& path) {
    if (path.right(3).toUpper() != QLatin1String("QLN")) {
        m_messenger.service.show({m_messenger.messages[71], m_messenger.messages[70], MsgIcon::Warning,
                                  MsgButtons::Ok, MsgResult::Ok});
        return false;
    }
    m_host.setTickerHint(m_messenger.messages[69]);
    m_host.setCounterHint(m_messenger.messages[64]);
    m_host.enableSectionItems(false, true, true, true);
    if (!QFileInfo(path).isFile()) {
        m_messenger.service.show({m_messenger.messages[73],
                                  m_messenger.messages[72] + QLatin1Char(' ') + path, MsgIcon::Warning,
                                  MsgButtons::Ok, MsgResult::Ok});
        return false;
    }
    const QString remembered = state.CurrentQLNFile;
    state.CurrentQLNFile = path;
    state.CassetteKindOverride = 0;
    const int r = UnpackMeeting(path);
    if (r == kUnpacked) {
        cassette.closeStream();
        if (!cassette.openStream(fmOpenReadWrite | fmShareDenyWrite)) {
            m_messenger.error(m_messenger.messages[77] + QLatin1Char(' ') + path);
            state.CurrentQLNFile = remembered;
            return false;
        }
        if (ValidateCassette()) UpdateRecentFiles(state.CurrentQLNFile);
        return true;
    }
    if (r == kUnpackNoSpace) {
        const QString where = IsCdRom(QFileInfo(path).absolutePath()) ? files.TempFolder() : path;
        m_messenger.error(74, m_messenger.messages.text(75, driveText(where)) + QStringLiteral("\r\n") +
                                  m_messenger.messages[76]);
    } else {
        m_messenger.error(m_messenger.messages.text(111, path));
    }
    state.CurrentQLNFile = remembered;
    return false;
}

bool MeetingDocument::Save1Click() {
    if (m_host.isPlaying() || m_host.isRecording()) {
        m_messenger.service.show({m_messenger.messages[0], m_messenger.messages[m_host.isPlaying() ? 88 : 89],
                                  MsgIcon::None, MsgButtons::Ok, MsgResult::Ok});
        return false;
    }
    if (!QFileInfo(state.CurrentQLNFile).isFile()) {
        const auto name = m_host.askSaveAsName(state.CurrentQLNFile);
        return name && !name->isEmpty() && SaveAs(*name);
    }
    return SaveMeeting(state.CurrentQLNFile, kComplete);
}

bool MeetingDocument::SaveAs(const QString& name) {
    if (name.isEmpty()) return false;
    if (QFileInfo::exists(name) &&
        !m_messenger.service.confirm(m_messenger.messages[91], m_messenger.messages[90]))
        return false;
    if (!SaveMeeting(name, kComplete)) return false;
    state.CurrentQLNFile = name;
    files.requestMove();
    files.setCurrentFolder(WithSlash(QFileInfo(name).absolutePath()));
    // Only the file name's own extension is replaced, never a dot in a folder.
    const QFileInfo fi(name);
    const QString file = fi.fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const QString normalised =
        WithSlash(fi.absolutePath()) + (dot < 0 ? file : file.left(dot)) + QStringLiteral(".qln");
    state.CurrentQLNFile = normalised;
    setTickerFileName(normalised);
    UpdateRecentFiles(normalised);
    m_host.showTicker(m_tickerFileName);
    return true;
}

void MeetingDocument::Close1Click() {
    if (state.Busy || m_host.isPlaying() || m_host.isRecording() || !AskToSave()) return;
    cassette.closeStream();
    m_host.clearLevelDisplay();
    state.CurrentQLNFile = DefaultMeetingName();
    setTickerFileName(state.CurrentQLNFile);
    NewEmptyMeeting(state.CurrentQLNFile);
}

void MeetingDocument::UpdateRecentFiles(const QString& path) {
    const SettingsBatch batch(m_store);
    m_store.WriteSetting(QStringLiteral("CurrentQLNFile"), path);
    QStringList old;
    for (int i = 1; i <= 5; ++i) old << m_store.ReadSetting(QStringLiteral("RecentQLNFile%1").arg(i));
    if (path.isEmpty() || path == old[0]) return;
    QStringList candidates;
    if (QFileInfo(path).isFile()) candidates << path;
    for (int i = 0; i < 5; ++i) {
        if (i >= 1 && old[i] == path) continue;
        if (QFileInfo(old[i]).isFile()) candidates << old[i];
    }
    for (int i = 0; i < 5; ++i)
        m_store.WriteSetting(QStringLiteral("RecentQLNFile%1").arg(i + 1),
                             i < candidates.size() ? candidates[i] : QString());
}

QStringList MeetingDocument::RecentFiles() const {
    QStringList out;
    for (int i = 1; i <= 5; ++i) {
        const QString f = m_store.ReadSetting(QStringLiteral("RecentQLNFile%1").arg(i));
        if (!f.isEmpty() && QFileInfo(f).isFile()) out << f;
    }
    return out;
}

}  // namespace quillon
