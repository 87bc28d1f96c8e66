// x11_close_window DISPLAY WINDOW_ID: sends the window what a window manager
// sends for its close button, a WM_PROTOCOLS client message carrying
// WM_DELETE_WINDOW (ICCCM 4.2.8.1), and exits 0 once the X server took it.
// The window test (window_test.cpp) runs it against the game's window; exit
// status 1 with one line on stderr when the display or the window is unusable.
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

bool g_x_error = false;

int OnXError(Display*, XErrorEvent*) {
  g_x_error = true;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x11_close_window DISPLAY WINDOW_ID\n");
    return 2;
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long id = std::strtoul(argv[2], &end, 0);
  if (errno != 0 || end == argv[2] || *end != '\0' || id == 0) {
    std::fprintf(stderr, "x11_close_window: \"%s\" is not a window id\n", argv[2]);
    return 2;
  }
  Display* display = XOpenDisplay(argv[1]);
  if (!display) {
    std::fprintf(stderr, "x11_close_window: cannot open display \"%s\"\n", argv[1]);
    return 1;
  }
  XSetErrorHandler(OnXError);
  const Window window = static_cast<Window>(id);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);  // delivered, or an error for a window that is not there
  XCloseDisplay(display);
  if (g_x_error) {
    std::fprintf(stderr, "x11_close_window: the X server refused the message for window %s\n", argv[2]);
    return 1;
  }
  return 0;
}
