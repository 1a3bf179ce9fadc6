// The Windows side of the test host: the checks of tests/vst (identity, parameters, programs
// and state blocks, processing, instances) run against the DLL through the same TestHost,
// which loads it with LoadLibrary/GetProcAddress as a Windows host does. This file adds what
// only the Windows build can show: the record layout of the target, the render of the fixed
// signal compared bit for bit with the Linux build's, and the editor as a Win32 child window.
// Run under Wine by scripts/test.d/60-windows.sh with
//   VD_REFERENCE    the Linux build's render of the fixed signal (tests/windows/WriteReference)
//   VD_CAPTURE_DIR  where the captured editor images go (optional)
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FixedRender.h"
#include "WinTestSupport.h"
#include "TestHost.h"

using namespace vst;
using testhost::Plugin;

#ifdef _WIN64
static_assert(offsetof(AEffect, flags) == 56 && offsetof(AEffect, object) == 96 &&
              offsetof(AEffect, uniqueID) == 112 && sizeof(AEffect) == 192);
#else
static_assert(offsetof(AEffect, flags) == 36 && offsetof(AEffect, object) == 64 &&
              offsetof(AEffect, uniqueID) == 72 && sizeof(AEffect) == 144);
#endif

namespace {

intptr_t Dispatch(AEffect* effect, int32 opcode, int32 index = 0, intptr_t value = 0,
                  void* ptr = nullptr) {
  return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The fixed signal through the DLL gives the Linux build's output, bit for bit.
TEST(WindowsBuild, FixedSignalMatchesTheLinuxBuild) {
  const std::vector<double> reference = winhost::ReadReference();
  ASSERT_FALSE(reference.empty());

  const std::vector<double> rendered = fixedrender::RenderWith<testhost::Plugin>();

  ASSERT_EQ(rendered.size(), reference.size());
  std::size_t differing = 0, first = rendered.size();
  for (std::size_t i = 0; i < rendered.size(); ++i) {
    if (std::memcmp(&rendered[i], &reference[i], sizeof(double)) != 0) {
      if (differing++ == 0) first = i;
    }
  }
  EXPECT_EQ(differing, 0u) << "first difference at " << first << ": " << rendered[first]
                           << " against " << reference[first];
  std::printf("fixed render: %zu samples, fingerprint %016llx\n", rendered.size(),
              static_cast<unsigned long long>(fixedrender::Fingerprint(rendered)));
}

// ---- The editor as a real Win32 child window under a host window -------------------------

constexpr int kPanelWidth = 420;
constexpr int kPanelHeight = 300;
constexpr int kHostX = 120;  // where the host window sits on the screen
constexpr int kHostY = 90;
constexpr RECT kLamp{107, 198, 123, 214};

// The panel as the screen shows it: 32-bit BGRX rows, top-down.
struct Capture {
  int width = kPanelWidth;
  int height = kPanelHeight;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  // True when both show the same pixels inside r.
  bool SameIn(const Capture& other, const RECT& r) const {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        if (At(x, y) != other.At(x, y)) return false;
      }
    }
    return true;
  }
  // Mean redness (red over the mean of green and blue) inside r.
  double Redness(const RECT& r) const {
    double sum = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const std::uint32_t p = At(x, y);
        const double red = (p >> 16) & 0xff, green = (p >> 8) & 0xff, blue = p & 0xff;
        sum += red - (green + blue) / 2;
      }
    }
    return sum / ((r.right - r.left) * (r.bottom - r.top));
  }
};

// The window's top-left width x height pixels (the panel at 100 % unless told).
Capture CaptureWindow(HWND window, int width = kPanelWidth, int height = kPanelHeight) {
  Capture capture;
  capture.width = width;
  capture.height = height;
  capture.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
  HDC source = GetDC(window);
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
  GdiFlush();
  std::memcpy(capture.pixels.data(), bits, capture.pixels.size() * 4);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, source);
  return capture;
}

