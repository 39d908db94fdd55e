/*
 * Draws RGB565 or 0x00RRGGBB pictures into an X window over a private xcb connection. Bind checks
 * the window's colour masks and the server's pixmap format. It then reuses or creates one image
 * buffer of the picture's full size (a MIT-SHM segment when the server can attach it, heap memory
 * otherwise) and a GC. Present clips the dirty rectangle, converts only that part into the buffer
 * in the server's byte order, and sends it; a GetInputFocus request sent right after marks when
 * the server has finished reading. AwaitServer collects that reply before the buffer is written
 * again or freed, and before the GC and window are let go.
 */
#include "platform/gtk/XcbShmPresenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Only the 5-6-5 masks in a 16-bit visual count; any other 16-bit layout makes Bind fail.
bool IsRgb565(const PresenterTarget& t) {
    return t.depth == 16 && t.redMask == 0xF800 && t.greenMask == 0x07E0 && t.blueMask == 0x001F;
}

// Depth 24 or 32 with 8 bits per channel in 0x00RRGGBB order; Bind further requires the server to
// store such a depth in 32-bit pixels.
bool IsRgb888(const PresenterTarget& t) {
    return (t.depth == 24 || t.depth == 32) && t.redMask == 0xFF0000 && t.greenMask == 0x00FF00 &&
           t.blueMask == 0x0000FF;
}

// Widens each channel by repeating its top bits in the freed low bits, so full scale stays full
// scale: red 31 gives 248 | 7 = 255, red 16 gives 128 | 4 = 132.
uint32_t Expand565(uint16_t p) {
    const uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// One row of RGB565 to 32-bit pixels 0x00RRGGBB in host order.
void ExpandRow(const uint16_t* __restrict src, uint32_t* __restrict dst, int count) {
    int k = 0;
#if defined(__SSE2__)
    const __m128i mask6 = _mm_set1_epi16(0x3F), mask5 = _mm_set1_epi16(0x1F);
    // Eight pixels per pass in 16-bit lanes; the scalar loop below finishes the rest, e.g. 13
    // pixels are 8 here and 5 there.
    for (; k + 8 <= count; k += 8) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        __m128i r = _mm_srli_epi16(p, 11);
        __m128i g = _mm_and_si128(_mm_srli_epi16(p, 5), mask6);
        __m128i b = _mm_and_si128(p, mask5);
        r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
        g = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
        b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
        // Little-endian bytes of a pixel: blue, green, red, 0.
        const __m128i blueGreen = _mm_or_si128(b, _mm_slli_epi16(g, 8));
        // Interleaving the 16-bit lanes pairs each blue-green word with its red word in the upper
        // half, which gives 0x00RRGGBB for pixels 0 to 3 here and 4 to 7 in the next store.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_unpacklo_epi16(blueGreen, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k + 4), _mm_unpackhi_epi16(blueGreen, r));
    }
#endif
    for (; k < count; ++k) dst[k] = Expand565(src[k]);
}

// One row of 0x00RRGGBB to RGB565, each channel cut to its top bits (what a 16-bit screen shows).
void PackRow(const uint32_t* __restrict src, uint16_t* __restrict dst, int count) {
    for (int k = 0; k < count; ++k) {
        const uint32_t v = src[k];
        // Keeps bits 23-19, 15-10 and 7-3: 0x00FF8040 becomes 0xF800 | 0x0400 | 0x0008 = 0xFC08.
        dst[k] = static_cast<uint16_t>((v >> 8 & 0xF800) | (v >> 5 & 0x07E0) | (v >> 3 & 0x001F));
    }
}

}  // namespace

XcbShmPresenter::~XcbShmPresenter() {
    // Unbind goes first because it waits for the last put and frees the GC while the connection
    // exists; FreeImage then detaches the segment through that same connection.
    Unbind();
    FreeImage();
    if (connection_) xcb_disconnect(connection_);
}

bool XcbShmPresenter::Connect(const std::string& display) {
    // A healthy connection to the same display is reused; a broken one or a different display is
    // replaced.
    if (connection_ && display == display_ && !xcb_connection_has_error(connection_)) return true;
    // The image and its segment belong to the old connection, so they are released before it
    // closes.
    FreeImage();
    if (connection_) xcb_disconnect(connection_);
    display_.clear();
    connection_ = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns a connection object even when it fails, and that object must still be
    // released with xcb_disconnect.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return false;
    }
    display_ = display;
    return true;
}

