// A meeting is readable by its owner alone: the working folder of each
// temporary-folder mode and every file the program writes (working files,
// the take journal, the meeting file, exports, the conversion log, the copy
// for e-mail), read back with stat(2) from the file system. Then what a
// second user can do, run as "nobody" when the tests run as root: read a take
// in progress, plant links under the fixed names in a shared folder, leave a
// crashed session of their own. And the upgrade: a session an earlier
// version left in the system temporary folder is still recovered.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <map>

#include "audio_test_support.h"
#include "controller_fixture.h"
#include "crashed_session.h"
#include "document/meeting_file_reader.h"
#include "editing/section_entries.h"
#include "platform/mail_client.h"
#include "platform/private_files.h"

namespace quillon::test {
namespace {

using Choice = Prompts::SettingsChoice;

// A mail program that takes every message at once.
class AcceptingMail : public MailClient {
public:
    bool available() const override { return true; }
    void compose(const QString&, const QString& attachment, Done done) override {
        attachments << attachment;
        done({true, {}});
    }
    QStringList attachments;
};

// The entries of a folder as the file system lists them, with their modes.
struct Entry {
    QString name;
    StatResult stat;
};
std::vector<Entry> Listing(const QString& folder) {
    std::vector<Entry> out;
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& n : names) out.push_back({n, StatOf(WithSlash(folder) + n)});
    return out;
}

// A path as the table shows it: from the test's own folders on.
QString Shown(const QString& path) {
    const QString base = QFileInfo(qEnvironmentVariable("XDG_CACHE_HOME")).path();
    return QDir(base).relativeFilePath(path);
}

QString Octal(int mode) {
    return mode < 0 ? QStringLiteral("-") : QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0'));
}

enum class Chosen { None, Own, Shared };

struct ModeCase {
    const char* name;
    const char* selection;  // TempFolderSelection
    Chosen chosen;
    int sharedMode;
    bool ogg;
};

class PrivateWorkingFiles : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        mail = &mailClient;
    }

    // The folder the user chose, made with mode bits `mode`.
    QString makeFolder(const QString& name, int mode) {
        const QString f = root.filePath(name) + QLatin1Char('/');
        EXPECT_TRUE(QDir().mkpath(f));
        EXPECT_EQ(::chmod(QFile::encodeName(f).constData(), mode_t(mode)), 0);
        return f;
    }

    // Checks the working folder and every entry in it; prints the row.
    void checkWorkingFolder(const char* row, const char* step, const QString& folder, int folderMode) {
        const StatResult f = StatOf(folder);
        EXPECT_EQ(f.mode, folderMode) << row << ", " << step << ": " << qPrintable(folder);
        EXPECT_EQ(f.uid, ::geteuid());
        EXPECT_FALSE(f.link);
        QStringList files;
        for (const Entry& e : Listing(folder)) {
            // The user's own private subfolder in a folder of theirs is not a working file.
            if (e.name == PrivateSubfolderName()) continue;
            EXPECT_EQ(e.stat.mode, 0600) << row << ", " << step << ": " << qPrintable(e.name);
            EXPECT_EQ(e.stat.uid, ::geteuid()) << qPrintable(e.name);
            EXPECT_FALSE(e.stat.link) << qPrintable(e.name);
            files << e.name + QLatin1Char(' ') + Octal(e.stat.mode);
        }
        EXPECT_FALSE(files.isEmpty()) << row << ", " << step;
        std::printf("  %-28s %-7s %s %s: %s\n", row, step, qPrintable(Octal(f.mode)),
                    qPrintable(Shown(folder)), qPrintable(files.join(QStringLiteral(", "))));
    }
    void checkFile(const char* row, const QString& file) {
        const StatResult s = StatOf(file);
        EXPECT_EQ(s.mode, 0600) << row << ": " << qPrintable(file);
        EXPECT_FALSE(s.link);
        std::printf("  %-28s %-7s %s %s\n", row, "file", qPrintable(Octal(s.mode)), qPrintable(Shown(file)));
    }

    AcceptingMail mailClient;
};

