// qlntool sections, rename, delete, rearrange and cut: the section editors
// on a meeting file. Each opens the file into working files, edits them and
// saves the meeting back (written beside it and renamed over it).

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "commands.h"
#include "document/headless_document.h"
#include "document/meeting_document.h"
#include "editing/rebuild_cassette.h"
#include "editing/section_cut.h"
#include "editing/section_delete.h"
#include "editing/section_entries.h"
#include "output.h"
#include "platform/file_system.h"

namespace qlntool {

using namespace quillon;

namespace {

// FILE.qln opened into working files in a folder of its own (--temp DIR, or
// a temporary one).
class OpenMeeting {
public:
    // Resolves the path to an absolute one and checks that it is a file. It then chooses the
    // working folder, either --temp or this object's temporary directory, builds the headless
    // document with printError as its error reporter, and opens the meeting. Errors from the open
    // are printed even when it succeeds. On false, m_headless may be null, so doc() must not be
    // called.
    bool open(const QString& command, const QString& path, const QString& temp) {
        m_command = command;
        m_file = QFileInfo(path).absoluteFilePath();
        if (!QFileInfo(m_file).isFile()) {
            err(QStringLiteral("qlntool %1: %2 does not exist").arg(command, m_file));
            return false;
        }
        QString folder = temp;
        if (folder.isEmpty()) {
            // The temporary directory is created when the object is built, but its validity
            // matters only when no --temp folder was given.
            if (!m_work.isValid()) {
                err(QStringLiteral("qlntool %1: cannot create a working folder").arg(command));
                return false;
            }
            folder = m_work.path();
        }
        m_headless = std::make_unique<HeadlessDocument>(folder, printError);
        MeetingDocument& d = doc();
        const OpenResult opened = d.OpenCore(m_file);
        for (const DocumentError& e : opened.errors) printError(e);
        // A successful open is still refused unless the document came from the file itself, since
        // save() writes back to that same path.
        if (!opened || d.origin() != MeetingOrigin::File) {
            err(QStringLiteral("qlntool %1: cannot open %2").arg(command, m_file));
            return false;
        }
        return true;
    }
    // Dereferences m_headless, so this is valid only after open() has passed the point where the
    // document is built. Each command calls it only after open() returns true.
    MeetingDocument& doc() { return m_headless->doc(); }
    const QString& file() const { return m_file; }

    // Section n (1..count) or a message.
    bool hasSection(int n) {
        // Section numbers are 1-based. With 3 sections, n = 4 prints "has no section 4 (it has 3)"
        // and returns false.
        if (n >= 1 && n <= doc().cassette.SectionCount) return true;
        err(QStringLiteral("qlntool %1: %2 has no section %3 (it has %4)")
                .arg(m_command, m_file)
                .arg(n)
                .arg(doc().cassette.SectionCount));
        return false;
    }
    // Makes section n current, as the section list does.
    void select(int n) {
        Cassette& c = doc().cassette;
        // Selecting the section that is already current returns early, so its position is not
        // reset.
        if (n == c.MessageNumber()) return;
        c.setMessageNumber(n);
        c.setRawMessageNumber(n);
        // For Vorbis cassettes the section spans the whole temporary cassette file, from 0 to its
        // size, while PCM sections use the byte range from LookUp. If LookUp finds nothing, only
        // the two numbers change.
        if (const auto r = c.LookUp(n)) {
            c.setMessageStart(c.isVorbis() ? 0 : r->start);
            c.setMessageEnd(c.isVorbis() ? FileSize(doc().files.FTmpCassetteFileName()) : r->end);
            c.setCurrentPos(c.MessageStart());
        }
    }

