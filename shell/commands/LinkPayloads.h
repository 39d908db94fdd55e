// What the link commands carry behind their command word, read into the values the commands take:
// a video's link and title, the fields of the playlist forms, the escapes the view adds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct PlayPayload {
    std::string link;
    std::string title;
};
// "link|title": the link up to the first '|' (as written), the title after it form-decoded;
// without '|' the whole payload is the link and the title is the stock one.
PlayPayload SplitPlayPayload(std::string_view payload);

struct ResumePayload {
    std::string link;
    uint32_t startSeconds = 0;  // 0: from the start
    std::string title;
};
// "link|seconds|title" of a playlist row's resume link: seconds in decimal (anything else: from
// the start), the title form-decoded (the stock one when missing).
ResumePayload SplitResumePayload(std::string_view payload);

// The view hands on non-ASCII characters of a target as %XX escapes of their UTF-8 bytes: turns
// the escapes of bytes 0x80 and above back into bytes and leaves every other escape as written.
std::string UnescapeHighBytes(std::string_view text);

// The value of `field` (written with its '=') in a form query, as sent: up to the next '&'.
// Nothing when the field is absent.
std::optional<std::string_view> FormField(std::string_view query, std::string_view field);

// The playlist name typed into the "favlistcreate" form, as sent (form-encoded, which is how names
// are stored). It ends at the first '&': the form's image button follows as "&.x=" or, without a
// name, as "&x=". Empty when only blanks were typed (sent as '+'); nothing without "newname=".
std::optional<std::string_view> CreateFormName(std::string_view query);

// The names of the "favlistRename" form, as stored.
struct RenameForm {
    std::string oldName;
    std::string newName;
};
// The old name comes from the form's hidden field, form-encoded once more than it is stored, so it
// is decoded once; the new name is stored as typed (form-encoded). Nothing when either is missing
// or empty, or only blanks were typed for the new name.
std::optional<RenameForm> ParseRenameForm(std::string_view query);
