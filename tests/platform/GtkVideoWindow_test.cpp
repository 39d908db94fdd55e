/*
 * Drives CDirectDrawRenderer into GTK windows on a real X display, and skips when no display can
 * be opened. The drawing tests set up in the same order: a GtkVideoWindow holds a GtkScreenSurface
 * widget, the window is shown, the surface is installed as the global screen surface, the renderer
 * is initialised and put in windowed mode, and the main loop is pumped until the widget is mapped.
 * Frames are then drawn from a separate thread and checked either in an off-screen Cairo copy of
 * the widget or in the X server's own pixels, fetched over a connection of their own.
 * PresentedCount shows whether a frame was presented at all, and DirectCount shows whether it went
 * straight from the drawing thread. Other tests cover full screen switched off the UI thread, the
 * window class, a child widget's rectangle and the player tool's window loop.
 */
#include "platform/gtk/GtkVideoWindow.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/VideoRenderer.h"
#include "platform/gtk/GtkChildWindow.h"
#include "platform/gtk/GtkPlayerWindow.h"
#include "platform/gtk/GtkScreenSurface.h"
#include "platform/memory/MemoryWindow.h"
#include "support/SkipUnless.h"

namespace {

// An unset DISPLAY and an empty one both count as no display.
bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// Whether a window manager runs that confirms full screen (a bare virtual display has none). Such a
// manager announces itself on the root window.
bool DesktopConfirmsFullScreen(GtkWidget* widget) {
    // Reads at most one 32-bit item of the root window's property, accepting any property type
    // (GDK_NONE).
    GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(widget));
    GdkAtom type;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    const bool found =
        gdk_property_get(root, gdk_atom_intern_static_string("_NET_SUPPORTING_WM_CHECK"), GDK_NONE,
                         0, 1, FALSE, &type, &format, &length, &data);
    // g_free does nothing on null, so the buffer is released whether or not the property was
    // found.
    g_free(data);
    // A property that is present but empty counts as no manager.
    return found && length > 0;
}

// Runs the main loop on this (the UI) thread until `done` or about five seconds.
bool PumpUntil(const std::function<bool()>& done) {
    // The deadline is checked only between iterations, so one long dispatch can run a little past
    // five seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // With may_block FALSE the call returns false when nothing was dispatched, and the short
        // sleep then keeps the wait from spinning the CPU.
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Fills a w x h frame with one 16-bit pixel value, 2 bytes each in host byte order; 0xF800 is pure
// red and 0x07E0 pure green in RGB565.
std::vector<uint8_t> SolidFrame(int w, int h, uint16_t colour) {
    // Widened to size_t before multiplying, so the byte count is computed in size_t rather than
    // int.
    std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 2);
    for (size_t i = 0; i < frame.size(); i += 2) std::memcpy(&frame[i], &colour, 2);
    return frame;
}

// Red, green, blue of a pixel of a widget drawn off screen.
struct Rgb {
    int r, g, b;
};

class GtkVideoWindowTest : public ::testing::Test {
  protected:
    // Skips the test instead of failing it when no X display is named or GTK cannot open it.
    void SetUp() override {
        QZ_SKIP_UNLESS(HaveDisplay(), "no display (DISPLAY is unset)");
        QZ_SKIP_UNLESS(gtk_init_check(nullptr, nullptr), "the display cannot be opened");
    }
    // Uninstalls the surface, which was a local of the finished test, so the next test does not
    // start with a pointer to it.
    void TearDown() override { SetScreenSurface(nullptr); }

    // Renders the widget into an off-screen RGB24 image and returns width times height pixels, row
    // by row; width and height come back through the references, taken from the widget's
    // allocation.
    static std::vector<Rgb> Snapshot(GtkWidget* widget, int& width, int& height) {
        width = gtk_widget_get_allocated_width(widget);
        height = gtk_widget_get_allocated_height(widget);
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(image);
        gtk_widget_draw(widget, cr);
        cairo_destroy(cr);
        // Flushes before the raw data is read, so Cairo's pending drawing is in memory.
        cairo_surface_flush(image);
        std::vector<Rgb> pixels;
        const uint8_t* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t v;
                // RGB24 stores each pixel as a native-endian 32-bit word with red in bits 16-23,
                // green in 8-15 and blue in 0-7; the top byte is unused.
                std::memcpy(&v, data + y * stride + x * 4, 4);
                pixels.push_back({static_cast<int>(v >> 16 & 255), static_cast<int>(v >> 8 & 255),
                                  static_cast<int>(v & 255)});
            }
        cairo_surface_destroy(image);
        return pixels;
    }
};

