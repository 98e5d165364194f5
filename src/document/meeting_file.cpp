// The meeting file container: unpacking a meeting file into the working files
// and packing them back, with the checks of an opened cassette.

#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <cmath>

#include "document/meeting_document.h"
#include "document/meeting_file_reader.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/private_files.h"
#include "platform/working_file.h"

namespace quillon {

namespace {

// Free space is compared in whole MiB.
constexpr double kMiB = 1048576.0;

// Copies length bytes from `from` at start to the end of `to`.
bool copyRange(QFile& from, qint64 start, qint64 length, QFile& to, ProgressSink& progress, qint64& done) {
    // done is the running total over several copies. The callback reports before plus the bytes so
    // far, and after a failure done returns to its value before this call.
    const qint64 before = done;
    const bool ok = CopyFileRange(from, start, length, to, [&](qint64 n) {
        done = before + n;
        progress.advance(done);
    });
    done = before + (ok ? length : 0);
    return ok;
}

// When the file can't be opened, false is returned and done is unchanged.
bool copyFileInto(const QString& path, QFile& to, ProgressSink& progress, qint64& done) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return copyRange(f, 0, f.size(), to, progress, done);
}

// The Qt buffer is flushed, then fsync puts the bytes on disk before the file may be renamed into
// place.
bool flushToDisk(QFile& f) {
    return f.flush() && ::fsync(f.handle()) == 0;
}

// The new meeting file is written beside its target under this name and only
// replaces the target once it is complete and on disk.
QString partialName(const QString& target) {
    // For example, "/m/Plan.qln" gives "/m/~$Plan.qln.saving".
    const QFileInfo fi(target);
    return fi.absolutePath() + QStringLiteral("/~$") + fi.fileName() + QStringLiteral(".saving");
}

}  // namespace

int MeetingDocument::UnpackMeeting(const QString& path) {
    // The bytes go to the working folder, so that is where space must be.
    const QString spaceRoot =
        files.TempFolder().isEmpty() ? QFileInfo(path).absolutePath() : files.TempFolder();
    const qint64 size = FileSize(path);
    // The file's size in whole MiB plus one must not exceed the free MiB, rounded. A 5.5 MiB file
    // needs 6, and 5.5 MiB free rounds to 6 and passes.
    if (size / qint64(kMiB) + 1 > std::llround(FreeMiB(spaceRoot))) return kUnpackNoSpace;

    WorkingFileError openError = WorkingFileError::CannotOpen;
    // Others can't write the meeting file while it is copied; a failure to open is reported with
    // its cause.
    auto in = OpenWorkingFile(path, fmOpenRead | fmShareDenyWrite, &openError);
    if (!in) {
        report(WorkingFileFailure(openError, path));
        return kUnpackFailed;
    }
    m_progress->begin(kProgressOpening, size);
    // fail removes only the working cassette; section or part files written before the failure
    // stay.
    auto fail = [&]() {
        m_progress->end();
        QFile::remove(files.TempFolder() + WorkingFiles::kCassette);
        return kUnpackFailed;
    };

    const auto index = ReadMeetingIndex(*in);
    if (!index) return fail();
    // Offset of the first minutes part; everything before it is the audio (and, when compressed,
    // the footer).
    const qint64 o0 = index->offsets[0];

    // The stream is closed and the old working files removed before new ones are written in their
    // place.
    cassette.closeStream();
    const QString folder = files.TempFolder();
    WorkingFiles::DeleteSectionFiles(folder);
    QFile::remove(folder + WorkingFiles::kCassette);
    QFile::remove(files.FTmpFooterFileName());

    const bool vorbis = cassette.CassTypeIsVorbis();
    qint64 done = 0;
    QByteArray footerBytes;
    // Each created working file is marked hidden.
    auto createWorking = [&](const QString& name) {
        auto f = TryOpenWorkingFile(name, fmCreate);
        if (f) SetHidden(name);
        return f;
    };

    if (!vorbis) {
        auto cas = createWorking(folder + WorkingFiles::kCassette);
        // Uncompressed: the working cassette is the bytes [0, o0) as they stand.
        if (!cas || !copyRange(*in, 0, o0, *cas, *m_progress, done)) return fail();
    } else {
        const qint64 footerAt = FindFooterBefore(*in, o0);
        if (footerAt < 0) return fail();
        // The footer is written last: working files that a crash left in the
        // middle of this never name sections whose files are not whole.
        if (!in->seek(footerAt)) return fail();
        footerBytes = in->read(o0 - footerAt);
        if (footerBytes.size() != o0 - footerAt) return fail();
        QBuffer footer(&footerBytes);
        footer.open(QIODevice::ReadOnly);
        const auto table = ReadSectionTable(footer, true);
        if (!table) return fail();
        // Section n is the first record numbered n; the sections run 1, 2, ...
        // up to the first number the footer lacks.
        auto numbered = [&](int n) -> const SectionRecord* {
            for (const SectionRecord& r : table->records)
                if (r.number == n) return &r;
            return nullptr;
        };
        int copied = 0;
        // For example, records numbered 1, 2 and 4 give two section files, and the count becomes
        // 2.
        for (int n = 1;; ++n) {
            const SectionRecord* r = numbered(n);
            if (!r) break;
            // A record must start at 0 or later, not end before it starts, and end no later than
            // the footer; otherwise the unpack fails.
            if (r->start < 0 || r->end < r->start || r->end > footerAt) return fail();
            auto section = createWorking(folder + WorkingFiles::sectionFileName(n));
            if (!section || !copyRange(*in, r->start, qint64(r->end) - r->start, *section, *m_progress, done))
                return fail();
            copied = n;
        }
        cassette.SectionCount = copied;
        // The current message is 1 when there is any section, else 0.
        cassette.setRawMessageNumber(copied > 0 ? 1 : 0);
    }

    const QStringList parts = files.minutesPartFiles();
    // Parts are copied only when there are exactly five; part i is the range its index gives.
    for (int i = 0; i < 5 && parts.size() == 5; ++i) {
        auto part = createWorking(parts[i]);
        if (!part || !copyRange(*in, index->partStart(i), index->partEnd(i) - index->partStart(i), *part,
                                *m_progress, done))
            return fail();
    }
    if (vorbis) {
        auto footer = createWorking(files.FTmpFooterFileName());
        // The footer must be written whole and flushed, or the unpack fails.
        if (!footer || footer->write(footerBytes) != footerBytes.size() || !footer->flush()) return fail();
    }

    // Progress is set to the full size, since the index bytes are never copied.
    m_progress->advance(size);
    m_progress->end();
    state.Modified = false;
    cassette.VorbisRateStale = true;
    return kUnpacked;
}

