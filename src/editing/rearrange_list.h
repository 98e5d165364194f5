// The Rearrange Sections list without its window: the entries the user moves,
// deletes and merges, their lines, their "&$" encoding (`SectionEntries`) and
// the plan the rebuild follows once the user presses OK. Questions and
// messages go through a MessageService and a name asker, so that the list
// works without a display.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <set>
#include <vector>

#include "editing/section_entries.h"

namespace quillon {

class MessageService;

class RearrangeList {
public:
    // Indices into `RearrangeTexts`.
    enum Text {
        kSelectFirst = 0,      // "You must select section(s) first!"
        kConfirmDelete = 1,    // "Delete Selected Section(s)?"
        kDeleteCaption = 2,    // "Confirm Delete"
        kSelectTwo = 3,        // "You must select at least two sections first!"
        kConfirmMerge = 4,     // "Merge Selected Section(s)?"
        kMergeCaption = 5,     // "Confirm Merge"
        kAlreadyMerged = 6,    // "One of selected sections is already merged!"
        kMergedSection = 7,    // "Merged Section"
        kFileSaved = 8,        // "File %1 Saved!" (kept for the language file's line count)
        kFileRearranged = 9,   // "File %1 rearranged!"
        kDiskWriteError = 10,  // "Disk Write Error!"
        kTextCount = 11
    };
    static QStringList DefaultTexts();

    // Shown with the name dialog's merge prompt; receives the proposed name
    // (text 7) and returns what the edit holds afterwards (empty after Cancel).
    using NameAsker = std::function<QString(const QString& proposed)>;
    using Clock = std::function<QDateTime()>;
    // Exact length in seconds of a compressed section's file, by record number.
    using OggSeconds = std::function<double(int number)>;

    explicit RearrangeList(MessageService& messages);

    // `RearrangeTexts`; a list of another length than kTextCount is ignored.
    void setTexts(const QStringList& texts);
    const QStringList& texts() const { return m_texts; }
    QString text(Text index) const { return m_texts.value(index); }
    // Caption of the plain message boxes (messages 0, 3 and 6): the
    // program's title.
    void setMessageCaption(const QString& caption) { m_caption = caption; }
    // The ticker colour prefixes C1 and C2 ("<decimal colour>%").
    void setColourPrefixes(const QString& c1, const QString& c2);
    // Without an asker a merge takes text 7; without a clock, the local time.
    void setNameAsker(NameAsker asker) { m_askName = std::move(asker); }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Without it a merged compressed entry sums the whole seconds of its parts.
    void setOggSeconds(OggSeconds seconds) { m_oggSeconds = std::move(seconds); }

    // Replaces the entries by the live sections in table order; clears the
    // selection. oneSecondBytes converts merged byte counts to seconds.
    void fill(const std::vector<SectionInfo>& sections, bool vorbis, qint64 oneSecondBytes);

    int count() const { return static_cast<int>(m_entries.size()); }
    bool isVorbis() const { return m_vorbis; }
    // The list box lines: "k) display text (mm:ss)", k the entry's number when
    // the list was filled (it travels with the entry).
    QStringList lines() const;
    QString line(int row) const { return m_entries.at(static_cast<size_t>(row)).line; }
    // `SectionEntries`, one per line in the same order: name text "&$" then
    // start "&$" end "&$" (uncompressed) or number "&$" (compressed); a merged
    // entry lists every part that way and ends with "merge&$".
    QStringList sectionEntries() const;
    QString sectionEntry(int row) const;
    bool isMerged(int row) const { return m_entries.at(static_cast<size_t>(row)).merged; }
    // Whole seconds of the entry (the sum of its parts for a merged one).
    int seconds(int row) const { return m_entries.at(static_cast<size_t>(row)).seconds; }

    // Selection: a set of rows; rows outside the list are ignored.
    const std::set<int>& selection() const { return m_selected; }
    bool isSelected(int row) const { return m_selected.count(row) != 0; }
    void setSelection(const std::set<int>& rows);
    void setSelected(int row, bool selected);
    void selectAll();
    void clearSelection() { m_selected.clear(); }

    // Each returns true when the list changed. Nothing selected: message 0.
    // Move Up does nothing while the top entry is selected, Move Down while the
    // bottom one is; a block of adjacent selected entries moves as a whole and
    // stays selected.
    bool moveUp();
    bool moveDown();
    // Asks message 1 (caption 2), then removes every selected entry.
    bool removeSelected();
    // Fewer than two selected: message 3. Asks message 4 (caption 5); a merged
    // entry among the selected: message 6, nothing changes. Otherwise the
    // selected entries become one where the first of them was, named by the
    // asker (text 7 when empty) with the clock's date and time; it stays
    // selected.
    bool merge();

    // What the rebuild makes of the list: one section per entry, in order.
    std::vector<RebuildEntry> plan() const;

private:
    struct Entry {
        QString line;
        QString nameText;
        std::vector<std::pair<qint64, qint64>> ranges;  // uncompressed
        std::vector<int> numbers;                       // compressed
        int seconds = 0;
        bool merged = false;
    };

    void swapRows(int a, int b);
    void notice(Text index);

    MessageService& m_messages;
    QStringList m_texts;
    QString m_caption;
    QString m_c1;
    QString m_c2;
    NameAsker m_askName;
    Clock m_clock;
    OggSeconds m_oggSeconds;
    bool m_vorbis = false;
    qint64 m_oneSecondBytes = 0;
    std::vector<Entry> m_entries;
    std::set<int> m_selected;
};

}  // namespace quillon
