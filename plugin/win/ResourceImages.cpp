// The editor's bitmaps on Windows: the "PNG" resources 100 to 108, 150 to 158 and 200 to 208 of
// this module (VarnoDurnel.rc), found with FindResource/LoadResource through the module handle that
// DllMain kept. The bytes stay in the loaded image; nothing is copied.
#include <windows.h>

#include <array>

#include "IBitmap.h"
#include "IGraphicsWin.h"
#include "VarnoImages.h"

namespace {

// IDs 100 to 108 at 100 %, the same plus 50 at 150 % and plus 100 at 200 %.
constexpr int kFirstImage = 100;
constexpr int kImagesPerScale = 9;
constexpr int kScaleOffsets[] = {0, 50, 100};
constexpr int kImageCount = kImagesPerScale * 3;

struct ImageTable {
  std::array<ResourceEntry, kImageCount> entries{};
  ResourceModule module{nullptr, 0};

  ImageTable() {
    auto moduleHandle = static_cast<HMODULE>(GetModuleInstance());
    std::size_t count = 0;
    for (const int offset : kScaleOffsets) {
      for (int i = 0; i < kImagesPerScale; ++i) {
        const int id = kFirstImage + offset + i;
        HRSRC info = FindResourceW(moduleHandle, MAKEINTRESOURCEW(id), L"PNG");
        if (!info) continue;
        HGLOBAL loaded = LoadResource(moduleHandle, info);
        const void* data = loaded ? LockResource(loaded) : nullptr;
        if (!data) continue;
        entries[count++] = {id, "PNG", static_cast<const unsigned char*>(data),
                            static_cast<std::size_t>(SizeofResource(moduleHandle, info))};
      }
    }
    module = {entries.data(), count};
  }
};

}  // namespace

const ResourceModule& VarnoImageResources() {
  static const ImageTable table;
  return table.module;
}