bool MeetingDocument::ValidateCassette() {
    state.LockedForRecording = false;
    // The cassette size is recorded before either branch, so after an unusable table it is the
    // rejected cassette's size.
    const Cassette::TableCheck check = cassette.ReadTableAfterOpen();
    m_openedCassetteSize = cassette.CassetteSize();
    // An unusable table is reported under the file name and replaced by an empty cassette at 44100
    // Hz of the kind for new files. The minutes are still loaded, and setOrigin counts the
    // replacement.
    if (!check.valid) {
        report({DocumentErrorKind::CorruptTable, QFileInfo(state.CurrentQLNFile).fileName()});
        cassette.closeStream();
        cassette.SampleRate = 44100;
        state.CassetteIn = true;
        cassette.CreateEmpty(state.NewFilesAreOgg);
        minutes.LoadMinutes();
        setOrigin(MeetingOrigin::FileWithoutTable);
        return false;
    }
    // An irregular table is kept, but recording is locked.
    if (check.irregular) state.LockedForRecording = true;
    state.CassetteIn = true;
    minutes.LoadMinutes();
    if (cassette.SectionCount > 0) {
        // Start where the first section starts (it is 0 unless earlier audio
        // was deleted without packing).
        cassette.setCurrentPos(cassette.MessageStart());
    } else {
        cassette.resetCounters();
    }
    cassette.VorbisRateStale = true;
    // A compressed cassette is reopened on its working cassette file.
    if (cassette.isVorbis()) cassette.reopenIfExists(files.FTmpCassetteFileName());
    setOrigin(MeetingOrigin::File);
    writeFormatSettings();
    return true;
}

QString MeetingDocument::driveText(const QString& path) const {
    return volumes().mountPoint(path);
}

SaveResult MeetingDocument::SaveMeeting(const QString& path, Kind kind) {
    Collecting collecting(*this);
    SaveResult result;
    // A read-only target is refused before packing, with NotSaved and the error.
    if (IsReadOnlyMedium(QFileInfo(path).absolutePath())) {
        report({DocumentErrorKind::ReadOnlyMedium, {}});
        result.errors = collecting.take();
        return result;
    }
    const int r = PackMeeting(path, kind);
    const QString drive = driveText(path);
    switch (r) {
        case kPacked:
            // A text-only save leaves the cassette kind override in place.
            if (kind != kTextOnly) state.CassetteKindOverride = 0;
            result.outcome = SaveResult::Saved;
            break;
        case kPackedByMoving:
            report({DocumentErrorKind::SavedByMoving, drive});
            // The working cassette or sections now live in the saved file, so the meeting is
            // replaced by a new empty one.
            replaceByNewMeeting();
            result.outcome = SaveResult::SavedAndClosed;
            break;
        case kPackNoRoom:
            result.outcome = SaveResult::LowSpace;
            result.drive = drive;
            break;
        default:
            result.outcome = SaveResult::Failed;
            break;
    }
    result.errors = collecting.take();
    return result;
}