TEST_F(PrivateWorkingFiles, EachModeKeepsEveryFileItWritesToTheUserAlone) {
    const ModeCase cases[] = {
        {"system", "SYS", Chosen::None, 0, false},
        {"system, compressed", "SYS", Chosen::None, 0, true},
        {"current, own folder", "CUR", Chosen::Own, 0, false},
        {"current, sticky folder", "CUR", Chosen::Shared, 01777, false},
        {"current, sticky, compressed", "CUR", Chosen::Shared, 01777, true},
        {"custom, own folder", "USR", Chosen::Own, 0, true},
        {"custom, shared folder", "USR", Chosen::Shared, 0777, false},
        {"custom, group folder", "USR", Chosen::Shared, 0775, true},
    };
    std::printf("  %-28s %-7s mode folder: files\n", "mode", "after");
    int n = 0;
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        controller.reset();
        const QString chosen = c.chosen == Chosen::None
                                   ? QString()
                                   : makeFolder(QStringLiteral("chosen-%1").arg(n),
                                                c.chosen == Chosen::Own ? 0755 : c.sharedMode);
        store.WriteSetting(QStringLiteral("TempFolderSelection"), QLatin1String(c.selection));
        store.WriteSetting(QStringLiteral("TempFolderCustom"), c.chosen == Chosen::None ? QString() : chosen);
        store.WriteSetting(QStringLiteral("CurrentFolder"),
                           c.chosen == Chosen::None ? root.filePath(QStringLiteral("docs/")) : chosen);
        QString expected;
        int folderMode = 0700;
        if (c.chosen == Chosen::None) {
            expected = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Orvalen/Quillon/work/");
        } else if (c.chosen == Chosen::Own) {
            expected = chosen;
            folderMode = 0755;
        } else {
            expected = chosen + PrivateSubfolderName() + QLatin1Char('/');
        }
        audio.input =
            WriteToneWav(root.filePath(QStringLiteral("tone.wav")), WaveFormat{11025, 1, 16}, 440, 8);
        newMeeting(11025, 1, 16, c.ogg);
        ASSERT_EQ(controller->document().files.TempFolder(), expected);

        // A take in progress: the cassette (or section) and the journal.
        transport().recButtonClick();
        ASSERT_TRUE(transport().Recording);
        advance(1500);
        ASSERT_TRUE(QFileInfo::exists(expected + WorkingFiles::kJournal));
        checkWorkingFolder(c.name, "take", expected, folderMode);
        transport().stopButtonClick();
        deliverPosted();
        record(1000);

        // Saved beside the working files (or in the documents folder).
        const QString meeting = (chosen.isEmpty() ? root.filePath(QStringLiteral("docs/")) : chosen) +
                                QStringLiteral("Board %1.qln").arg(n);
        controller->document().minutes.meeting = QStringLiteral("Board");
        controller->document().state.Modified = true;
        prompts.saveNames.push_back(meeting);
        ASSERT_TRUE(controller->save()) << qPrintable(prompts.texts().join(QLatin1Char('|')));
        checkWorkingFolder(c.name, "save", controller->document().files.TempFolder(), folderMode);
        checkFile(c.name, meeting);

        // Exported audio and minutes, the conversion log, the copy for e-mail.
        ExportRequest request;
        request.text = true;
        request.textFile = QFileInfo(meeting).absolutePath() + QStringLiteral("/Board %1.rtf").arg(n);
        request.audio = true;
        request.audioFile = QFileInfo(meeting).absolutePath() +
                            QStringLiteral("/Board %1.%2").arg(n).arg(QLatin1String(c.ogg ? "ogg" : "wav"));
        request.type = c.ogg ? AudioFileType::Ogg : AudioFileType::Wav;
        request.range = ExportRange::AllInOne;
        prompts.exports.push_back(request);
        controller->exportMeeting();
        checkWorkingFolder(c.name, "export", controller->document().files.TempFolder(), folderMode);
        checkFile(c.name, request.textFile);
        checkFile(c.name, request.audioFile);
        if (!c.ogg) checkFile(c.name, SystemWorkFolder() + AudioConverter::kLogName);
        mailClient.attachments.clear();
        controller->sendByEmail(SendForm::AudioOnly);
        ASSERT_EQ(mailClient.attachments.size(), 1) << qPrintable(prompts.texts().join(QLatin1Char('|')));
        checkFile(c.name, mailClient.attachments[0]);
        EXPECT_EQ(StatOf(QFileInfo(mailClient.attachments[0]).absolutePath()).mode, 0700);
        controller->shutdown();
    }
}

