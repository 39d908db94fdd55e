#include "net/PseudoStreaming.h"

std::string UrlWithStartQuery(const std::string& url, uint64_t start) {
    const size_t fragment = url.find('#');
    const std::string address = url.substr(0, fragment);
    const std::string tail = fragment == std::string::npos ? "" : url.substr(fragment);
    const char* joint = "?";
    if (address.find('?') != std::string::npos)
        joint = address.back() == '?' || address.back() == '&' ? "" : "&";
    return address + joint + "start=" + std::to_string(start) + tail;
}

bool IsFreshFlvHead(const uint8_t* bytes, size_t n) {
    if (n < PSEUDO_STREAM_HEAD_SIZE) return false;
    static const uint8_t kSignature[] = {'F', 'L', 'V', 1};
    static const uint8_t kOffsetAndSize[] = {0, 0, 0, 9, 0, 0, 0, 0};
    for (size_t i = 0; i < sizeof kSignature; ++i)
        if (bytes[i] != kSignature[i]) return false;
    for (size_t i = 0; i < sizeof kOffsetAndSize; ++i)
        if (bytes[5 + i] != kOffsetAndSize[i]) return false;
    return true;
}

bool AnswersFromStart(int status, bool hasLength, uint64_t length, uint64_t start, uint64_t total) {
    if (status != 200 || !hasLength || start == 0 || start >= total) return false;
    // From byte 13 the answer is as long as the whole file, and both begin with a head: which one
    // came cannot be told, so neither is taken.
    if (start == PSEUDO_STREAM_HEAD_SIZE) return false;
    return length == PSEUDO_STREAM_HEAD_SIZE + (total - start);
}
