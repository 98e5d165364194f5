/*
 * Carries out MeetingDocument's commands on its working files, cassette and minutes, and writes
 * the format and recent-file settings to the store. Each command opens a Collecting scope, so
 * report() appends errors to the innermost command running. A command called by another, such as
 * OpenFile to OpenMeeting to OpenCore, hands its errors outward by reporting them again. Only when
 * no command runs does an error go to the host. After a failed open, and after Close, a new empty
 * meeting under a default name takes the open one's place.
 */
#include "document/meeting_document.h"

#include <QDateTime>
#include <QFileInfo>

#include "platform/file_system.h"
#include "platform/working_file.h"

namespace quillon {

// The index is the value of the RecQuality setting; for example 48000 is stored as 4.
const int MeetingDocument::kRecQualityRates[8] = {11025, 22050, 32000, 44100, 48000, 88200, 96000, 192000};

// The cassette's codecs, length provider, minutes writer and error reporter are all wired to this
// document. Its errors go through report() and thus to the running command or the host.
MeetingDocument::MeetingDocument(SettingsStore& store, const MessageTable& messages, DocumentHost& host)
    : files(*this),
      cassette(state, files),
      minutes(files),
      m_store(store),
      m_messages(messages),
      m_host(host) {
    cassette.setCodecs(&OvOggVorbis1, &OvOggVorbisPos);
    cassette.setOggLengthProvider(&m_lengths);
    cassette.setWriteMinutes([this] { minutes.WriteMinutes(); });
    cassette.setErrorReporter([this](const DocumentError& e) { report(e); });
    files.setSettingWriter(
        [this](const QString& v) { m_store.WriteSetting(QStringLiteral("CurrentFolder"), v); });
}

// A null sink puts the no-op sink back for the document's own progress; the cassette receives p as
// given, null included.
void MeetingDocument::setProgress(ProgressSink* p) {
    m_progress = p ? p : &m_noProgress;
    cassette.setProgress(p);
}

void MeetingDocument::setBusy(bool busy) {
    state.Busy = busy;
    m_host.setBusy(busy);
}

void MeetingDocument::report(const DocumentError& error) {
    if (!m_collecting.empty())
        m_collecting.back()->append(error);
    else
        m_host.documentError(error);
}

void MeetingDocument::report(const DocumentErrors& errors) {
    for (const DocumentError& e : errors) report(e);
}

// The last four characters are dropped as the extension, so "Plan.qln" gives "Plan|" after the
// colour prefix; a name of four characters or fewer leaves only the prefix and "|".
void MeetingDocument::setTickerFileName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    m_tickerFileName =
        state.mnameTextColor4 + name.left(qMax<qsizetype>(0, name.size() - 4)) + QLatin1Char('|');
}

// The name is the base word, "yy-MM-dd HH-mm" and ".qln". When a file of that name exists, "(2)",
// "(3)" and so on are put before ".qln" until the name is free.
QString MeetingDocument::DefaultMeetingName() const {
    const QDateTime now = QDateTime::currentDateTime();
    const QString base = files.MyMeetingsFolder() + m_messages[117] + QLatin1Char(' ') +
                         now.toString(QStringLiteral("yy-MM-dd")) + QLatin1Char(' ') +
                         now.toString(QStringLiteral("HH-mm"));
    QString name = base + QStringLiteral(".qln");
    for (int i = 2; QFileInfo::exists(name); ++i) name = base + QStringLiteral("(%1).qln").arg(i);
    return name;
}

void MeetingDocument::writeFormatSettings() {
    const SettingsBatch batch(m_store);
    // RecQuality is written only when the cassette's rate is in the table; any other rate leaves
    // the stored value as it was.
    for (int i = 0; i < 8; ++i) {
        if (kRecQualityRates[i] == cassette.SampleRate)
            m_store.WriteSetting(QStringLiteral("RecQuality"), QString::number(i));
    }
    m_store.WriteSetting(QStringLiteral("Channels"), QString::number(cassette.Channels));
    m_store.WriteSetting(QStringLiteral("Bits"), QString::number(cassette.BitsPerSample));
}