// Twenty red frames drawn off the UI thread must be presented once the loop turns: the centre of
// the 176 x 144 surface must be red, and the bottom-left pixel, outside the 160 x 120 picture,
// must be black.
TEST_F(GtkVideoWindowTest, FrameDrawnOnThePlaybackThreadIsPresented) {
    GtkVideoWindow window(176, 144, "video test");
    GtkScreenSurface surface(176, 144);
    window.SetContent(surface.Widget());
    gtk_widget_show_all(GTK_WIDGET(window.Widget()));
    SetScreenSurface(&surface);
    MemoryWindow video({0, 0, 160, 120});
    CDirectDrawRenderer renderer(&window, &video);
    ASSERT_EQ(renderer.Init(), 0);
    renderer.SetFullScreen(false);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(surface.Widget()); }));
    // Counted before drawing, so the wait below needs a present that follows these frames and not
    // GTK's first one.
    const uint32_t presentedBefore = surface.PresentedCount();

    std::thread playback([&] {
        const auto frame = SolidFrame(160, 120, 0xF800);
        for (int i = 0; i < 20; ++i)
            renderer.Draw(frame.data(), static_cast<uint32_t>(frame.size()));
    });
    // Every draw completes before the UI loop turns again, and the loop then has to bring at least
    // one present.
    playback.join();
    ASSERT_TRUE(PumpUntil([&] { return surface.PresentedCount() > presentedBefore; }));

    int width = 0, height = 0;
    const auto shown = Snapshot(surface.Widget(), width, height);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    // Pixel (88, 72), the middle of the widget, must lie inside the picture.
    const Rgb centre = shown[static_cast<size_t>(height / 2) * width + width / 2];
    EXPECT_GT(centre.r, 200);
    EXPECT_LT(centre.g, 40);
    EXPECT_LT(centre.b, 40);
    // Pixel (0, 143), the bottom-left corner, is checked as margin: the sum of its channels must
    // stay under 40.
    const Rgb corner = shown[static_cast<size_t>(height - 1) * width];
    EXPECT_LT(corner.r + corner.g + corner.b, 40);
}

// Red, green, blue of a pixel of `window` as the screen shows it (0xRRGGBB), read over a connection
// of its own: what the X server holds, whoever drew it.
guint32 ServerPixel(GdkWindow* window, int x, int y) {
    // Origin in root coordinates, because the pixel is read from the root window, which gives what
    // is on screen.
    int originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    // A separate xcb connection, so the read sees only what the X server already holds and does
    // not go through GDK's own connection.
    xcb_connection_t* connection =
        xcb_connect(gdk_display_get_name(gdk_window_get_display(window)), nullptr);
    // 0xFFFFFFFF is left when the connection or the read fails, and no 0xRRGGBB value equals it,
    // so a failed read never matches an expected colour.
    guint32 rgb = 0xFFFFFFFF;
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_get_image_reply_t* reply =
            xcb_get_image_reply(connection,
                                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                                              static_cast<int16_t>(originX + x),
                                              static_cast<int16_t>(originY + y), 1, 1, 0xFFFFFFFF),
                                nullptr);
        // A 16-bit pixel needs at least 2 bytes, and a missing or shorter reply leaves the failure
        // value.
        if (reply && xcb_get_image_data_length(reply) >= 2) {
            // Zeroed, so a 2-byte pixel leaves the upper bytes 0, and the copy takes at most the
            // reply's length, never more than 4 bytes.
            uint8_t bytes[4] = {};
            std::memcpy(bytes, xcb_get_image_data(reply),
                        std::min(4, xcb_get_image_data_length(reply)));
            uint32_t pixel;
            std::memcpy(&pixel, bytes, 4);
            if (reply->depth == 16) {
                // Expands 5-6-5 channels to 8 bits by repeating the top bits in the low ones: red
                // 31 gives 248|7 = 255, and blue 16 gives 128|4 = 132.
                const guint32 r = pixel >> 11 & 0x1F, g = pixel >> 5 & 0x3F, b = pixel & 0x1F;
                rgb = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
            } else {
                // Other depths are taken as the low 24 bits of the word, read in host byte order.
                rgb = pixel & 0xFFFFFF;
            }
        }
        // xcb replies are malloc'd and released with free, which does nothing on null.
        std::free(reply);
    }
    xcb_disconnect(connection);
    return rgb;
}

