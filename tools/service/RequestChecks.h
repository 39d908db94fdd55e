// Checks of what a request brings: its path, mapped onto the content folder without leaving it,
// and its Host header, echoed into addresses only when it is a plain host name.
#pragma once

#include <string>

struct ContentFile {
    std::string path;         // canonical path of a regular file inside the content folder
    std::string contentType;  // from the extension
};

// `root` is the canonical (realpath) content folder; `relative` the decoded request path below
// the service path, without its leading '/'. Only .flv, .jpg and .gif files are served.
// Returns 200 with `file` filled, 403 for a path that tries to leave the folder (".." or "."
// segments, absolute paths, backslashes, NUL, hidden names, a symlink pointing outside),
// or 404 when no such servable file exists.
int ResolveContentFile(const std::string& root, const std::string& relative, ContentFile* file);

// True when `host` is a host name, dotted IPv4 address or bracketed IPv6 address, optionally
// followed by ':' and a port of up to five digits; `hasPort` tells whether a port is named.
bool IsValidHostHeader(const std::string& host, bool* hasPort);