// Settings move the working files from mode to mode; they stay private on
// the way, and a move that fails keeps them where they were.
TEST_F(PrivateWorkingFiles, MovingBetweenModesKeepsThemPrivate) {
    const QString own = makeFolder(QStringLiteral("own"), 0755);
    const QString shared = makeFolder(QStringLiteral("shared"), 01777);
    store.WriteSetting(QStringLiteral("TempFolderSelection"), QStringLiteral("USR"));
    store.WriteSetting(QStringLiteral("TempFolderCustom"), own);
    audio.input = WriteToneWav(root.filePath(QStringLiteral("tone.wav")), WaveFormat{11025, 1, 8}, 440, 8);
    newMeeting(11025, 1, 8);
    record(1000);
    cassette().closeStream();
    const QByteArray audioBefore = readFile(own + WorkingFiles::kCassette);
    ASSERT_GT(audioBefore.size(), 5000);
    auto moveTo = [&](int mode, const QString& custom) {
        prompts.settingsDialog = [mode, custom](const Choice& current, Prompts::SettingsSession&) {
            Choice c = current;
            c.tempFolderMode = mode;
            c.customTempFolder = custom;
            return std::optional<Choice>(c);
        };
        controller->openSettings();
        return controller->document().files.TempFolder();
    };
    const struct {
        const char* what;
        int mode;
        QString custom;
        QString expected;
    } steps[] = {
        {"to the system mode", 1, own, SystemWorkFolder()},
        {"to a shared custom folder", 2, shared, shared + PrivateSubfolderName() + QLatin1Char('/')},
        {"back to the own folder", 2, own, own},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_EQ(moveTo(s.mode, s.custom), s.expected);
        checkWorkingFolder(s.what, "move", s.expected, s.expected == own ? 0755 : 0700);
        EXPECT_TRUE(QFileInfo::exists(s.expected + WorkingFiles::kCassette));
    }
    EXPECT_TRUE(QDir(shared + PrivateSubfolderName()).entryList(QDir::Files).isEmpty());

    // Something in the way in the new folder: the files stay, as they were.
    const QString blocked = SystemWorkFolder() + WorkingFiles::kCassette;
    ASSERT_TRUE(QDir().mkpath(blocked));
    const std::size_t boxes = prompts.shown.size();
    EXPECT_EQ(moveTo(1, own), own);
    ASSERT_EQ(prompts.shown.size(), boxes + 1);
    EXPECT_TRUE(prompts.shown.back().text.contains(QStringLiteral("could not be moved")));
    checkWorkingFolder("a failed move", "move", own, 0755);
    cassette().closeStream();
    EXPECT_EQ(readFile(own + WorkingFiles::kCassette), audioBefore);
}

