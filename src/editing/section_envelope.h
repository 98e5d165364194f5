// The level envelope of the current section, drawn behind the audio
// editor's time line: one peak per pixel, read from a few samples at each
// pixel's place so that a long section opens at once.
#pragma once

#include <vector>

namespace quillon {

class MeetingDocument;

// Peaks (0..1) of the current section at `pixels` evenly spaced places; empty
// when the section cannot be read.
std::vector<float> SectionEnvelope(MeetingDocument& doc, int pixels);

}  // namespace quillon
