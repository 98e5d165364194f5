// What the dialog tests share.
#pragma once

#include <QTest>
#include <QWidget>

namespace quillon::test {

// Types the three keys that open the help page: F1, F11 and Alt+H.
inline void TypeHelpKeys(QWidget* w) {
    QTest::keyClick(w, Qt::Key_F1);
    QTest::keyClick(w, Qt::Key_F11);
    QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
}

}  // namespace quillon::test
