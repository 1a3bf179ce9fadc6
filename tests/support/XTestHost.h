// The host's side of a virtual X server for the tests that open the panel in a real window:
// its own connection, a parent window at the screen's top-left corner, pointer and key events
// through XTest, and the pixels the server shows. A test fixture derives from it; without a
// display or XTest the test is skipped (the X11 stages turn a skip into a failure).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace testing_support {

class XTestHost : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server ($DISPLAY unset)";
    display = XOpenDisplay(nullptr);
    if (!display) GTEST_SKIP() << "cannot connect to the X server";
    int ev, err, major, minor;
    if (!XTestQueryExtension(display, &ev, &err, &major, &minor)) GTEST_SKIP() << "no XTest";
    XSetErrorHandler(CountError);
    Errors() = 0;
    parent = MakeParent();
  }
  // An X error on the host's own connection (a window of ours it could not reach) fails the
  // test.
  void TearDown() override {
    if (!display) return;
    if (parent) XDestroyWindow(display, parent);
    XSync(display, False);
    EXPECT_EQ(Errors(), 0) << "X errors on the host's connection";
    XCloseDisplay(display);
  }

  Window MakeParent() {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(display, DefaultScreen(display));
    const Window w =
        XCreateWindow(display, DefaultRootWindow(display), 0, 0, 420, 300, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(display, w);
    XSync(display, False);
    return w;
  }

  // The plug-in's child window inside the parent, or 0.
  Window Child() {
    Window root, par, *children = nullptr;
    unsigned n = 0;
    Window child = 0;
    if (XQueryTree(display, parent, &root, &par, &children, &n) && n > 0) child = children[0];
    if (children) XFree(children);
    return child;
  }

  void Click(int x, int y) {
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 20);
    XSync(display, False);
  }
  void ClickFootswitch() { Click(48, 220); }
  void Button(unsigned button, bool down) {
    XTestFakeButtonEvent(display, button, down ? True : False, 0);
    XSync(display, False);
  }
  void MoveTo(int x, int y) {
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, 0);
    XSync(display, False);
  }
  void Key(KeySym key, bool down) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), down ? True : False, 0);
    XSync(display, False);
  }

  // The pixels of a window rectangle as the server shows it; empty when it cannot be read.
  std::vector<unsigned long> Pixels(Window w, int x, int y, int width, int height) {
    std::vector<unsigned long> pixels;
    XImage* img = XGetImage(display, w, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!img) return pixels;
    for (int j = 0; j < height; ++j) {
      for (int i = 0; i < width; ++i) pixels.push_back(XGetPixel(img, i, j));
    }
    XDestroyImage(img);
    return pixels;
  }

  // Mean red and green of a window rectangle as the server shows it; false when it cannot be
  // read.
  bool MeanColour(Window w, int x, int y, int width, int height, double* red, double* green) {
    XImage* img = XGetImage(display, w, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!img) return false;
    double r = 0, g = 0;
    for (int j = 0; j < height; ++j) {
      for (int i = 0; i < width; ++i) {
        const unsigned long p = XGetPixel(img, i, j);
        r += static_cast<double>((p & img->red_mask) >> __builtin_ctzl(img->red_mask));
        g += static_cast<double>((p & img->green_mask) >> __builtin_ctzl(img->green_mask));
      }
    }
    XDestroyImage(img);
    *red = r / (width * height);
    *green = g / (width * height);
    return true;
  }
  // Red minus green over the ACTIVE lamp of window w, a panel shown at percent: high while
  // lit; 0 when unreadable.
  double LampRedness(Window w, int percent = 100) {
    double r = 0, g = 0;
    const int size = 16 * percent / 100;
    if (!w || !MeanColour(w, 107 * percent / 100, 198 * percent / 100, size, size, &r, &g)) {
      return 0.0;
    }
    return r - g;
  }

  // The scales the panel is tested at, in per cent, and room in the parent for the largest.
  static constexpr int kScales[] = {100, 150, 200};
  void MakeRoomForEveryScale() {
    XResizeWindow(display, parent, 840, 600);
    XSync(display, False);
  }
  // A panel pixel as a window pixel at percent.
  static int At(int percent, int panelPixel) { return panelPixel * percent / 100; }
  // The readout plate (panel pixels 190, 214 to 340, 234) of window w at percent.
  std::vector<unsigned long> ReadoutPixels(Window w, int percent) {
    return Pixels(w, At(percent, 190), At(percent, 214), At(percent, 150), At(percent, 20));
  }
  // Presses on Drive and drags it 32 panel pixels up (a tenth of its travel); the button stays
  // down.
  void HoldDriveAndDragUp(int percent) {
    MoveTo(At(percent, 128), At(percent, 68));
    Button(1, true);
    for (int y = 64; y >= 36; y -= 4) MoveTo(At(percent, 128), At(percent, y));
  }

  static int& Errors() {
    static int count = 0;
    return count;
  }

  Display* display = nullptr;
  Window parent = 0;

 private:
  static int CountError(Display*, XErrorEvent*) {
    ++Errors();
    return 0;
  }
};

}  // namespace testing_support