// Keeps the captures for a person to look at: uncompressed 32-bit BMP files.
void SaveCapture(const Capture& capture, const char* name) {
  const std::string dir = Env("VD_CAPTURE_DIR");
  if (dir.empty()) return;
  const std::string path = dir + "\\" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  BITMAPFILEHEADER header{};
  BITMAPINFOHEADER info{};
  const DWORD bytes = static_cast<DWORD>(capture.pixels.size() * 4);
  header.bfType = 0x4d42;  // "BM"
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + bytes;
  info.biSize = sizeof info;
  info.biWidth = capture.width;
  info.biHeight = -capture.height;
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  std::fwrite(&header, sizeof header, 1, file);
  std::fwrite(&info, sizeof info, 1, file);
  std::fwrite(capture.pixels.data(), 1, bytes, file);
  std::fclose(file);
}

// Runs the window messages (the editor's 40 ms timer among them) for a while.
void Pump(AEffect* effect, int milliseconds) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Dispatch(effect, effEditIdle);
    Sleep(5);
  }
}

// The pointer to panel position (x, y) as a mouse moves it, through the input queue.
void MoveTo(int x, int y) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  input.mi.dx = ((kHostX + x) * 65536 + width - 1) / width;
  input.mi.dy = ((kHostY + y) * 65536 + height - 1) / height;
  SendInput(1, &input, sizeof(INPUT));
}

void Button(bool down) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  SendInput(1, &input, sizeof(INPUT));
}

// A left click at panel position (x, y), as a mouse makes it.
void Click(int x, int y) {
  MoveTo(x, y);
  Sleep(20);
  Button(true);
  Sleep(30);
  Button(false);
}

// A vertical drag with the left button from panel position (x, y0) to (x, y1), in 10-pixel
// moves, each delivered before the next.
void Drag(AEffect* effect, int x, int y0, int y1) {
  MoveTo(x, y0);
  Pump(effect, 50);
  Button(true);
  Pump(effect, 50);
  const int step = y1 > y0 ? 10 : -10;
  for (int y = y0 + step; step > 0 ? y <= y1 : y >= y1; y += step) {
    MoveTo(x, y);
    Pump(effect, 20);
  }
  Button(false);
  Pump(effect, 50);
}

// One block of the fixed input through the instance: true if both outputs equal the input bit
// for bit (the effect is bypassed).
bool PassesThrough(AEffect* effect) {
  constexpr int n = 512;
  const std::vector<double> signal = fixedrender::InputSignal();
  std::vector<double> in0(signal.begin(), signal.begin() + n), in1(n, 0.0), out0(n), out1(n);
  double* ins[2] = {in0.data(), in1.data()};
  double* outs[2] = {out0.data(), out1.data()};
  effect->processDoubleReplacing(effect, ins, outs, n);
  return std::memcmp(out0.data(), in0.data(), n * sizeof(double)) == 0 &&
         std::memcmp(out1.data(), in0.data(), n * sizeof(double)) == 0;
}

HWND MakeHostWindow() {
  static const wchar_t kClass[] = L"VarnoDurnelTestHost";
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClass;
  RegisterClassW(&wc);
  HWND window =
      CreateWindowExW(0, kClass, L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, kHostX, kHostY,
                      kPanelWidth, kPanelHeight, nullptr, nullptr, wc.hInstance, nullptr);
  return window;
}

TEST(WindowsBuild, EditorKnobFollowsDragsAndWheelWithTheKeyState) {
  Plugin plug;
  plug.Start(48000.0f, 512);
  AEffect* effect = plug.Effect();
  HWND host = MakeHostWindow();
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(Dispatch(effect, effEditOpen, 0, 0, host), 1);
  Pump(effect, 100);
  ASSERT_FLOAT_EQ(plug.Get(1), 0.5f);

  // Level knob, 8,28 to 88,108: 100 pixels up, through the panel's top edge (the window keeps
  // the mouse captured), is 100 / 320 of the range.
  Drag(effect, 48, 68, -32);
  EXPECT_NEAR(plug.Get(1), 0.8125, 1e-6);
  // Shift comes from the key state the mouse messages carry. (Under Wine a key sent with
  // SendInput is soon reset to the X server's keyboard, so these messages are posted with it.)
  HWND editor = GetWindow(host, GW_CHILD);
  auto post = [&](UINT message, WPARAM keys, int x, int y) {
    PostMessageW(editor, message, keys, MAKELPARAM(x, y));
    Pump(effect, 20);
  };
  post(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 60, 60);
  for (int y = 70; y <= 160; y += 10) post(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, 60, y);
  post(WM_LBUTTONUP, MK_SHIFT, 60, 160);
  EXPECT_NEAR(plug.Get(1), 0.78125, 1e-6) << "100 pixels down with Shift";
  // Wheel steps over the knob: 0.001 with Shift, 0.01 without. Wheel positions are screen
  // positions, and the wheel goes to the window that took the focus with the click.
  post(WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, WHEEL_DELTA), kHostX + 48, kHostY + 68);
  EXPECT_NEAR(plug.Get(1), 0.78225, 1e-6) << "one wheel step with Shift";
  INPUT wheel{};
  wheel.type = INPUT_MOUSE;
  wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
  wheel.mi.mouseData = static_cast<DWORD>(2 * WHEEL_DELTA);
  MoveTo(48, 68);
  SendInput(1, &wheel, sizeof(INPUT));
  Pump(effect, 100);
  EXPECT_NEAR(plug.Get(1), 0.80225, 1e-6) << "two wheel steps";

  Dispatch(effect, effEditClose);
  DestroyWindow(host);
}

