// The editor's X11 window on Linux: a child of the host's parent window on a Display
// connection of the editor's own, showing the offscreen framebuffer with XPutImage.
//
// Threads: OpenWindow, CloseWindow, WindowIsOpen and Idle run on the host's user-interface
// thread (the host may hold the plug-in's lock). While the window is open a thread of its own
// reads the connection's events and repaints on every tick of 1/fps (40 ms at 25 frames per
// second), so hosts that never send idle calls still see a live panel. That thread uses only
// its own connection; it hands mouse events to the controls only when it gets the plug-in's
// lock without waiting (else it tries again a moment later), so closing the window from a
// thread holding that lock never deadlocks.
#pragma once

#include <memory>

#include "IGraphics.h"

class IGraphicsLinux : public IGraphics {
 public:
  IGraphicsLinux(IEditTarget* plug, int width, int height, int fps);
  ~IGraphicsLinux() override;

  // parentWindow: the host's X11 Window id. hostDisplay: the host's Display, used only for its
  // name (our connection goes to the same server); nullptr means $DISPLAY. Opening an open
  // editor moves it to the new parent.
  bool OpenWindow(void* parentWindow, void* hostDisplay) override;
  // Destroys the window and its connection; the editor and its controls stay.
  void CloseWindow() override;
  bool WindowIsOpen() const override;
  void Idle() override;
  // Resizes the open window and its image to the new scale (under the window's mutex).
  bool SetScale(int percent) override;
  int DesktopScale() const override;
  // The desktop's scale from GDK_SCALE (a whole factor, wins when set) or the resource
  // database's Xft.dpi over 96, rounded to an offered scale; 0 when neither says.
  static int DesktopScaleFrom(const char* gdkScale, const char* resources);

  // Off: the next OpenWindow starts no thread of its own; whoever opens the window then calls
  // Idle when ConnectionFd is readable and on a timer (a host's run loop). On by default.
  void SetOwnThread(bool ownThread) override { mOwnThread = ownThread; }
  // On: the next OpenWindow marks the window as an XEmbed client (the _XEMBED_INFO property),
  // for hosts whose parent window is an XEmbed socket. Off by default.
  void SetXEmbedClient(bool client) override { mXEmbedClient = client; }
  // The file descriptor of the open window's X connection, -1 while closed.
  int ConnectionFd() const override;

  // The X11 id of the editor's window, 0 while closed.
  unsigned long WindowId() const;
  // X errors reported on the editor's connections since the process started.
  static int XErrorCount();

  struct XState;

 private:
  std::unique_ptr<XState> mX;
  bool mOwnThread = true;
  bool mXEmbedClient = false;
};
