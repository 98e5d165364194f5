// The progress window (`TChangeClothes`): a small tool window above the
// others with one gauge and a caption picked from 20 indexed texts, which the
// language file's "Change" section replaces. Long file operations report to
// it through ProgressSink.
#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include "platform/progress.h"

namespace quillon {

class Gauge;

class ProgressWindow : public QWidget, public ProgressSink {
    Q_OBJECT
public:
    static constexpr int kCaptionCount = 20;
    // The gauge's design colour (orange); most callers choose blue.
    static inline const QColor kDefaultGaugeColour{0xFF, 0x80, 0x00};

    // "Loading...", "Preparing...", ... "Exporting Section #%1", by ProgressCaption.
    static const QStringList& BuiltInCaptions();

    // changeSection: the lines of the "Change" section, all taken; empty (no
    // language file, or no such section) gives the built-in captions.
    explicit ProgressWindow(const QStringList& changeSection = {}, QWidget* parent = nullptr);

    // Range 0..maximum at 0, the caption of captionIndex with its "%1" filled
    // with arg (when given), and the window shown and painted at once.
    void begin(int captionIndex, qint64 maximum, const QString& arg = QString()) override;
    void advance(qint64 position) override;
    // Fills the gauge and hides the window.
    void end() override;

    void setRange(qint64 minimum, qint64 maximum);
    void setProgress(qint64 position);
    void setGaugeColour(const QColor& colour);
    // The caption of index, as stored or with the first "%1" replaced by
    // value; false, leaving the caption as it is, when the list has no text there.
    bool setCaption(int index, const QString& value = QString());
    // Shows the window centred over its parent (or the screen) without
    // taking the focus, and paints it before returning.
    void showNow();

    QString caption() const { return windowTitle(); }
    const QStringList& captions() const { return m_captions; }
    Gauge* gauge() const { return m_gauge; }

private:
    QStringList m_captions;
    Gauge* m_gauge;
};

}  // namespace quillon
