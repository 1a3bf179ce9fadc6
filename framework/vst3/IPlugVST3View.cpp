#include "IPlugVST3View.h"

#include <cstring>
#include <mutex>

#include "IEditorWindow.h"
#include "IPlugVST3.h"

namespace {

using namespace vst3;

#if defined(_WIN32)
constexpr const char* kPlatformType = kPlatformTypeHWND;
#else
constexpr const char* kPlatformType = kPlatformTypeX11EmbedWindowID;
#endif

}  // namespace

IPlugVST3View::IPlugVST3View(IPlugVST3* component) : mComponent(component) { mComponent->addRef(); }

IPlugVST3View::~IPlugVST3View() {
  removed();
  mComponent->release();
}

tresult VST3_CALL IPlugVST3View::queryInterface(const void* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!iid) return kInvalidArgument;
  if (SameUid(iid, kFUnknownIid) || SameUid(iid, kIPlugViewIid)) {
    *obj = static_cast<IPlugView*>(this);
  } else if (SameUid(iid, kIPlugViewContentScaleSupportIid)) {
    *obj = static_cast<IPlugViewContentScaleSupport*>(this);
#if !defined(_WIN32)
  } else if (SameUid(iid, kIEventHandlerIid)) {
    *obj = static_cast<IEventHandler*>(this);
  } else if (SameUid(iid, kITimerHandlerIid)) {
    *obj = static_cast<ITimerHandler*>(this);
#endif
  } else {
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

uint32 VST3_CALL IPlugVST3View::addRef() { return ++mRefCount; }

uint32 VST3_CALL IPlugVST3View::release() {
  const uint32 left = --mRefCount;
  if (left == 0) delete this;
  return left;
}

tresult VST3_CALL IPlugVST3View::isPlatformTypeSupported(FIDString type) {
  return type && std::strcmp(type, kPlatformType) == 0 ? kResultTrue : kResultFalse;
}

tresult VST3_CALL IPlugVST3View::attached(void* parent, FIDString type) {
  if (!parent || isPlatformTypeSupported(type) != kResultTrue) return kInvalidArgument;
  IPlugBase* plug = mComponent->Plug();
  std::lock_guard<std::recursive_mutex> lock(mComponent->EditorMutex());
  IEditorWindow* gui = plug->OpenGraphics();
  if (!gui) return kResultFalse;
  // One window per instance: a view still showing it lets go first.
  if (IPlugVST3View* other = mComponent->AttachedView(); other && other != this) other->removed();
  removed();
#if !defined(_WIN32)
  void* loop = nullptr;
  if (mFrame && mFrame->queryInterface(kIRunLoopIid.bytes, &loop) == kResultOk && loop) {
    mRunLoop = static_cast<IRunLoop*>(loop);
  }
  gui->SetOwnThread(mRunLoop == nullptr);
  gui->SetXEmbedClient(true);
#endif
  gui->SetScaleListener([this](int w, int h) { RequestResize(w, h); });
  if (!gui->OpenWindow(parent, nullptr)) {
    gui->SetScaleListener(nullptr);
    StopRunLoop();
    return kResultFalse;
  }
  mComponent->SetAttachedView(this);
#if !defined(_WIN32)
  // (A window without an X connection of its own has nothing for the loop to watch.)
  if (mRunLoop && gui->ConnectionFd() >= 0) {
    mFdRegistered = mRunLoop->registerEventHandler(this, gui->ConnectionFd()) == kResultOk;
    const int fps = gui->FPS() > 0 ? gui->FPS() : 25;
    mTimerRegistered = mRunLoop->registerTimer(this, static_cast<uint64>(1000 / fps)) == kResultOk;
    if (!mFdRegistered || !mTimerRegistered) {
      // A loop that refuses either would never paint the window (or never see its events): the
      // window runs on its own thread instead, as for a host without a run loop.
      StopRunLoop();
      gui->CloseWindow();
      gui->SetOwnThread(true);
      if (!gui->OpenWindow(parent, nullptr)) {
        mComponent->SetAttachedView(nullptr);
        return kResultFalse;
      }
    }
  }
#endif
  return kResultOk;
}

void IPlugVST3View::StopRunLoop() {
#if !defined(_WIN32)
  if (!mRunLoop) return;
  if (mFdRegistered) mRunLoop->unregisterEventHandler(this);
  if (mTimerRegistered) mRunLoop->unregisterTimer(this);
  mFdRegistered = false;
  mTimerRegistered = false;
  mRunLoop->release();
  mRunLoop = nullptr;
#endif
}

tresult VST3_CALL IPlugVST3View::removed() {
  IPlugBase* plug = mComponent->Plug();
  std::lock_guard<std::recursive_mutex> lock(mComponent->EditorMutex());
  StopRunLoop();
  if (mComponent->AttachedView() != this) return kResultOk;
  mComponent->SetAttachedView(nullptr);
  if (IEditorWindow* gui = plug->GetGUI()) {
    gui->CloseWindow();
    gui->SetScaleListener(nullptr);
  }
  return kResultOk;
}

void IPlugVST3View::RequestResize(int width, int height) {
  if (!mFrame) {
    mSize = ViewRect{0, 0, width, height};
    return;
  }
  ViewRect wanted{0, 0, width, height};
  mResizing = true;
  if (mFrame->resizeView(this, &wanted) != kResultOk) {
    // The host keeps its frame; the panel shows at the new size inside it all the same.
    mResizing = false;
    mSize = wanted;
  }
}

tresult VST3_CALL IPlugVST3View::setContentScaleFactor(float factor) {
  IPlugBase* plug = mComponent->Plug();
  std::lock_guard<std::recursive_mutex> lock(mComponent->EditorMutex());
  // A host tells the scale before it asks for the size or attaches: the panel is built here.
  IEditorWindow* gui = plug->OpenGraphics();
  if (!gui) return kResultFalse;
  gui->SetHostScale(factor);
  const int before = gui->Scale();
  gui->SettleScale();
  if (gui->Scale() != before && mComponent->AttachedView() == this) {
    RequestResize(gui->WindowWidth(), gui->WindowHeight());
  }
  return kResultOk;
}

void IPlugVST3View::Idle() {
  if (mComponent->AttachedView() != this) return;
  if (IEditorWindow* gui = mComponent->Plug()->GetGUI()) gui->Idle();
}

#if !defined(_WIN32)
void VST3_CALL IPlugVST3View::onFDIsSet(int fd) {
  (void)fd;
  Idle();
}

void VST3_CALL IPlugVST3View::onTimer() { Idle(); }
#endif

tresult VST3_CALL IPlugVST3View::onWheel(float distance) {
  (void)distance;
  return kResultFalse;
}

tresult VST3_CALL IPlugVST3View::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
  (void)key;
  (void)keyCode;
  (void)modifiers;
  return kResultFalse;
}

