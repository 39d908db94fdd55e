// What a change to the playlists came to. The store tells nobody: the command that asked for the
// change decides what the user is shown (a refused name gets a message, the other failures none).
#pragma once

enum class PlaylistResult {
    Ok,
    NothingGiven,  // an empty name, key or text, or no video waiting: nothing to do
    NotAFileName,  // no plain file name of the playlists folder ('/', '\', zero byte, ".", "..")
    NameRefused,   // a name no playlist may have: the index's, another data file's, too long, or
                   // holding the entry separator
    NameTaken,     // a created name is in the index already; the new name of a rename is in the
                   // index already or names a file
    AlreadyThere,  // the video is in the playlist already: not added again
    Cancelled,     // the user did not confirm the change
    NotFound,      // no such index entry or video record
    FileFailed,    // a file could not be read or written; what was there stays
};
