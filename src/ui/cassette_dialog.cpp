/*
 * Builds the dialog that picks the sound format of a new meeting file: sample rate, channel count,
 * bit depth, PCM or Ogg Vorbis, and an Ogg quality level from 0 to 10. The constructor lays out
 * the controls with English texts, lets applyLanguage replace some of them, then has preset load
 * the current format into the controls. format() reads the controls back into a NewMeetingFormat.
 * While the dialog is open, only the slider's number label and its enabled state change, through
 * connections made after preset.
 */
#include "ui/cassette_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "document/section_table.h"
#include "ui/skin_widgets.h"

namespace quillon {

namespace {

// A tool window that stays on top and has only a title and a close button.
constexpr Qt::WindowFlags kToolWindow =
    Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;

// The object name makes the button findable by name, for example through findChild.
QRadioButton* radio(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

QLabel* label(const char* name, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

}  // namespace

// Keeps the order of kRecQualityRates and drops each rate that IsAcceptedTableRate refuses, so the
// list can be empty.
QList<int> CassetteDialog::OfferedRates() {
    QList<int> rates;
    for (const int rate : MeetingDocument::kRecQualityRates)
        if (IsAcceptedTableRate(rate)) rates.append(rate);
    return rates;
}

// Rates from 1000 up get a thousands comma and a three-digit remainder: 44100 becomes "44,100 Hz"
// and 8000 becomes "8,000 Hz", while 500 stays "500 Hz".
QString CassetteDialog::RateText(int rate) {
    const QString ones = QString::number(rate % 1000).rightJustified(3, u'0');
    return rate >= 1000 ? QString::number(rate / 1000) + u',' + ones + QStringLiteral(" Hz")
                        : QString::number(rate) + QStringLiteral(" Hz");
}

CassetteDialog::CassetteDialog(const NewMeetingFormat& current, const QStringList& languageSection,
                               const CommonCaptions& buttons, QWidget* parent)
    : QDialog(parent, kToolWindow), m_openHelp([] { OpenHelpPage(); }) {
    setWindowTitle(QStringLiteral("Select Quality"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* root = new QVBoxLayout(this);

    m_label1 = label("Label1", QStringLiteral("New Meeting file Sound Quality:"), this);
    root->addWidget(m_label1);

    auto* format = new QGridLayout;
    format->addWidget(label("Label6", QStringLiteral("Sample rate:"), this), 0, 0);
    m_tapeFreq = new QComboBox(this);
    m_tapeFreq->setObjectName(QStringLiteral("TapeFreq"));
    // Each item carries its rate as item data, which preset looks up with findData and format
    // reads back with currentData.
    for (const int rate : OfferedRates()) m_tapeFreq->addItem(RateText(rate), rate);
    format->addWidget(m_tapeFreq, 0, 1, 1, 2);
    m_rbMonoQ = radio("rbMonoQ", QStringLiteral("Mono"), this);
    m_rbStereoQ = radio("rbStereoQ", QStringLiteral("Stereo"), this);
    format->addWidget(m_rbMonoQ, 1, 1);
    format->addWidget(m_rbStereoQ, 1, 2);
    m_rb8Q = radio("rb8Q", QStringLiteral("8-bit"), this);
    m_rb16Q = radio("rb16Q", QStringLiteral("16-bit"), this);
    format->addWidget(m_rb8Q, 2, 1);
    format->addWidget(m_rb16Q, 2, 2);
    root->addLayout(format);

    // Three pairs of radio buttons share one parent: each pair is its own choice.
    auto* channels = new QButtonGroup(this);
    channels->addButton(m_rbMonoQ);
    channels->addButton(m_rbStereoQ);
    auto* bits = new QButtonGroup(this);
    bits->addButton(m_rb8Q);
    bits->addButton(m_rb16Q);
    auto* kind = new QButtonGroup(this);

    m_rbPCM = radio("rbPCM", QStringLiteral("Uncompressed audio data (PCM)"), this);
    m_rbOGG = radio("rbOGG", QStringLiteral("Compressed audio data (Ogg Vorbis)"), this);
    kind->addButton(m_rbPCM);
    kind->addButton(m_rbOGG);
    root->addWidget(m_rbPCM);
    root->addWidget(m_rbOGG);

    m_label2 = label("Label2", QStringLiteral("Compressed audio Quality Level:"), this);
    m_labOggQuality = label("labOggQuality", QString(), this);
    auto* qualityHead = new QHBoxLayout;
    qualityHead->addWidget(m_label2);
    qualityHead->addWidget(m_labOggQuality);
    qualityHead->addStretch(1);
    root->addLayout(qualityHead);

    auto* slider = new QHBoxLayout;
    slider->addWidget(label("Label3", QStringLiteral("0"), this));
    m_sldOggQuality = new QSlider(Qt::Horizontal, this);
    m_sldOggQuality->setObjectName(QStringLiteral("sldOggQuality"));
    m_sldOggQuality->setRange(0, 10);
    m_sldOggQuality->setSingleStep(1);
    m_sldOggQuality->setPageStep(1);
    m_sldOggQuality->setTickPosition(QSlider::TicksBelow);
    m_sldOggQuality->setTickInterval(1);
    slider->addWidget(m_sldOggQuality, 1);
    slider->addWidget(label("Label4", QStringLiteral("10"), this));
    root->addLayout(slider);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_btnOk = new QPushButton(buttons.ok, this);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    m_btnOk->setDefault(true);
    m_btnCancel = new QPushButton(buttons.cancel, this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    row->addWidget(m_btnOk);
    row->addWidget(m_btnCancel);
    row->addStretch(1);
    root->addLayout(row);
    // The dialog keeps the size of its layout and cannot be resized.
    root->setSizeConstraint(QLayout::SetFixedSize);

    applyLanguage(languageSection);
    preset(current);

    // These connections come after preset, so preset's setValue and setChecked do not fire them;
    // that is why preset sets the label and calls showKind itself.
    connect(m_sldOggQuality, &QSlider::valueChanged, this,
            [this](int level) { m_labOggQuality->setText(QString::number(level)); });
    connect(m_rbOGG, &QRadioButton::toggled, this, &CassetteDialog::showKind);
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CassetteDialog::applyLanguage(const QStringList& lines) {
    if (lines.size() < kMinimumLines) return;
    setWindowTitle(lines[0]);
    m_label1->setText(lines[1]);
    m_rbPCM->setText(lines[5]);
    m_rbOGG->setText(lines[6]);
    m_label2->setText(lines[7]);
}

void CassetteDialog::preset(const NewMeetingFormat& current) {
    const int row = m_tapeFreq->findData(current.sampleRate);
    // An unknown rate selects kFallbackRate's row. If that rate is not offered either, the index
    // becomes -1, nothing is selected, and format() then reports kFallbackRate.
    m_tapeFreq->setCurrentIndex(row >= 0 ? row : m_tapeFreq->findData(kFallbackRate));
    (current.channels == 1 ? m_rbMonoQ : m_rbStereoQ)->setChecked(true);
    (current.bitsPerSample == 8 ? m_rb8Q : m_rb16Q)->setChecked(true);
    (current.ogg ? m_rbOGG : m_rbPCM)->setChecked(true);
    // Out-of-range levels are pinned, so 12 shows as 10 and -1 as 0.
    m_sldOggQuality->setValue(std::clamp(current.oggQuality, 0, 10));
    m_labOggQuality->setText(QString::number(m_sldOggQuality->value()));
    showKind();
}

void CassetteDialog::showKind() {
    // The quality level means something only for a compressed cassette.
    m_sldOggQuality->setEnabled(m_rbOGG->isChecked());
}

NewMeetingFormat CassetteDialog::format() const {
    NewMeetingFormat f;
    const QVariant rate = m_tapeFreq->currentData();
    // The data is invalid when no row is selected, for example when no rate was offered.
    f.sampleRate = rate.isValid() ? rate.toInt() : kFallbackRate;
    // preset checks one button of each pair, so the result is always 1 or 2 channels and 8 or 16
    // bits.
    f.channels = m_rbStereoQ->isChecked() ? 2 : 1;
    f.bitsPerSample = m_rb16Q->isChecked() ? 16 : 8;
    f.ogg = m_rbOGG->isChecked();
    // The level is returned even for PCM, while the slider is disabled.
    f.oggQuality = m_sldOggQuality->value();
    return f;
}

void CassetteDialog::keyPressEvent(QKeyEvent* event) {
    // Help keys are consumed here and never reach QDialog's handling.
    if (IsHelpKey(event)) {
        if (m_openHelp) m_openHelp();
        return;
    }
    QDialog::keyPressEvent(event);  // Escape cancels, Enter is OK
}

}  // namespace quillon
