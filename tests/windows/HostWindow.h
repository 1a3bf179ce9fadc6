// A host's top-level window for the Windows editor tests: the panel opens as its child.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

namespace winhost {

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
