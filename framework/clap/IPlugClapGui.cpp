#include "IPlugClapGui.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "IEditorWindow.h"
#if !defined(_WIN32)
#endif

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

#if defined(_WIN32)
constexpr const char* kApi = clap::kWindowApiWin32;
#else
constexpr const char* kApi = clap::kWindowApiX11;
#endif

}  // namespace

const clap::PluginGui IPlugClapGui::kGui = {
    &IsApiSupported, &PreferredApi, &Create,       &Destroy,    &SetScale,
    &GetSize,        &CanResize,    &ResizeHints,  &AdjustSize, &SetSize,
    &SetParent,      &SetTransient, &SuggestTitle, &Show,       &Hide,
};
const clap::PluginPosixFdSupport IPlugClapGui::kPosixFd = {&OnFd};
const clap::PluginTimerSupport IPlugClapGui::kTimer = {&OnTimer};

IPlugClapGui::IPlugClapGui(IPlugBase& plug, int nIn, const clap::PluginDescriptor* descriptor,
                           const clap::Host* host)
    : IPlugClap(plug, nIn, descriptor, host) {}

IPlugClapGui::~IPlugClapGui() = default;

const void* IPlugClapGui::ExtraExtension(const char* id) const {
  if (!Plug().HasEditor()) return nullptr;
  if (!std::strcmp(id, clap::kExtGui)) return &kGui;
#if !defined(_WIN32)
  if (!std::strcmp(id, clap::kExtPosixFdSupport)) return &kPosixFd;
  if (!std::strcmp(id, clap::kExtTimerSupport)) return &kTimer;
#endif
  return nullptr;
}

IPlugClapGui* IPlugClapGui::GuiSelf(const clap::Plugin* plugin) {
  // Only instances of this class hand out the tables that lead here.
  return static_cast<IPlugClapGui*>(Self(plugin));
}

bool IPlugClapGui::Supported(const char* api, bool isFloating) const {
  return api && !isFloating && std::strcmp(api, kApi) == 0;
}

bool IPlugClapGui::HostLoop() {
#if defined(_WIN32)
  return false;
#else
  const clap::Host* host = HostRecord();
  if (!mHostAsked && host && host->getExtension) {
    mHostFd = static_cast<const clap::HostPosixFdSupport*>(
        host->getExtension(host, clap::kExtPosixFdSupport));
    mHostTimer = static_cast<const clap::HostTimerSupport*>(
        host->getExtension(host, clap::kExtTimerSupport));
    mHostAsked = true;
  }
  return mHostFd && mHostFd->registerFd && mHostFd->unregisterFd && mHostTimer &&
         mHostTimer->registerTimer && mHostTimer->unregisterTimer;
#endif
}

bool CLAP_CALL IPlugClapGui::IsApiSupported(const clap::Plugin* plugin, const char* api,
                                            bool isFloating) {
  IPlugClapGui* self = GuiSelf(plugin);
  if (!self) return false;
  Lock lock(self->mGuiMutex);
  return self->Supported(api, isFloating);
}

bool CLAP_CALL IPlugClapGui::PreferredApi(const clap::Plugin* plugin, const char** api,
                                          bool* isFloating) {
  if (!GuiSelf(plugin) || !api || !isFloating) return false;
  *api = kApi;
  *isFloating = false;
  return true;
}

bool CLAP_CALL IPlugClapGui::Create(const clap::Plugin* plugin, const char* api, bool isFloating) {
  IPlugClapGui* self = GuiSelf(plugin);
  if (!self) return false;
  Lock lock(self->mGuiMutex);
  if (self->mCreated || !self->Supported(api, isFloating)) return false;
  // The panel is built the first time a host opens it, and kept with the instance.
  if (!self->Plug().OpenGraphics()) return false;
  self->mCreated = true;
  return true;
}

void CLAP_CALL IPlugClapGui::Destroy(const clap::Plugin* plugin) {
  IPlugClapGui* self = GuiSelf(plugin);
  if (!self) return;
  Lock lock(self->mGuiMutex);
  self->CloseWindow();
  self->mCreated = false;
}

