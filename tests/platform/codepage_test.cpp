/*
 * Checks that ToCodePage and FromCodePage carry Western text through single bytes and back, turn
 * characters outside the code page into question marks, and keep the code page's undefined bytes
 * unchanged.
 */
#include <gtest/gtest.h>

#include "platform/codepage.h"

using namespace quillon;

TEST(CodePage, WesternTextRoundTripsAndOthersBecomeQuestionMarks) {
    const QString text = QStringLiteral("Grüße – €5 “ok” Œ");
    const QByteArray bytes = ToCodePage(text);
    EXPECT_EQ(bytes, QByteArray("Gr\xFC\xDF"
                                "e \x96 \x80"
                                "5 \x93ok\x94 \x8C"));
    EXPECT_EQ(FromCodePage(bytes), text);
    // Each character the code page lacks becomes one question mark, so two characters give two
    // bytes.
    EXPECT_EQ(ToCodePage(QStringLiteral("Ω日")), QByteArray("??"));
    // The five undefined bytes survive a round trip.
    EXPECT_EQ(ToCodePage(FromCodePage(QByteArray("\x81\x8D\x8F\x90\x9D"))),
              QByteArray("\x81\x8D\x8F\x90\x9D"));
}
