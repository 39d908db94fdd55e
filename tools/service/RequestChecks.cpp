/*
 * Maps a request path onto a file in the content folder and vets Host header values.
 * ResolveContentFile first rejects the path by its text, then by its extension, then resolves it
 * with realpath and requires the result to stay under root and be a regular file. Because the text
 * check comes first, a ".." path gets 403 even when its target does not exist. IsValidHostHeader
 * checks the character set of the host part and that any port is all digits.
 */
#include "tools/service/RequestChecks.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace {

// A case-sensitive suffix match; the name must be longer than the extension, so a bare ".flv" gets
// no type, and any unlisted type leads to 404.
const char* ContentTypeOf(const std::string& name) {
    struct Entry {
        const char* extension;
        const char* type;
    };
    static const Entry kTypes[] = {
        {".flv", "video/x-flv"},
        {".jpg", "image/jpeg"},
        {".gif", "image/gif"},
    };
    for (const Entry& entry : kTypes) {
        std::string ext = entry.extension;
        if (name.size() > ext.size() &&
            name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
            return entry.type;
        }
    }
    return nullptr;
}

// Every segment must be a plain name: no empty, "." or ".." segment and no hidden name.
bool IsPlainRelativePath(const std::string& relative) {
    if (relative.empty() || relative[0] == '/') return false;
    if (relative.find('\0') != std::string::npos || relative.find('\\') != std::string::npos) {
        return false;
    }
    size_t start = 0;
    // The <= lets a trailing slash yield a final empty segment, so "a/" and "a//b" both fail the
    // end == start test.
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        size_t end = slash == std::string::npos ? relative.size() : slash;
        // A segment starting with '.' covers ".", ".." and hidden names such as ".x" in a single
        // test.
        if (end == start || relative[start] == '.') return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}

// Checks only for one to five digits, not the numeric range.
bool IsDigits(const std::string& text) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

int ResolveContentFile(const std::string& root, const std::string& relative, ContentFile* file) {
    if (!IsPlainRelativePath(relative)) return 403;
    const char* type = ContentTypeOf(relative);
    if (type == nullptr) return 404;

    std::string joined = root + "/" + relative;
    char resolved[PATH_MAX];
    // realpath follows symlinks, so a link is judged by where it leads; a path that does not exist
    // gives 404.
    if (realpath(joined.c_str(), resolved) == nullptr) return 404;
    std::string canonical = resolved;
    // The canonical path must be root, then '/', then at least one more character. With root
    // "/srv/c", "/srv/cx/a.flv" fails at the '/' test and "/srv/c/" fails the length test.
    if (canonical.size() <= root.size() + 1 || canonical.compare(0, root.size(), root) != 0 ||
        canonical[root.size()] != '/') {
        return 403;
    }
    struct stat st {};
    // A directory whose name ends in ".flv" is not a regular file and gets 404.
    if (stat(canonical.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 404;
    file->path = canonical;
    file->contentType = type;
    return 200;
}

bool IsValidHostHeader(const std::string& host, bool* hasPort) {
    if (host.empty() || host.size() > 255) return false;
    size_t portColon = std::string::npos;
    // Bracketed form: at least one character between the brackets (close < 2 rejects "[]"), each a
    // hex digit, ':' or '.'.
    if (host[0] == '[') {
        size_t close = host.find(']');
        if (close == std::string::npos || close < 2) return false;
        for (size_t i = 1; i < close; ++i) {
            char c = host[i];
            bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!hex && c != ':' && c != '.') return false;
        }
        // After ']' only ":port" may follow; "[::1]x" fails.
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':') return false;
            portColon = close + 1;
        }
    } else {
        // The first colon splits the name from the port, so an unbracketed "a::1" leaves ":1" as
        // its port, which fails the digit check.
        portColon = host.find(':');
        size_t nameEnd = portColon == std::string::npos ? host.size() : portColon;
        if (nameEnd == 0) return false;
        for (size_t i = 0; i < nameEnd; ++i) {
            if (!IsHostChar(host[i])) return false;
        }
    }
    *hasPort = portColon != std::string::npos;
    return !*hasPort || IsDigits(host.substr(portColon + 1));
}