    int save() {
        // Both Saved and SavedAndClosed count as success, and any errors from the save are printed
        // either way.
        const SaveResult saved = doc().SaveMeeting(m_file, MeetingDocument::kComplete);
        for (const DocumentError& e : saved.errors) printError(e);
        if (saved.outcome != SaveResult::Saved && saved.outcome != SaveResult::SavedAndClosed) {
            err(QStringLiteral("qlntool %1: the meeting could not be saved to %2").arg(m_command, m_file));
            return 1;
        }
        out(QStringLiteral("written: %1\n").arg(m_file));
        return 0;
    }

private:
    // m_work is declared before m_headless, so members are destroyed in reverse order: the
    // headless document is torn down before the temporary folder is removed.
    QString m_command, m_file;
    QTemporaryDir m_work;
    std::unique_ptr<HeadlessDocument> m_headless;
};

// Splits args into positional ones and --name value / --flag options.
struct Parsed {
    QStringList positional;
    QMap<QString, QStringList> values;
    QStringList flags;
};

// Non-option words and a bare "--" are positional. A flag name is checked before a valued one. A
// valued option takes the next word, and repeats collect in order, as several --merge do. An
// unknown option, or a valued one at the end with no value, prints the error together with usage.
// Callers therefore print usage themselves only when the parse succeeded.
std::optional<Parsed> parse(const QStringList& args, const QStringList& valued, const QStringList& flags,
                            const QString& usage) {
    Parsed p;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith(QLatin1String("--")) || a == QLatin1String("--")) {
            p.positional << a;
            continue;
        }
        const QString name = a.mid(2);
        if (flags.contains(name)) {
            p.flags << name;
        } else if (valued.contains(name) && i + 1 < args.size()) {
            p.values[name] << args[++i];
        } else {
            err(QStringLiteral("unknown or incomplete option %1\n%2").arg(a, usage));
            return std::nullopt;
        }
    }
    return p;
}

// Accepts any whole int, negatives included. "1.5", "" and "x" give nullopt.
std::optional<int> wholeNumber(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Maps each rebuild error to its message. None, or any value outside the switch, gives an empty
// string.
QString rebuildErrorText(const RebuildResult& r) {
    switch (r.error) {
        case RebuildError::None:
            return {};
        case RebuildError::NoRoom:
            return QStringLiteral("too little free space for the working files (%1 bytes needed, %2 free)")
                .arg(r.needed)
                .arg(r.available);
        case RebuildError::InvalidEntries:
            return QStringLiteral("the new order names audio the meeting does not have");
        case RebuildError::CannotOpen:
            return QStringLiteral("cannot open %1").arg(r.file);
        case RebuildError::CannotCreate:
            return QStringLiteral("cannot create %1").arg(r.file);
        case RebuildError::WriteFailed:
            return QStringLiteral("writing %1 failed (disk full?); the meeting is unchanged").arg(r.file);
        case RebuildError::MergeFailed:
            return QStringLiteral("the sections to merge could not be joined; the meeting is unchanged");
    }
    return {};
}

QString cutErrorText(const CutResult& r) {
    switch (r.error) {
        case CutError::None:
            return {};
        case CutError::NoSection:
            return QStringLiteral("there is no current section");
        case CutError::InvalidRange:
            return QStringLiteral("the range is empty or lies outside the section");
        case CutError::NoUndo:
            return QStringLiteral("there is no cut to undo");
        case CutError::CannotOpen:
            return QStringLiteral("cannot open %1").arg(r.file);
        case CutError::CannotCreate:
            return QStringLiteral("cannot create %1").arg(r.file);
        case CutError::WriteFailed:
            return QStringLiteral("writing %1 failed (disk full?); the meeting is unchanged").arg(r.file);
        case CutError::SplitFailed:
            return QStringLiteral("the compressed section could not be split there; it is unchanged");
        case CutError::MergeFailed:
            return QStringLiteral(
                "the pieces of the compressed section could not be joined; it is unchanged");
        case CutError::NotAsAsked:
            return QStringLiteral("the section would not have come out as the range asked; it is unchanged");
    }
    return {};
}

// The current section's length in seconds.
double sectionSeconds(MeetingDocument& d) {
    // For PCM the length is the byte span divided by one second's bytes. For example, 882000 bytes
    // at 176400 bytes per second gives 5.0 s. For Vorbis it is the stored total for the temporary
    // cassette file, or 0 when none is known.
    Cassette& c = d.cassette;
    if (!c.isVorbis()) return double(c.MessageEnd() - c.MessageStart()) / c.OneSecondBytes();
    const auto t = d.lengths().totals(d.files.FTmpCassetteFileName());
    return t ? t->seconds : 0.0;
}

std::optional<double> seconds(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Accepts 0 and fractions, and rejects negatives and non-numbers.
    return ok && v >= 0 ? std::optional<double>(v) : std::nullopt;
}

}  // namespace