int MeetingDocument::PackMeeting(const QString& path, Kind kind) {
    // The minutes fields are written to their part files, so the pack takes them as they are now.
    minutes.WriteMinutes();
    return PackWorkingFiles(path, kind);
}

int MeetingDocument::PackWorkingFiles(const QString& path, Kind kind) {
    cassette.closeStream();
    const bool vorbis = cassette.CassTypeIsVorbis();
    const QStringList parts = files.minutesPartFiles();

    // A text-only save writes only 8 audio bytes: the table marker and the format word.
    const qint64 cassetteBytes = kind == kTextOnly ? 8 : cassette.CassetteSize();
    const qint64 needed =
        cassetteBytes + (kind == kAudioOnly ? 0 : minutes.MinutesPartsSize()) + kMeetingIndexSize;
    const double freeMiB = FreeMiB(QFileInfo(path).absolutePath());
    // enough uses the same rule as UnpackMeeting: needed in whole MiB plus one at most the free
    // MiB, rounded.
    const bool enough = needed / qint64(kMiB) + 1 <= std::llround(freeMiB);
    // Without room for a copy, compressed audio can still be saved when the section files fit,
    // since each is deleted once it is copied. Uncompressed audio is never refused here: its
    // cassette is moved instead.
    const bool fit = enough || !vorbis || cassette.SectionFilesFit(std::llround(freeMiB * kMiB));
    if (kind != kTextOnly && !enough && vorbis && !fit) return kPackNoRoom;

    const QString partial = partialName(path);
    QFile::remove(partial);
    // Moving applies only to an uncompressed cassette, outside text-only saves, when there is not
    // enough room.
    const bool moveCassette = kind != kTextOnly && !enough && !vorbis;
    const QString workingCassette = files.TempFolder() + WorkingFiles::kCassette;
    const qint64 workingCassetteSize = FileSize(workingCassette);

    std::unique_ptr<QFile> out;
    if (moveCassette) {
        // Too little room for a copy: the working cassette itself becomes the
        // start of the new file (it must lie on the same volume for that).
        if (!ReplaceFile(workingCassette, partial)) return kPackNoRoom;
        // When the moved file can't be reopened, it is renamed back and nothing has changed.
        out = TryOpenWorkingFile(partial, fmOpenReadWrite);
        if (!out) {
            ReplaceFile(partial, workingCassette);
            return kPackNoRoom;
        }
        // Writing continues after the moved cassette's bytes.
        out->seek(out->size());
    } else {
        out = TryOpenWorkingFile(partial, fmCreate);
        if (!out) {
            // A target that can't be created is reported and returns kPackNoRoom.
            report({DocumentErrorKind::CannotCreateFile, path});
            return kPackNoRoom;
        }
    }

    m_progress->begin(kProgressSaving, needed);
    // Moved cassette bytes already count as done.
    qint64 done = moveCassette ? workingCassetteSize : 0;
    // Sections already consumed into the new file when space is short.
    struct Consumed {
        QString file;
        qint64 start, end;
    };
    std::vector<Consumed> consumed;
    bool footerConsumed = false;
    qint64 footerStart = 0;

    // Puts back what a failed save took from the working files.
    auto failed = [&]() {
        m_progress->end();
        // A moved cassette is cut back to its own size and renamed back to its working name.
        if (moveCassette) {
            out->resize(workingCassetteSize);
            out.reset();
            ReplaceFile(partial, workingCassette);
        } else {
            bool restored = true;
            // Undone in the reverse order of consumption: the footer first, then the sections from
            // the last. Each one's bytes are read back from the partial file into its own file,
            // and the partial file is cut before them. The first failed restore stops the rest.
            if (footerConsumed) {
                out->seek(footerStart);
                QFile footer(files.FTmpFooterFileName());
                restored = OpenOwnQFile(footer, OwnOpen::Replace) &&
                           footer.write(out->read(out->size() - footerStart)) >= 0;
                out->resize(footerStart);
            }
            for (auto it = consumed.rbegin(); it != consumed.rend() && restored; ++it) {
                out->seek(it->start);
                QFile section(it->file);
                const QByteArray bytes = out->read(it->end - it->start);
                restored = OpenOwnQFile(section, OwnOpen::Replace) && section.write(bytes) == bytes.size() &&
                           section.flush();
                out->resize(it->start);
            }
            out.reset();
            // Without a full restore the partial file is the only copy left.
            if (restored) QFile::remove(partial);
        }
        return kPackFailed;
    };

    if (kind == kTextOnly) {
        if (out->write(Le32(kTableMarker) + Le32(cassette.formatWord())) != 8) return failed();
    } else if (!vorbis) {
        if (!moveCassette && !copyFileInto(workingCassette, *out, *m_progress, done)) return failed();
    } else {
        // Each section is appended and its record set to its range in the new file. When room is
        // short, the section is flushed, then its working file is deleted and noted for a restore.
        for (int n = 1; n <= cassette.SectionCount; ++n) {
            const QString file = files.TempFolder() + WorkingFiles::sectionFileName(n);
            const qint64 start = out->pos();
            if (!copyFileInto(file, *out, *m_progress, done)) return failed();
            const qint64 end = out->pos();
            if (!cassette.SetRecordRange(n, start, end)) return failed();
            if (!enough) {
                if (!out->flush()) return failed();
                consumed.push_back({file, start, end});
                QFile::remove(file);
            }
        }
        // The footer follows the last section; when room is short it is consumed the same way.
        footerStart = out->pos();
        if (!copyFileInto(files.FTmpFooterFileName(), *out, *m_progress, done)) return failed();
        if (!enough) {
            if (!out->flush()) return failed();
            footerConsumed = true;
            QFile::remove(files.FTmpFooterFileName());
        }
    }

    qint32 offsets[5];
    for (int i = 0; i < 5; ++i) {
        // Each offset is the position before part i. A skipped part (audio-only, or a missing
        // file) gives the next offset the same value, an empty part.
        offsets[i] = qint32(out->pos());
        if (kind != kAudioOnly && parts.size() == 5 && QFileInfo::exists(parts[i]) &&
            !copyFileInto(parts[i], *out, *m_progress, done))
            return failed();
    }
    // The index is the marker and the five offsets, little-endian, flushed to disk before the
    // rename.
    QByteArray index = Le32(kIndexMarker);
    for (qint32 o : offsets) index += Le32(quint32(o));
    if (out->write(index) != index.size() || !flushToDisk(*out)) return failed();
    out.reset();
    if (!ReplaceFile(partial, path)) {
        // When the rename fails, the partial file is reopened so failed() can restore; if it can't
        // be reopened, nothing is restored and the partial file stays.
        out = TryOpenWorkingFile(partial, fmOpenReadWrite);
        if (out) return failed();
        return kPackFailed;
    }
    m_progress->advance(needed);
    m_progress->end();
    // A copy for e-mail leaves the meeting's own changes unsaved.
    if (kind == kComplete) state.Modified = false;
    cassette.VorbisRateStale = true;
    // Any save that consumed working files while room was short reports kPackedByMoving,
    // compressed sections included.
    return (!enough && kind != kTextOnly) ? kPackedByMoving : kPacked;
}

