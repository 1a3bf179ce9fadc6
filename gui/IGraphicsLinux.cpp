/*
 * Shows the panel in an X11 child window on a connection of its own, served by its own thread
 * (Run) or by the host's calls to Idle. Both follow the same path: Pump turns X events into queued
 * mouse events under XState's mutex, Dispatch hands them to the panel under the plug-in's lock,
 * and Repaint draws and copies the result under the mutex again. The mutex is released before the
 * plug-in's lock is taken, because handlers run under that lock and may take the mutex themselves
 * through SetScale. Keep that order, or two threads can block each other.
 */
#include "IGraphicsLinux.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "IEditTarget.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Milliseconds of X server time between two presses, limit included.
constexpr unsigned long kDoubleClickMs = 400;
// Measured in window pixels, before the conversion to panel pixels, so it does not grow with the
// scale.
constexpr int kDoubleClickSlop = 4;  // pixels
// Bounds the queue while the plug-in's lock stays busy; further events are dropped, except a drag
// that replaces the one at the end.
constexpr std::size_t kMaxQueuedEvents = 256;

// X errors on our own connections are counted and dropped; errors on any other connection
// (the host's) go to the handler that was installed before ours.
std::mutex gErrorMutex;
int gConnections = 0;
XErrorHandler gPreviousHandler = nullptr;
// Atomic slots, because OnXError searches them without taking gErrorMutex.
std::array<std::atomic<Display*>, 32> gOurDisplays{};
std::atomic<int> gErrorCount{0};

// Xlib has one error handler for the whole process, so the display tells whose error it is. The
// return value is ignored by Xlib.
int OnXError(Display* display, XErrorEvent* error) {
  for (auto& slot : gOurDisplays) {
    if (slot.load(std::memory_order_acquire) == display) {
      gErrorCount.fetch_add(1, std::memory_order_relaxed);
      return 0;
    }
  }
  return gPreviousHandler ? gPreviousHandler(display, error) : 0;
}

void RegisterDisplay(Display* display) {
  std::lock_guard<std::mutex> lock(gErrorMutex);
  // The slot is filled before the handler goes in, so an error on this connection is recognised
  // from the start.
  for (auto& slot : gOurDisplays) {
    Display* empty = nullptr;
    if (slot.compare_exchange_strong(empty, display)) break;
  }
  if (gConnections++ == 0) gPreviousHandler = XSetErrorHandler(OnXError);
}

void UnregisterDisplay(Display* display) {
  std::lock_guard<std::mutex> lock(gErrorMutex);
  for (auto& slot : gOurDisplays) {
    Display* ours = display;
    if (slot.compare_exchange_strong(ours, nullptr)) break;
  }
  if (--gConnections == 0) {
    // Put the host's handler back, unless someone replaced ours meanwhile.
    const XErrorHandler current = XSetErrorHandler(gPreviousHandler);
    // The only way to learn which handler is installed is to swap it. If it was not ours, it goes
    // straight back.
    if (current != OnXError) XSetErrorHandler(current);
    gPreviousHandler = nullptr;
  }
}

// One colour channel of a TrueColor pixel.
struct Channel {
  int shift = 0;
  unsigned long max = 0;
  explicit Channel(unsigned long mask = 0) {
    // A zero mask keeps max at 0, so Encode yields 0; counting its trailing zeros would give a
    // shift as wide as the type.
    if (!mask) return;
    shift = std::countr_zero(mask);
    max = mask >> shift;
  }
  unsigned long Encode(std::uint8_t v) const {
    // Scales 0..255 to the channel's range, rounded to nearest. With mask 0xF800 the shift is 11
    // and max is 31, so 128 becomes 16 and the result is 0x8000.
    return ((static_cast<unsigned long>(v) * max + 127) / 255) << shift;
  }
};

// Positions are already in panel pixels, converted at the scale in force when the event was read,
// so a later change of scale does not move queued events. delta counts for kWheel only.
struct MouseEvent {
  enum Kind { kDown, kUp, kDrag, kDblClick, kWheel } kind;
  int x;
  int y;
  IMouseMod mod;
  int delta;
};