// In the system mode the take's free-space test is of the private folder's
// file system: little room there stops the take, whatever room the meeting's
// folder has; much room there lets it run although the meeting's folder is full.
TEST_F(PrivateWorkingFiles, TheSystemModesLowDiskRuleIsOfItsOwnFileSystem) {
    store.WriteSetting(QStringLiteral("TempFolderSelection"), QStringLiteral("SYS"));
    store.WriteSetting(QStringLiteral("CurrentFolder"), root.filePath(QStringLiteral("docs/")));
    audio.input = QStringLiteral("tone:500");
    const QString work = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Orvalen/Quillon/work/");
    for (const bool roomInTheCache : {true, false}) {
        SCOPED_TRACE(roomInTheCache ? "room in the cache" : "no room in the cache");
        controller.reset();
        prompts.shown.clear();
        fakeVolumes.setFreeBytes(work, roomInTheCache ? qint64(1) << 40 : 512 * 1024);
        fakeVolumes.setFreeBytes(root.filePath(QStringLiteral("docs")), roomInTheCache ? 0 : qint64(1) << 40);
        newMeeting(44100, 1, 8);
        ASSERT_EQ(controller->document().files.TempFolder(), work);
        transport().recButtonClick();
        advance(1000);
        EXPECT_EQ(transport().Recording, roomInTheCache);
        if (!roomInTheCache) {
            ASSERT_FALSE(prompts.shown.empty());
            EXPECT_TRUE(prompts.shown.back().text.startsWith(controller->messages()[39].left(10)))
                << qPrintable(prompts.shown.back().text);
        }
        transport().stopButtonClick();
        deliverPosted();
    }
}

// The low-disk question of Rearrange Sections moves the working files to a
// folder the user picks; the setting written then is one the loader reads,
// so a crash before the exit's settings save does not lose the folder.
TEST_F(PrivateWorkingFiles, AFolderChosenForRoomSurvivesARestart) {
    const QString roomy = makeFolder(QStringLiteral("roomy"), 0755);
    audio.input = WriteToneWav(root.filePath(QStringLiteral("tone.wav")), WaveFormat{11025, 1, 8}, 440, 8);
    newMeeting(11025, 1, 8);
    record(1000);
    record(1000);
    fakeVolumes.setFreeBytes(tempFolder(), 0);
    prompts.lowDiskAnswers.push_back(true);
    prompts.folders.push_back(roomy);
    const std::vector<SectionInfo> before = ReadSections(cassette(), &controller->document().lengths());
    std::vector<RebuildEntry> plan(2);
    plan[0].nameText = before[1].nameText;
    plan[0].ranges.emplace_back(before[1].start, before[1].end);
    plan[1].nameText = before[0].nameText;
    plan[1].ranges.emplace_back(before[0].start, before[0].end);
    prompts.rebuildPlans.push_back(plan);
    controller->rearrangeSections();
    ASSERT_EQ(prompts.rebuildResults, std::vector<bool>{true});
    EXPECT_EQ(controller->document().files.TempFolder(), roomy);
    EXPECT_EQ(store.ReadSetting(QStringLiteral("TempFolderSelection")), QStringLiteral("USR"));

    // The program ends without its settings save; the next start works there.
    controller.reset();
    prompts.answers.push_back(MsgResult::No);  // the offer to recover the unsaved meeting
    startController();
    EXPECT_EQ(controller->document().files.mode(), TempFolderMode::Custom);
    EXPECT_EQ(controller->document().files.TempFolder(), roomy);
}

// --- a second user

class SecondUserTest : public PrivateWorkingFiles {
protected:
    void SetUp() override {
        PrivateWorkingFiles::SetUp();
        QString why;
        m_other = FindSecondUser(&why);
        if (!m_other) GTEST_SKIP() << why.toStdString();
        // Other users may pass through the test's folders, as through a
        // home folder; what keeps them out is the program's own doing.
        LetOthersPass(root.path());
        if (RunAsSecondUser({QStringLiteral("test"), QStringLiteral("-x"), root.path()}) != 0)
            GTEST_SKIP() << "another user cannot reach the test's folder " << qPrintable(root.path())
                         << ": a folder above it is closed to others";
    }
    // What the second user reads of file: its bytes, or nullopt when refused.
    std::optional<QByteArray> readAsOther(const QString& file) {
        QByteArray out;
        if (RunAsSecondUser({QStringLiteral("cat"), file}, &out) != 0) return std::nullopt;
        return out;
    }
    std::optional<SecondUser> m_other;
};

