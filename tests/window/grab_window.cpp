// Saves a picture of an X window (its id as xdotool prints it) as a PNG file
// and prints its size and how many colours it holds: the screenshots of the
// programs the test scripts start. The picture is read from the window itself
// (GetImage), which also works for XWayland's windows, where the root window
// holds nothing.
//
//     grab_window WINDOW_ID OUT.png

#include <xcb/xcb.h>

#include <QImage>
#include <QSet>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: grab_window WINDOW_ID OUT.png\n");
        return 2;
    }
    char* end = nullptr;
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], &end, 0));
    if (end == argv[1] || *end != '\0') {
        std::fprintf(stderr, "grab_window: not a window id: %s\n", argv[1]);
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "grab_window: no X display\n");
        return 1;
    }
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    if (!geometry) {
        std::fprintf(stderr, "grab_window: no window %s\n", argv[1]);
        return 1;
    }
    const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                          geometry->width, geometry->height, ~0u),
                            nullptr),
        &std::free);
    const int width = geometry->width, height = geometry->height;
    if (!image || (image->depth != 24 && image->depth != 32) ||
        xcb_get_image_data_length(image.get()) < width * height * 4) {
        std::fprintf(stderr, "grab_window: no picture of window %s\n", argv[1]);
        return 1;
    }
    // 24 and 32 bits deep: four bytes a pixel, blue first.
    QImage picture(xcb_get_image_data(image.get()), width, height, width * 4, QImage::Format_RGB32);
    picture = picture.copy();
    xcb_disconnect(connection);
    if (!picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "grab_window: cannot write %s\n", argv[2]);
        return 1;
    }
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) colours.insert(picture.pixel(x, y));
    std::printf("%dx%d colours=%lld\n", picture.width(), picture.height(),
                static_cast<long long>(colours.size()));
    return 0;
}
