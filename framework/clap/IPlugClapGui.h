// The CLAP adapter with the editor: the gui extension over the plug-in base's panel, and on
// Linux the posix-fd-support and timer-support callbacks through which the host's main thread
// runs the editor's X11 window (no thread of the editor's own).
//
// The panel is embedded only (x11 on Linux, win32 on Windows), at the size of its scale: 100,
// 150 or 200 %, from the host's set_scale rounded to the nearest, or the user's pick on the
// panel, which asks the host for the new size; not resizable otherwise. On Linux a host that
// offers both the fd and the timer extension runs the window on its main thread: the window's
// X connection is watched through the first and repainted through the second. A host that
// offers neither (or refuses a registration) gets the window on a thread of its own, as VST
// hosts without a run loop do.
//
// Threads: every gui, fd and timer call on the host's main thread, under the editor's own lock
// (never the instance's: building the panel holds up no other call on the instance) but for
// the editor's own servicing (Idle), which takes the instance lock for mouse events itself.
// The window's own thread, where it has one, is IGraphicsLinux's.
#pragma once

#include <cstdint>
#include <mutex>

#include "IPlugClap.h"

class IGraphics;

class IPlugClapGui : public IPlugClap {
 public:
  ~IPlugClapGui() override;

 protected:
  IPlugClapGui(IPlugBase& plug, int nIn, const clap::PluginDescriptor* descriptor,
               const clap::Host* host);
  const void* ExtraExtension(const char* id) const override;
  // The host's fd and timer go before the instance does.
  void WillDestroy() override { CloseWindow(); }

 private:
  static IPlugClapGui* GuiSelf(const clap::Plugin* plugin);
  static bool CLAP_CALL IsApiSupported(const clap::Plugin* plugin, const char* api,
                                       bool isFloating);
  static bool CLAP_CALL PreferredApi(const clap::Plugin* plugin, const char** api,
                                     bool* isFloating);
  static bool CLAP_CALL Create(const clap::Plugin* plugin, const char* api, bool isFloating);
  static void CLAP_CALL Destroy(const clap::Plugin* plugin);
  static bool CLAP_CALL SetScale(const clap::Plugin* plugin, double scale);
  static bool CLAP_CALL GetSize(const clap::Plugin* plugin, std::uint32_t* width,
                                std::uint32_t* height);
  static bool CLAP_CALL CanResize(const clap::Plugin* plugin);
  static bool CLAP_CALL ResizeHints(const clap::Plugin* plugin, clap::GuiResizeHints* hints);
  static bool CLAP_CALL AdjustSize(const clap::Plugin* plugin, std::uint32_t* width,
                                   std::uint32_t* height);
  static bool CLAP_CALL SetSize(const clap::Plugin* plugin, std::uint32_t width,
                                std::uint32_t height);
  static bool CLAP_CALL SetParent(const clap::Plugin* plugin, const clap::Window* window);
  static bool CLAP_CALL SetTransient(const clap::Plugin* plugin, const clap::Window* window);
  static void CLAP_CALL SuggestTitle(const clap::Plugin* plugin, const char* title);
  static bool CLAP_CALL Show(const clap::Plugin* plugin);
  static bool CLAP_CALL Hide(const clap::Plugin* plugin);
  static void CLAP_CALL OnFd(const clap::Plugin* plugin, int fd, std::uint32_t flags);
  static void CLAP_CALL OnTimer(const clap::Plugin* plugin, clap::Id timerId);

  static const clap::PluginGui kGui;
  static const clap::PluginPosixFdSupport kPosixFd;
  static const clap::PluginTimerSupport kTimer;

  // Whether the editor can be embedded through that API.
  bool Supported(const char* api, bool isFloating) const;
  // Whether the host runs the window (fd and timer extensions); asked the first time.
  bool HostLoop();
  // The window closed and the host's fd and timer let go; the panel stays.
  void CloseWindow();
  // Services the open window: its X events, then what is dirty.
  void Service();
  // Asks the host (its gui extension, any thread) for a window of this size.
  void RequestResize(int width, int height);

  std::recursive_mutex mGuiMutex;
  bool mHostAsked = false;
  const clap::HostPosixFdSupport* mHostFd = nullptr;
  const clap::HostTimerSupport* mHostTimer = nullptr;
  const clap::HostGui* mHostGui = nullptr;
  bool mCreated = false;
  bool mOpen = false;
  int mFd = -1;                        // the window's X connection while registered
  clap::Id mTimer = clap::kInvalidId;  // the repaint timer while registered
};
