// The bitmap layer: frame selection, PNG decoding, the resource loader and drawing into the
// framebuffer, including bitmaps that are missing or damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "EditorFixture.h"

namespace {

TEST(Frames, ValueToFrameRounding) {
  struct Case {
    double value;
    int n;
    int frame;
  } cases[] = {
      {0.5, 81, 40}, {0.49375, 81, 40}, {0.4937, 81, 39}, {0.0, 81, 0},
      {1.0, 81, 80}, {1.7, 81, 80},     {-0.2, 81, 0},    {0.495, 101, 50},
      {0.49, 2, 0},  {0.5, 2, 1},       {0.9, 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FrameForValue(c.value, c.n), c.frame) << c.value;
  // The step from frame 39 to 40 lies within a few units in the last place below 0.49375.
  double v = 0.49375;
  int ulps = 0;
  while (FrameForValue(v, 81) == 40 && ulps < 8) {
    v = std::nextafter(v, 0.0);
    ++ulps;
  }
  EXPECT_EQ(FrameForValue(v, 81), 39);
  EXPECT_LT(ulps, 8);
}

TEST(Frames, FrameToSourceRow) {
  IBitmap knob;
  knob.W = 80;
  knob.H = 6480;
  knob.N = 81;
  EXPECT_EQ(FrameOffset(knob, 0), 0);
  EXPECT_EQ(FrameOffset(knob, 40), 3200);
  EXPECT_EQ(FrameOffset(knob, 80), 6400);
  IBitmap odd;  // rows that do not divide evenly round to nearest
  odd.W = 10;
  odd.H = 10;
  odd.N = 3;
  EXPECT_EQ(FrameOffset(odd, 1), 3);  // 3.33
  EXPECT_EQ(FrameOffset(odd, 2), 7);  // 6.67
}

std::vector<std::uint8_t> Png(const RGBAImage& image) {
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(EncodePNG(image, &bytes));
  return bytes;
}

TEST(PngDecode, RoundTripKeepsStraightAlpha) {
  RGBAImage img(3, 2);
  const std::uint8_t px[6][4] = {{255, 0, 0, 255}, {0, 255, 0, 128},  {0, 0, 255, 0},
                                 {10, 20, 30, 40}, {200, 100, 50, 1}, {7, 7, 7, 254}};
  std::memcpy(img.pixels.data(), px, sizeof px);
  const auto bytes = Png(img);
  auto back = DecodePNG(bytes.data(), bytes.size());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->height, 2);
  EXPECT_EQ(back->pixels, img.pixels);
}

TEST(PngDecode, DamagedDataGivesNothing) {
  RGBAImage img(16, 16);
  const auto good = Png(img);
  std::vector<std::uint8_t> truncated(good.begin(),
                                      good.begin() + static_cast<long>(good.size() / 2));
  std::vector<std::uint8_t> flipped = good;
  for (std::size_t i = 40; i < flipped.size(); i += 7) flipped[i] ^= 0x5a;
  std::vector<std::uint8_t> huge = good;  // IHDR claims 1,000,000 x 1,000,000
  huge[16] = 0x00;
  huge[17] = 0x0f;
  huge[18] = 0x42;
  huge[19] = 0x40;
  huge[20] = 0x00;
  huge[21] = 0x0f;
  huge[22] = 0x42;
  huge[23] = 0x40;
  const std::vector<std::uint8_t> signatureOnly(good.begin(), good.begin() + 8);
  const std::vector<std::uint8_t> noise(300, 0xab);
  const std::vector<std::uint8_t>* bads[] = {&truncated, &flipped, &huge, &signatureOnly, &noise};
  for (const auto* bad : bads) {
    EXPECT_EQ(DecodePNG(bad->data(), bad->size()), nullptr);
  }
  EXPECT_EQ(DecodePNG(nullptr, 100), nullptr);
}

// A module of our own: a 4 x 4 red bitmap with per-pixel alpha as ID 7.
struct SmallModule {
  std::vector<std::uint8_t> png;
  ResourceEntry entry{};
  ResourceModule module{};
  SmallModule() {
    RGBAImage img(4, 4);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        std::uint8_t* p = img.Pixel(x, y);
        p[0] = 255;
        p[1] = p[2] = 0;
        p[3] = static_cast<std::uint8_t>(x * 85);  // 0, 85, 170, 255
      }
    }
    png = Png(img);
    entry = {7, "png", png.data(), png.size()};
    module = {&entry, 1};
  }
};

