// What the plug-in base and the format adapters see of a panel: its size and frame rate, its
// window, the regular idle call and the values its controls show. The editor layer (IGraphics)
// implements it; the base owns one once a host opens the editor, and knows nothing else of it,
// so a binary without a panel links none of the editor layer.
//
// Threads: the window calls run on the host's user-interface thread; SetParameterFromPlug runs
// on any thread under the plug-in's lock.
#pragma once

#include <functional>

// The scales a panel is drawn at, in per cent of its panel pixels.
inline constexpr int kEditorScales[] = {100, 150, 200};
inline constexpr int kNumEditorScales = 3;

class IEditorWindow {
 public:
  virtual ~IEditorWindow() = default;

  // The panel's own pixels, whatever the scale.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual int FPS() const = 0;

  // Scale: the window shows the panel at Scale() per cent, WindowWidth() x WindowHeight()
  // window pixels. SetHostScale takes the host's wish as a factor (0 forgets it); SettleScale
  // picks the scale to open at (the user's pick, the host's, the desktop's, else 100) on the
  // host's thread before the window opens or when the host asks for the size. The listener is
  // told, on the window thread, after the user picked a scale from the panel and it was redrawn.
  virtual int Scale() const = 0;
  virtual int WindowWidth() const = 0;
  virtual int WindowHeight() const = 0;
  virtual void SetHostScale(double factor) = 0;
  virtual int SettleScale() = 0;
  virtual void SetScaleListener(
      std::function<void(int windowWidth, int windowHeight)> listener) = 0;

  // parentWindow is the host's parent (an X11 Window id on Linux, an HWND on Windows);
  // hostDisplay is the host's X Display when it passes one, else nullptr.
  virtual bool OpenWindow(void* parentWindow, void* hostDisplay) = 0;
  virtual void CloseWindow() = 0;
  virtual bool WindowIsOpen() const = 0;
  // The host's regular idle call: repaint what is dirty, pump window events.
  virtual void Idle() = 0;

  // Every control bound to parameter paramIdx takes the normalised value, without reporting
  // back. Called under the plug-in's lock.
  virtual void SetParameterFromPlug(int paramIdx, double normalizedValue) = 0;

  // For a host that services the window from its own run loop (X11). Off: the next OpenWindow
  // starts no thread of its own; the host then calls Idle when ConnectionFd is readable and on
  // a timer. A window without such a connection ignores both and answers -1.
  virtual void SetOwnThread(bool ownThread) { (void)ownThread; }
  // On: the next OpenWindow marks the window as an XEmbed client.
  virtual void SetXEmbedClient(bool client) { (void)client; }
  // The file descriptor of the open window's connection, -1 while closed or without one.
  virtual int ConnectionFd() const { return -1; }

 protected:
  IEditorWindow() = default;
  IEditorWindow(const IEditorWindow&) = default;
  IEditorWindow& operator=(const IEditorWindow&) = default;
};