// A frame drawn on the playback thread shows in the X window itself. Unscaled, it goes there from
// the playback thread alone (the UI thread's main loop does not run meanwhile); scaled (a grown
// window), the main loop paints it.
TEST_F(GtkVideoWindowTest, FramesReachTheXWindowDirectlyWhenUnscaled) {
    // direct says whether the draw should reach the X window from the drawing thread itself,
    // raising DirectCount by one. scale is the window's size over the 176 x 144 surface and
    // multiplies the probe coordinates.
    const struct {
        const char* name;
        int windowWidth, windowHeight;
        bool direct;
        int scale;
    } cases[] = {{"unscaled", 176, 144, true, 1}, {"scaled twice", 352, 288, false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GtkVideoWindow window(c.windowWidth, c.windowHeight, "video test");
        GtkScreenSurface surface(176, 144);
        window.SetContent(surface.Widget());
        gtk_widget_show_all(GTK_WIDGET(window.Widget()));
        SetScreenSurface(&surface);
        MemoryWindow video({0, 12, 160, 132});  // 160 x 120, placed at (8, 1)
        CDirectDrawRenderer renderer(&window, &video);
        ASSERT_EQ(renderer.Init(), 0);
        renderer.SetFullScreen(false);
        // Waits until the widget is mapped, presented once and given the window's full width, so
        // the scaled case really is twice the size before anything is drawn.
        ASSERT_TRUE(PumpUntil([&] {
            return gtk_widget_get_mapped(surface.Widget()) && surface.PresentedCount() > 0 &&
                   gtk_widget_get_allocated_width(surface.Widget()) == c.windowWidth;
        }));
        GdkWindow* area = gtk_widget_get_window(surface.Widget());
        // GTK's own first paint is at the server before the frame.
        gdk_display_sync(gdk_window_get_display(area));

        // Taken after GTK's first paint, so only the draw below is counted.
        const uint32_t directBefore = surface.DirectCount();
        // The draw runs on a thread of its own that is joined at once, so it finishes before the
        // main loop turns again.
        std::thread([&] {
            // Red full, green and blue halfway: each channel expanded to 8 bits on its own.
            const auto frame = SolidFrame(160, 120, 0xFC10);
            renderer.Draw(frame.data(), static_cast<uint32_t>(frame.size()));
        }).join();
        EXPECT_EQ(surface.DirectCount(), directBefore + (c.direct ? 1 : 0));
        // (88, 61) lies inside the 160 x 120 picture placed at (8, 1), which spans columns 8 to
        // 167 and rows 1 to 120; it is scaled with the window.
        const int cx = 88 * c.scale, cy = 61 * c.scale;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // 0xFF8284 is 0xFC10 expanded channel by channel: red 31 gives 255, green 32 gives 128|2 =
        // 130, and blue 16 gives 132.
        while (ServerPixel(area, cx, cy) != 0xFF8284 &&
               std::chrono::steady_clock::now() < deadline) {
            // The direct case only waits and leaves the main loop untouched, which shows the frame
            // got there without it; the scaled case has to turn the loop so it paints.
            if (c.direct)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            else
                g_main_context_iteration(nullptr, FALSE);
        }
        EXPECT_EQ(ServerPixel(area, cx, cy), 0xFF8284u);

        // A failed read gives 0xFFFFFFFF, so this check fails too when the server cannot be read.
        EXPECT_EQ(ServerPixel(area, 2 * c.scale, 140 * c.scale), 0u);  // outside the picture
        SetScreenSurface(nullptr);
    }
}

// One row of `window` as the screen shows it (0xRRGGBB each), from a 24-bit screen; empty when the
// screen has another depth.
std::vector<uint32_t> ServerRow(GdkWindow* window, int x, int y, int width) {
    // Fetches width pixels of one row from the root window in one request; only a 24-bit reply
    // with at least 4 bytes per pixel is used.
    int originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    xcb_connection_t* connection =
        xcb_connect(gdk_display_get_name(gdk_window_get_display(window)), nullptr);
    std::vector<uint32_t> row;
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                          static_cast<int16_t>(originX + x), static_cast<int16_t>(originY + y),
                          static_cast<uint16_t>(width), 1, 0xFFFFFFFF),
            nullptr);
        // The length check guards the copy, which takes 4 bytes per pixel.
        if (reply && reply->depth == 24 && xcb_get_image_data_length(reply) >= width * 4) {
            row.resize(static_cast<size_t>(width));
            std::memcpy(row.data(), xcb_get_image_data(reply), row.size() * 4);
            for (uint32_t& pixel : row) pixel &= 0xFFFFFF;
        }
        std::free(reply);
    }
    xcb_disconnect(connection);
    return row;
}