bool XcbShmPresenter::Bind(const PresenterTarget& target) {
    Unbind();
    const bool rgb565 = IsRgb565(target);
    if ((!rgb565 && !IsRgb888(target)) || target.window == 0 || target.width <= 0 ||
        target.height <= 0 || !Connect(target.display))
        return false;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    int bitsPerPixel = 0, scanlinePad = 0;
    // When several formats share the depth, the last one listed wins.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth != target.depth) continue;
        bitsPerPixel = it.data->bits_per_pixel;
        scanlinePad = it.data->scanline_pad;
    }
    // Convert and Convert32 write only 2- or 4-byte pixels, so RGB565 needs 16-bit pixels and
    // 24-bit colour needs 32-bit ones; the scanline pad must be whole bytes for the stride below.
    if (bitsPerPixel != (rgb565 ? 16 : 32) || scanlinePad < 8) return false;
    const bool serverLittle = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // True when the server's image byte order differs from this host's, e.g. a little-endian host
    // drawing for a big-endian server.
    swapBytes_ = serverLittle != (std::endian::native == std::endian::little);

    const int bytesPerPixel = bitsPerPixel / 8;
    // The buffer survives rebinding with the same picture size and pixel size, so a new window
    // costs no new segment.
    if (!image_ || bytesPerPixel != bytesPerPixel_ || target.width != width_ ||
        target.height != height_) {
        FreeImage();
        bytesPerPixel_ = bytesPerPixel;
        width_ = target.width;
        height_ = target.height;
        const int pad = scanlinePad / 8;
        // Rounds a row up to the scanline pad: 101 pixels of 2 bytes with a 32-bit pad give 202
        // bytes, rounded up to 204.
        imageStride_ = (width_ * bytesPerPixel_ + pad - 1) / pad * pad;
        if (!MakeImage()) return false;
    }
    gc_ = xcb_generate_id(connection_);
    // Checked, and so a round trip: a window id that no longer exists fails here in Bind rather
    // than in later puts.
    if (xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_create_gc_checked(connection_, gc_, target.window, 0, nullptr))) {
        std::free(error);
        gc_ = 0;
        return false;
    }
    // window_ is set last, so a failed Bind leaves the presenter unbound and Present refusing.
    window_ = target.window;
    depth_ = target.depth;
    return true;
}

bool XcbShmPresenter::MakeImage() {
    const size_t size = static_cast<size_t>(imageStride_) * height_;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection_, &xcb_shm_id);
    // Any failure on the shared-memory path falls back to heap memory of the same size below.
    if (shm && shm->present) {
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        void* memory = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
        if (memory != reinterpret_cast<void*>(-1)) {
            const uint32_t segment = xcb_generate_id(connection_);
            // Read-only for the server: it only ever takes pictures from us.
            xcb_generic_error_t* error =
                xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment, id, 1));
            // Marked for removal now: the segment goes once both sides let go, even after a
            // crash.
            shmctl(id, IPC_RMID, nullptr);
            if (!error) {
                image_ = static_cast<uint8_t*>(memory);
                shmSegment_ = segment;
                return true;
            }
            // A server that cannot map our memory (another host, another IPC namespace).
            std::free(error);
            // The server never attached, so detaching our own mapping releases the segment already
            // marked for removal.
            shmdt(memory);
        } else if (id >= 0) {
            // shmget worked but shmat did not, so the unattached segment is removed at once.
            shmctl(id, IPC_RMID, nullptr);
        }
    }
    image_ = static_cast<uint8_t*>(std::malloc(size));
    return image_ != nullptr;
}

void XcbShmPresenter::FreeImage() {
    if (shmSegment_) {
        // The server may still be reading the last put, and the segment must not be detached
        // before it has finished.
        AwaitServer();
        xcb_shm_detach(connection_, shmSegment_);
        xcb_flush(connection_);
        shmdt(image_);
        shmSegment_ = 0;
    } else {
        std::free(image_);
    }
    image_ = nullptr;
}

void XcbShmPresenter::Unbind() {
    if (!window_) return;
    AwaitServer();
    if (gc_) xcb_free_gc(connection_, gc_);
    gc_ = 0;
    window_ = 0;
    // A round trip: every earlier request has been carried out when its reply arrives.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // The round trip may have read error events off the socket; they are dropped now rather than
    // left queued until a later Present.
    DropEvents();
}

void XcbShmPresenter::AwaitServer() {
    // Nothing is outstanding when no put has been sent since the last wait.
    if (!awaiting_) return;
    awaiting_ = false;
    // A frame later the reply is normally there already: take it without waiting for it.
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // Replies arrive in request order and awaitSequence_ was sent after the put, so its reply
    // proves the put was carried out.
    if (!xcb_poll_for_reply(connection_, awaitSequence_, &reply, &error))
        reply = xcb_wait_for_reply(connection_, awaitSequence_, &error);
    std::free(reply);
    std::free(error);
    DropEvents();
}

void XcbShmPresenter::DropEvents() {
    // Errors of unchecked requests (a window that went away) arrive as events, read along with the
    // replies; nobody needs them.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) std::free(event);
}

