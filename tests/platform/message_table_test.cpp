/*
 * Checks MessageTable's 131 built-in texts and the empty results it gives outside that range.
 * BuildMessageTable takes a section only when the section has at least 131 lines. FillPlaceholder
 * fills one placeholder only. ConversionTexts keeps the built-in text for every entry that a short
 * translation lacks.
 */
#include <gtest/gtest.h>

#include "platform/message_table.h"

using namespace quillon;

TEST(MessageTable, BuiltInTextsAreComplete) {
    const MessageTable t;
    ASSERT_EQ(t.count(), 131);
    EXPECT_EQ(t[0], QStringLiteral("Quillon"));
    EXPECT_EQ(t[1], QStringLiteral("Skin files demaged!"));
    EXPECT_EQ(t[65], QStringLiteral("Play (Ctrl-Alt-Play for Go To Section)"));
    // Entry 96 is an empty built-in text.
    EXPECT_EQ(t[96], QString());
    EXPECT_EQ(t[130], QStringLiteral("There is no default printer currently selected."));
    for (int i : {108, 113, 114, 116}) EXPECT_TRUE(t[i].contains(QChar(0x2013))) << i;
    EXPECT_EQ(t[113], QStringLiteral("Quillon \u2013 OGG"));
    // Indexes past the end or below zero give an empty string, not a failure.
    EXPECT_EQ(t[131], QString());
    EXPECT_EQ(t[-1], QString());
}

TEST(MessageTable, SectionReplacesTheTableOnlyWhenComplete) {
    QStringList lines;
    for (int i = 0; i < 131; ++i) lines << QStringLiteral("T%1").arg(i);
    MessageTable t;
    // A section of 130 lines is one short, so the built-in table stays unchanged.
    t.BuildMessageTable(lines.mid(0, 130));
    EXPECT_EQ(t.texts(), MessageTable::builtInTexts());
    t.BuildMessageTable(lines);
    EXPECT_EQ(t[0], QStringLiteral("T0"));
    EXPECT_EQ(t[130], QStringLiteral("T130"));
    lines << QStringLiteral("extra");
    // Lines beyond 131 are kept, so the count grows to 132.
    t.BuildMessageTable(lines);
    EXPECT_EQ(t.count(), 132);
}

TEST(MessageTable, OnlyTheFirstPlaceholderIsFilled) {
    EXPECT_EQ(FillPlaceholder(QStringLiteral("%1 and %1"), QStringLiteral("x")), QStringLiteral("x and %1"));
    EXPECT_EQ(FillPlaceholder(QStringLiteral("none"), QStringLiteral("x")), QStringLiteral("none"));
    // A value holding "%1" is not filled again.
    EXPECT_EQ(FillPlaceholder(QStringLiteral("a %1 b"), QStringLiteral("%1")), QStringLiteral("a %1 b"));
    const MessageTable t;
    // text() fills entry 75's placeholder with the given value.
    EXPECT_EQ(t.text(75, QStringLiteral("/media")), QStringLiteral("Low disk free space on drive: /media."));
    // lines() joins the two entries with CRLF.
    EXPECT_EQ(t.lines(3, 4), t[3] + QStringLiteral("\r\n") + t[4]);
}

TEST(ConversionTexts, ShortTranslationsKeepTheMissingBuiltIns) {
    ConversionTexts c;
    EXPECT_EQ(c[ConversionTexts::kCannotOpenFile], QStringLiteral("Cannot Open File: %1"));
    EXPECT_EQ(c[ConversionTexts::kCannotCreateFile], QStringLiteral("Cannot Create File: %1"));
    // A translation with a single entry replaces only entry 0.
    c.setTexts({QStringLiteral("Kann %1 nicht öffnen")});
    EXPECT_EQ(c[0], QStringLiteral("Kann %1 nicht öffnen"));
    EXPECT_EQ(c[11], QStringLiteral("Cannot Create File: %1"));
}