// X reports the buttons as they were just before the event, so for a press or release Translate
// overwrites L and R with the button concerned.
IMouseMod ModsFromState(unsigned int state) {
  IMouseMod mod;
  mod.L = (state & Button1Mask) != 0;
  mod.R = (state & Button3Mask) != 0;
  mod.S = (state & ShiftMask) != 0;
  mod.C = (state & ControlMask) != 0;
  mod.A = (state & Mod1Mask) != 0;
  return mod;
}

}  // namespace

struct IGraphicsLinux::XState {
  IGraphicsLinux* owner = nullptr;
  Display* display = nullptr;
  ::Window window = 0;
  GC gc = nullptr;
  XImage* image = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  Channel red, green, blue;
  // An eventfd whose only use is to end the poll in Run early when the window closes.
  int wakeFd = -1;
  std::thread thread;
  std::atomic<bool> stop{false};

  // Guards the connection, the image, the event queue and the framebuffer.
  std::mutex mutex;
  std::vector<MouseEvent> queue;
  // Lets Run and Idle see that events wait without taking the mutex.
  std::atomic<bool> queued{false};
  // Window pixels the server asked for since the last Repaint.
  IRECT exposed;
  bool destroyed = false;  // the server destroyed the window with its parent
  unsigned long lastPressTime = 0;
  unsigned int lastPressButton = 0;
  int lastPressX = 0;
  int lastPressY = 0;

  // All below: the caller holds 'mutex'.
  void Pump();
  void Translate(const XEvent& event);
  void Push(const MouseEvent& event);
  void Repaint(bool includeDirty);
  void Blit(const IRECT& area);
  // A ZPixmap of the window's size in window pixels; false when it cannot be made.
  bool MakeImage();

  // The caller holds the plug-in's lock (and not 'mutex').
  void Dispatch();
  // Runs the queued events if the plug-in's lock is free (or already ours); false if not.
  bool TryDispatch();
  void Run();
};

void IGraphicsLinux::XState::Push(const MouseEvent& event) {
  // Only a drag directly behind another is merged, so its order with presses and releases holds.
  // No movement is lost, since OnMouseDrag measures from the last position it handled. queued is
  // already true here because the queue is not empty.
  if (event.kind == MouseEvent::kDrag && !queue.empty() && queue.back().kind == MouseEvent::kDrag) {
    queue.back() = event;  // only the latest pointer position of a drag matters
    return;
  }
  if (queue.size() >= kMaxQueuedEvents) return;
  queue.push_back(event);
  queued.store(true, std::memory_order_release);
}

void IGraphicsLinux::XState::Translate(const XEvent& event) {
  switch (event.type) {
    case Expose: {
      const XExposeEvent& e = event.xexpose;
      exposed = exposed.Union(IRECT{e.x, e.y, e.x + e.width, e.y + e.height});
      break;
    }
    case DestroyNotify:
      if (event.xdestroywindow.window == window) destroyed = true;
      break;
    case ButtonPress: {
      const XButtonEvent& e = event.xbutton;
      IMouseMod mod = ModsFromState(e.state);
      // X delivers wheel notches as presses of buttons 4 and 5. One notch becomes 120, a single
      // step in OnMouseWheel; the matching releases are ignored below.
      if (e.button == Button4 || e.button == Button5) {
        Push({MouseEvent::kWheel, owner->ToPanel(e.x), owner->ToPanel(e.y), mod,
              e.button == Button4 ? 120 : -120});
        break;
      }
      if (e.button != Button1 && e.button != Button3) break;
      mod.L = e.button == Button1;
      mod.R = e.button == Button3;
      const bool dbl = e.button == lastPressButton && e.time - lastPressTime <= kDoubleClickMs &&
                       std::abs(e.x - lastPressX) <= kDoubleClickSlop &&
                       std::abs(e.y - lastPressY) <= kDoubleClickSlop;
      Push({dbl ? MouseEvent::kDblClick : MouseEvent::kDown, owner->ToPanel(e.x),
            owner->ToPanel(e.y), mod, 0});
      // A third click starts a new pair.
      lastPressButton = dbl ? 0 : e.button;
      lastPressTime = e.time;
      lastPressX = e.x;
      lastPressY = e.y;
      break;
    }
    case ButtonRelease: {
      const XButtonEvent& e = event.xbutton;
      if (e.button != Button1 && e.button != Button3) break;
      IMouseMod mod = ModsFromState(e.state);
      mod.L = e.button == Button1;
      mod.R = e.button == Button3;
      Push({MouseEvent::kUp, owner->ToPanel(e.x), owner->ToPanel(e.y), mod, 0});
      break;
    }
    case MotionNotify: {
      const XMotionEvent& e = event.xmotion;
      // The window receives all pointer motion; without a held button it is of no interest.
      if (e.state & (Button1Mask | Button3Mask)) {
        Push({MouseEvent::kDrag, owner->ToPanel(e.x), owner->ToPanel(e.y), ModsFromState(e.state),
              0});
      }
      break;
    }
    default:
      break;
  }
}

