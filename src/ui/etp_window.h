// The exact time positioner's window (`TETPForm`): a small tool window with
// a gauge over the current section and a centred label "NN% (mm:ss)". The
// mouse on the gauge, Ctrl+arrows held and the wheel move the position
// through the ExactTimePositioner; a mouse release or letting go of Ctrl
// closes it.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;

namespace quillon {

class ExactTimePositioner;
class Gauge;

class EtpWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize kSize{216, 18};
    static constexpr int kMinimumLines = 1;  // "ETP": the caption

    // section: the language file's "ETP" lines.
    EtpWindow(ExactTimePositioner& positioner, const QStringList& section, QWidget* parent = nullptr);
    ~EtpWindow() override;

    // Where the window stands for the mouse at `cursor` over a counter
    // `counterHeight` high: its top 5 pixels below the cursor plus the
    // counter's height, moved left to fit the screen on the right, and up to
    // the screen height less twice its height when it would leave the bottom.
    static QPoint PlaceAt(QPoint cursor, int counterHeight, QSize size, const QRect& screen);

    Gauge* gauge() const { return m_gauge; }   // ETP
    QLabel* label() const { return m_label; }  // Label1
    ExactTimePositioner& positioner() { return m_positioner; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void refresh();

    ExactTimePositioner& m_positioner;
    Gauge* m_gauge = nullptr;
    QLabel* m_label = nullptr;
};

}  // namespace quillon
