// The editor's Win32 window: a child of the host's HWND showing the offscreen framebuffer.
//
// Threads: everything here runs on the thread that owns the host's parent window, the host's
// user-interface thread: OpenWindow, CloseWindow, Idle and the window's messages (mouse, wheel,
// the 40 ms WM_TIMER and WM_PAINT). Mouse events reach the controls under the plug-in's lock.
#pragma once

#include <cstdint>
#include <vector>

#include "IGraphics.h"

// The plug-in module's handle (an HINSTANCE), kept by DllMain when the library is loaded: the
// editor's window class and bitmap resources belong to it.
void SetModuleInstance(void* instance);
void* GetModuleInstance();
// Unregisters the editor's window class (DllMain, when the library is unloaded).
void ReleaseEditorWindowClass();

class IGraphicsWin : public IGraphics {
 public:
  IGraphicsWin(IEditTarget* plug, int width, int height, int fps);
  ~IGraphicsWin() override;

  // parentWindow: the host's HWND; hostDisplay is unused on Windows. Opening an open editor
  // moves it to the new parent.
  bool OpenWindow(void* parentWindow, void* hostDisplay) override;
  // Destroys the window (unless the host already destroyed it with its parent); the editor
  // and its controls stay.
  void CloseWindow() override;
  bool WindowIsOpen() const override;
  // The same repaint of the dirty controls as the timer tick.
  void Idle() override;
  // Resizes the open window and its pixel rows to the new scale.
  bool SetScale(int percent) override;
  int DesktopScale() const override;

  // The editor's HWND, nullptr while closed.
  void* WindowHandle() const { return mWindow; }

  // The window procedure's way in (window thread); hwnd is the editor's window.
  std::intptr_t HandleMessage(void* hwnd, unsigned message, std::uintptr_t wParam,
                              std::intptr_t lParam);

 private:
  void Tick();
  // Copies the area of the RGBA framebuffer into the window's BGRX pixel rows.
  void ConvertArea(const IRECT& area);
  void Paint();
  void MouseEvent(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

  void* mWindow = nullptr;             // HWND
  std::vector<std::uint32_t> mPixels;  // BGRX, top-down rows of WindowWidth() pixels
};