void IGraphicsLinux::XState::Pump() {
  // XPending also finds events Xlib has already read from the socket, and XNextEvent cannot block
  // while it reports some.
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    Translate(event);
  }
}

void IGraphicsLinux::XState::Dispatch() {
  for (;;) {
    std::vector<MouseEvent> events;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // The events are moved out so that the handlers run without the mutex. A pick from the scale
      // menu reaches SetScale, which locks this non-recursive mutex and would hang if it were
      // still held. The outer loop repeats for events queued meanwhile.
      events.swap(queue);
      queued.store(false, std::memory_order_release);
    }
    if (events.empty()) return;
    for (const MouseEvent& e : events) {
      switch (e.kind) {
        case MouseEvent::kDown:
          owner->OnMouseDown(e.x, e.y, e.mod);
          break;
        case MouseEvent::kUp:
          owner->OnMouseUp(e.x, e.y, e.mod);
          break;
        case MouseEvent::kDrag:
          owner->OnMouseDrag(e.x, e.y, e.mod);
          break;
        case MouseEvent::kDblClick:
          owner->OnMouseDblClick(e.x, e.y, e.mod);
          break;
        case MouseEvent::kWheel:
          owner->OnMouseWheel(e.x, e.y, e.mod, e.delta);
          break;
      }
    }
  }
}

bool IGraphicsLinux::XState::TryDispatch() {
  if (!queued.load(std::memory_order_acquire)) return true;
  IEditTarget* plug = owner->GetPlug();
  if (!plug) {
    Dispatch();
    return true;
  }
  // Only tries the lock: a thread holding it may be in CloseWindow, waiting for this thread to
  // end, and blocking here would then stop both.
  std::unique_lock<std::recursive_mutex> lock(plug->EditLock(), std::try_to_lock);
  if (!lock.owns_lock()) return false;
  Dispatch();
  return true;
}

void IGraphicsLinux::XState::Blit(const IRECT& area) {
  const RGBAImage& fb = owner->Framebuffer();
  // Both sizes are checked because the image can lag behind the framebuffer when SetScale could
  // not make a new one.
  const IRECT r = area.Intersect(
      IRECT{0, 0, std::min(fb.width, image->width), std::min(fb.height, image->height)});
  if (r.Empty() || destroyed) return;
  // When the image's memory layout equals a native 32-bit integer, pixels are stored directly;
  // other layouts go through the slower XPutPixel.
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                      std::endian::native == std::endian::little;
  for (int y = r.T; y < r.B; ++y) {
    const std::uint8_t* s = fb.Pixel(r.L, y);
    auto* row = reinterpret_cast<std::uint32_t*>(image->data + y * image->bytes_per_line);
    for (int x = r.L; x < r.R; ++x, s += 4) {
      const unsigned long pixel = red.Encode(s[0]) | green.Encode(s[1]) | blue.Encode(s[2]);
      if (direct) {
        row[x] = static_cast<std::uint32_t>(pixel);
      } else {
        XPutPixel(image, x, y, pixel);
      }
    }
  }
  XPutImage(display, window, gc, image, r.L, r.T, r.L, r.T, static_cast<unsigned>(r.W()),
            static_cast<unsigned>(r.H()));
  // XPutImage only fills Xlib's output buffer; the flush sends it now instead of with some later
  // request.
  XFlush(display);
}

