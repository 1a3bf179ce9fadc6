// What only the Windows VST 3 build can show, run under Wine by scripts/test.d/60-windows.sh
// beside the module, audio and state checks of the Linux test host: the fixed program rendered
// through the bundle's DLL equals the Linux VST 2.4 build's render bit for bit (VD_REFERENCE),
// and the view opens as a Win32 child window of the host's HWND.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FixedRender.h"
#include "WinTestSupport.h"
#include "Vst3Host.h"

using namespace vst3;

TEST(Vst3Windows, FixedProgramMatchesTheLinuxBuild) {
  const std::vector<double> reference = winhost::ReadReference();
  ASSERT_FALSE(reference.empty());

  vst3host::Instance instance;
  const std::vector<double> rendered = vst3host::FixedRender(instance);
  ASSERT_EQ(rendered.size(), reference.size());
  EXPECT_EQ(std::memcmp(rendered.data(), reference.data(), rendered.size() * sizeof(double)), 0);
  std::printf("VST 3 fixed render: %zu samples, fingerprint %016llx\n", rendered.size(),
              static_cast<unsigned long long>(fixedrender::Fingerprint(rendered)));
}

TEST(Vst3Windows, ExportsArePlainNames) {
  const vst3host::Module& module = vst3host::TheModule();
  ASSERT_TRUE(module.IsOpen()) << module.Error();
  EXPECT_NE(module.Symbol("GetPluginFactory"), nullptr);
  EXPECT_NE(module.Symbol("InitDll"), nullptr);
  EXPECT_NE(module.Symbol("ExitDll"), nullptr);
}

TEST(Vst3Windows, ViewIsAChildOfTheHostsWindow) {
  HWND host = winhost::MakeHostWindow(L"VarnoDurnelVst3TestHost");
  ASSERT_NE(host, nullptr);

  vst3host::Instance instance;
  IPlugView* view = instance.Controller()->createView(kEditorViewName);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultFalse);
  ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
  winhost::ExpectPanelChild(host);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(GetWindow(host, GW_CHILD), nullptr);
  EXPECT_EQ(view->release(), 0u);
  DestroyWindow(host);
}
