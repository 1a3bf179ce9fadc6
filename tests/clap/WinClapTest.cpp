// What only the Windows CLAP build can show, run under Wine by scripts/test.d/60-windows.sh
// beside the module, lifecycle, audio and state checks of the Linux test host: the fixed program
// rendered through the DLL equals the Linux VST 2.4 build's render bit for bit (VD_REFERENCE),
// and the editor opens as a Win32 child window of the host's HWND.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ClapHost.h"
#include "FixedRender.h"
#include "WinTestSupport.h"

TEST(ClapWindows, FixedProgramMatchesTheLinuxBuild) {
  const std::vector<double> reference = winhost::ReadReference();
  ASSERT_FALSE(reference.empty());

  const std::vector<double> rendered = claphost::FixedRender();
  ASSERT_EQ(rendered.size(), reference.size());
  EXPECT_EQ(std::memcmp(rendered.data(), reference.data(), rendered.size() * sizeof(double)), 0);
  std::printf("CLAP fixed render: %zu samples, fingerprint %016llx\n", rendered.size(),
              static_cast<unsigned long long>(fixedrender::Fingerprint(rendered)));
}

TEST(ClapWindows, EditorIsAChildOfTheHostsWindow) {
  HWND host = winhost::MakeHostWindow(L"VarnoDurnelClapTestHost");
  ASSERT_NE(host, nullptr);

  claphost::Instance instance;
  const clap::Plugin* p = instance.Plugin();
  const auto* gui = instance.Ext<clap::PluginGui>(clap::kExtGui);
  ASSERT_NE(gui, nullptr);
  EXPECT_EQ(p->getExtension(p, clap::kExtPosixFdSupport), nullptr);
  EXPECT_TRUE(gui->isApiSupported(p, clap::kWindowApiWin32, false));
  EXPECT_FALSE(gui->isApiSupported(p, clap::kWindowApiX11, false));
  ASSERT_TRUE(gui->create(p, clap::kWindowApiWin32, false));
  clap::Window window{};
  window.api = clap::kWindowApiWin32;
  window.win32 = host;
  ASSERT_TRUE(gui->setParent(p, &window));
  EXPECT_TRUE(gui->show(p));
  winhost::ExpectPanelChild(host);
  gui->destroy(p);
  EXPECT_EQ(GetWindow(host, GW_CHILD), nullptr);
  DestroyWindow(host);
}