TEST_F(SecondUserTest, CannotReadATakeInProgress) {
    const QString shared = makeFolder(QStringLiteral("shared"), 01777);
    // The folder the test reads from is theirs to read: the check is that
    // they can read what is meant for them.
    writeFile(shared + QStringLiteral("agenda.txt"), "public");
    ::chmod(QFile::encodeName(shared + QStringLiteral("agenda.txt")).constData(), 0644);
    ASSERT_EQ(readAsOther(shared + QStringLiteral("agenda.txt")), QByteArray("public"));
    const struct {
        const char* name;
        const char* selection;
    } cases[] = {{"system", "SYS"}, {"current, sticky folder", "CUR"}, {"custom, sticky folder", "USR"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller.reset();
        store.WriteSetting(QStringLiteral("TempFolderSelection"), QLatin1String(c.selection));
        store.WriteSetting(QStringLiteral("TempFolderCustom"), shared);
        store.WriteSetting(QStringLiteral("CurrentFolder"), shared);
        // The cache folders above the working folder are open to others.
        const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
        ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("/Orvalen/Quillon")));
        LetOthersPass(cache + QStringLiteral("/Orvalen/Quillon"));
        audio.input =
            WriteToneWav(root.filePath(QStringLiteral("tone.wav")), WaveFormat{11025, 1, 8}, 440, 8);
        newMeeting(11025, 1, 8);
        transport().recButtonClick();
        ASSERT_TRUE(transport().Recording);
        advance(1500);
        const QString folder = controller->document().files.TempFolder();
        const QStringList files = {folder + WorkingFiles::kCassette, folder + WorkingFiles::kJournal};
        for (const QString& f : files) {
            ASSERT_GT(QFileInfo(f).size(), 0) << qPrintable(f);
            EXPECT_FALSE(readAsOther(f)) << "read " << qPrintable(f);
        }
        EXPECT_NE(RunAsSecondUser({QStringLiteral("ls"), folder}), 0) << "listed " << qPrintable(folder);
        std::printf("  %-24s the second user could not read %s nor list %s\n", c.name,
                    qPrintable(QStringLiteral("~$ovqln.cas, ~$ovqln.jnl")), qPrintable(Shown(folder)));
        transport().stopButtonClick();
        deliverPosted();
        controller->shutdown();
    }
}

// Every fixed name the program uses in its working folder, and the log.
QStringList FixedNames() {
    QStringList names = {WorkingFiles::kCassette,      WorkingFiles::kFooter,
                         WorkingFiles::kRtf,           WorkingFiles::kInsert,
                         WorkingFiles::kPcmCompaction, WorkingFiles::kFooterCompaction,
                         WorkingFiles::kSettingsTest,  WorkingFiles::kJournal,
                         WorkingFiles::kMerge,         WorkingFiles::kJournal + QStringLiteral(".new"),
                         AudioConverter::kLogName};
    for (int n = 1; n <= 3; ++n) names << WorkingFiles::sectionFileName(n);
    for (const QString& part : WorkingFiles::kMinutesParts)
        names << QFileInfo(WorkingFiles::minutesPartName(WorkingFiles::kRtf, part)).fileName();
    return names;
}

