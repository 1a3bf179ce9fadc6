// The Win32 window of the editor. On other systems this unit is empty (IGraphicsLinux serves).
#ifdef _WIN32

#include "IGraphicsWin.h"

#include <windows.h>
#include <windowsx.h>

#include <atomic>
#include <mutex>

#include "IEditTarget.h"

namespace {

std::atomic<HINSTANCE> gModule{nullptr};

constexpr wchar_t kClassName[] = L"VarnoDurnelEditor";
constexpr UINT_PTR kTimerId = 1;

std::mutex gClassMutex;
bool gClassRegistered = false;

LRESULT CALLBACK EditorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* editor = reinterpret_cast<IGraphicsWin*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  if (!editor) return DefWindowProcW(window, message, wParam, lParam);
  return editor->HandleMessage(window, message, wParam, lParam);
}

// The window class of the editor, registered once per process for this module. Double-clicks
// arrive as WM_LBUTTONDBLCLK / WM_RBUTTONDBLCLK.
bool RegisterEditorClass(HINSTANCE module) {
  std::lock_guard<std::mutex> lock(gClassMutex);
  if (gClassRegistered) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = EditorProc;
  wc.hInstance = module;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = kClassName;
  gClassRegistered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  return gClassRegistered;
}

IMouseMod ModsFromKeys(WPARAM keys) {
  IMouseMod mod;
  mod.L = (keys & MK_LBUTTON) != 0;
  mod.R = (keys & MK_RBUTTON) != 0;
  mod.S = (keys & MK_SHIFT) != 0 || GetKeyState(VK_SHIFT) < 0;
  mod.C = (keys & MK_CONTROL) != 0 || GetKeyState(VK_CONTROL) < 0;
  mod.A = GetKeyState(VK_MENU) < 0;
  return mod;
}

}  // namespace

void SetModuleInstance(void* instance) { gModule.store(static_cast<HINSTANCE>(instance)); }

void* GetModuleInstance() { return gModule.load(); }

void ReleaseEditorWindowClass() {
  std::lock_guard<std::mutex> lock(gClassMutex);
  if (gClassRegistered) UnregisterClassW(kClassName, gModule.load());
  gClassRegistered = false;
}

IGraphicsWin::IGraphicsWin(IEditTarget* plug, int width, int height, int fps)
    : IGraphics(plug, width, height, fps) {}

IGraphicsWin::~IGraphicsWin() { CloseWindow(); }

bool IGraphicsWin::OpenWindow(void* parentWindow, void* hostDisplay) {
  (void)hostDisplay;
  if (mWindow) CloseWindow();
  HWND parent = static_cast<HWND>(parentWindow);
  if (!parent || !IsWindow(parent) || Width() <= 0 || Height() <= 0) return false;
  HINSTANCE module = gModule.load();
  if (!module) module = GetModuleHandleW(nullptr);
  if (!RegisterEditorClass(module)) return false;

  SettleScale();
  mPixels.assign(static_cast<std::size_t>(WindowWidth()) * static_cast<std::size_t>(WindowHeight()),
                 0u);
  TakeDirtyArea(nullptr);
  DrawAll();
  ConvertArea(IRECT{0, 0, WindowWidth(), WindowHeight()});

  HWND window = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                WindowWidth(), WindowHeight(), parent, nullptr, module, this);
  if (!window) return false;
  mWindow = window;
  const int fps = FPS() > 0 ? FPS() : 25;
  SetTimer(window, kTimerId, static_cast<UINT>(1000 / fps), nullptr);
  return true;
}

void IGraphicsWin::CloseWindow() {
  HWND window = static_cast<HWND>(mWindow);
  if (!window) return;
  // WM_DESTROY clears mWindow; a window the host already destroyed with its parent has done so.
  mWindow = nullptr;
  if (!IsWindow(window)) {
    IGraphics::CloseWindow();
    return;
  }
  // From here on the window's messages no longer reach this editor, which may be about to go
  // (a host may close the instance from another thread than the window's).
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
    KillTimer(window, kTimerId);
    DestroyWindow(window);
  } else {
    // Only the window's own thread can destroy it; WM_CLOSE does that there.
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  IGraphics::CloseWindow();
}

bool IGraphicsWin::WindowIsOpen() const { return mWindow != nullptr; }

void IGraphicsWin::Idle() {
  if (mWindow) Tick();
}