// Old working files go first, then the minutes are cleared and an empty cassette is created. The
// override is reset so that CreateEmpty follows NewFilesAreOgg. setOrigin counts the new meeting,
// and the format settings are written last to match the new cassette.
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
    setOrigin(MeetingOrigin::New);
    UpdateRecentFiles(state.CurrentQLNFile);
    writeFormatSettings();
}

void MeetingDocument::setOrigin(MeetingOrigin origin) {
    m_origin = origin;
    ++m_meetingSerial;
}

// The ticker is set from the default name before the empty meeting is created under it.
void MeetingDocument::replaceByNewMeeting() {
    state.CurrentQLNFile = DefaultMeetingName();
    setTickerFileName(state.CurrentQLNFile);
    NewEmptyMeeting(state.CurrentQLNFile);
}

// Only the state is cleared; the working files and cassette stay until FinishNew or CancelNew.
QString MeetingDocument::BeginNew() {
    const QString remembered = state.CurrentQLNFile;
    state.CassetteIn = false;
    state.CurrentQLNFile.clear();
    minutes.ClearMinutes();
    state.Modified = false;
    return remembered;
}

DocumentErrors MeetingDocument::FinishNew(const NewMeetingFormat& f) {
    Collecting collecting(*this);
    // Values out of range fall back: an unaccepted rate becomes 44100, any channel count but 2
    // becomes 1, any bit depth but 16 becomes 8, and a quality of 12 is clamped to 10.
    cassette.SampleRate = IsAcceptedTableRate(f.sampleRate) ? f.sampleRate : 44100;
    cassette.Channels = f.channels == 2 ? 2 : 1;
    cassette.BitsPerSample = f.bitsPerSample == 16 ? 16 : 8;
    state.NewFilesAreOgg = f.ogg;
    state.DefaultOggQuality = qBound(0, f.oggQuality, 10);
    writeFormatSettings();
    m_store.WriteSetting(QStringLiteral("NewFileType"),
                         f.ogg ? QStringLiteral("OGG") : QStringLiteral("PCM"));
    m_store.WriteSetting(QStringLiteral("NewOggQuality"), QString::number(state.DefaultOggQuality));
    // The stream is closed before NewEmptyMeeting deletes the working files.
    cassette.closeStream();
    const QString name = DefaultMeetingName();
    setTickerFileName(name);
    NewEmptyMeeting(name);
    return collecting.take();
}

DocumentErrors MeetingDocument::CancelNew(const QString& remembered) {
    Collecting collecting(*this);
    if (remembered.isEmpty()) return {};
    setTickerFileName(remembered);
    // The remembered file is opened again and its errors join this command's. When it is gone, an
    // empty meeting with no path is made, while the ticker still shows the remembered name.
    if (QFileInfo::exists(remembered))
        report(OpenMeeting(remembered).errors);
    else
        NewEmptyMeeting(QString());
    return collecting.take();
}

OpenResult MeetingDocument::OpenFile(const QString& path) {
    Collecting collecting(*this);
    OpenResult result;
    // When path is no file, these values go back unchanged and no meeting changes; the format
    // settings are written in both cases.
    const int rate = cassette.SampleRate, channels = cassette.Channels, bits = cassette.BitsPerSample;
    if (QFileInfo(path).isFile()) {
        cassette.closeStream();
        // The current folder becomes the opened file's folder, ending in a slash.
        files.setCurrentFolder(WithSlash(QFileInfo(path).absolutePath()));
        setTickerFileName(path);
        const OpenResult opened = OpenMeeting(path);
        report(opened.errors);
        result.opened = opened.opened;
        result.changed = true;
    } else {
        cassette.SampleRate = rate;
        cassette.Channels = channels;
        cassette.BitsPerSample = bits;
    }
    writeFormatSettings();
    result.errors = collecting.take();
    return result;
}

