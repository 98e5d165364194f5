// The audio editor's cut and its undo, on the current section of either
// cassette kind. The working files change only by renames of complete,
// flushed files: the new cassette (or section file) is written beside as
// "~$ovqln.cut" and renamed over it, so a crash or a full disk leaves the
// old or the new cassette, each with a table that matches its audio.
#pragma once

#include <QString>

#include "platform/progress.h"

namespace quillon {

class Cassette;
class MeetingDocument;

// What a cut removes: bytes of the cassette (uncompressed) or raw bytes of
// the section's Ogg file (compressed).
struct CutRange {
    qint64 begin = 0;
    qint64 end = 0;
    bool atStart = false;  // from the section's start (compressed: one split keeps the tail)
    bool atEnd = false;    // to the section's end (compressed: one split keeps the head)
    // Compressed: the exact samples of the section's stream the cut removes,
    // [beginSample, endSample); -1 when only the raw bytes are known (the
    // samples are then those the pages at begin and end start with).
    qint64 beginSample = -1;
    qint64 endSample = -1;
};

// Uncompressed: messageStart + trunc(bytes per second × time), each rounded
// down to a whole sample frame counted from messageStart and kept within
// [messageStart, messageEnd].
CutRange PcmCutRange(double beginTime, double endTime, qint64 messageStart, qint64 messageEnd, int sampleRate,
                     int channels, int bitsPerSample);
// Compressed: trunc(Ogg bytes per second × time) within [0, fileSize]; at the
// end when endTime reaches totalTime or lies before beginTime. No samples.
CutRange OggCutRange(double beginTime, double endTime, double totalTime, double oggBytesPerSecond,
                     qint64 fileSize);
// The range of the current section of c for the editor's marker times;
// compressed, with the samples at those times.
CutRange CutRangeFor(Cassette& c, double beginTime, double endTime, double totalTime);

// The last cut, which an undo can put back once.
class CutUndo {
public:
    enum class Kind { None, Pcm, Ogg };

    // Undo data of the last cut, in the temporary folder.
    static inline const QString kPcmUndoFile = QStringLiteral("~$ovqln.unp");
    static inline const QString kOggUndoFile = QStringLiteral("~$ovqln.uno");

    Kind kind() const { return m_kind; }
    qint64 cutBegin() const { return m_begin; }
    qint64 cutEnd() const { return m_end; }
    int section() const { return m_section; }
    bool isSet() const { return m_kind != Kind::None; }
    // A cut was made and its undo data lies in folder.
    bool canUndo(const QString& tempFolder) const;

    void set(Kind kind, qint64 begin, qint64 end, int section) {
        m_kind = kind;
        m_begin = begin;
        m_end = end;
        m_section = section;
    }
    void clear() { set(Kind::None, 0, 0, 0); }

private:
    Kind m_kind = Kind::None;
    qint64 m_begin = 0;
    qint64 m_end = 0;
    int m_section = 0;
};

enum class CutError {
    None,
    NoSection,     // no current section
    InvalidRange,  // the range is empty or leaves the current section
    NoUndo,        // nothing to undo, or its undo data is gone
    CannotOpen,    // a working file is missing or does not open
    CannotCreate,  // a new working file cannot be created
    WriteFailed,   // writing failed (a full disk, an I/O error)
    SplitFailed,   // the compressed section could not be split there
    MergeFailed,   // its pieces could not be joined
    NotAsAsked,    // the new section would not be the old one less the range
};

struct CutResult {
    CutError error = CutError::None;
    QString file;  // the working file concerned, when there is one

    bool ok() const { return error == CutError::None; }
    explicit operator bool() const { return ok(); }
};

// Cuts range out of the current section of doc's cassette. Uncompressed: the
// records after the section move back by the cut's length, the section's end
// too. Compressed: the cut is sample-exact. From the start or to the end the
// section file is split without decoding (the stream is trimmed there);
// a cut in the middle, where a stream can't be trimmed, decodes the section
// and encodes what is kept anew at the meeting's quality. Its record gets
// start 0 and end the new size. A result that is not the section less the
// range (within 10 ms) is never written: NotAsAsked. The cassette's MessageEnd and
// position (the cut's begin) follow; an open cassette stream is reopened.
// On success undo holds the cut and its undo data is in place (the previous
// one replaced); on failure the cassette, undo and its data are unchanged.
CutResult CutSection(MeetingDocument& doc, const CutRange& range, CutUndo& undo,
                     ProgressSink* progress = nullptr);

// Puts the last cut back (exact bytes of an uncompressed cassette, the
// section's old file of a compressed one); the undo data is used up and undo
// cleared. NoUndo when undo does not belong to the current section.
CutResult UndoLastCut(MeetingDocument& doc, CutUndo& undo, ProgressSink* progress = nullptr);

}  // namespace quillon