QStringList MeetingDocument::ExportWorkingFiles() {
    QStringList exported;
    const QString folder = files.TempFolder();
    // Section numbers are padded to the width of the count: with 12 sections the names run
    // Section_01.ogg to Section_12.ogg.
    const int digits = QString::number(cassette.SectionCount).size();
    cassette.closeStream();
    // A missing source is skipped, an existing target is removed first, and a failed rename is
    // left out of the result without an error.
    auto exportAs = [&](const QString& from, const QString& to) {
        if (!QFileInfo::exists(from)) return;
        QFile::remove(to);
        if (QFile::rename(from, to)) {
            ClearAttributes(to);
            exported << to;
        }
    };
    for (int n = 1; n <= cassette.SectionCount; ++n)
        exportAs(folder + WorkingFiles::sectionFileName(n),
                 folder + QStringLiteral("Section_%1.ogg").arg(n, digits, 10, QLatin1Char('0')));
    static const char* const kNames[5] = {"Strings.rtf", "Present.rtf", "Agenda.rtf", "Action.rtf",
                                          "Closure.rtf"};
    const QStringList parts = files.minutesPartFiles();
    // Parts take the fixed names in order, at most five.
    for (int i = 0; i < parts.size() && i < 5; ++i) exportAs(parts[i], folder + QLatin1String(kNames[i]));
    return exported;
}

}  // namespace quillon