TEST_F(SecondUserTest, LinksPlantedInASharedFolderAreNeitherFollowedNorTruncated) {
    // What the links point to: a file of the first user's, and one of theirs.
    const QString mine = root.filePath(QStringLiteral("precious.txt"));
    writeFile(mine, "the first user's words");
    const QString theirs = makeFolder(QStringLiteral("theirs"), 0777) + QStringLiteral("bait.txt");
    ASSERT_EQ(RunAsSecondUser({QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("printf bait > '%1'").arg(theirs)}),
              0);
    const struct {
        const char* name;
        int mode;
        bool squatSubfolder;  // their link also takes the private subfolder's name
    } cases[] = {
        {"sticky folder", 01777, false},
        {"world-writable folder", 0777, false},
        {"sticky, subfolder name taken", 01777, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller.reset();
        const QString shared = makeFolder(QStringLiteral("shared-%1").arg(++n), c.mode);
        QStringList plant;
        int i = 0;
        for (const QString& name : FixedNames())
            plant << QStringLiteral("ln -s '%1' '%2%3'").arg(i++ % 2 ? mine : theirs, shared, name);
        if (c.squatSubfolder)
            plant << QStringLiteral("ln -s '%1' '%2%3'")
                         .arg(QFileInfo(theirs).absolutePath(), shared, PrivateSubfolderName());
        ASSERT_EQ(
            RunAsSecondUser({QStringLiteral("sh"), QStringLiteral("-c"), plant.join(QStringLiteral(" && "))}),
            0);

        store.WriteSetting(QStringLiteral("TempFolderSelection"), QStringLiteral("USR"));
        store.WriteSetting(QStringLiteral("TempFolderCustom"), shared);
        store.WriteSetting(QStringLiteral("CurrentFolder"), shared);
        audio.input =
            WriteToneWav(root.filePath(QStringLiteral("tone.wav")), WaveFormat{11025, 1, 16}, 440, 8);
        newMeeting(11025, 1, 16);
        const QString folder = controller->document().files.TempFolder();
        EXPECT_NE(folder, shared);
        if (c.squatSubfolder) {
            EXPECT_EQ(folder, SystemWorkFolder());
        }
        record(1000);
        controller->document().minutes.meeting = QStringLiteral("Board");
        prompts.saveNames.push_back(shared + QStringLiteral("Board.qln"));
        EXPECT_TRUE(controller->save()) << qPrintable(prompts.texts().join(QLatin1Char('|')));
        ExportRequest request;
        request.audio = true;
        request.audioFile = shared + QStringLiteral("Board.wav");
        request.range = ExportRange::AllInOne;
        prompts.exports.push_back(request);
        controller->exportMeeting();
        EXPECT_EQ(StatOf(request.audioFile).mode, 0600);
        controller->shutdown();

        // The targets are as they were, and so are the links.
        EXPECT_EQ(readFile(mine), QByteArray("the first user's words"));
        EXPECT_EQ(readFile(theirs), QByteArray("bait"));
        for (const QString& name : FixedNames()) {
            const StatResult s = StatOf(shared + name);
            EXPECT_TRUE(s.link) << qPrintable(name);
            EXPECT_EQ(s.uid, m_other->uid) << qPrintable(name);
        }
        EXPECT_EQ(QDir(QFileInfo(theirs).absolutePath()).entryList(QDir::Files),
                  QStringList{QStringLiteral("bait.txt")});
        std::printf("  %-30s %d links planted: none followed, none truncated; working folder %s\n", c.name,
                    int(FixedNames().size()) + (c.squatSubfolder ? 1 : 0), qPrintable(Shown(folder)));
    }
}

TEST_F(SecondUserTest, ACrashedSessionOfTheirsIsNotOffered) {
    // Their session, written by them: in the folder an earlier version used
    // (the system temporary folder, sticky), in their private subfolder there,
    // and in a custom folder that both use.
    const QString tmp = makeFolder(QStringLiteral("tmp"), 01777);
    const QString shared = makeFolder(QStringLiteral("shared"), 01777);
    const QString staged = makeFolder(QStringLiteral("staged"), 0755);
    writePcmCassette(staged, {4000, 6000});
    writeMinutesParts(staged, QStringLiteral("Their meeting"));
    for (const QString& f : QDir(staged).entryList(QDir::Files))
        ::chmod(QFile::encodeName(staged + f).constData(), 0644);
    const QString theirSub = tmp + QStringLiteral("~$quillon-%1/").arg(m_other->uid);
    ASSERT_EQ(RunAsSecondUser({QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("cp '%1'~* '%2' && cp '%1'~* '%3' && mkdir -m 700 '%4' && "
                                              "cp '%1'~* '%4'")
                                   .arg(staged, tmp, shared, theirSub)}),
              0);
    // Their files, by path.
    auto snapshot = [&] {
        std::map<QString, QByteArray> files;
        for (const QString& folder : {tmp, shared, theirSub})
            for (const auto& [name, bytes] : FolderSnapshot(folder)) files[folder + name] = bytes;
        return files;
    };
    const auto before = snapshot();
    ASSERT_EQ(before.size(), 3u * 3u);

    qputenv("TMPDIR", QFile::encodeName(tmp));
    for (const char* selection : {"SYS", "USR"}) {
        SCOPED_TRACE(selection);
        controller.reset();
        store.WriteSetting(QStringLiteral("TempFolderSelection"), QLatin1String(selection));
        store.WriteSetting(QStringLiteral("TempFolderCustom"), shared);
        store.WriteSetting(QStringLiteral("CurrentFolder"), shared);
        store.WriteSetting(QStringLiteral("RecentQLNFile1"), tmp + QStringLiteral("old.qln"));
        prompts.shown.clear();
        startController();
        for (const QString& text : prompts.texts())
            EXPECT_FALSE(text.contains(QStringLiteral("not closed properly"))) << qPrintable(text);
        controller->shutdown();
    }
    // Nothing of theirs was moved, read into a meeting or changed.
    EXPECT_EQ(snapshot(), before);
    for (const auto& [file, bytes] : before) EXPECT_EQ(StatOf(file).uid, m_other->uid) << qPrintable(file);
    EXPECT_FALSE(QFileInfo::exists(tmp + PrivateSubfolderName()));
    std::printf(
        "  their sessions in the system temporary folder, in their subfolder there and in a shared "
        "custom folder: none offered\n");
}

// --- the upgrade

// An earlier version kept the system mode's working files in the system
// temporary folder itself ("/tmp/~$ovqln.cas" and so on, readable by all).
// The first start of this one still offers them and recovers them; they
// move into the user's private subfolder on the way.
TEST_F(PrivateWorkingFiles, ASessionAnEarlierVersionLeftInTheSystemTemporaryFolderIsRecovered) {
    const QString tmp = makeFolder(QStringLiteral("tmp"), 01777);
    qputenv("TMPDIR", QFile::encodeName(tmp));
    const PcmCassette stored = writePcmCassette(tmp, {4000, 6000});
    writeMinutesParts(tmp, QStringLiteral("Left by 4.5"));
    for (const QString& f : QDir(tmp).entryList(QDir::Files))
        ::chmod(QFile::encodeName(tmp + f).constData(), 0644);
    store.WriteSetting(QStringLiteral("TempFolderSelection"), QStringLiteral("SYS"));
    const QString recovered = root.filePath(QStringLiteral("docs/Recovered.qln"));
    prompts.answers.push_back(MsgResult::Yes);
    prompts.saveNames.push_back(recovered);
    startController();
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_TRUE(prompts.shown[0].text.contains(QStringLiteral("not closed properly")))
        << qPrintable(prompts.shown[0].text);
    EXPECT_EQ(controller->document().state.CurrentQLNFile, recovered);
    EXPECT_EQ(controller->document().cassette.SectionCount, 2);
    EXPECT_EQ(StatOf(recovered).mode, 0600);
    const auto file = ReadMeetingFile(recovered);
    ASSERT_TRUE(file);
    EXPECT_EQ(readFile(recovered).left(file->index.offsets[0]), stored.bytes());
    // Nothing of the meeting is left readable in the shared folder.
    EXPECT_TRUE(QDir(tmp).entryList({QStringLiteral("~$ov*")}, QDir::Files).isEmpty());
    for (const Entry& e : Listing(tmp + PrivateSubfolderName()))
        EXPECT_EQ(e.stat.mode, 0600) << qPrintable(e.name);
}

}  // namespace
}  // namespace quillon::test
