/*
 * Builds the compress and decompress dialog by hand at fixed pixel positions: a rate list, a
 * quality panel with a 0 to 10 slider, and a bottom panel with two read-out labels and OK and
 * Cancel. The constructor creates every widget at its design place, swaps in the language texts,
 * then hides or moves panels depending on whether the cassette is compressed or at 11,025 Hz, and
 * finally sizes the dialog to the bottom panel. Callers read selectedRate and quality after exec.
 * The read-out labels are rebuilt from the prefix and unit fields whenever the slider or the
 * selected row changes.
 */
#include "ui/compress_dialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <algorithm>

#include "ui/skin_widgets.h"

namespace quillon {

namespace {

constexpr int kMargin = 8;
constexpr int kClientWidth = 250;
// Every child spans 250 - 2 * 8 = 234 pixels.
constexpr int kInnerWidth = kClientWidth - 2 * kMargin;
constexpr int kVisibleRows = 6;
constexpr int kSliderHeight = 24;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;

// The first pixel row below a widget, used to stack each panel under the one above it.
int bottomOf(const QWidget* w) {
    return w->y() + w->height();
}

}  // namespace

CompressDialog::CompressDialog(const QString& caption, int cassetteRate, bool compressed, int defaultQuality,
                               const QStringList& languageSection, const CommonCaptions& buttons,
                               QWidget* parent)
    : QDialog(parent),
      m_cassetteRate(cassetteRate),
      // The labels' design texts, "Sample Rate: 44100 Hz" and "Quality Level: 3".
      m_ratePrefix(QStringLiteral("Sample Rate: ")),
      m_rateUnit(QStringLiteral(" Hz")),
      m_qualityPrefix(QStringLiteral("Quality Level: ")),
      m_openHelp([] { OpenHelpPage(); }) {
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const int line = fontMetrics().height();

    m_label1 = new QLabel(QStringLiteral("Change Sample Rate:"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setGeometry(kMargin, kMargin, kInnerWidth, line);

    m_srListBox = new QListWidget(this);
    m_srListBox->setObjectName(QStringLiteral("SRListBox"));
    m_srListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    // Six rows of line + 4 plus 4 pixels; with a 16-pixel font line that is 6 * 20 + 4 = 124.
    m_srListBox->setGeometry(kMargin, bottomOf(m_label1) + 4, kInnerWidth, kVisibleRows * (line + 4) + 4);

    m_qlPanel = new QWidget(this);
    m_qlPanel->setObjectName(QStringLiteral("QLPanel"));
    m_label3 = new QLabel(QStringLiteral("Compression Quality:"), m_qlPanel);
    m_label3->setObjectName(QStringLiteral("Label3"));
    m_label3->setGeometry(0, 0, kInnerWidth, line);
    auto* low = new QLabel(QStringLiteral("0"), m_qlPanel);
    low->setGeometry(0, line + 4, 16, kSliderHeight);
    m_qlSlider = new QSlider(Qt::Horizontal, m_qlPanel);
    m_qlSlider->setObjectName(QStringLiteral("QLSlider"));
    m_qlSlider->setRange(0, 10);
    m_qlSlider->setSingleStep(1);
    m_qlSlider->setPageStep(1);
    m_qlSlider->setTickPosition(QSlider::TicksBelow);
    m_qlSlider->setTickInterval(1);
    m_qlSlider->setValue(3);
    // The slider starts past the "0" label and leaves room for the "10" label: 234 - 48 = 186
    // pixels wide.
    m_qlSlider->setGeometry(20, line + 4, kInnerWidth - 48, kSliderHeight);
    auto* high = new QLabel(QStringLiteral("10"), m_qlPanel);
    high->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    high->setGeometry(kInnerWidth - 24, line + 4, 24, kSliderHeight);
    low->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_qlPanel->setGeometry(kMargin, bottomOf(m_srListBox) + kMargin, kInnerWidth, line + 4 + kSliderHeight);

    m_bottomPanel = new QWidget(this);
    m_bottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    m_srLabel = new QLabel(QStringLiteral("Sample Rate: 44100 Hz"), m_bottomPanel);
    m_srLabel->setObjectName(QStringLiteral("SRLabel"));
    m_srLabel->setGeometry(0, 0, kInnerWidth, line);
    m_qlLabel = new QLabel(QStringLiteral("Quality Level: 3"), m_bottomPanel);
    m_qlLabel->setObjectName(QStringLiteral("QLLabel"));
    m_qlLabel->setGeometry(0, line + 2, kInnerWidth, line);
    m_btnOk = new QPushButton(buttons.ok, m_bottomPanel);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    m_btnOk->setDefault(true);
    // OK and Cancel sit on either side of the middle with 8 pixels between them: OK at 117 - 80 -
    // 4 = 33, Cancel at 121.
    m_btnOk->setGeometry(kInnerWidth / 2 - kButtonWidth - 4, 2 * line + 10, kButtonWidth, kButtonHeight);
    m_btnCancel = new QPushButton(buttons.cancel, m_bottomPanel);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->setGeometry(kInnerWidth / 2 + 4, 2 * line + 10, kButtonWidth, kButtonHeight);
    m_bottomPanel->setGeometry(kMargin, bottomOf(m_qlPanel) + kMargin, kInnerWidth,
                               2 * line + 10 + kButtonHeight);
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Runs before showRate and showQuality so the first read-out texts already use the translated
    // prefix and unit.
    applyLanguage(languageSection);

    if (compressed) {
        // Decompressing: only the rate is chosen.
        m_qlPanel->hide();
        m_qlLabel->hide();
        fillRates();
        // With the quality panel hidden, the bottom panel moves up directly under the list.
        m_bottomPanel->move(kMargin, bottomOf(m_srListBox) + kMargin);
    } else if (cassetteRate == 11025) {
        // Nothing lies below 11,025 Hz: only the quality is chosen.
        m_label1->hide();
        m_srListBox->hide();
        // The quality panel takes over the hidden list's place, one margin higher than the list's
        // top.
        m_qlPanel->move(kMargin, m_srListBox->y() - kMargin);
        m_bottomPanel->move(kMargin, bottomOf(m_qlPanel) + kMargin);
    } else {
        fillRates();
    }
    // The height follows whichever layout branch ran, plus 16 pixels below the buttons.
    setFixedSize(kClientWidth, bottomOf(m_bottomPanel) + 16);

    // Out-of-range defaults are clamped, so 12 becomes 10 and -1 becomes 0; the valueChanged
    // connection comes later, which is why showQuality is called by hand next.
    m_qlSlider->setValue(std::clamp(defaultQuality, 0, 10));
    showQuality(m_qlSlider->value());
    // The read-out starts at the cassette's own rate because fillRates chose its row before the
    // row signal was connected.
    showRate(cassetteRate);
    connect(m_qlSlider, &QSlider::valueChanged, this, &CompressDialog::showQuality);
    connect(m_srListBox, &QListWidget::currentRowChanged, this, [this](int row) {
        // The bounds check skips the -1 the list reports when it is cleared or has no current row.
        if (row >= 0 && row < m_rows.size()) showRate(m_rows[row].rate);
    });
}

void CompressDialog::applyLanguage(const QStringList& lines) {
    // With eight or fewer lines the English design texts stay; indices 1 to 3 are never read.
    if (lines.size() <= kLanguageLinesAbove) return;
    m_label1->setText(lines[0]);
    m_label3->setText(lines[4]);
    // Spaces are added so the pieces join as, for example, "Sample Rate:" + " " + "22050" + " " +
    // "Hz".
    m_ratePrefix = lines[5] + u' ';
    m_rateUnit = u' ' + lines[6];
    m_qualityPrefix = lines[7] + u' ';
}

void CompressDialog::fillRates() {
    // The offered rows depend on the cassette's rate.
    m_rows = OfferedRateRows(m_cassetteRate);
    m_srListBox->clear();
    for (const RateRow& row : m_rows) m_srListBox->addItem(row.text);
    // The list ends at the cassette's own rate; a rate between two rows
    // selects the row above it, the last one.
    const int own = RateRowIndex(m_rows, m_cassetteRate);
    m_srListBox->setCurrentRow(own >= 0 ? own : int(m_rows.size()) - 1);
}

int CompressDialog::selectedRate() const {
    const int row = m_srListBox->currentRow();
    // A current row that has been deselected counts as no choice, so the cassette's own rate is
    // returned.
    if (row < 0 || row >= m_rows.size() || !m_srListBox->item(row)->isSelected()) return m_cassetteRate;
    return m_rows[row].rate;
}

int CompressDialog::quality() const {
    return m_qlSlider->value();
}

void CompressDialog::showRate(int rate) {
    m_srLabel->setText(m_ratePrefix + QString::number(rate) + m_rateUnit);
}

void CompressDialog::showQuality(int level) {
    m_qlLabel->setText(m_qualityPrefix + QString::number(level));
}

void CompressDialog::keyPressEvent(QKeyEvent* event) {
    // Help keys are consumed here and never reach QDialog.
    if (IsHelpKey(event)) {
        if (m_openHelp) m_openHelp();
        return;
    }
    QDialog::keyPressEvent(event);  // Escape cancels, Enter is OK
}

}  // namespace quillon