bool IGraphicsLinux::XState::MakeImage() {
  const int w = owner->WindowWidth();
  const int h = owner->WindowHeight();
  // Four bytes per pixel, the most a ZPixmap of up to 32 bits needs.
  const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  // Must come from the malloc family, because XDestroyImage frees the data together with the
  // image.
  char* data = static_cast<char*>(std::calloc(bytes, 1));
  if (!data) return false;
  XImage* made = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, data,
                              static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (!made) {
    std::free(data);
    return false;
  }
  made->byte_order = LSBFirst;
  // The old image goes only after the new one exists, so a failure leaves a usable image behind.
  if (image) XDestroyImage(image);
  image = made;
  return true;
}

void IGraphicsLinux::XState::Repaint(bool includeDirty) {
  // Exposed areas need no drawing, since the framebuffer still holds them; they are only copied
  // again. Dirty areas are drawn first.
  IRECT area = exposed;
  exposed = IRECT{};
  IRECT dirty;
  // Tick comes before TakeDirtyArea so that a readout expiring now is erased in this same pass.
  if (includeDirty) owner->Tick(std::chrono::steady_clock::now());
  if (includeDirty && owner->TakeDirtyArea(&dirty)) {
    owner->Draw(dirty);
    // exposed is in window pixels and dirty in panel pixels, so the latter is converted before
    // they are joined.
    area = area.Union(owner->ToWindow(dirty));
  }
  if (!area.Empty()) Blit(area);
}

void IGraphicsLinux::XState::Run() {
  using Clock = std::chrono::steady_clock;
  // The redraw tick: 40 ms at the panel's 25 frames per second.
  const int fps = owner->FPS() > 0 ? owner->FPS() : 25;
  const auto tick = std::chrono::milliseconds(1000 / fps);
  auto next = Clock::now() + tick;
  bool retry = false;
  while (!stop.load(std::memory_order_acquire)) {
    // Events waiting for the plug-in's lock do not wake poll, so a failed try is repeated after 2
    // ms.
    int timeoutMs = 2;
    if (!retry) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
      timeoutMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // The result is not needed: whatever ended the wait, the loop checks all its work. Pumping on
    // each turn also picks up events that Xlib had already read and that no longer make the socket
    // readable.
    poll(fds, 2, timeoutMs);
    if (stop.load(std::memory_order_acquire)) break;
    {
      std::lock_guard<std::mutex> lock(mutex);
      Pump();
    }
    retry = !TryDispatch();
    const bool due = Clock::now() >= next;
    // After a stall the missed ticks are not made up one by one. With a 40 ms tick due at 100,
    // running at 105 sets 140, but running at 300 sets 300.
    if (due) next = std::max(next + tick, Clock::now());
    std::lock_guard<std::mutex> lock(mutex);
    // Exposed areas are copied on every turn, changes in the panel only on the tick.
    Repaint(due);
  }
}

IGraphicsLinux::IGraphicsLinux(IEditTarget* plug, int width, int height, int fps)
    : IGraphics(plug, width, height, fps) {}

// The thread uses this object, so it must have ended before the members and the base go away.
IGraphicsLinux::~IGraphicsLinux() { CloseWindow(); }