tresult VST3_CALL IPlugVST3View::onKeyUp(char16 key, int16 keyCode, int16 modifiers) {
  return onKeyDown(key, keyCode, modifiers);
}

tresult VST3_CALL IPlugVST3View::getSize(ViewRect* size) {
  if (!size) return kInvalidArgument;
  // The size is the panel's at the scale it opens at, so the panel is built here, as a host
  // asks for it only to open the view.
  IEditorWindow* gui = mComponent->Plug()->OpenGraphics();
  if (!gui) return kResultFalse;
  if (!mResizing) {
    // Before the window opens this settles the scale it will open at.
    if (mComponent->AttachedView() != this) gui->SettleScale();
    mSize = ViewRect{0, 0, gui->WindowWidth(), gui->WindowHeight()};
  }
  *size = mSize;
  return kResultOk;
}

tresult VST3_CALL IPlugVST3View::onSize(ViewRect* newSize) {
  if (!newSize) return kInvalidArgument;
  // The panel keeps the size of its scale whatever the host's frame does; the size asked for
  // by resizeView counts from here on.
  if (mResizing) {
    mResizing = false;
    if (const IEditorWindow* gui = mComponent->Plug()->GetGUI()) {
      mSize = ViewRect{0, 0, gui->WindowWidth(), gui->WindowHeight()};
    }
  }
  return kResultOk;
}

tresult VST3_CALL IPlugVST3View::onFocus(TBool state) {
  (void)state;
  return kResultOk;
}

tresult VST3_CALL IPlugVST3View::setFrame(IPlugFrame* frame) {
  mFrame = frame;
  return kResultOk;
}

tresult VST3_CALL IPlugVST3View::canResize() { return kResultFalse; }

tresult VST3_CALL IPlugVST3View::checkSizeConstraint(ViewRect* rect) {
  if (!rect) return kInvalidArgument;
  const IEditorWindow* gui = mComponent->Plug()->OpenGraphics();
  if (!gui) return kResultFalse;
  rect->right = rect->left + gui->WindowWidth();
  rect->bottom = rect->top + gui->WindowHeight();
  return kResultTrue;
}
