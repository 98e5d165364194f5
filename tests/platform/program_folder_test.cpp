/*
 * Checks that the program folder is the cleaned build data folder plus a trailing slash when
 * QUILLON_PROGRAM_FOLDER is unset, and the variable's value plus a slash when set.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "platform/program_folder.h"

using namespace quillon;

TEST(ProgramFolder, BuildTreeDataAndOverride) {
    qunsetenv("QUILLON_PROGRAM_FOLDER");
    EXPECT_EQ(ProgramFolder(), QDir::cleanPath(QStringLiteral(QUILLON_BUILD_DATA_DIR)) + QLatin1Char('/'));
    EXPECT_TRUE(QFileInfo::exists(ProgramFolder() + QStringLiteral("eng.qll")));
    qputenv("QUILLON_PROGRAM_FOLDER", "/opt/quillon/share");
    EXPECT_EQ(ProgramFolder(), QStringLiteral("/opt/quillon/share/"));
    qunsetenv("QUILLON_PROGRAM_FOLDER");
}
