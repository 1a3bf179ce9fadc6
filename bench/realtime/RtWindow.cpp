/*
 * Opens a connection to the X server and keeps a black 420 by 300 window on it for the object's
 * lifetime, syncing after creation and after each resize.
 */
#include "RtWindow.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <stdexcept>

namespace rt {

namespace {

::Display* Connection(void* display) { return static_cast<::Display*>(display); }

}  // namespace

ParentWindow::ParentWindow() {
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) throw std::runtime_error("cannot open the X display");
  mDisplay = display;
  const int screen = DefaultScreen(display);
  mWindow = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 420, 300, 0,
                                BlackPixel(display, screen), BlackPixel(display, screen));
  XStoreName(display, mWindow, "vd_rt_bench");
  XMapWindow(display, mWindow);
  // Waits until the server has processed the requests, so the window exists before another
  // connection uses its ID.
  XSync(display, False);
}

ParentWindow::~ParentWindow() {
  XDestroyWindow(Connection(mDisplay), mWindow);
  XCloseDisplay(Connection(mDisplay));
}

void ParentWindow::Resize(int width, int height) {
  // X rejects a zero size, and a negative one would wrap to a huge unsigned value in the casts
  // below.
  if (width <= 0 || height <= 0) return;
  XResizeWindow(Connection(mDisplay), mWindow, static_cast<unsigned>(width),
                static_cast<unsigned>(height));
  XSync(Connection(mDisplay), False);
}

// Makes a trial connection and closes it again; *why is written only when the result is false.
bool ParentWindow::Available(const char** why) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    *why = "DISPLAY is not set";
    return false;
  }
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) {
    *why = "the X display does not open";
    return false;
  }
  XCloseDisplay(display);
  return true;
}

}  // namespace rt
