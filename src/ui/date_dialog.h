// The calendar dialog (`TDateForm`) with which the meeting date is picked:
// a month calendar with OK and Cancel, without a border, on top. A double
// click on a day picks it, except the first double click after the calendar
// turned to another month, so that clicking quickly through the months does
// not close it.
#pragma once

#include <QDate>
#include <QDialog>

#include "ui/dialog_support.h"

class QCalendarWidget;
class QFrame;
class QPushButton;

namespace quillon {

class DateDialog : public QDialog {
    Q_OBJECT
public:
    explicit DateDialog(const CommonCaptions& buttons = {}, QWidget* parent = nullptr);

    void setDate(const QDate& date);
    QDate date() const;

    // Where the dialog stands under a field whose global rectangle is
    // `field`: just below it, or just above it when it would leave the
    // screen at the bottom.
    static QPoint PlaceBelow(const QRect& field, QSize size, const QRect& screen);

    QCalendarWidget* calendar() const { return m_calendar; }  // MonthCalendar1
    QFrame* innerPanel() const { return m_inner; }
    QPushButton* okButton() const { return m_ok; }          // btnOk
    QPushButton* cancelButton() const { return m_cancel; }  // btnCancel

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange();

    QFrame* m_outer = nullptr;
    QFrame* m_inner = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_days = nullptr;  // the calendar's grid, whose double clicks count
    bool m_swallowDoubleClick = false;
};

}  // namespace quillon