// A 32-bit grey ramp reaches a 24-bit window with all of its 256 levels, where RGB565 keeps 32 or
// 64: straight from the playback thread (unscaled) exactly, and through the main loop's paint
// (scaled) still without banding.
TEST_F(GtkVideoWindowTest, ThirtyTwoBitPicturesShowEveryLevel) {
    const struct {
        const char* name;
        int windowWidth, windowHeight;
        bool direct;
        int scale;
    } cases[] = {{"unscaled", 256, 40, true, 1}, {"scaled twice", 512, 80, false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GtkVideoWindow window(c.windowWidth, c.windowHeight, "video test");
        GtkScreenSurface surface(256, 40);
        window.SetContent(surface.Widget());
        // Away from the corner where the other tests' windows open: the rows are read from the
        // screen, which a window of a test running beside this one would cover.
        gtk_window_move(window.Widget(), 640, 560);
        gtk_widget_show_all(GTK_WIDGET(window.Widget()));
        SetScreenSurface(&surface);
        // A 256 x 8 picture matches the 256 x 40 surface's width, so unscaled each column holds
        // one level.
        MemoryWindow video({0, 0, 256, 8});  // centred and lifted: rows 5 to 12
        CDirectDrawRenderer renderer(&window, &video);
        ASSERT_EQ(renderer.Init(), 0);
        renderer.SetFullScreen(false);
        // Switches the renderer's input to 32 bits per pixel, to match the 4-byte pixels of the
        // frame built below.
        ASSERT_EQ(renderer.SetPixelDepth(32), 0);
        ASSERT_TRUE(PumpUntil([&] {
            return gtk_widget_get_mapped(surface.Widget()) && surface.PresentedCount() > 0 &&
                   gtk_widget_get_allocated_width(surface.Widget()) == c.windowWidth;
        }));
        GdkWindow* area = gtk_widget_get_window(surface.Widget());
        // Skipped on a screen that is not 24-bit, where ServerRow would return an empty row.
        QZ_SKIP_UNLESS(gdk_visual_get_depth(gdk_window_get_visual(area)) == 24,
                       "the display is not 24-bit");
        gdk_display_sync(gdk_window_get_display(area));

        // Pixel i gets all three channels equal to i mod 256, so column x of every row holds level
        // x; column 128, for example, holds 0x808080.
        std::vector<uint8_t> frame(256 * 8 * 4);
        for (size_t i = 0; i < frame.size() / 4; ++i) {
            const uint32_t grey = 0x010101u * static_cast<uint32_t>(i % 256);
            std::memcpy(&frame[i * 4], &grey, 4);
        }
        const uint32_t directBefore = surface.DirectCount();
        std::thread([&] {
            renderer.Draw(frame.data(), static_cast<uint32_t>(frame.size()));
        }).join();
        EXPECT_EQ(surface.DirectCount(), directBefore + (c.direct ? 1 : 0));

        // Row 8 unscaled and row 16 scaled, which the test expects to lie within the picture's
        // rows.
        const int y = 8 * c.scale;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        std::vector<uint32_t> row;
        for (;;) {
            // Retries until the middle pixel is brighter than 0x707070 or three seconds pass; in
            // both cases the middle holds level 128.
            row = ServerRow(area, 0, y, 256 * c.scale);
            // Mid-ramp is grey once the picture is there (the edges of a smoothed one blend).
            if ((!row.empty() && row[row.size() / 2] > 0x707070) ||
                std::chrono::steady_clock::now() > deadline)
                break;
            if (c.direct)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            else
                g_main_context_iteration(nullptr, FALSE);
        }
        // An empty row, from a failed read or a non-24-bit reply, stops the test here, before the
        // checks below.
        ASSERT_EQ(row.size(), static_cast<size_t>(256 * c.scale));
        std::vector<bool> seen(256);
        for (size_t x = 0; x < row.size(); ++x) {
            const uint32_t pixel = row[x];
            // Blue is taken as the level, and the next check requires red and green to equal it.
            const uint32_t level = pixel & 0xFF;
            EXPECT_EQ(pixel, 0x010101u * level) << "not grey at " << x;
            seen[level] = true;
            if (c.direct) {
                // Unscaled, column x must hold exactly level x, with no level lost or shifted.
                EXPECT_EQ(level, x) << "at " << x;
            }
        }
        // Scaled, smoothing may skip a few levels, so 250 of 256 are enough; unscaled, all 256
        // must appear.
        EXPECT_GE(std::count(seen.begin(), seen.end(), true), c.direct ? 256 : 250);
        SetScreenSurface(nullptr);
    }
}

TEST_F(GtkVideoWindowTest, FullScreenSwitchesFromAnyThreadRunOnTheUiThread) {
    GtkVideoWindow window(176, 144, "video test");
    GtkScreenSurface surface(176, 144);
    window.SetContent(surface.Widget());
    std::vector<bool> hookCalls;
    std::vector<bool> hookOnUiThread;
    // This thread iterates the main loop, so it is the UI thread for the hook checks.
    const auto uiThread = std::this_thread::get_id();
    window.SetFullScreenHook([&](bool fullScreen) {
        hookCalls.push_back(fullScreen);
        hookOnUiThread.push_back(std::this_thread::get_id() == uiThread);
    });
    gtk_widget_show_all(GTK_WIDGET(window.Widget()));
    SetScreenSurface(&surface);
    MemoryWindow video({0, 0, 176, 144});
    CDirectDrawRenderer renderer(&window, &video);
    ASSERT_EQ(renderer.Init(), 0);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window.Widget())); }));

    // Switched from a worker thread: the request, one move and the rectangle show at once, while
    // the hook waits for the main loop.
    std::thread([&] { renderer.SetFullScreen(true); }).join();
    EXPECT_TRUE(window.FullScreenRequested());
    EXPECT_EQ(window.MoveCount(), 1u);
    const WindowRect rect = window.GetRect();  // the screen's rectangle, whatever the desktop does
    EXPECT_EQ(rect.right, 176);
    EXPECT_EQ(rect.bottom, 144);
    // The hook is called only when the loop turns, since the switch is handed to the UI thread.
    ASSERT_TRUE(PumpUntil([&] { return hookCalls.size() == 1; }));
    // Full screen being actually shown is checked only where a window manager confirms it.
    const bool confirmed = DesktopConfirmsFullScreen(GTK_WIDGET(window.Widget()));
    if (confirmed) {
        EXPECT_TRUE(PumpUntil([&] { return window.FullScreenShown(); }));
    }

    // Leaving full screen on pause comes from the playback thread.
    std::thread([&] { window.SetFullScreen(FULL_SCREEN_OFF_FLAGS); }).join();
    EXPECT_FALSE(window.FullScreenRequested());
    ASSERT_TRUE(PumpUntil([&] { return hookCalls.size() == 2; }));
    if (confirmed) {
        EXPECT_TRUE(PumpUntil([&] { return !window.FullScreenShown(); }));
    }
    // The hook must be called exactly twice, in order, and both times on the UI thread.
    EXPECT_EQ(hookCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(hookOnUiThread, (std::vector<bool>{true, true}));
}

