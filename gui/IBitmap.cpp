/*
 * Turns a module's PNG resources into shared RGBA images, writes images back out as PNG, and does
 * the arithmetic that picks a frame or a scale. LoadBitmapResource looks in the process-wide table
 * first; on a miss it finds the resource, decodes it and stores the image there. The IBitmap it
 * returns only points at the stored image, so records may be copied freely while the table keeps
 * ownership. Decoding and encoding go through libpng's simplified png_image interface.
 */
#include "IBitmap.h"

#include <png.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace {

// Larger images than this are taken as damaged data rather than decoded.
constexpr png_uint_32 kMaxDimension = 16384;
// 2^24 pixels, or 64 MiB once decoded at four bytes each: 4096 x 4096 just passes, while 16384 x
// 16384 fits the side limit but is refused here.
constexpr std::size_t kMaxPixels = std::size_t{1} << 24;

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // casts.
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  // The loop stops at the end of the shorter string, so this is true only if both ended together.
  return *a == *b;
}

bool HasPngExtension(const char* name) {
  if (!name) return false;
  const std::size_t n = std::strlen(name);
  // The length test comes first, as name + n - 4 would otherwise point before the string.
  return n >= 4 && EqualNoCase(name + n - 4, ".png");
}

// The process-wide table of decoded images, keyed by module and resource ID. Images are never
// removed while the module is loaded, so the records handed out stay valid.
struct BitmapTable {
  std::mutex mutex;
  // The map owns each image through a unique_ptr, so adding entries never moves an image that a
  // record points at.
  std::map<std::pair<const ResourceModule*, int>, std::unique_ptr<RGBAImage>> images;
};

BitmapTable& Table() {
  static BitmapTable table;
  return table;
}

}  // namespace

RGBAImage::RGBAImage(int w, int h)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {}

int FrameForValue(double value, int nFrames) {
  // One frame or none always shows frame 0. With 4 frames, a value of 0.5 gives floor(0.5 + 1.5) =
  // 2.
  if (nFrames <= 1) return 0;
  const double k = std::floor(0.5 + value * static_cast<double>(nFrames - 1));
  if (!(k >= 0.0)) return 0;  // also NaN
  // Limiting happens while k is still a double, because casting an out-of-range double to int is
  // undefined.
  if (k > static_cast<double>(nFrames - 1)) return nFrames - 1;
  return static_cast<int>(k);
}

int NearestEditorScale(double percent) {
  // Written as a negation so that NaN also gives 100. From there 125 gives 150 and 175 gives 200.
  if (!(percent >= 125.0)) return 100;
  return percent < 175.0 ? 150 : 200;
}

const RGBAImage* ImageAtScale(const IBitmap& bitmap, int percent) {
  if (percent == 150) return bitmap.mLarger[0];
  if (percent == 200) return bitmap.mLarger[1];
  return bitmap.mData;
}

int FrameOffset(const IBitmap& bitmap, int frame) {
  // Only the low side is limited: a frame of N or more gives an offset at or past the end of the
  // image.
  if (bitmap.N <= 1 || frame <= 0) return 0;
  const int extent = bitmap.mFramesAreHorizontal ? bitmap.W : bitmap.H;
  // Rounding each offset from the full extent keeps errors from adding up: 100 rows in 3 frames
  // start at 0, 33 and 67. Using double also avoids int overflow in extent * frame.
  return static_cast<int>(
      std::floor(0.5 + static_cast<double>(extent) * frame / static_cast<double>(bitmap.N)));
}

std::unique_ptr<RGBAImage> DecodePNG(const void* data, std::size_t size) {
  // A PNG signature alone takes 8 bytes.
  if (!data || size < 8) return nullptr;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return nullptr;
  // Only the header has been read so far, so an oversized image is turned away before its pixel
  // buffer is allocated.
  if (image.width == 0 || image.height == 0 || image.width > kMaxDimension ||
      image.height > kMaxDimension ||
      static_cast<std::size_t>(image.width) * image.height > kMaxPixels) {
    png_image_free(&image);
    return nullptr;
  }
  image.format = PNG_FORMAT_RGBA;
  auto out =
      std::make_unique<RGBAImage>(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  return out;
}

namespace {

// The libpng description of an RGBA image to be written.
png_image WriteHeader(const RGBAImage& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  return png;
}

// The pixel count must match the dimensions exactly, as libpng is given only a pointer and would
// read past a shorter buffer.
bool Writable(const RGBAImage& image) {
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() ==
             static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
}

}  // namespace

bool EncodePNG(const RGBAImage& image, std::vector<std::uint8_t>* out) {
  if (!out || !Writable(image)) return false;
  png_image png = WriteHeader(image);
  png_alloc_size_t bytes = 0;
  // With a null buffer libpng only reports the size needed in bytes; the second call then writes
  // into a buffer of that size.
  if (!png_image_write_to_memory(&png, nullptr, &bytes, 0, image.pixels.data(), 0, nullptr)) {
    return false;
  }
  out->resize(bytes);
  if (!png_image_write_to_memory(&png, out->data(), &bytes, 0, image.pixels.data(), 0, nullptr)) {
    out->clear();
    return false;
  }
  // Trims the vector to the byte count the second call reported.
  out->resize(bytes);
  return true;
}

bool WritePNGFile(const RGBAImage& image, const char* path) {
  if (!path || !Writable(image)) return false;
  png_image png = WriteHeader(image);
  return png_image_write_to_file(&png, path, 0, image.pixels.data(), 0, nullptr) != 0;
}

const ResourceEntry* FindModuleResource(const ResourceModule* module, int id, const char* type) {
  if (!module || !module->entries || !type) return nullptr;
  for (std::size_t i = 0; i < module->count; ++i) {
    const ResourceEntry& e = module->entries[i];
    // Where entries share an ID and type, the first one wins; entries without a type are skipped.
    if (e.id == id && e.type && EqualNoCase(e.type, type)) return &e;
  }
  return nullptr;
}

IBitmap LoadBitmapResource(const ResourceModule* module, int id, const char* name, int nFrames) {
  IBitmap bitmap;
  bitmap.N = nFrames > 0 ? nFrames : 1;
  if (!HasPngExtension(name)) return bitmap;

  BitmapTable& table = Table();
  // Held through the decoding too, so two threads loading the same resource cannot both decode it.
  std::lock_guard<std::mutex> lock(table.mutex);
  // Creates an empty slot on a miss. The key leaves out nFrames, so loads with different frame
  // counts share one image and differ only in their own N.
  auto& slot = table.images[{module, id}];
  if (!slot) {
    const ResourceEntry* res = FindModuleResource(module, id, "PNG");
    if (res) slot = DecodePNG(res->data, res->size);
  }
  if (!slot) {
    // Removes the empty slot, so the table holds only decoded images. The slot reference is dead
    // after this.
    table.images.erase({module, id});
    return bitmap;
  }
  bitmap.mData = slot.get();
  bitmap.W = slot->width;
  bitmap.H = slot->height;
  return bitmap;
}
