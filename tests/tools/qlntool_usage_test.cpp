// How qlntool answers a call without a valid command: the usage on request
// (stdout, status 0), or as an error (stderr, status 2).

#include <gtest/gtest.h>

#include "test_support.h"

using quillon::test::QlntoolRun;
using quillon::test::RunQlntool;

namespace {

// One call of qlntool: its arguments, the exit status it must give, and whether the usage belongs
// on stdout (true) or on stderr (false).
struct UsageCase {
    const char* name;
    QStringList args;
    int code;
    bool usageOnStdout;
};

TEST(QlntoolUsage, HelpSucceedsAndAMissingOrUnknownCommandFails) {
    const UsageCase cases[] = {
        {"--help", {QStringLiteral("--help")}, 0, true},
        {"-h", {QStringLiteral("-h")}, 0, true},
        {"no arguments", {}, 2, false},
        {"unknown command", {QStringLiteral("frobnicate"), QStringLiteral("x.qln")}, 2, false},
        {"an option for a command", {QStringLiteral("--json")}, 2, false},
    };
    for (const UsageCase& c : cases) {
        const QlntoolRun r = RunQlntool(c.args);
        EXPECT_EQ(r.code, c.code) << c.name;
        // The stream is chosen per case: for "--help" the usage must be on stdout, for "no
        // arguments" on stderr; the other stream must never carry a usage line.
        const QByteArray& usage = c.usageOnStdout ? r.out : r.err;
        const QByteArray& other = c.usageOnStdout ? r.err : r.out;
        EXPECT_TRUE(usage.contains("usage: qlntool <command>")) << c.name << ": " << usage.constData();
        EXPECT_FALSE(other.contains("usage:")) << c.name;
        // Every command is listed.
        for (const char* command : {"  qlntool info FILE.qln", "  qlntool ogg ", "  qlntool cut FILE.qln"})
            EXPECT_TRUE(usage.contains(command)) << c.name << " lacks " << command;
    }
    // Beyond printing the usage, an unknown command must be named in the error message.
    EXPECT_TRUE(RunQlntool({QStringLiteral("frobnicate")}).err.contains("unknown command 'frobnicate'"));
}

TEST(QlntoolUsage, VersionNamesTheBuildsVersion) {
    const QlntoolRun r = RunQlntool({QStringLiteral("--version")});
    EXPECT_EQ(r.code, 0);
    // The whole of stdout must be exactly this one newline-ended line, built from the
    // QUILLON_VERSION and QUILLON_BUILD macros the test is compiled with.
    EXPECT_EQ(r.out, QByteArray("qlntool " QUILLON_VERSION " (build " QUILLON_BUILD ")\n"));
}

}  // namespace