OpenResult MeetingDocument::OpenMeeting(const QString& path) {
    Collecting collecting(*this);
    OpenResult result = OpenCore(path);
    report(result.errors);
    // After any failed open, a new empty meeting replaces the old one, so changed is true either
    // way.
    if (!result.opened) replaceByNewMeeting();
    result.changed = true;
    result.errors = collecting.take();
    return result;
}

OpenResult MeetingDocument::OpenCore(const QString& path) {
    Collecting collecting(*this);
    OpenResult result;
    auto failed = [&](DocumentErrorKind kind, const QString& argument) {
        report({kind, argument});
        result.errors = collecting.take();
        return result;
    };
    // Only the last three characters are compared, without case: "a.QLN" and "aqln" both pass.
    if (path.right(3).toUpper() != QLatin1String("QLN"))
        return failed(DocumentErrorKind::NotAMeetingFile, {});
    if (!QFileInfo(path).isFile()) return failed(DocumentErrorKind::MissingFile, path);
    const QString remembered = state.CurrentQLNFile;
    // The path is recorded before unpacking, because ValidateCassette and UpdateRecentFiles read
    // it; every failure below puts the previous name back.
    state.CurrentQLNFile = path;
    state.CassetteKindOverride = 0;
    const int r = UnpackMeeting(path);
    if (r == kUnpacked) {
        cassette.closeStream();
        if (!cassette.openStream(fmOpenReadWrite | fmShareDenyWrite)) {
            state.CurrentQLNFile = remembered;
            return failed(DocumentErrorKind::CannotOpenCassette, path);
        }
        // An unusable table still counts as opened (with an empty cassette), but the file is not
        // added to the recent files.
        if (ValidateCassette()) UpdateRecentFiles(state.CurrentQLNFile);
        result.opened = result.changed = true;
        result.errors = collecting.take();
        return result;
    }
    state.CurrentQLNFile = remembered;
    if (r == kUnpackNoSpace) {
        // From a CD-ROM the bytes go to the temporary folder, so its drive is the one named as too
        // full.
        const QString where = IsCdRom(QFileInfo(path).absolutePath()) ? files.TempFolder() : path;
        return failed(DocumentErrorKind::NoSpaceToUnpack, driveText(where));
    }
    return failed(DocumentErrorKind::CorruptMeetingFile, path);
}

bool MeetingDocument::needsSaveAs() const {
    return !QFileInfo(state.CurrentQLNFile).isFile();
}

SaveResult MeetingDocument::SaveAs(const QString& name, bool overwriteConfirmed) {
    // An empty name or an unconfirmed overwrite returns NotSaved with no errors and writes
    // nothing.
    if (name.isEmpty() || (QFileInfo::exists(name) && !overwriteConfirmed)) return {};
    SaveResult result = SaveMeeting(name, kComplete);
    if (!result.saved()) return result;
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
    return result;
}

DocumentErrors MeetingDocument::Close() {
    Collecting collecting(*this);
    cassette.closeStream();
    replaceByNewMeeting();
    return collecting.take();
}

// CurrentQLNFile is always written, even when empty. An empty path, or one already first, leaves
// the list as it was. Otherwise path comes first when it exists, followed by the old entries that
// still exist, without path again, up to five. With [A,B,C,D,E], path C gives [C,A,B,D,E], and a
// new F gives [F,A,B,C,D].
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

// Empty slots and files that no longer exist are skipped, so fewer than five may come back.
QStringList MeetingDocument::RecentFiles() const {
    QStringList out;
    for (int i = 1; i <= 5; ++i) {
        const QString f = m_store.ReadSetting(QStringLiteral("RecentQLNFile%1").arg(i));
        if (!f.isEmpty() && QFileInfo(f).isFile()) out << f;
    }
    return out;
}

}  // namespace quillon
