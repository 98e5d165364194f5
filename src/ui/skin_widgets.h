// The small skinned controls: picture buttons and the logo, invisible mouse
// regions, the level trace, the font list, the skin's labels, and opening web
// pages and the help page in the user's browser.
#pragma once

#include <QColor>
#include <QFontComboBox>
#include <QPixmap>
#include <QPoint>
#include <QVector>
#include <QWidget>

#include "audio/transport_view.h"

class QLabel;
class QMenu;

namespace quillon {

class SkinSet;

// Opens a web page (or any address the desktop knows how to open) without
// waiting for it; false when the desktop refused it.
bool BrowseWeb(const QString& url);
// The help page: "file://" + ProgramFolder() + "Help/index.html".
QString HelpPageUrl();
bool OpenHelpPage();

// A picture button of the skin: a normal ("M") and an active ("A") picture.
// The widget takes the size of its picture (in device-independent pixels)
// unless it stretches the picture to its own size, as the logo does.
class ImageButton : public QWidget {
    Q_OBJECT
public:
    // When the button shows its active picture by itself: never (the program
    // decides, as for the transport buttons), while the mouse is over it (the
    // menu buttons), or while a mouse button is held on it (Del).
    enum class ActiveOn { Never, Hover, Press };

    explicit ImageButton(QWidget* parent = nullptr);

    void setPictures(const QPixmap& normal, const QPixmap& active);
    // name + "M.bmp" and name + "A.bmp" of the skin, at this widget's pixel ratio.
    void setSkinPictures(const SkinSet& skin, const QString& name);
    // Shows the picture a file name names ("PlayA.bmp", "PAUSEM.BMP"): false
    // when it is neither of the two.
    bool showPictureFile(const QString& fileName);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    QPixmap currentPicture() const { return m_active ? m_activePicture : m_normal; }

    ActiveOn activeOn() const { return m_activeOn; }
    void setActiveOn(ActiveOn mode) { m_activeOn = mode; }
    bool stretch() const { return m_stretch; }
    void setStretch(bool stretch);
    // An address a left click opens in the browser (the logo); the hint is the tooltip.
    void setLink(const QString& url, const QString& hint);
    QString link() const { return m_link; }

signals:
    void clicked();
    void doubleClicked();
    void pressed(Qt::MouseButton button, QPoint globalPos);
    void released(Qt::MouseButton button);
    void entered();
    void left();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void fitToPicture();

    QPixmap m_normal;
    QPixmap m_activePicture;
    QString m_normalName;
    QString m_activeName;
    bool m_active = false;
    ActiveOn m_activeOn = ActiveOn::Never;
    bool m_stretch = false;
    QString m_link;
};

// An invisible clickable rectangle.
class MouseRegion : public QWidget {
    Q_OBJECT
public:
    explicit MouseRegion(QWidget* parent = nullptr);
    // Opened on a context-menu request; none by default.
    void setPopupMenu(QMenu* menu) { m_menu = menu; }

signals:
    void clicked();
    void doubleClicked();
    void pressed(Qt::MouseButton button, QPoint pos);
    void moved(QPoint pos, Qt::MouseButtons buttons);
    void released(Qt::MouseButton button, QPoint pos);
    void entered();
    void left();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QMenu* m_menu = nullptr;
};

// The level trace: the points the transport publishes (already in this
// widget's coordinates) as a line on the skin's background colour.
class LevelTrace : public QWidget {
    Q_OBJECT
public:
    explicit LevelTrace(QWidget* parent = nullptr);

    // GraphicAnalyserBGColor, GraphicAnalyserPlFGColor, GraphicAnalyserRecFGColor.
    void setColours(const QColor& background, const QColor& play, const QColor& record);
    QColor colourOf(TraceColour colour) const;
    // Fewer than two points draw a line across the middle.
    void setTrace(const QVector<QPoint>& points, TraceColour colour);
    const QVector<QPoint>& points() const { return m_points; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background = Qt::black;
    QColor m_play = Qt::green;
    QColor m_record = Qt::red;
    QVector<QPoint> m_points;
    TraceColour m_colour = TraceColour::Play;
};

// The font-name box of the font toolbar (`cmFontName`), each name shown in
// its own font, with a list that may drop down wider than the box.
class FontComboBox : public QFontComboBox {
    Q_OBJECT
public:
    explicit FontComboBox(QWidget* parent = nullptr);
    // ListWidth: the least width of the dropped-down list in pixels.
    int listWidth() const { return m_listWidth; }
    void setListWidth(int width) { m_listWidth = width; }
    void showPopup() override;

private:
    int m_listWidth = 0;
};

// A plain label (the time and section counters) in the skin's font and
// colour, drawn over the background.
void StyleSkinLabel(QLabel& label, const QFont& font, const QColor& colour);

}  // namespace quillon
