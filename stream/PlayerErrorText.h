// The words for each code of the pipeline's error space (PlayerError.h), in the user's terms: what
// went wrong with the video, not which function failed. One table for every program that reports
// a playback failure.
#pragma once

// A short phrase without a capital or a full stop ("not an FLV file"), for use after a location or
// inside a sentence; "an unknown error" for a code outside the table.
const char* PlayerErrorWords(int code);
