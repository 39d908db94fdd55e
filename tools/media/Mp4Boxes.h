// A minimal ISO-BMFF box walk: finds the payload of a box inside a sample entry, for reading a
// configuration record exactly as an MP4 file holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The payload (after the 8-byte header) of the first `child` box (e.g. "vpcC") inside the first
// `entry` sample entry (e.g. "vp09") under moov/trak/mdia/minf/stbl/stsd. Nothing if not found or
// the boxes are malformed.
std::optional<std::vector<uint8_t>> SampleEntryChildBox(const std::vector<uint8_t>& file,
                                                        const std::string& entry,
                                                        const std::string& child);
