// The host's window an editor opens into: a top-level X window on the display $DISPLAY names,
// made and mapped by the benchmark's main thread, which alone uses its connection.
#pragma once

namespace rt {

class ParentWindow {
 public:
  // Throws std::runtime_error when no display opens.
  ParentWindow();
  ~ParentWindow();
  ParentWindow(const ParentWindow&) = delete;
  ParentWindow& operator=(const ParentWindow&) = delete;

  // The X window ID, as the formats hand it to an editor.
  unsigned long Id() const { return mWindow; }
  // The size the editor asked for.
  void Resize(int width, int height);

  // Whether a display opens here, and if not why.
  static bool Available(const char** why);

 private:
  void* mDisplay = nullptr;
  unsigned long mWindow = 0;
};

}  // namespace rt
