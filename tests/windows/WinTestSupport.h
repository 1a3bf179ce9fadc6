// What the Windows test hosts share: the Linux build's reference render, and a host's top-level
// window for the editor tests (the panel opens as its child).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace winhost {

// The Linux build's render of the fixed program, from the file $VD_REFERENCE names; empty (and
// the test failed) when it cannot be read.
inline std::vector<double> ReadReference() {
  const char* path = std::getenv("VD_REFERENCE");
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  EXPECT_NE(file, nullptr) << "VD_REFERENCE=" << (path ? path : "");
  std::vector<double> reference;
  if (!file) return reference;
  double sample;
  while (std::fread(&sample, sizeof sample, 1, file) == 1) reference.push_back(sample);
  std::fclose(file);
  return reference;
}

// A visible 420 x 300 popup of a window class of the given name, as a host's editor frame.
inline HWND MakeHostWindow(const wchar_t* className) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = className;
  RegisterClassW(&wc);
  return CreateWindowExW(0, className, L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 420,
                         300, nullptr, nullptr, wc.hInstance, nullptr);
}

// The host window holds the editor as a child window of the panel's 420 x 300 pixels.
inline void ExpectPanelChild(HWND host) {
  HWND editor = GetWindow(host, GW_CHILD);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(GetWindowLongW(editor, GWL_STYLE) & WS_CHILD);
  RECT client;
  GetClientRect(editor, &client);
  EXPECT_EQ(client.right - client.left, 420);
  EXPECT_EQ(client.bottom - client.top, 300);
}

}  // namespace winhost