// A host that closes the instance from another thread, with the editor still open: the window
// goes away on its own thread and its late messages reach nothing that was freed.
TEST(WindowsBuild, InstanceClosedElsewhereWithItsEditorOpen) {
  auto plug = std::make_unique<Plugin>();
  AEffect* effect = plug->Effect();
  HWND host = MakeHostWindow();
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(Dispatch(effect, effEditOpen, 0, 0, host), 1);
  HWND editor = GetWindow(host, GW_CHILD);
  ASSERT_NE(editor, nullptr);
  Pump(effect, 100);
  std::thread([&plug] { plug.reset(); }).join();
  InvalidateRect(editor, nullptr, FALSE);
  PostMessageW(editor, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(48, 68));
  const DWORD end = GetTickCount() + 200;
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(5);
  }
  EXPECT_FALSE(IsWindow(editor));
  DestroyWindow(host);
}

TEST(WindowsBuild, EditorFootswitchClicksBypassAndDarkenTheLamp) {
  Plugin plug;
  plug.Start(48000.0f, 512);
  AEffect* effect = plug.Effect();
  ERect* rect = nullptr;
  ASSERT_EQ(Dispatch(effect, effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->top, 0);
  EXPECT_EQ(rect->left, 0);
  EXPECT_EQ(rect->bottom, kPanelHeight);
  EXPECT_EQ(rect->right, kPanelWidth);

  HWND host = MakeHostWindow();
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(Dispatch(effect, effEditOpen, 0, 0, host), 1);
  HWND editor = GetWindow(host, GW_CHILD);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(GetWindowLongW(editor, GWL_STYLE) & WS_CHILD);
  EXPECT_TRUE(GetClassLongW(editor, GCL_STYLE) & CS_DBLCLKS);
  RECT client;
  GetClientRect(editor, &client);
  EXPECT_EQ(client.right - client.left, kPanelWidth);
  EXPECT_EQ(client.bottom - client.top, kPanelHeight);
  Pump(effect, 300);

  const Capture active = CaptureWindow(editor);
  SaveCapture(active, "editor-active.bmp");
  EXPECT_FALSE(PassesThrough(effect));

  // A click on the footswitch, then the panel as the next ticks repaint it.
  auto clickAndCapture = [&](int x, int y, const char* name) {
    Click(x, y);
    Pump(effect, 300);
    const Capture capture = CaptureWindow(editor);
    SaveCapture(capture, name);
    return capture;
  };
  // Two completed presses far enough apart not to make a double-click.
  const Capture bypassed = clickAndCapture(40, 214, "editor-bypassed.bmp");
  EXPECT_TRUE(PassesThrough(effect)) << "the click did not bypass the effect";
  EXPECT_GT(active.Redness(kLamp), bypassed.Redness(kLamp) + 20.0) << "the lamp did not go dark";

  Pump(effect, GetDoubleClickTime() + 50);
  const Capture restored = clickAndCapture(56, 226, "editor-restored.bmp");
  EXPECT_FALSE(PassesThrough(effect)) << "the second click did not restore the effect";
  EXPECT_GT(restored.Redness(kLamp), bypassed.Redness(kLamp) + 20.0) << "the lamp stayed dark";

  // Closing destroys the window, not the editor: the panel opens again as it was.
  Dispatch(effect, effEditClose);
  EXPECT_FALSE(IsWindow(editor));
  EXPECT_EQ(GetWindow(host, GW_CHILD), nullptr);
  ASSERT_EQ(Dispatch(effect, effEditOpen, 0, 0, host), 1);
  Pump(effect, 200);
  HWND reopened = GetWindow(host, GW_CHILD);
  ASSERT_NE(reopened, nullptr);
  EXPECT_GT(CaptureWindow(reopened).Redness(kLamp), bypassed.Redness(kLamp) + 20.0);
  Dispatch(effect, effEditClose);
  DestroyWindow(host);
}

// The panel at 150 % and 200 %, picked from the menu of a right-click on bare panel: the
// window and the host's rectangle follow, a drag moves Level by panel pixels and shows the
// readout, the footswitch bypasses and darkens the lamp, all at window pixels of that scale.
TEST(WindowsBuild, EditorScalesFromItsMenu) {
  for (const int percent : {150, 200}) {
    SCOPED_TRACE(percent);
    auto at = [percent](int panelPixel) { return panelPixel * percent / 100; };
    Plugin plug;
    plug.Start(48000.0f, 512);
    AEffect* effect = plug.Effect();
    HWND host = MakeHostWindow();
    ASSERT_NE(host, nullptr);
    SetWindowPos(host, nullptr, 0, 0, 840, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(Dispatch(effect, effEditOpen, 0, 0, host), 1);
    HWND editor = GetWindow(host, GW_CHILD);
    ASSERT_NE(editor, nullptr);
    Pump(effect, 100);
    auto post = [&](UINT message, WPARAM keys, int x, int y) {
      PostMessageW(editor, message, keys, MAKELPARAM(x, y));
      Pump(effect, 20);
    };
    // The menu opens at (150, 250), moved up to fit: rows of 18 panel pixels from y 246.
    post(WM_RBUTTONDOWN, MK_RBUTTON, 150, 250);
    post(WM_RBUTTONUP, 0, 150, 250);
    const int entryY = 246 + 18 * (percent == 150 ? 1 : 2) + 9;
    post(WM_LBUTTONDOWN, MK_LBUTTON, 182, entryY);
    post(WM_LBUTTONUP, 0, 182, entryY);
    RECT client;
    GetClientRect(editor, &client);
    EXPECT_EQ(client.right - client.left, at(kPanelWidth));
    EXPECT_EQ(client.bottom - client.top, at(kPanelHeight));
    ERect* rect = nullptr;
    ASSERT_EQ(Dispatch(effect, effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right, at(kPanelWidth));
    EXPECT_EQ(rect->bottom, at(kPanelHeight));
    Pump(effect, 300);
    const Capture active = CaptureWindow(editor, at(kPanelWidth), at(kPanelHeight));
    const RECT lamp{at(107), at(198), at(123), at(214)};
    const RECT plate{at(190), at(214), at(340), at(234)};

    // Level: 32 panel pixels up is a tenth of its travel; the readout shows while held.
    post(WM_LBUTTONDOWN, MK_LBUTTON, at(48), at(68));
    for (int y = 64; y >= 36; y -= 4) post(WM_MOUSEMOVE, MK_LBUTTON, at(48), at(y));
    Pump(effect, 100);
    EXPECT_NEAR(plug.Get(1), 0.6, 1e-6);
    EXPECT_FALSE(CaptureWindow(editor, at(kPanelWidth), at(kPanelHeight)).SameIn(active, plate));
    post(WM_LBUTTONUP, 0, at(48), at(36));
    Pump(effect, 1000);
    EXPECT_TRUE(CaptureWindow(editor, at(kPanelWidth), at(kPanelHeight)).SameIn(active, plate))
        << "the readout is gone after the release";

    post(WM_LBUTTONDOWN, MK_LBUTTON, at(48), at(220));  // the footswitch
    post(WM_LBUTTONUP, 0, at(48), at(220));
    Pump(effect, 300);
    EXPECT_TRUE(PassesThrough(effect));
    const Capture bypassed = CaptureWindow(editor, at(kPanelWidth), at(kPanelHeight));
    EXPECT_GT(active.Redness(lamp), bypassed.Redness(lamp) + 20.0) << "the lamp did not go dark";
    Dispatch(effect, effEditClose);
    DestroyWindow(host);
  }
}

}  // namespace