int sectionsCommand(const QStringList& args) {
    const QString usage = QStringLiteral("usage: qlntool sections FILE.qln [--json]");
    // Only --json is known here, so --temp is refused as an unknown option and the meeting always
    // opens into a temporary folder.
    const auto p = parse(args, {}, {QStringLiteral("json")}, usage);
    if (!p || p->positional.size() != 1) {
        if (p) err(usage);
        return 2;
    }
    OpenMeeting m;
    if (!m.open(QStringLiteral("sections"), p->positional[0], {})) return 1;
    MeetingDocument& d = m.doc();
    const std::vector<SectionInfo> sections = ReadSections(d.cassette, &d.lengths());
    if (p->flags.contains(QStringLiteral("json"))) {
        QJsonArray list;
        int k = 0;
        for (const SectionInfo& s : sections) {
            // The "line" field holds the same numbered text the plain output prints, with k
            // counting from 1 in list order.
            list.append(QJsonObject{{QStringLiteral("line"), SectionListLine(++k, s.nameText, s.seconds)},
                                    {QStringLiteral("number"), s.number},
                                    {QStringLiteral("nameText"), s.nameText},
                                    {QStringLiteral("display"), DisplayTextOf(s.nameText)},
                                    {QStringLiteral("name"), UserNameOf(s.nameText)},
                                    {QStringLiteral("seconds"), s.seconds},
                                    {QStringLiteral("start"), s.start},
                                    {QStringLiteral("end"), s.end}});
        }
        out(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented)));
        return 0;
    }
    int k = 0;
    for (const SectionInfo& s : sections)
        out(SectionListLine(++k, s.nameText, s.seconds) + QLatin1Char('\n'));
    return 0;
}

int renameCommand(const QStringList& args) {
    const QString usage = QStringLiteral("usage: qlntool rename FILE.qln N TEXT [--temp DIR]");
    const auto p = parse(args, {QStringLiteral("temp")}, {}, usage);
    // The form of every argument is checked before the meeting is opened, so a malformed command
    // returns 2 without touching the file.
    if (!p || p->positional.size() != 3 || !wholeNumber(p->positional[1])) {
        if (p) err(usage);
        return 2;
    }
    OpenMeeting m;
    // value("temp") is the list of --temp values; value(0) gives the first one, or an empty string
    // that selects the temporary folder.
    if (!m.open(QStringLiteral("rename"), p->positional[0], p->values.value(QStringLiteral("temp")).value(0)))
        return 1;
    const int n = *wholeNumber(p->positional[1]);
    if (!m.hasSection(n)) return 1;
    // A name that is empty after trimming is refused only after opening, because it is a failure
    // (1), not a usage error (2).
    if (p->positional[2].trimmed().isEmpty()) {
        err(QStringLiteral("qlntool rename: the name is empty"));
        return 1;
    }
    if (!m.doc().cassette.WriteSectionName(n, p->positional[2])) {
        err(QStringLiteral("qlntool rename: section %1 could not be renamed").arg(n));
        return 1;
    }
    return m.save();
}

