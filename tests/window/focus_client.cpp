// Another program on the display, for the hot key tests: it maps a window of
// its own, prints "window <id>" once the window is viewable, optionally takes
// a key combination first ("--grab <keysym> <modifier mask>", both numbers;
// prints "grabbed" or "refused"), and waits until it is ended.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The key that gives keysym without Shift first, then any.
xcb_keycode_t KeycodeOf(xcb_connection_t* c, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    if (!map) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int length = xcb_get_keyboard_mapping_keysyms_length(map);
    const int per = map->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    for (int column = 0; column < per && !found; ++column)
        for (int i = column; i < length && !found; i += per)
            if (syms[i] == keysym) found = xcb_keycode_t(setup->min_keycode + i / per);
    std::free(map);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        std::fprintf(stderr, "focus_client: no X display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 900, 500, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    const char title[] = "Word processor";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    xcb_map_window(c, window);
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped) break;
    }
    std::printf("window %u\n", window);

    if (argc == 4 && std::strcmp(argv[1], "--grab") == 0) {
        const xcb_keycode_t code = KeycodeOf(c, xcb_keysym_t(std::strtoul(argv[2], nullptr, 0)));
        const uint16_t modifiers = uint16_t(std::strtoul(argv[3], nullptr, 0));
        xcb_generic_error_t* error =
            code ? xcb_request_check(c, xcb_grab_key_checked(c, 1, screen->root, modifiers, code,
                                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC))
                 : nullptr;
        std::printf(code && !error ? "grabbed\n" : "refused\n");
        std::free(error);
    }
    std::fflush(stdout);

    // Until the test ends it (or the display goes away).
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) std::free(event);
    xcb_disconnect(c);
    return 0;
}
