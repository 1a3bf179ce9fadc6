// The bitmap layer of the editor: PNG images decoded into straight-alpha RGBA, the bitmap
// record the controls draw from, the resources a module carries, and the one table per process
// that keeps every decoded image.
//
// Threads: decoding and the table may be used from any thread; the table has its own lock.
// Decoded images are read-only once in the table and live until the module is unloaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "IEditorWindow.h"

// A decoded image: 8-bit R, G, B, A per pixel, straight (not premultiplied) alpha, rows from
// top to bottom, no padding.
struct RGBAImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

  RGBAImage() = default;
  RGBAImage(int w, int h);
  std::uint8_t* Pixel(int x, int y) {
    return &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)) *
                   4];
  }
  const std::uint8_t* Pixel(int x, int y) const {
    return &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)) *
                   4];
  }
};

// A loaded bitmap: the decoded image, its width and height, the frame count given at load time
// and whether the frames lie side by side (false: stacked, frame 0 at the top). mData is
// nullptr when the image could not be loaded; such a bitmap draws nothing.
// mLarger holds the same art drawn at 150 % and 200 % (nullptr where the module has none);
// W and H are always those of the 100 % image, the panel's own pixels.
struct IBitmap {
  const RGBAImage* mData = nullptr;
  int W = 0;
  int H = 0;
  int N = 1;
  bool mFramesAreHorizontal = false;
  const RGBAImage* mLarger[2] = {nullptr, nullptr};
};

// The scales the editor draws at (kEditorScales, IEditorWindow.h) and the resource ID offset of
// each scale's bitmaps: ID + 50 holds the 150 % art, ID + 100 the 200 % art.
// The offered scale nearest to percent (ties go up); 100 for anything below 125.
int NearestEditorScale(double percent);
// The image of the bitmap at a scale of kEditorScales, nullptr when the module has none.
const RGBAImage* ImageAtScale(const IBitmap& bitmap, int percent);

// The frame that value v in [0, 1] shows out of n frames: floor(0.5 + v * (n - 1)), limited
// to 0 .. n - 1.
int FrameForValue(double value, int nFrames);
// The first source row (or column, for side-by-side frames) of frame k:
// floor(0.5 + extent * k / n), where extent is the bitmap's height (or width).
int FrameOffset(const IBitmap& bitmap, int frame);

// PNG in memory to RGBA; nullptr when the data is missing, damaged or implausibly large.
std::unique_ptr<RGBAImage> DecodePNG(const void* data, std::size_t size);
// RGBA to PNG, in memory or as a file. Answer false on failure.
bool EncodePNG(const RGBAImage& image, std::vector<std::uint8_t>* out);
bool WritePNGFile(const RGBAImage& image, const char* path);

// The resources a module carries: typed blobs found by integer ID.
struct ResourceEntry {
  int id;
  const char* type;
  const unsigned char* data;
  std::size_t size;
};
struct ResourceModule {
  const ResourceEntry* entries;
  std::size_t count;
};
// The resource of that ID and type (compared without regard to case), or nullptr.
const ResourceEntry* FindModuleResource(const ResourceModule* module, int id, const char* type);

// Loads PNG resource id of the module with nFrames frames. The name must end in ".png" (any
// case). The process-wide table is consulted first; a newly decoded image is added to it.
// An image that cannot be found or decoded gives a record with mData == nullptr (and is
// tried again on the next load).
IBitmap LoadBitmapResource(const ResourceModule* module, int id, const char* name, int nFrames);
