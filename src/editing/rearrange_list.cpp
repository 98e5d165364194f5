/*
 * Holds the rows of a section list being rearranged. fill builds one Entry per section, keeping an
 * Ogg Vorbis section as its number and a PCM section as its byte range, and clears the selection,
 * a sorted set of row indices. moveUp, moveDown, removeSelected and merge edit the entries and
 * keep that selection on the same entries; their notices and questions go through MessageService
 * with texts from a replaceable table. sectionEntry serializes a row as separator-ended fields,
 * and plan hands the final order to the rebuild.
 */
#include "editing/rearrange_list.h"

#include <cmath>

#include "document/section_table.h"
#include "platform/message_service.h"

namespace quillon {

namespace {

// Ends every field in sectionEntry, the last one included.
const QString kSeparator = QStringLiteral("&$");

// Pads to at least two digits; larger values keep all of theirs: 125 gives "125".
QString twoDigits(qint64 value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// "(mm:ss)" with minutes not limited to two digits.
QString durationText(int seconds) {
    // 3725 seconds gives "(62:05)".
    return QStringLiteral("(") + twoDigits(seconds / 60) + QLatin1Char(':') + twoDigits(seconds % 60) +
           QLatin1Char(')');
}

}  // namespace

QStringList RearrangeList::DefaultTexts() {
    return {
        QStringLiteral("You must select section(s) first!"),
        QStringLiteral("Delete Selected Section(s)?"),
        QStringLiteral("Confirm Delete"),
        QStringLiteral("You must select at least two sections first!"),
        QStringLiteral("Merge Selected Section(s)?"),
        QStringLiteral("Confirm Merge"),
        QStringLiteral("One of selected sections is already merged!"),
        QStringLiteral("Merged Section"),
        QStringLiteral("File %1 Saved!"),
        QStringLiteral("File %1 rearranged!"),
        QStringLiteral("Disk Write Error!"),
    };
}

RearrangeList::RearrangeList(MessageService& messages)
    : m_messages(messages), m_texts(DefaultTexts()), m_caption(QStringLiteral("Quillon")) {}

void RearrangeList::setTexts(const QStringList& texts) {
    // A list of any other length is ignored and the current texts stay.
    if (texts.size() == kTextCount) m_texts = texts;
}

void RearrangeList::setColourPrefixes(const QString& c1, const QString& c2) {
    m_c1 = c1;
    m_c2 = c2;
}

void RearrangeList::fill(const std::vector<SectionInfo>& sections, bool vorbis, qint64 oneSecondBytes) {
    m_entries.clear();
    m_selected.clear();
    m_vorbis = vorbis;
    m_oneSecondBytes = oneSecondBytes;
    int k = 0;
    for (const SectionInfo& s : sections) {
        Entry e;
        // Rows are numbered from 1 in list order.
        e.line = SectionListLine(++k, s.nameText, s.seconds);
        e.nameText = s.nameText;
        if (vorbis)
            e.numbers.push_back(s.number);
        else
            e.ranges.emplace_back(s.start, s.end);
        e.seconds = s.seconds;
        m_entries.push_back(std::move(e));
    }
}

QStringList RearrangeList::lines() const {
    QStringList out;
    for (const Entry& e : m_entries) out.append(e.line);
    return out;
}

// Vorbis numbers 3 and 5, merged, give "name&$3&$5&$merge&$"; a PCM range 0..44100 gives
// "name&$0&$44100&$".
QString RearrangeList::sectionEntry(int row) const {
    const Entry& e = m_entries.at(static_cast<size_t>(row));
    QString out = e.nameText + kSeparator;
    if (m_vorbis) {
        for (int n : e.numbers) out += QString::number(n) + kSeparator;
    } else {
        for (const auto& [start, end] : e.ranges)
            out += QString::number(start) + kSeparator + QString::number(end) + kSeparator;
    }
    if (e.merged) out += QStringLiteral("merge") + kSeparator;
    return out;
}

QStringList RearrangeList::sectionEntries() const {
    QStringList out;
    for (int row = 0; row < count(); ++row) out.append(sectionEntry(row));
    return out;
}

void RearrangeList::setSelection(const std::set<int>& rows) {
    m_selected.clear();
    // setSelected drops rows outside 0..count()−1.
    for (int row : rows) setSelected(row, true);
}

void RearrangeList::setSelected(int row, bool selected) {
    if (row < 0 || row >= count()) return;
    if (selected)
        m_selected.insert(row);
    else
        m_selected.erase(row);
}

void RearrangeList::selectAll() {
    for (int row = 0; row < count(); ++row) m_selected.insert(row);
}

void RearrangeList::notice(Text index) {
    m_messages.error(m_caption, text(index));
}

void RearrangeList::swapRows(int a, int b) {
    std::swap(m_entries[static_cast<size_t>(a)], m_entries[static_cast<size_t>(b)]);
    // The selection state travels with the swapped entries.
    const bool selectedA = isSelected(a);
    setSelected(a, isSelected(b));
    setSelected(b, selectedA);
}

bool RearrangeList::moveUp() {
    if (m_selected.empty()) {
        notice(kSelectFirst);
        return false;
    }
    // A selected top row blocks the whole move, with no notice.
    if (isSelected(0)) return false;
    bool moved = false;
    // Going top down lets a block move together: selected {2,3} becomes {1,3}, then {1,2}.
    for (int row = 1; row < count(); ++row) {
        if (isSelected(row) && !isSelected(row - 1)) {
            swapRows(row, row - 1);
            moved = true;
        }
    }
    return moved;
}

bool RearrangeList::moveDown() {
    if (m_selected.empty()) {
        notice(kSelectFirst);
        return false;
    }
    // Mirror of moveUp: a selected last row blocks the move, and rows are walked bottom up.
    if (isSelected(count() - 1)) return false;
    bool moved = false;
    for (int row = count() - 2; row >= 0; --row) {
        if (isSelected(row) && !isSelected(row + 1)) {
            swapRows(row, row + 1);
            moved = true;
        }
    }
    return moved;
}

bool RearrangeList::removeSelected() {
    if (m_selected.empty()) {
        notice(kSelectFirst);
        return false;
    }
    if (!m_messages.confirm(text(kDeleteCaption), text(kConfirmDelete))) return false;
    // Erasing from the highest index down keeps the remaining indices valid.
    for (auto it = m_selected.rbegin(); it != m_selected.rend(); ++it)
        m_entries.erase(m_entries.begin() + *it);
    m_selected.clear();
    return true;
}

bool RearrangeList::merge() {
    if (m_selected.size() < 2) {
        notice(kSelectTwo);
        return false;
    }
    // The confirmation comes before the already-merged check.
    if (!m_messages.confirm(text(kMergeCaption), text(kConfirmMerge))) return false;
    for (int row : m_selected) {
        if (m_entries[static_cast<size_t>(row)].merged) {
            notice(kAlreadyMerged);
            return false;
        }
    }

    // The parts in list order, and the summed length.
    const int q = *m_selected.begin();
    Entry merged;
    merged.merged = true;
    qint64 bytes = 0;
    double oggSeconds = 0;
    for (int row : m_selected) {
        const Entry& e = m_entries[static_cast<size_t>(row)];
        for (const auto& range : e.ranges) {
            merged.ranges.push_back(range);
            bytes += range.second - range.first;
        }
        for (int n : e.numbers) {
            merged.numbers.push_back(n);
            // A callback, when set, gives each number's length; otherwise the entry's own seconds
            // count.
            oggSeconds += m_oggSeconds ? m_oggSeconds(n) : e.seconds;
        }
    }
    // PCM length is the summed bytes divided whole by bytes per second: 0..441000 and
    // 882000..1323000 at 176400 give 882000 / 176400 = 5.
    if (m_vorbis)
        merged.seconds = static_cast<int>(std::trunc(oggSeconds));
    else
        merged.seconds = m_oneSecondBytes > 0 ? static_cast<int>(bytes / m_oneSecondBytes) : 0;

    // Rows above q are erased, highest first, leaving q in place.
    for (auto it = m_selected.rbegin(); it != m_selected.rend() && *it != q; ++it)
        m_entries.erase(m_entries.begin() + *it);
    m_selected = {q};

    QString name = m_askName ? m_askName(text(kMergedSection)) : QString();
    // No callback or an empty answer gives the default merged name.
    if (name.isEmpty()) name = text(kMergedSection);

    // The name is cleaned and cut as every user name is, so that the record
    // keeps its three colour prefixes and fits its field.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    merged.nameText = BuildNameText(now, m_c1, m_c2, name);
    // The shown name is nameText after as many characters as the nameless text plus "|" and the
    // first prefix.
    const QString prefix = BuildNameText(now, m_c1, m_c2) + QLatin1Char('|') + m_c1;
    const QString shownName = merged.nameText.mid(prefix.size());

    const QString& old = m_entries[static_cast<size_t>(q)].line;
    // The new line keeps the old row's text up to its first ")"; with none, indexOf gives −1 and
    // nothing is kept.
    const qsizetype close = old.indexOf(QLatin1Char(')'));
    merged.line = old.left(close + 1) + QLatin1Char(' ') + now.toString(QStringLiteral("dd.MM.yyyy")) +
                  QLatin1Char(' ') + now.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') + shownName +
                  QLatin1Char(' ') + durationText(merged.seconds);
    m_entries[static_cast<size_t>(q)] = std::move(merged);
    return true;
}

std::vector<RebuildEntry> RearrangeList::plan() const {
    std::vector<RebuildEntry> out;
    out.reserve(m_entries.size());
    // Only the name, ranges and numbers are carried, in the current row order.
    for (const Entry& e : m_entries) {
        RebuildEntry r;
        r.nameText = e.nameText;
        r.ranges = e.ranges;
        r.numbers = e.numbers;
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace quillon
