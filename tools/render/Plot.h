// The renderer's plots as SVG: a page with a title, the settings and how the data was measured,
// and frames with a grid, labelled axes, curves and bars. A curve that leaves its frame runs on
// the frame's edge, dashed, with a mark where it leaves, instead of a flat line that could be
// taken for a value.
//
// Each frame's tick labels carry the class xtick or ytick inside <g id="ID-axes">, its curves
// the class curve and data-frame="ID", so that the plotted values can be read back.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace render::plot {

struct Tick {
  double value;
  std::string label;
};

struct Axis {
  double lo = 0.0;
  double hi = 1.0;
  bool log = false;
  std::vector<Tick> ticks;
  std::string label;
  // Where v lies from lo (0) to hi (1); beyond that outside the axis.
  double Fraction(double v) const;
};

struct Frame {
  std::string id;
  double x = 0, y = 0, w = 0, h = 0;  // page units
  Axis xAxis;
  Axis yAxis;
  Frame() = default;
  Frame(std::string frameId, double left, double top, double width, double height)
      : id(std::move(frameId)), x(left), y(top), w(width), h(height) {}
  double X(double v) const { return x + w * xAxis.Fraction(v); }
  double Y(double v) const { return y + h * (1.0 - yAxis.Fraction(v)); }
};

// Ticks from lo to hi every step, labelled with the value (and suffix).
std::vector<Tick> EvenTicks(double lo, double hi, double step, const char* suffix = "");

class Page {
 public:
  Page(double width, double height, const std::string& title, const std::string& settings,
       const std::string& subtitle);
  void DrawFrame(const Frame& frame);
  void Curve(const Frame& frame, const std::vector<double>& xs, const std::vector<double>& ys,
             const char* colour);
  // The curve, or the note "no output at these settings" when every value lies below silence
  // (a level in dB no signal path reaches).
  void CurveOrSilence(const Frame& frame, const std::vector<double>& xs,
                      const std::vector<double>& ys, const char* colour, double silence);
  // A straight guide line from (x0, y0) to (x1, y1), clipped to the frame's rectangle.
  void Guide(const Frame& frame, double x0, double y0, double x1, double y1);
  // Bars from the bottom of the frame up to each value; a bar below the axis is only a mark.
  void Bars(const Frame& frame, const std::vector<double>& xs, const std::vector<double>& ys,
            double width, const char* colour);
  // A line of text in the middle of the frame.
  void Note(const Frame& frame, const std::string& text);
  // A line of text at a page position.
  void Text(double x, double y, const std::string& text, int size, const char* colour = "#333333",
            const char* anchor = "start");
  std::string Finish();

 private:
  void Polyline(const Frame& frame, const std::vector<std::pair<double, double>>& points,
                const char* colour, bool offAxis);
  std::ostringstream mSvg;
};

std::string Escape(const std::string& text);

}  // namespace render::plot
