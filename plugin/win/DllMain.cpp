// Load-time hook of the Windows plug-in: keeps the module handle, through which the editor
// finds its bitmaps among the DLL's resources and registers its window class.
#include <windows.h>

#include "IGraphicsWin.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      SetModuleInstance(instance);
      DisableThreadLibraryCalls(instance);
      break;
    case DLL_PROCESS_DETACH:
      // On FreeLibrary (not at process exit) the class must go with the code it points to.
      if (!reserved) ReleaseEditorWindowClass();
      break;
    default:
      break;
  }
  return TRUE;
}
