/*
 * Keeps every live tracked block in a singly linked list guarded by one mutex. TrackedNew appends
 * a record at the tail, TrackedDelete finds a record by its block address and unlinks it, and the
 * count and leak report read the same list. Records and file entries are taken from malloc
 * directly, so they never appear in the list themselves, and every record points at the one shared
 * entry naming this file.
 */
#include "base/crtdbg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Every allocation site goes through this file, so records and warnings name it and these lines.
constexpr char kTrackerFile[] = "crtdbg.cpp";
constexpr int kAllocationLine = 95;
constexpr int kWarningLine = 184;

struct SourceFileEntry {
    char* name;
    SourceFileEntry* next;
};

struct AllocationRecord {
    SourceFileEntry* file;
    int line;
    std::size_t size;
    void* block;
    AllocationRecord* next;
};

// The tracker sees every allocation of the process, from any thread: its list is the process's.
std::mutex g_lock;
AllocationRecord* g_head = nullptr;
AllocationRecord* g_tail = nullptr;
SourceFileEntry* g_files = nullptr;
std::size_t g_liveCount = 0;

// Caller must hold g_lock. Returns the entry whose name matches, or appends a copy at the end; on
// a failed malloc or strdup it returns null and leaves the list unchanged. Entries are never
// removed.
SourceFileEntry* FindOrAddFile(const char* name) {
    SourceFileEntry* last = nullptr;
    for (SourceFileEntry* e = g_files; e; e = e->next) {
        if (std::strcmp(e->name, name) == 0) return e;
        last = e;
    }
    auto* entry = static_cast<SourceFileEntry*>(std::malloc(sizeof(SourceFileEntry)));
    char* copy = entry ? strdup(name) : nullptr;
    if (!copy) {
        std::free(entry);
        return nullptr;
    }
    entry->name = copy;
    entry->next = nullptr;
    (last ? last->next : g_files) = entry;
    return entry;
}

}  // namespace

void* TrackedNew(std::size_t size, const char* /*file*/, int /*line*/) {
    // A zero-byte request still gets a real block, so it has an address the list can match later.
    void* block = std::malloc(size ? size : 1);
    if (!block) return nullptr;
    // Both allocations happen before the lock is taken; if either fails nothing is recorded and
    // null comes back, as the non-throwing operator new expects.
    auto* record = static_cast<AllocationRecord*>(std::malloc(sizeof(AllocationRecord)));
    if (!record) {
        std::free(block);
        return nullptr;
    }
    std::lock_guard lock(g_lock);
    SourceFileEntry* file = FindOrAddFile(kTrackerFile);
    if (!file) {
        std::free(record);
        std::free(block);
        return nullptr;
    }
    *record = {file, kAllocationLine, size, block, nullptr};
    (g_tail ? g_tail->next : g_head) = record;
    // Appending at the tail keeps the list in allocation order, so leak reports show the oldest
    // block first.
    g_tail = record;
    ++g_liveCount;
    return block;
}

void TrackedDelete(void* block) {
    if (!block) return;
    AllocationRecord* found = nullptr;
    {
        std::lock_guard lock(g_lock);
        AllocationRecord* previous = nullptr;
        for (AllocationRecord* r = g_head; r; previous = r, r = r->next) {
            if (r->block != block) continue;
            (previous ? previous->next : g_head) = r->next;
            if (g_tail == r) g_tail = previous;
            --g_liveCount;
            found = r;
            break;
        }
    }
    // The record is freed after the lock is released; the block itself is freed in both branches.
    if (found) {
        std::free(found);
    } else {
        std::fprintf(stderr, "%s(%i) : Warning : deletes memory pointer not allocated with new!\n",
                     kTrackerFile, kWarningLine);
    }
    std::free(block);
}

std::size_t TrackedBlockCount() {
    std::lock_guard lock(g_lock);
    return g_liveCount;
}

std::string TrackedLeakReport() {
    std::lock_guard lock(g_lock);
    if (!g_head) return "No memory leaks detected!\n";
    std::string report = "Detected memory leaks!\nDumping objects ->\n";
    char line[512];
    for (AllocationRecord* r = g_head; r; r = r->next) {
        std::snprintf(line, sizeof line,
                      "%s(%i) : normal block at 0x%08lX, %zu bytes long\n Data <", r->file->name,
                      r->line, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(r->block)),
                      r->size);
        report += line;
        // The first bytes of the block, as the classic dump shows them.
        const auto* bytes = static_cast<const unsigned char*>(r->block);
        // At most 16 bytes are shown: a 5-byte block shows 5 characters and 5 hex pairs; bytes
        // outside printable ASCII (32-126) show as spaces.
        std::size_t shown = r->size < 16 ? r->size : 16;
        for (std::size_t i = 0; i < shown; ++i)
            report += (bytes[i] >= 32 && bytes[i] < 127) ? char(bytes[i]) : ' ';
        report += "> ";
        for (std::size_t i = 0; i < shown; ++i) {
            std::snprintf(line, sizeof line, "%02X ", bytes[i]);
            report += line;
        }
        report += "\n";
    }
    return report;
}

void* TrackedObject::operator new(std::size_t size) noexcept {
    // TrackedNew ignores the file and line passed here and records its own.
    return TrackedNew(size, __FILE__, __LINE__);
}
void TrackedObject::operator delete(void* block) noexcept { TrackedDelete(block); }