void XcbShmPresenter::Convert(const uint8_t* pixels, int stride, int x, int y, int width,
                              int height) {
    // The rectangle lands at the same coordinates in the image, whose rows are imageStride_ bytes
    // apart rather than `stride`.
    for (int row = y; row < y + height; ++row) {
        const auto* src =
            reinterpret_cast<const uint16_t*>(pixels + static_cast<size_t>(row) * stride) + x;
        uint8_t* dst = image_ + static_cast<size_t>(row) * imageStride_ + x * bytesPerPixel_;
        // Two-byte output means an RGB565 window, so the row is copied as it is, with each pixel
        // byte-swapped when the server's order differs.
        if (bytesPerPixel_ == 2) {
            if (!swapBytes_) {
                std::memcpy(dst, src, static_cast<size_t>(width) * 2);
            } else {
                auto* out = reinterpret_cast<uint16_t*>(dst);
                for (int k = 0; k < width; ++k)
                    out[k] = static_cast<uint16_t>(src[k] << 8 | src[k] >> 8);
            }
        } else {
            auto* out = reinterpret_cast<uint32_t*>(dst);
            // The row is expanded in host order first, then each whole 32-bit pixel is swapped for
            // a server of the other byte order.
            ExpandRow(src, out, width);
            if (swapBytes_)
                for (int k = 0; k < width; ++k) out[k] = __builtin_bswap32(out[k]);
        }
    }
}

void XcbShmPresenter::Convert32(const uint8_t* pixels, int stride, int x, int y, int width,
                                int height) {
    for (int row = y; row < y + height; ++row) {
        const auto* src =
            reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(row) * stride) + x;
        uint8_t* dst = image_ + static_cast<size_t>(row) * imageStride_ + x * bytesPerPixel_;
        if (bytesPerPixel_ == 4) {
            if (!swapBytes_) {
                // The window's own format already: the server gets the rows as they are.
                std::memcpy(dst, src, static_cast<size_t>(width) * 4);
            } else {
                auto* out = reinterpret_cast<uint32_t*>(dst);
                for (int k = 0; k < width; ++k) out[k] = __builtin_bswap32(src[k]);
            }
        } else {
            auto* out = reinterpret_cast<uint16_t*>(dst);
            // A 32-bit picture shown in a 16-bit window loses the low bits of each channel.
            PackRow(src, out, width);
            if (swapBytes_)
                for (int k = 0; k < width; ++k)
                    out[k] = static_cast<uint16_t>(out[k] << 8 | out[k] >> 8);
        }
    }
}

bool XcbShmPresenter::Present(const uint8_t* pixels, int stride, int bitsPerPixel, int x, int y,
                              int width, int height) {
    if (!window_ || !connection_ || !image_ || xcb_connection_has_error(connection_)) return false;
    if (bitsPerPixel != 16 && bitsPerPixel != 32) return false;
    // Clips the rectangle to the picture: x -10 and width 50 on a 640-wide picture send columns 0
    // to 39.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, width_), bottom = std::min(y + height, height_);
    // An update lying entirely outside the picture counts as success, with nothing sent.
    if (right <= left || bottom <= top) return true;
    // The server must have read the previous picture before this one overwrites it.
    AwaitServer();
    if (bitsPerPixel == 32)
        Convert32(pixels, stride, left, top, right - left, bottom - top);
    else
        Convert(pixels, stride, left, top, right - left, bottom - top);
    if (shmSegment_) {
        // The segment holds the whole picture, so only the dirty rectangle is named by its source
        // offset and copied to the same place in the window.
        xcb_shm_put_image(connection_, window_, gc_, static_cast<uint16_t>(width_),
                          static_cast<uint16_t>(height_), static_cast<uint16_t>(left),
                          static_cast<uint16_t>(top), static_cast<uint16_t>(right - left),
                          static_cast<uint16_t>(bottom - top), static_cast<int16_t>(left),
                          static_cast<int16_t>(top), static_cast<uint8_t>(depth_),
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shmSegment_, 0);
    } else {
        // Whole rows, in bands that fit one request.
        const size_t maxBytes =
            static_cast<size_t>(xcb_get_maximum_request_length(connection_)) * 4 - 64;
        // Each band has at least one row, even when a single row exceeds the limit. With 262076
        // bytes and a 3200-byte stride (800 pixels of 4 bytes), a band holds 81 rows, so 600 dirty
        // rows go out in 8 requests.
        const int rowsPerBand =
            std::max(1, static_cast<int>(maxBytes / static_cast<size_t>(imageStride_)));
        for (int row = top; row < bottom; row += rowsPerBand) {
            const int rows = std::min(rowsPerBand, bottom - row);
            // Full-width rows starting at column 0 are sent, because the buffer's rows go out
            // whole.
            xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_,
                          static_cast<uint16_t>(width_), static_cast<uint16_t>(rows), 0,
                          static_cast<int16_t>(row), 0, static_cast<uint8_t>(depth_),
                          static_cast<uint32_t>(imageStride_) * static_cast<uint32_t>(rows),
                          image_ + static_cast<size_t>(row) * imageStride_);
        }
    }
    // A cheap request sent after the put: the later AwaitServer wait for its reply is the sign
    // that the put has been read.
    awaitSequence_ = xcb_get_input_focus(connection_).sequence;
    awaiting_ = true;
    xcb_flush(connection_);
    // Returns false once the connection has broken, e.g. because the display went away.
    return !xcb_connection_has_error(connection_);
}
