// The editor as a VST 3 plug-in view: the instance's fixed-size panel, embedded in the host's
// window (an X11 window on Linux, an HWND on Windows). Not resizable.
//
// On Linux the view runs on the host's run loop (IRunLoop, asked of the frame): the X
// connection's descriptor and a repaint timer are registered there, and both call the
// editor's Idle on the host's user-interface thread; the editor starts no thread of its own.
// A host whose frame offers no run loop gets the editor's own thread instead.
//
// Threads: every call comes from the host's user-interface thread.
#pragma once

#include <atomic>

#include "Vst3Abi.h"

class IPlugVST3;

class IPlugVST3View final : public vst3::IPlugView,
                            public vst3::IPlugViewContentScaleSupport
#if !defined(_WIN32)
    ,
                            public vst3::IEventHandler,
                            public vst3::ITimerHandler
#endif
{
 public:
  // Holds a reference to the component for as long as the view lives.
  explicit IPlugVST3View(IPlugVST3* component);

  // FUnknown.
  vst3::tresult VST3_CALL queryInterface(const void* iid, void** obj) override;
  vst3::uint32 VST3_CALL addRef() override;
  vst3::uint32 VST3_CALL release() override;

  // IPlugView.
  vst3::tresult VST3_CALL isPlatformTypeSupported(vst3::FIDString type) override;
  vst3::tresult VST3_CALL attached(void* parent, vst3::FIDString type) override;
  vst3::tresult VST3_CALL removed() override;
  vst3::tresult VST3_CALL onWheel(float distance) override;
  vst3::tresult VST3_CALL onKeyDown(vst3::char16 key, vst3::int16 keyCode,
                                    vst3::int16 modifiers) override;
  vst3::tresult VST3_CALL onKeyUp(vst3::char16 key, vst3::int16 keyCode,
                                  vst3::int16 modifiers) override;
  vst3::tresult VST3_CALL getSize(vst3::ViewRect* size) override;
  vst3::tresult VST3_CALL onSize(vst3::ViewRect* newSize) override;
  vst3::tresult VST3_CALL onFocus(vst3::TBool state) override;
  vst3::tresult VST3_CALL setFrame(vst3::IPlugFrame* frame) override;
  vst3::tresult VST3_CALL canResize() override;
  vst3::tresult VST3_CALL checkSizeConstraint(vst3::ViewRect* rect) override;

  // IPlugViewContentScaleSupport: the panel opens at the nearest of its scales.
  vst3::tresult VST3_CALL setContentScaleFactor(float factor) override;

#if !defined(_WIN32)
  // IEventHandler and ITimerHandler: the host's run loop.
  void VST3_CALL onFDIsSet(int fd) override;
  void VST3_CALL onTimer() override;
#endif

 private:
  ~IPlugVST3View();
  void Idle();
  void StopRunLoop();
  // The panel's window changed size (a scale picked on the panel or set by the host): ask the
  // frame for the new size; getSize reports the old one until the host's onSize.
  void RequestResize(int width, int height);

  std::atomic<vst3::uint32> mRefCount{1};
  IPlugVST3* mComponent;
  vst3::IPlugFrame* mFrame = nullptr;  // the host's; not counted, the host clears it first
  vst3::ViewRect mSize{};              // the size getSize reports
  bool mResizing = false;              // a resizeView asked for, its onSize not yet seen
#if !defined(_WIN32)
  vst3::IRunLoop* mRunLoop = nullptr;
  bool mFdRegistered = false;
  bool mTimerRegistered = false;
#endif
};