void IPlugClapGui::CloseWindow() {
  const clap::Host* host = HostRecord();
  if (mFd >= 0 && mHostFd) mHostFd->unregisterFd(host, mFd);
  if (mTimer != clap::kInvalidId && mHostTimer) mHostTimer->unregisterTimer(host, mTimer);
  mFd = -1;
  mTimer = clap::kInvalidId;
  if (IEditorWindow* gui = Plug().GetGUI()) {
    if (mOpen) gui->CloseWindow();
    gui->SetScaleListener(nullptr);
  }
  mOpen = false;
}

bool CLAP_CALL IPlugClapGui::SetScale(const clap::Plugin* plugin, double scale) {
  IPlugClapGui* self = GuiSelf(plugin);
  if (!self || !(scale > 0.0) || !std::isfinite(scale)) return false;
  Lock lock(self->mGuiMutex);
  IEditorWindow* gui = self->Plug().GetGUI();
  if (!self->mCreated || !gui) return false;
  // The host's scale, rounded to the nearest the panel's art is drawn at (100, 150 or 200 %),
  // unless the user picked one on the panel; an open window asks the host for its new size.
  gui->SetHostScale(scale);
  const int before = gui->Scale();
  gui->SettleScale();
  if (self->mOpen && gui->Scale() != before)
    self->RequestResize(gui->WindowWidth(), gui->WindowHeight());
  return true;
}

void IPlugClapGui::RequestResize(int width, int height) {
  const clap::Host* host = HostRecord();
  if (!mHostGui && host && host->getExtension) {
    mHostGui = static_cast<const clap::HostGui*>(host->getExtension(host, clap::kExtGui));
  }
  if (mHostGui && mHostGui->requestResize && width > 0 && height > 0) {
    mHostGui->requestResize(host, static_cast<std::uint32_t>(width),
                            static_cast<std::uint32_t>(height));
  }
}

bool CLAP_CALL IPlugClapGui::GetSize(const clap::Plugin* plugin, std::uint32_t* width,
                                     std::uint32_t* height) {
  IPlugClapGui* self = GuiSelf(plugin);
  if (!self || !width || !height) return false;
  Lock lock(self->mGuiMutex);
  // The window's size at the panel's scale (physical pixels); before the window opens the
  // scale is settled from the user's pick, the host's and the desktop's.
  if (IEditorWindow* gui = self->Plug().GetGUI()) {
    if (!self->mOpen) gui->SettleScale();
    if (gui->WindowWidth() <= 0 || gui->WindowHeight() <= 0) return false;
    *width = static_cast<std::uint32_t>(gui->WindowWidth());
    *height = static_cast<std::uint32_t>(gui->WindowHeight());
    return true;
  }
  if (self->Plug().EditorWidth() <= 0 || self->Plug().EditorHeight() <= 0) return false;
  *width = static_cast<std::uint32_t>(self->Plug().EditorWidth());
  *height = static_cast<std::uint32_t>(self->Plug().EditorHeight());
  return true;
}

bool CLAP_CALL IPlugClapGui::CanResize(const clap::Plugin* plugin) {
  (void)plugin;
  return false;
}

bool CLAP_CALL IPlugClapGui::ResizeHints(const clap::Plugin* plugin, clap::GuiResizeHints* hints) {
  (void)plugin;
  (void)hints;
  return false;
}

bool CLAP_CALL IPlugClapGui::AdjustSize(const clap::Plugin* plugin, std::uint32_t* width,
                                        std::uint32_t* height) {
  // The one size there is.
  return GetSize(plugin, width, height);
}

bool CLAP_CALL IPlugClapGui::SetSize(const clap::Plugin* plugin, std::uint32_t width,
                                     std::uint32_t height) {
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  return GetSize(plugin, &w, &h) && w == width && h == height;
}

