/*
 * Deletes the current section, either by marking its record in place or by rebuilding the cassette
 * from every other live section through RebuildCassette, and then picks the section that becomes
 * current.
 */
#include "editing/section_delete.h"

#include "document/meeting_document.h"
#include "editing/section_entries.h"

namespace quillon {

RebuildResult DeleteCurrentSection(MeetingDocument& doc) {
    Cassette& c = doc.cassette;
    const int n = c.MessageNumber();
    RebuildResult result;
    // The current number must name a live section, counted from 1 in table order.
    if (n < 1 || n > c.SectionCount) {
        result.error = RebuildError::InvalidEntries;
        return result;
    }
    if (!c.isVorbis() && !doc.state.PackCassette) {
        if (!c.MarkDeleted()) result.error = RebuildError::WriteFailed;
        return result;
    }
    const std::vector<SectionInfo> sections = ReadSections(c, &doc.lengths());
    // A table that does not read whole is not rebuilt from what was read.
    if (int(sections.size()) != c.SectionCount) {
        result.error = RebuildError::CannotOpen;
        return result;
    }
    std::vector<RebuildEntry> entries;
    int row = 0;
    for (const SectionInfo& s : sections) {
        // Rows count live sections from 1, as MessageNumber does, so the skipped row is the
        // current section.
        if (++row == n) continue;
        RebuildEntry e;
        e.nameText = s.nameText;
        if (c.isVorbis())
            e.numbers.push_back(s.number);
        else
            e.ranges.emplace_back(s.start, s.end);
        entries.push_back(e);
    }
    result = RebuildCassette(doc, entries);
    if (result && c.SectionCount > 0) {
        // Example: deleting section 3 of 3 leaves 2 sections, so 2 becomes current; deleting 2 of
        // 3 keeps number 2, which is now the old third.
        const int next = n > c.SectionCount ? c.SectionCount : n;
        if (next != c.MessageNumber()) c.setMessageNumber(next);
        c.setRawMessageNumber(next);
    }
    return result;
}

}  // namespace quillon