TEST_F(GtkVideoWindowTest, WindowClassIsTheProgramsName) {
    GtkVideoWindow window(100, 80, "video test");
    // Realized but never shown, so the X window and its properties exist without mapping it.
    gtk_widget_realize(GTK_WIDGET(window.Widget()));
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window.Widget()));
    ASSERT_NE(gdkWindow, nullptr);
    GdkAtom type;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    ASSERT_TRUE(gdk_property_get(gdkWindow, gdk_atom_intern_static_string("WM_CLASS"), GDK_NONE, 0,
                                 1024, FALSE, &type, &format, &length, &data));
    // Two NUL-terminated strings: instance name, then class.
    const std::string value(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    g_free(data);
    // The expected class begins after the first NUL, which ends the instance name.
    const size_t split = value.find('\0');
    ASSERT_NE(split, std::string::npos);
    EXPECT_EQ(value.substr(split + 1, 6), "QeloZy");
}

// The page view under a screen overlay: its rectangle is taken in the screen's coordinates, and the
// renderer centres the picture on it.
TEST_F(GtkVideoWindowTest, ChildWidgetRectangleFollowsTheLayout) {
    GtkVideoWindow window(176, 144, "video test");
    GtkScreenSurface surface(176, 144);
    GtkWidget* overlay = gtk_overlay_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* bar = gtk_drawing_area_new();
    gtk_widget_set_size_request(bar, 176, 20);
    GtkWidget* page = gtk_drawing_area_new();
    gtk_widget_set_vexpand(page, TRUE);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), page, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(overlay), box);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), surface.Widget());
    window.SetContent(overlay);
    GtkChildWindow pageWindow(page, surface.Widget());
    gtk_widget_show_all(GTK_WIDGET(window.Widget()));
    // Waits until the layout has placed the page below the 20-pixel bar.
    ASSERT_TRUE(PumpUntil([&] { return pageWindow.GetRect().top > 0; }));
    // Taken in the surface's coordinates: the page spans the full width and rows 20 to 144.
    const WindowRect rect = pageWindow.GetRect();
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right, 176);
    EXPECT_EQ(rect.bottom, 144);

    SetScreenSurface(&surface);
    CDirectDrawRenderer renderer(&window, &pageWindow);
    ASSERT_EQ(renderer.Init(), 0);
    renderer.SetFullScreen(false);
    int w = 0, h = 0, bpp = 0;
    // The renderer reports the page's area as its own: 176 wide and 144 - 20 = 124 high.
    renderer.GetInfo(&w, &h, &bpp);
    EXPECT_EQ(w, 176);
    EXPECT_EQ(h, 124);
}