bool CLAP_CALL IPlugClapGui::SetParent(const clap::Plugin* plugin, const clap::Window* window) {
  IPlugClapGui* self = GuiSelf(plugin);
  if (!self || !window || !window->api || std::strcmp(window->api, kApi) != 0) return false;
  Lock lock(self->mGuiMutex);
  IEditorWindow* gui = self->Plug().GetGUI();
  if (!self->mCreated || !gui) return false;
  // A new parent: the window moves, so whatever watched the old one lets go first.
  self->CloseWindow();
#if defined(_WIN32)
  void* parent = window->win32;
  if (!parent || !gui->OpenWindow(parent, nullptr)) return false;
  self->mOpen = true;
#else
  void* parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(window->x11));
  if (!parent) return false;
  // With the host's fd and timer the main thread runs the window; a host without them (as
  // Qtractor's plug-in scanner) gets the window on a thread of its own, as a VST host without
  // a run loop does.
  const bool hostLoop = self->HostLoop();
  gui->SetOwnThread(!hostLoop);
  gui->SetXEmbedClient(true);
  // A scale the user picks on the panel: the host is asked for the window's new size.
  gui->SetScaleListener([self](int w, int h) { self->RequestResize(w, h); });
  if (!gui->OpenWindow(parent, nullptr)) return false;
  self->mOpen = true;
  if (!hostLoop) return true;
  const clap::Host* host = self->HostRecord();
  const int fd = gui->ConnectionFd();
  if (fd >= 0 && self->mHostFd->registerFd(host, fd, clap::kFdRead | clap::kFdError)) {
    self->mFd = fd;
  }
  const int fps = gui->FPS() > 0 ? gui->FPS() : 25;
  clap::Id timer = clap::kInvalidId;
  if (self->mHostTimer->registerTimer(host, static_cast<std::uint32_t>(1000 / fps), &timer) &&
      timer != clap::kInvalidId) {
    self->mTimer = timer;
  }
  if (self->mFd < 0 || self->mTimer == clap::kInvalidId) {
    // A host that refuses either would never show the window's events or never paint it: the
    // window runs on its own thread instead.
    self->CloseWindow();
    gui->SetOwnThread(true);
    if (!gui->OpenWindow(parent, nullptr)) return false;
    self->mOpen = true;
  }
#endif
  return true;
}

bool CLAP_CALL IPlugClapGui::SetTransient(const clap::Plugin* plugin, const clap::Window* window) {
  // Embedded only: there is no floating window to keep above another.
  (void)plugin;
  (void)window;
  return false;
}

void CLAP_CALL IPlugClapGui::SuggestTitle(const clap::Plugin* plugin, const char* title) {
  (void)plugin;
  (void)title;
}

bool CLAP_CALL IPlugClapGui::Show(const clap::Plugin* plugin) {
  IPlugClapGui* self = GuiSelf(plugin);
  if (!self) return false;
  Lock lock(self->mGuiMutex);
  // The window is shown from set_parent on.
  return self->mCreated;
}

bool CLAP_CALL IPlugClapGui::Hide(const clap::Plugin* plugin) { return Show(plugin); }

void IPlugClapGui::Service() {
  IEditorWindow* gui = nullptr;
  {
    Lock lock(mGuiMutex);
    if (mOpen) gui = Plug().GetGUI();
  }
  // (The window takes the lock for mouse events itself, as on the VST 3 view's run loop.)
  if (gui) gui->Idle();
}

void CLAP_CALL IPlugClapGui::OnFd(const clap::Plugin* plugin, int fd, std::uint32_t flags) {
  (void)flags;
  IPlugClapGui* self = GuiSelf(plugin);
  if (self && fd >= 0 && fd == self->mFd) self->Service();
}

void CLAP_CALL IPlugClapGui::OnTimer(const clap::Plugin* plugin, clap::Id timerId) {
  IPlugClapGui* self = GuiSelf(plugin);
  if (self && timerId != clap::kInvalidId && timerId == self->mTimer) self->Service();
}
