// The demo service's checks of request paths and Host headers, and its planning of Range answers.
// A path may only ever resolve to a regular file inside the content folder; a Host header accepted
// for echoing holds no character that could break out of an address; a planned range lies inside
// the file, and the parts of one answer never overlap, so no answer is larger than the file.
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/service/ByteRanges.h"
#include "tools/service/RequestChecks.h"

namespace {

std::string g_root;

// data[1..2]: the file size; the rest: the Range field's value.
void CheckRanges(const uint8_t* data, size_t size) {
    if (size < 3) return;
    uint64_t fileSize = uint64_t(data[1]) << 8 | data[2];
    std::string header(reinterpret_cast<const char*>(data) + 3, size - 3);
    RangePlan plan = PlanRanges(header, fileSize);
    if (plan.kind != RangePlan::kPartial) {
        if (!plan.ranges.empty()) abort();
        if (plan.kind == RangePlan::kUnsatisfiable && fileSize == 0) abort();
        return;
    }
    if (plan.ranges.empty() || plan.ranges.size() > kMaxRangeParts) abort();
    uint64_t covered = 0;
    for (size_t i = 0; i < plan.ranges.size(); ++i) {
        const ByteRange& range = plan.ranges[i];
        if (range.first > range.last || range.last >= fileSize) abort();
        if (i > 0 && range.first <= plan.ranges[i - 1].last + 1) abort();
        covered += range.Length();
    }
    if (covered > fileSize) abort();
    MultipartLayout layout = LayOutMultipart(plan.ranges, fileSize, "video/x-flv", "b");
    uint64_t length = covered;
    for (const std::string& text : layout.texts) length += text.size();
    if (layout.texts.size() != plan.ranges.size() + 1 || layout.length != length) abort();
}

void RemoveRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(g_root).parent_path(), ignored);
}

void MakeRoot() {
    char pattern[] = "/tmp/qelozy-service-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    std::filesystem::path top = pattern;
    std::filesystem::create_directories(top / "content/videos");
    std::filesystem::create_directories(top / "content/img");
    std::ofstream(top / "content/videos/a.flv") << "FLV";
    std::ofstream(top / "content/img/b.gif") << "GIF";
    std::ofstream(top / "outside.gif") << "SECRET";
    std::filesystem::create_symlink(top / "outside.gif", top / "content/out.gif");
    std::filesystem::create_directory_symlink(top, top / "content/up");
    std::filesystem::create_symlink("videos/a.flv", top / "content/in.flv");
    char resolved[PATH_MAX];
    if (realpath((top / "content").c_str(), resolved) == nullptr) abort();
    g_root = resolved;
    atexit(RemoveRoot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_root.empty()) MakeRoot();
    if (size == 0) return 0;
    if (data[0] & 2) {
        CheckRanges(data, size);
        return 0;
    }
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        bool hasPort = false;
        if (IsValidHostHeader(text, &hasPort)) {
            for (char c : text) {
                bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' ||
                            c == '[' || c == ']';
                if (!safe) abort();
            }
            if (text[0] != '[' && hasPort != (text.find(':') != std::string::npos)) abort();
        }
        return 0;
    }
    ContentFile file;
    int status = ResolveContentFile(g_root, text, &file);
    if (status == 200) {
        if (file.path.compare(0, g_root.size() + 1, g_root + "/") != 0) abort();
        if (!std::filesystem::is_regular_file(file.path)) abort();
        if (file.path.find("outside") != std::string::npos) abort();
    } else if (status != 403 && status != 404) {
        abort();
    }
    return 0;
}