// The player tool's window: playback on a worker, closing the window stops it, the worker ends the
// loop.
TEST_F(GtkVideoWindowTest, PlayerWindowRunsUntilThePlaybackQuits) {
    // Saved so the test can check that the previous screen surface is back once the run returns.
    ScreenSurface* const before = GetScreenSurface();
    std::thread worker;
    std::atomic<bool> stop{false};
    std::atomic<int> drawn{0};
    int closeRequests = 0;
    WindowRect videoRect{};
    bool surfaceInstalled = false;
    // The loop runs on this thread. The first callback starts playback and the second receives the
    // close request, and the loop is ended by the worker calling QuitGtkVideoWindow.
    const int result = RunGtkVideoWindow(
        200, 150,
        [&](Window* fullScreenWindow, Window* videoWindow) {
            videoRect = videoWindow->GetRect();
            surfaceInstalled = GetScreenSurface() != nullptr;
            // The window pointers are copied into the worker, and the renderer's block closes
            // before QuitGtkVideoWindow, so the renderer is gone before the loop is told to stop.
            worker = std::thread([&, fullScreenWindow, videoWindow] {
                {
                    CDirectDrawRenderer renderer(fullScreenWindow, videoWindow);
                    if (renderer.Init() == 0) {
                        renderer.SetFullScreen(false);
                        const auto frame = SolidFrame(200, 150, 0x07E0);
                        // Draws a green frame every 10 ms until the close callback sets stop.
                        while (!stop) {
                            renderer.Draw(frame.data(), static_cast<uint32_t>(frame.size()));
                            ++drawn;
                            std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        }
                    }
                }
                QuitGtkVideoWindow();
            });
            // The user closes the window a little later.
            g_timeout_add(
                300,
                [](gpointer) -> gboolean {
                    // Closes every visible top-level window as a user would, which has to reach
                    // the close callback.
                    GList* windows = gtk_window_list_toplevels();
                    for (GList* w = windows; w; w = w->next)
                        if (gtk_widget_get_visible(GTK_WIDGET(w->data)))
                            gtk_window_close(GTK_WINDOW(w->data));
                    g_list_free(windows);
                    return G_SOURCE_REMOVE;
                },
                nullptr);
        },
        [&] {
            ++closeRequests;
            stop = true;
        });
    // Joined only after the loop has returned, because the worker is what ends the loop.
    if (worker.joinable()) worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(surfaceInstalled);
    EXPECT_EQ(videoRect.right, 200);
    EXPECT_EQ(videoRect.bottom, 150);
    EXPECT_GE(closeRequests, 1);
    EXPECT_GT(drawn.load(), 0);
    EXPECT_EQ(GetScreenSurface(), before);
}

// With no display, RunGtkVideoWindow returns -1 and calls neither callback.
TEST(GtkPlayerWindowWithoutDisplayTest, FailsWithoutCallingAnything) {
    // ctest runs each test in its own process, so GTK has not met a display here yet.
    unsetenv("DISPLAY");
    // With WAYLAND_DISPLAY removed as well, GTK has no display of either kind to open.
    unsetenv("WAYLAND_DISPLAY");
    bool called = false;
    EXPECT_EQ(RunGtkVideoWindow(
                  100, 100, [&](Window*, Window*) { called = true; }, [&] { called = true; }),
              -1);
    EXPECT_FALSE(called);
}

}  // namespace