int deleteCommand(const QStringList& args) {
    const QString usage = QStringLiteral("usage: qlntool delete FILE.qln N|--all [--temp DIR]");
    const auto p = parse(args, {QStringLiteral("temp")}, {QStringLiteral("all")}, usage);
    const bool all = p && p->flags.contains(QStringLiteral("all"));
    // --all expects the file alone, and otherwise the file and N. "FILE 2 --all" therefore has two
    // positional words against one expected and goes to usage.
    if (!p || p->positional.size() != (all ? 1 : 2) || (!all && !wholeNumber(p->positional[1]))) {
        if (p) err(usage);
        return 2;
    }
    OpenMeeting m;
    if (!m.open(QStringLiteral("delete"), p->positional[0], p->values.value(QStringLiteral("temp")).value(0)))
        return 1;
    Cassette& c = m.doc().cassette;
    if (all) {
        // Every section is deleted at once by writing an empty cassette of the same kind,
        // compressed or not.
        if (!c.CreateEmpty(c.isVorbis())) {
            err(QStringLiteral("qlntool delete: the empty cassette could not be written"));
            return 1;
        }
    } else {
        const int n = *wholeNumber(p->positional[1]);
        if (!m.hasSection(n)) return 1;
        // DeleteCurrentSection works on the current section, so section n is selected first.
        m.select(n);
        const RebuildResult r = DeleteCurrentSection(m.doc());
        if (!r.ok()) {
            err(QStringLiteral("qlntool delete: %1").arg(rebuildErrorText(r)));
            return 1;
        }
    }
    return m.save();
}

int rearrangeCommand(const QStringList& args) {
    const QString usage =
        QStringLiteral("usage: qlntool rearrange FILE.qln --order 3,1,2 [--merge 1+2]... [--temp DIR]");
    const auto p =
        parse(args, {QStringLiteral("order"), QStringLiteral("merge"), QStringLiteral("temp")}, {}, usage);
    if (!p || p->positional.size() != 1 || p->values.value(QStringLiteral("order")).size() != 1) {
        if (p) err(usage);
        return 2;
    }
    OpenMeeting m;
    if (!m.open(QStringLiteral("rearrange"), p->positional[0],
                p->values.value(QStringLiteral("temp")).value(0)))
        return 1;
    MeetingDocument& d = m.doc();
    const std::vector<SectionInfo> sections = ReadSections(d.cassette, &d.lengths());

    // The new order: section numbers, each once; those left out are deleted.
    std::vector<int> order;
    // first() is safe because exactly one --order was checked above. Sections left out of the list
    // are deleted by the rebuild.
    for (const QString& item : p->values.value(QStringLiteral("order")).first().split(QLatin1Char(','))) {
        const auto n = wholeNumber(item.trimmed());
        if (!n) {
            err(QStringLiteral("qlntool rearrange: --order needs section numbers separated by commas"));
            return 2;
        }
        if (!m.hasSection(*n)) return 1;
        if (std::find(order.begin(), order.end(), *n) != order.end()) {
            err(QStringLiteral("qlntool rearrange: section %1 appears twice in --order").arg(*n));
            return 1;
        }
        order.push_back(*n);
    }
    // Merges name positions in the new order; the first of each group stays
    // and takes the others.
    std::vector<int> groupOf(order.size(), -1);
    std::vector<std::vector<int>> groups;
    for (const QString& merge : p->values.value(QStringLiteral("merge"))) {
        std::vector<int> group;
        for (const QString& item : merge.split(QLatin1Char('+'))) {
            const auto k = wholeNumber(item.trimmed());
            if (!k || *k < 1 || *k > int(order.size())) {
                err(QStringLiteral("qlntool rearrange: --merge %1 names no entry of the new order (1..%2)")
                        .arg(merge)
                        .arg(order.size()));
                return 1;
            }
            if (groupOf[std::size_t(*k - 1)] >= 0) {
                err(QStringLiteral("qlntool rearrange: entry %1 is merged twice").arg(*k));
                return 1;
            }
            groupOf[std::size_t(*k - 1)] = int(groups.size());
            group.push_back(*k - 1);
        }
        // "--merge 2" is a group of one and is refused. "2+2" is caught above as merged twice.
        if (group.size() < 2) {
            err(QStringLiteral("qlntool rearrange: --merge needs at least two entries (as 1+2)"));
            return 1;
        }
        // Sorting puts the group's earliest position at front(), and the loop below places the
        // merged entry there. For example, with --order 1,2,3,4 --merge 4+2, the entries are
        // section 1, then sections 2 and 4 merged, then section 3.
        std::sort(group.begin(), group.end());
        groups.push_back(group);
    }

    // number is a 1-based section number. Vorbis entries name stored sections by their numbers,
    // while PCM entries copy byte ranges start to end.
    auto addAudio = [&](RebuildEntry& e, int number) {
        const SectionInfo& s = sections[std::size_t(number - 1)];
        if (d.cassette.isVorbis())
            e.numbers.push_back(s.number);
        else
            e.ranges.emplace_back(s.start, s.end);
    };
    std::vector<RebuildEntry> entries;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int g = groupOf[i];
        // Later members of a group add nothing of their own; their audio was already added with
        // the group's first member.
        if (g >= 0 && groups[std::size_t(g)].front() != int(i)) continue;
        RebuildEntry e;
        if (g < 0) {
            e.nameText = sections[std::size_t(order[i] - 1)].nameText;
            addAudio(e, order[i]);
        } else {
            // A merged entry drops its sections' names and gets a new one built from the current
            // time, the document's two name colours and "Merged Section".
            e.nameText = BuildNameText(QDateTime::currentDateTime(), d.state.mnameTextColor1,
                                       d.state.mnameTextColor2, QStringLiteral("Merged Section"));
            for (const int k : groups[std::size_t(g)]) addAudio(e, order[std::size_t(k)]);
        }
        entries.push_back(e);
    }
    const RebuildResult r = RebuildCassette(d, entries, nullptr);
    if (!r.ok()) {
        err(QStringLiteral("qlntool rearrange: %1").arg(rebuildErrorText(r)));
        return 1;
    }
    return m.save();
}

