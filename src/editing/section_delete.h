// Deleting the current section so that a crash at any moment leaves the
// section table matching the audio.
#pragma once

#include "editing/rebuild_cassette.h"

namespace quillon {

class MeetingDocument;

// Deletes the current section; the next one becomes current, or the previous
// one when the last was deleted. A compressed cassette (one file per section,
// renumbered) and an uncompressed one that is packed after deletions
// ("PackCassette") are rebuilt without it, written beside and committed
// whole; otherwise its record is marked deleted in place, one record write.
RebuildResult DeleteCurrentSection(MeetingDocument& doc);

}  // namespace quillon
