// The progress window as a service: long file operations report to it.
#pragma once

#include <QString>
#include <QtGlobal>

namespace quillon {

// Caption indexes of the progress window's text list.
enum ProgressCaption {
    kProgressLoading = 0,
    kProgressPreparing = 1,
    kProgressCutting = 2,
    kProgressUndoCut = 3,
    kProgressGenerating = 4,
    kProgressCopying = 5,
    kProgressInserting = 6,
    kProgressPacking = 7,
    kProgressOpening = 8,
    kProgressSaving = 9,
    kProgressCompressing = 10,
    kProgressExporting = 11,
    kProgressMerging = 12,
    kProgressConverting = 13,
    kProgressCreating = 14,
    kProgressImporting = 15,
    kProgressDecompressingSection = 16,
    kProgressSplittingSection = 17,
    kProgressExportingFile = 18,
    kProgressExportingSection = 19,
};

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // Shows the window with a caption (its "%1" filled with arg) and a range.
    virtual void begin(int captionIndex, qint64 maximum, const QString& arg = QString()) = 0;
    virtual void advance(qint64 position) = 0;
    virtual void end() = 0;
};

// For work without a window to show it in.
class NoProgress : public ProgressSink {
public:
    void begin(int, qint64, const QString& = QString()) override {}
    void advance(qint64) override {}
    void end() override {}
};

}  // namespace quillon