TEST(Loader, NameMustEndInPngAnyCase) {
  SmallModule m;
  struct Case {
    const char* name;
    bool loads;
  } cases[] = {{"a/b.png", true}, {"B.PnG", true},   {"b.bmp", false},
               {"png", false},    {"b.pngx", false}, {nullptr, false}};
  for (const Case& c : cases) {
    const IBitmap b = LoadBitmapResource(&m.module, 7, c.name, 1);
    EXPECT_EQ(b.mData != nullptr, c.loads) << (c.name ? c.name : "null");
  }
  EXPECT_EQ(LoadBitmapResource(&m.module, 8, "x.png", 1).mData, nullptr);  // no such ID
  // The table hands every caller the same decoded image.
  EXPECT_EQ(LoadBitmapResource(&m.module, 7, "x.png", 2).mData,
            LoadBitmapResource(&m.module, 7, "y.png", 4).mData);
}

TEST(Drawing, AlphaOverOpaqueAndClipping) {
  SmallModule m;
  IGraphics g(nullptr, 8, 8, 25);
  g.SetResourceModule(&m.module);
  const IBitmap bmp = g.LoadIBitmap(7, "x.png", 1);
  // Grey panel, then the red bitmap at 2,2 blended by its alpha.
  RGBAImage grey(8, 8);
  for (std::size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = (i % 4 == 3) ? 255 : 100;
  std::vector<std::uint8_t> greyPng;
  ASSERT_TRUE(EncodePNG(grey, &greyPng));
  ResourceEntry e{1, "PNG", greyPng.data(), greyPng.size()};
  ResourceModule gm{&e, 1};
  g.AttachBackground(LoadBitmapResource(&gm, 1, "grey.png", 1));
  g.AttachControl(new IBitmapControl(nullptr, 2, 2, -1, bmp));
  g.DrawAll();
  const RGBAImage& fb = g.Framebuffer();
  struct Px {
    int x;
    std::uint8_t r, gb;
  } expect[] = {{0, 100, 100}, {2, 100, 100}, {3, 152, 67},
                {4, 203, 33},  {5, 255, 0},   {6, 100, 100}};
  for (const Px& p : expect) {
    EXPECT_EQ(fb.Pixel(p.x, 3)[0], p.r) << p.x;
    EXPECT_EQ(fb.Pixel(p.x, 3)[1], p.gb) << p.x;
    EXPECT_EQ(fb.Pixel(p.x, 3)[3], 255) << p.x;
  }
  // A repaint covers its area only: a control attached after the panel was drawn shows in the
  // repainted column alone.
  IGraphics clip(nullptr, 8, 8, 25);
  clip.AttachBackground(LoadBitmapResource(&gm, 1, "grey.png", 1));
  clip.DrawAll();
  clip.AttachControl(new IBitmapControl(nullptr, 2, 2, -1, bmp));
  clip.Draw(IRECT{4, 0, 5, 8});
  const std::uint8_t column[] = {100, 100, 203, 100};  // x = 2 .. 5
  for (int x = 2; x < 6; ++x) EXPECT_EQ(clip.Framebuffer().Pixel(x, 3)[0], column[x - 2]) << x;
}

// The real panel with one bitmap damaged and another missing: those controls draw nothing,
// everything else works.
TEST(Drawing, DamagedBitmapDrawsNothingAndThePanelWorks) {
  const ResourceModule& real = VarnoImageResources();
  std::vector<ResourceEntry> entries(real.entries, real.entries + real.count);
  std::vector<std::uint8_t> damaged;
  for (ResourceEntry& e : entries) {
    if (e.id == 101) {  // knob strip: cut in half
      damaged.assign(e.data, e.data + e.size / 2);
      e.data = damaged.data();
      e.size = damaged.size();
    }
    if (e.id == 104) e.id = 999;  // lamp: gone
  }
  ResourceModule module{entries.data(), entries.size()};
  RecordingPlug plug(&module);
  IGraphics* g = GraphicsOf(plug.GetGUI());
  g->DrawAll();
  const IControl* level = g->GetControl(editor::kLevelPos);
  EXPECT_TRUE(level->GetRECT().Empty());
  // The footswitch still bypasses.
  Mouse mouse{g};
  mouse.Click(48, 220);
  plug.TakeHandOff();
  EXPECT_TRUE(plug.Bypassed());
  g->DrawAll();
  // Where the knob would be, only the background shows.
  IGraphics bgOnly(nullptr, 420, 300, 25);
  bgOnly.SetResourceModule(&module);
  bgOnly.AttachBackground(bgOnly.LoadIBitmap(100, "back.png", 1));
  bgOnly.DrawAll();
  for (int y = 28; y < 108; y += 7) {
    for (int x = 8; x < 88; x += 7) {
      EXPECT_EQ(std::memcmp(g->Framebuffer().Pixel(x, y), bgOnly.Framebuffer().Pixel(x, y), 4), 0);
    }
  }
}

}  // namespace
