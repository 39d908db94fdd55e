/*
 * Starts a private Xvfb server at depths 24 and 16, creates and maps a window on it, and binds an
 * XcbShmPresenter to that window with the screen's channel masks. It presents a 32-bit picture,
 * then reads the window back with GetImage to check each pixel. The presenter is unbound before
 * the read-back, and a server that cannot be started skips the test.
 */
#include "platform/gtk/XcbShmPresenter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/SkipUnless.h"

namespace {

// An X server of its own with one screen of the given depth (no TCP), stopped with the object.
class OwnXServer {
  public:
    // Xvfb gets the pipe's write end through -displayfd and writes its display number there once
    // it accepts connections. If exec fails, the child exits with 127, which closes the pipe so
    // the parent's read returns 0. If fork or pipe fails, display_ stays empty.
    explicit OwnXServer(int depth) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const std::string screen = "320x240x" + std::to_string(depth);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {};
        size_t got = 0;
        // The server writes its display number once it accepts connections.
        while (pid_ > 0 && got < sizeof number - 1) {
            const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
            // A read of 0 or less, or a chunk ending in a newline, ends the loop; bytes read
            // before a newline still count.
            if (n <= 0 || number[got + n - 1] == '\n') {
                got += n > 0 ? static_cast<size_t>(n) : 0;
                break;
            }
            got += static_cast<size_t>(n);
        }
        close(fds[0]);
        // strcspn stops at the newline, so "5\n" becomes ":5".
        if (got > 0) display_ = ":" + std::string(number, std::strcspn(number, "\n"));
    }
    ~OwnXServer() {
        if (pid_ > 0) {
            // SIGTERM stops the server, and waitpid reaps it so no zombie is left behind.
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// Puts the level in each of the three low bytes, so 128 gives 0x808080.
uint32_t Grey(int level) { return 0x010101u * static_cast<uint32_t>(level); }

// 32-bit pictures into a window: a 24-bit one gets every level unchanged, a 16-bit one each
// channel cut to its top bits.
TEST(XcbShmPresenterTest, ThirtyTwoBitPicturesIntoBothWindowDepths) {
    for (const int depth : {24, 16}) {
        SCOPED_TRACE(depth);
        OwnXServer server(depth);
        QZ_SKIP_UNLESS(!server.Display().empty(), "Xvfb cannot be started");
        xcb_connection_t* connection = xcb_connect(server.Display().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(connection));
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        ASSERT_EQ(screen->root_depth, depth);
        const xcb_window_t window = xcb_generate_id(connection);
        const uint32_t black = screen->black_pixel;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 256, 4, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                          &black);
        xcb_map_window(connection, window);
        // The reply is a round trip, which makes the server process the create and map requests
        // before the presenter binds.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

        PresenterTarget target;
        target.display = server.Display();
        target.window = window;
        target.depth = depth;
        if (depth == 24) {
            // The masks match each visual: 8 bits per channel at depth 24, and 565 at depth 16.
            target.redMask = 0xFF0000, target.greenMask = 0x00FF00, target.blueMask = 0x0000FF;
        } else {
            target.redMask = 0xF800, target.greenMask = 0x07E0, target.blueMask = 0x001F;
        }
        target.width = 256;
        target.height = 4;
        XcbShmPresenter presenter;
        ASSERT_TRUE(presenter.Bind(target));

        // Row 1 a grey ramp, row 2 colours with bits below the 565 cut set.
        std::vector<uint32_t> picture(256 * 4, 0);
        for (int x = 0; x < 256; ++x) picture[256 + x] = Grey(x);
        const uint32_t colours[] = {0xFF0303, 0x03FF03, 0x0303FF, 0x7B7D7B};
        for (int x = 0; x < 4; ++x) picture[512 + x] = colours[x];
        // The rectangle starts at row 1 and is two rows high, so row 0 is left as the window's
        // black background. Each source row is 256 * 4 bytes.
        ASSERT_TRUE(presenter.Present(reinterpret_cast<const uint8_t*>(picture.data()), 256 * 4, 32,
                                      0, 1, 256, 2));
        // A format that is neither is refused.
        EXPECT_FALSE(presenter.Present(reinterpret_cast<const uint8_t*>(picture.data()), 256 * 3,
                                       24, 0, 0, 256, 1));
        presenter.Unbind();

        // Reads all planes of the window's top 256 x 4 area back in Z-pixmap format.
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, 256, 4, 0xFFFFFFFF),
            nullptr);
        ASSERT_NE(reply, nullptr);
        const uint8_t* data = xcb_get_image_data(reply);
        // The read-back stores a depth-24 pixel in 4 bytes and a depth-16 pixel in 2. At depth 24
        // the unused top byte is masked off.
        const int bytesPerPixel = depth == 24 ? 4 : 2;
        const auto pixel = [&](int x, int y) {
            uint32_t v = 0;
            std::memcpy(&v, data + (y * 256 + x) * bytesPerPixel, bytesPerPixel);
            return depth == 24 ? v & 0xFFFFFF : v;
        };
        for (int x = 0; x < 256; ++x) {
            // At depth 16, red and blue keep their top 5 bits and green its top 6. Level 200 gives
            // 25 << 11 | 50 << 5 | 25 = 52825.
            const uint32_t want =
                depth == 24 ? Grey(x)
                            : static_cast<uint32_t>((x >> 3) << 11 | (x >> 2) << 5 | (x >> 3));
            ASSERT_EQ(pixel(x, 1), want) << "grey level " << x;
        }
        // The low bits are dropped, not rounded: 0xFF0303 becomes 0xF800, and 0x7B7D7B gives 15,
        // 31, 15, which is 0x7BEF.
        const uint32_t want565[] = {0xF800, 0x07E0, 0x001F, 0x7BEF};
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(x, 2), depth == 24 ? colours[x] : want565[x]) << "colour " << x;
        EXPECT_EQ(pixel(5, 0), 0u);  // outside the rectangle presented
        std::free(reply);
        xcb_disconnect(connection);
    }
}

}  // namespace