bool IGraphicsLinux::OpenWindow(void* parentWindow, void* hostDisplay) {
  if (mX) CloseWindow();
  // The host passes the X window id inside the pointer value; nothing is dereferenced.
  const auto parent = static_cast<::Window>(reinterpret_cast<std::uintptr_t>(parentWindow));
  if (!parent || Width() <= 0 || Height() <= 0) return false;
  // Runs before anything uses WindowWidth() or WindowHeight(). mX is empty here, so only the panel
  // changes.
  SettleScale();

  // Opens the same server the host's display is on; without one, a null name makes Xlib use the
  // DISPLAY variable.
  const char* name = hostDisplay ? XDisplayString(static_cast<Display*>(hostDisplay)) : nullptr;
  Display* display = XOpenDisplay(name);
  if (!display) return false;
  RegisterDisplay(display);

  auto x = std::make_unique<XState>();
  x->owner = this;
  x->display = display;
  // Undoes whatever exists so far. XSync comes before UnregisterDisplay so that late errors are
  // still counted as ours and do not reach the host's handler.
  auto fail = [&]() {
    if (x->image) XDestroyImage(x->image);
    if (x->gc) XFreeGC(display, x->gc);
    if (x->window) XDestroyWindow(display, x->window);
    XSync(display, False);
    UnregisterDisplay(display);
    XCloseDisplay(display);
    if (x->wakeFd >= 0) close(x->wakeFd);
    return false;
  };

  XWindowAttributes parentAttrs;
  if (!XGetWindowAttributes(display, parent, &parentAttrs)) return fail();
  Visual* visual = parentAttrs.visual;
  // Channel packs colours by the visual's masks, which only works for TrueColor.
  if (!visual || visual->c_class != TrueColor) return fail();
  x->visual = visual;
  x->depth = parentAttrs.depth;
  x->red = Channel(visual->red_mask);
  x->green = Channel(visual->green_mask);
  x->blue = Channel(visual->blue_mask);

  // X requests fail asynchronously. The count is compared again after XSync, when the server has
  // answered all the requests in between.
  const int errorsBefore = gErrorCount.load();
  XSetWindowAttributes attrs;
  std::memset(&attrs, 0, sizeof attrs);
  // StructureNotifyMask brings the DestroyNotify from which Translate learns that the window is
  // gone.
  attrs.event_mask =
      ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
  attrs.background_pixel = 0;
  x->window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(WindowWidth()),
                            static_cast<unsigned>(WindowHeight()), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWEventMask | CWBackPixel, &attrs);
  x->gc = XCreateGC(display, x->window, 0, nullptr);
  if (!x->MakeImage()) return fail();
  if (mXEmbedClient) {
    // XEmbed protocol version 0, flag XEMBED_MAPPED.
    const long info[2] = {0, 1};
    const Atom atom = XInternAtom(display, "_XEMBED_INFO", False);
    XChangeProperty(display, x->window, atom, atom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
  }
  XMapWindow(display, x->window);
  XSync(display, False);
  if (gErrorCount.load() != errorsBefore) return fail();

  x->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (x->wakeFd < 0) return fail();

  // The whole panel as it stands; the first Expose puts it on screen.
  TakeDirtyArea(nullptr);
  DrawAll();
  // The thread keeps a plain pointer: moving the unique_ptr into mX leaves the XState where it is,
  // and CloseWindow joins the thread before freeing it. Without a thread of its own the window
  // lives on the host's calls to Idle.
  XState* state = x.get();
  if (mOwnThread) x->thread = std::thread([state] { state->Run(); });
  mX = std::move(x);
  return true;
}

void IGraphicsLinux::CloseWindow() {
  if (!mX) {
    IGraphics::CloseWindow();
    return;
  }
  std::unique_ptr<XState> x = std::move(mX);
  // Set before the write, so that the woken thread finds it.
  x->stop.store(true, std::memory_order_release);
  const std::uint64_t one = 1;
  if (write(x->wakeFd, &one, sizeof one) < 0) {
    // The thread wakes on its next tick anyway.
  }
  // Joined before the mutex is taken, since the thread needs it to finish its turn.
  if (x->thread.joinable()) x->thread.join();

  Display* display = x->display;
  {
    std::lock_guard<std::mutex> lock(x->mutex);
    // Brings in a DestroyNotify still under way, so the Pump below sees it and the window is not
    // destroyed twice.
    XSync(display, False);
    x->Pump();  // learns whether the host already destroyed our window with its parent
    XDestroyImage(x->image);
    XFreeGC(display, x->gc);
    if (!x->destroyed) XDestroyWindow(display, x->window);
    XSync(display, False);
  }
  // After the last XSync, so errors from the clean-up still find the display registered.
  UnregisterDisplay(display);
  XCloseDisplay(display);
  close(x->wakeFd);
  // Ends an open edit last, when the window's thread can no longer begin another.
  IGraphics::CloseWindow();
}