bool IGraphicsWin::SetScale(int percent) {
  if (!IGraphics::SetScale(percent)) return false;
  if (!mWindow) return true;
  // The window and its pixel rows follow the panel's new size; the whole panel goes up again.
  mPixels.assign(static_cast<std::size_t>(WindowWidth()) * static_cast<std::size_t>(WindowHeight()),
                 0u);
  ConvertArea(IRECT{0, 0, WindowWidth(), WindowHeight()});
  SetWindowPos(static_cast<HWND>(mWindow), nullptr, 0, 0, WindowWidth(), WindowHeight(),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(static_cast<HWND>(mWindow), nullptr, FALSE);
  return true;
}

int IGraphicsWin::DesktopScale() const {
  // The DPI of the display, over the 96 dpi of 100 %.
  HDC dc = GetDC(nullptr);
  if (!dc) return 0;
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? NearestEditorScale(100.0 * dpi / 96.0) : 0;
}

void IGraphicsWin::Tick() {
  IGraphics::Tick(std::chrono::steady_clock::now());
  IRECT panelArea;
  if (!TakeDirtyArea(&panelArea)) return;
  Draw(panelArea);
  const IRECT area = ToWindow(panelArea);
  ConvertArea(area);
  const RECT r{area.L, area.T, area.R, area.B};
  InvalidateRect(static_cast<HWND>(mWindow), &r, FALSE);
  UpdateWindow(static_cast<HWND>(mWindow));
}

void IGraphicsWin::ConvertArea(const IRECT& area) {
  const IRECT r = area.Intersect(IRECT{0, 0, WindowWidth(), WindowHeight()});
  if (r.Empty()) return;
  const RGBAImage& fb = Framebuffer();
  if (fb.width != WindowWidth() || fb.height != WindowHeight() ||
      mPixels.size() != static_cast<std::size_t>(fb.width) * static_cast<std::size_t>(fb.height)) {
    return;
  }
  for (int y = r.T; y < r.B; ++y) {
    const std::uint8_t* s = fb.Pixel(r.L, y);
    std::uint32_t* d = &mPixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(fb.width) +
                                static_cast<std::size_t>(r.L)];
    for (int x = r.L; x < r.R; ++x, s += 4) {
      *d++ = (static_cast<std::uint32_t>(s[0]) << 16) | (static_cast<std::uint32_t>(s[1]) << 8) |
             static_cast<std::uint32_t>(s[2]);
    }
  }
}

void IGraphicsWin::Paint() {
  HWND window = static_cast<HWND>(mWindow);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (!dc) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  const int w = WindowWidth();
  const int h = WindowHeight();
  if (mPixels.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
    EndPaint(window, &ps);
    return;
  }
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // The whole panel; the paint DC is clipped to the update region, the dirty union.
  SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                    static_cast<UINT>(h), mPixels.data(), &info, DIB_RGB_COLORS);
  EndPaint(window, &ps);
}

void IGraphicsWin::MouseEvent(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  HWND window = static_cast<HWND>(mWindow);
  const LPARAM lp = static_cast<LPARAM>(lParam);
  POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  IMouseMod mod = ModsFromKeys(static_cast<WPARAM>(wParam));
  if (message == WM_MOUSEWHEEL) ScreenToClient(window, &p);  // wheel positions are on screen
  // Window pixels to the panel's own.
  p.x = ToPanel(p.x);
  p.y = ToPanel(p.y);

  IEditTarget* plug = GetPlug();
  std::unique_lock<std::recursive_mutex> lock;
  if (plug) lock = std::unique_lock<std::recursive_mutex>(plug->EditLock());
  // A button's own press, double-click and release name that button alone.
  if (message >= WM_LBUTTONDOWN && message <= WM_RBUTTONDBLCLK) {
    mod.L = message <= WM_LBUTTONDBLCLK;
    mod.R = !mod.L;
  }
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      SetCapture(window);
      SetFocus(window);
      OnMouseDown(p.x, p.y, mod);
      break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      SetCapture(window);
      OnMouseDblClick(p.x, p.y, mod);
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (!(wParam & (MK_LBUTTON | MK_RBUTTON)) && GetCapture() == window) ReleaseCapture();
      OnMouseUp(p.x, p.y, mod);
      break;
    case WM_MOUSEMOVE:
      if ((wParam & (MK_LBUTTON | MK_RBUTTON)) && GetCapture() == window) {
        OnMouseDrag(p.x, p.y, mod);
      }
      break;
    case WM_MOUSEWHEEL:
      OnMouseWheel(p.x, p.y, mod, GET_WHEEL_DELTA_WPARAM(static_cast<WPARAM>(wParam)));
      break;
    default:
      break;
  }
}

std::intptr_t IGraphicsWin::HandleMessage(void* hwnd, unsigned message, std::uintptr_t wParam,
                                          std::intptr_t lParam) {
  HWND window = static_cast<HWND>(hwnd);
  switch (message) {
    case WM_TIMER:
      if (wParam == kTimerId && mWindow) Tick();
      return 0;
    case WM_PAINT:
      if (mWindow) {
        Paint();
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      return 1;  // the panel covers the whole window
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_MOUSEWHEEL:
      if (mWindow) MouseEvent(message, wParam, lParam);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
      // The panel has no keyboard commands: keys go on to the host's window (its shortcuts keep
      // working after a click gave the editor the focus).
      if (HWND parent = GetParent(window)) {
        return SendMessageW(parent, message, static_cast<WPARAM>(wParam),
                            static_cast<LPARAM>(lParam));
      }
      return 0;
    case WM_DESTROY:
      KillTimer(window, kTimerId);
      if (mWindow == hwnd) mWindow = nullptr;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

#endif  // _WIN32
