/*
 * Builds a borderless, topmost calendar popup: a raised outer frame around a sunken inner frame
 * holding the month calendar, with OK and Cancel below. OK, Enter on a day or a double click
 * accepts. An event filter on the calendar's day grid drops the first double click after the page
 * turns. arrange sizes everything from the calendar's size hint and runs again on every show.
 * PlaceBelow is a pure geometry helper that callers use to position the popup.
 */
#include "ui/date_dialog.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QEvent>
#include <QFrame>
#include <QPushButton>

namespace quillon {

DateDialog::DateDialog(const CommonCaptions& buttons, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Date"));
    m_outer = new QFrame(this);
    m_outer->setFrameShape(QFrame::Panel);
    m_outer->setFrameShadow(QFrame::Raised);
    m_inner = new QFrame(m_outer);
    m_inner->setFrameShape(QFrame::Panel);
    m_inner->setFrameShadow(QFrame::Sunken);
    m_inner->setLineWidth(1);
    m_calendar = new QCalendarWidget(m_inner);
    m_calendar->setObjectName(QStringLiteral("MonthCalendar1"));
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_ok = new QPushButton(buttons.ok, m_outer);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(buttons.cancel, m_outer);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Turning to another month arms the swallowing of the next double click.
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, [this] { m_swallowDoubleClick = true; });
    // The day grid is found by type among the calendar's children; without it no filter is
    // installed and no double click is dropped.
    if (auto* view = m_calendar->findChild<QAbstractItemView*>()) {
        m_days = view->viewport();
        m_days->installEventFilter(this);
    }
    // Enter on a day picks it as well.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    arrange();
}

void DateDialog::setDate(const QDate& date) {
    m_calendar->setSelectedDate(date);
    m_calendar->setCurrentPage(date.year(), date.month());
    // setCurrentPage emits currentPageChanged and arms the flag, so it is cleared again to let the
    // first real double click count.
    m_swallowDoubleClick = false;
}

QDate DateDialog::date() const {
    return m_calendar->selectedDate();
}

QPoint DateDialog::PlaceBelow(const QRect& field, QSize size, const QRect& screen) {
    QPoint at(field.left(), field.bottom() + 1);
    // Example: field bottom 900, height 250, screen bottom 1079 gives 901 + 250 = 1151 > 1080, so
    // the popup goes to field.top() - 250.
    if (at.y() + size.height() > screen.bottom() + 1) at.setY(field.top() - size.height());
    return at;
}

void DateDialog::arrange() {
    const QSize cal = m_calendar->sizeHint();
    m_calendar->resize(cal);
    m_calendar->move(1, 1);
    m_inner->setGeometry(4, 4, cal.width() + 2, cal.height() + 2);
    const int clientWidth = cal.width() + 10;
    // The two buttons share what is left after three 8-pixel gaps: left, middle and right.
    const int buttonWidth = (clientWidth - 24) / 2;
    const int buttonHeight = m_ok->sizeHint().height();
    const int buttonTop = m_inner->geometry().bottom() + 1 + 4;
    m_ok->setGeometry(8, buttonTop, buttonWidth, buttonHeight);
    m_cancel->setGeometry(m_ok->geometry().right() + 1 + 8, buttonTop, buttonWidth, buttonHeight);
    setFixedSize(clientWidth, cal.height() + buttonHeight + 15);
    // Runs after setFixedSize so the outer frame covers the final client area.
    m_outer->setGeometry(rect());
}

void DateDialog::showEvent(QShowEvent* event) {
    arrange();
    // Cleared on show so a page turn made before showing does not eat the user's first double
    // click.
    m_swallowDoubleClick = false;
    QDialog::showEvent(event);
}

bool DateDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_days && event->type() == QEvent::MouseButtonDblClick && m_swallowDoubleClick) {
        m_swallowDoubleClick = false;
        // Returning true discards the double click before the calendar sees it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace quillon