int cutCommand(const QStringList& args) {
    const QString usage =
        QStringLiteral("usage: qlntool cut FILE.qln --section N --from S --to S [--temp DIR]");
    const auto p = parse(
        args,
        {QStringLiteral("section"), QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("temp")}, {},
        usage);
    if (!p || p->positional.size() != 1) {
        if (p) err(usage);
        return 2;
    }
    // A missing option reads as an empty string and so as nullopt. Together with --to not after
    // --from, this is a usage error checked before the file is opened.
    const auto n = wholeNumber(p->values.value(QStringLiteral("section")).value(0));
    const auto from = seconds(p->values.value(QStringLiteral("from")).value(0));
    const auto to = seconds(p->values.value(QStringLiteral("to")).value(0));
    if (!n || !from || !to || *to <= *from) {
        err(QStringLiteral(
            "qlntool cut: --section N, --from S and --to S are needed, with --to after --from"));
        return 2;
    }
    OpenMeeting m;
    if (!m.open(QStringLiteral("cut"), p->positional[0], p->values.value(QStringLiteral("temp")).value(0)))
        return 1;
    if (!m.hasSection(*n)) return 1;
    m.select(*n);
    MeetingDocument& d = m.doc();
    // Only --from must lie inside the section, and --to is clamped to its length. For a 12.0 s
    // section, --from 10 --to 20 cuts 10 to 12, while --from 12 is refused.
    const double total = sectionSeconds(d);
    if (*from >= total) {
        err(QStringLiteral("qlntool cut: section %1 is %2 s long; --from %3 lies beyond it")
                .arg(*n)
                .arg(total, 0, 'f', 1)
                .arg(*from));
        return 1;
    }
    // CutSection fills undo, but the command saves straight away and never uses it.
    CutUndo undo;
    const CutResult r = CutSection(d, CutRangeFor(d.cassette, *from, std::min(*to, total), total), undo);
    if (!r.ok()) {
        err(QStringLiteral("qlntool cut: %1").arg(cutErrorText(r)));
        return 1;
    }
    return m.save();
}

}  // namespace qlntool