bool IGraphicsLinux::WindowIsOpen() const { return mX != nullptr; }

bool IGraphicsLinux::SetScale(int percent) {
  if (!mX) return IGraphics::SetScale(percent);
  // Held while the framebuffer is replaced, because Repaint reads it on whichever thread serves
  // the window. Callers must not hold the mutex already.
  std::lock_guard<std::mutex> lock(mX->mutex);
  if (!IGraphics::SetScale(percent)) return false;
  // The window and its image follow the panel's new size; the whole panel goes up again.
  XResizeWindow(mX->display, mX->window, static_cast<unsigned>(WindowWidth()),
                static_cast<unsigned>(WindowHeight()));
  if (mX->MakeImage()) mX->Blit(IRECT{0, 0, WindowWidth(), WindowHeight()});
  return true;
}

int IGraphicsLinux::DesktopScaleFrom(const char* gdkScale, const char* resources) {
  if (gdkScale && *gdkScale) {
    const int factor = std::atoi(gdkScale);
    // GDK_SCALE 2 asks for 200 per cent. Text that is not a number reads as 0 and falls through to
    // the resources.
    if (factor >= 1) return NearestEditorScale(100.0 * factor);
  }
  // "Xft.dpi:" at the start of a line of the resource database, then the dots per inch.
  for (const char* at = resources; at && *at;) {
    if (std::strncmp(at, "Xft.dpi:", 8) == 0) {
      const double dpi = std::atof(at + 8);
      // 96 dpi counts as 100 per cent, so 144 dpi asks for 150.
      return dpi > 0.0 ? NearestEditorScale(100.0 * dpi / 96.0) : 0;
    }
    at = std::strchr(at, '\n');
    if (at) ++at;
  }
  return 0;
}

int IGraphicsLinux::DesktopScale() const {
  // Read once per process, from the environment and the server's resource database.
  static const int scale = [] {
    const char* gdk = std::getenv("GDK_SCALE");
    // A GDK_SCALE that is set decides alone; the server is not asked even if its value is
    // unusable.
    if (gdk && *gdk) return DesktopScaleFrom(gdk, nullptr);
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    // The string belongs to the display, so it is parsed before the connection closes.
    const int found = DesktopScaleFrom(nullptr, XResourceManagerString(display));
    XCloseDisplay(display);
    return found;
  }();
  return scale;
}

// Lets a host wait for events on the connection; -1 without a window.
int IGraphicsLinux::ConnectionFd() const { return mX ? ConnectionNumber(mX->display) : -1; }

unsigned long IGraphicsLinux::WindowId() const { return mX ? mX->window : 0; }

int IGraphicsLinux::XErrorCount() { return gErrorCount.load(); }

void IGraphicsLinux::Idle() {
  if (!mX) return;
  {
    std::lock_guard<std::mutex> lock(mX->mutex);
    mX->Pump();
  }
  if (mX->queued.load(std::memory_order_acquire)) {
    if (IEditTarget* plug = GetPlug()) {
      // Unlike TryDispatch this waits for the lock, so the queued events are handled within this
      // call.
      std::lock_guard<std::recursive_mutex> lock(plug->EditLock());
      mX->Dispatch();
    } else {
      mX->Dispatch();
    }
  }
  std::lock_guard<std::mutex> lock(mX->mutex);
  // Not paced by FPS(): each call draws what is dirty, so the host's idle rate sets the frame
  // rate.
  mX->Repaint(true);
}
