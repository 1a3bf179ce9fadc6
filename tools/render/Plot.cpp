/*
 * Builds an SVG document as text in one stream. The Page constructor writes the opening tag and
 * headings, the drawing methods append elements in call order, and Finish closes the document and
 * returns it. A Frame turns values into page positions through Axis::Fraction, and the same
 * fraction decides whether a point lies inside the axis. SVG paints later elements over earlier
 * ones, so the order of calls is also the stacking order.
 */
#include "Plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace render::plot {

// On a log axis from 20 to 20000, the value 200 gives log10(10) / log10(1000), a third of the way.
// Both ends must then be positive, and lo and hi must differ on either kind of axis.
double Axis::Fraction(double v) const {
  if (log) {
    // Zero and negative values have no logarithm; they are placed far below the axis, so that
    // Curve and Bars treat them as off its lower end. The negated test also catches NaN.
    if (!(v > 0.0)) return -1e9;
    return std::log10(v / lo) / std::log10(hi / lo);
  }
  return (v - lo) / (hi - lo);
}

std::vector<Tick> EvenTicks(double lo, double hi, double step, const char* suffix) {
  std::vector<Tick> ticks;
  // Repeated adding gathers rounding error, and the small slack keeps the last tick from being
  // lost to it. The step must be positive, or the loop does not end.
  for (double v = lo; v <= hi + 1e-9; v += step) {
    char label[32];
    // Going from -1 to 1 in steps of 0.1 meets zero only approximately; without this the label
    // would show a tiny number such as 1e-16.
    std::snprintf(label, sizeof label, "%g%s", std::fabs(v) < 1e-9 ? 0.0 : v, suffix);
    ticks.push_back({v, label});
  }
  return ticks;
}

// Works character by character, so the ampersands it adds are not escaped again. With the double
// quote covered, the result also fits inside a double-quoted attribute.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

Page::Page(double width, double height, const std::string& title, const std::string& settings,
           const std::string& subtitle) {
  // These settings stay on the stream, so the doubles written later also come out with two fixed
  // decimals.
  mSvg.setf(std::ios::fixed);
  mSvg.precision(2);
  mSvg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
       << "\" viewBox=\"0 0 " << width << ' ' << height << "\" "
       << "font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n";
  // The white background comes first, so that everything drawn later lies on top of it.
  mSvg << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  mSvg << "<text x=\"70\" y=\"28\" font-size=\"15\" font-weight=\"bold\">" << Escape(title)
       << "</text>\n";
  mSvg << "<text x=\"70\" y=\"50\" font-size=\"13\">" << Escape(settings) << "</text>\n";
  mSvg << "<text x=\"70\" y=\"70\" font-size=\"12\" fill=\"#555555\">" << Escape(subtitle)
       << "</text>\n";
}

void Page::Text(double x, double y, const std::string& text, int size, const char* colour,
                const char* anchor) {
  mSvg << "<text x=\"" << x << "\" y=\"" << y << "\" font-size=\"" << size << "\" fill=\"" << colour
       << "\" text-anchor=\"" << anchor << "\">" << Escape(text) << "</text>\n";
}

// Draws grid, border, tick labels and axis titles in one group. Call it before the curves of the
// same frame, or the grid covers them.
void Page::DrawFrame(const Frame& f) {
  mSvg << "<g id=\"" << f.id << "-axes\">\n<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
  if (f.xAxis.log) {
    // Lines at every whole multiple of each decade inside the axis.
    for (double decade = std::pow(10.0, std::floor(std::log10(f.xAxis.lo))); decade <= f.xAxis.hi;
         decade *= 10.0) {
      // An axis starting at 20 begins with the decade 10: the multiple 10 is skipped, and 20, 30
      // and so on up to 90 are drawn. The labels further down come from the ticks alone, so a grid
      // line may have none.
      for (int m = 1; m <= 9; ++m) {
        const double v = decade * m;
        if (v < f.xAxis.lo || v > f.xAxis.hi) continue;
        mSvg << "<line x1=\"" << f.X(v) << "\" y1=\"" << f.y << "\" x2=\"" << f.X(v) << "\" y2=\""
             << f.y + f.h << "\"/>\n";
      }
    }
  } else {
    for (const Tick& t : f.xAxis.ticks) {
      mSvg << "<line x1=\"" << f.X(t.value) << "\" y1=\"" << f.y << "\" x2=\"" << f.X(t.value)
           << "\" y2=\"" << f.y + f.h << "\"/>\n";
    }
  }
  for (const Tick& t : f.yAxis.ticks) {
    mSvg << "<line x1=\"" << f.x << "\" y1=\"" << f.Y(t.value) << "\" x2=\"" << f.x + f.w
         << "\" y2=\"" << f.Y(t.value) << "\"/>\n";
  }
  mSvg << "</g>\n<rect x=\"" << f.x << "\" y=\"" << f.y << "\" width=\"" << f.w << "\" height=\""
       << f.h << "\" fill=\"none\" stroke=\"#333333\"/>\n";
  mSvg << "<g font-size=\"12\" fill=\"#333333\" text-anchor=\"middle\">\n";
  for (const Tick& t : f.xAxis.ticks) {
    mSvg << "<text class=\"xtick\" x=\"" << f.X(t.value) << "\" y=\"" << f.y + f.h + 18 << "\">"
         << Escape(t.label) << "</text>\n";
  }
  mSvg << "<text x=\"" << f.x + f.w / 2 << "\" y=\"" << f.y + f.h + 40 << "\">"
       << Escape(f.xAxis.label) << "</text>\n</g>\n";
  mSvg << "<g font-size=\"12\" fill=\"#333333\" text-anchor=\"end\">\n";
  for (const Tick& t : f.yAxis.ticks) {
    // Each label sits 4 units below its grid line.
    mSvg << "<text class=\"ytick\" x=\"" << f.x - 8 << "\" y=\"" << f.Y(t.value) + 4 << "\">"
         << Escape(t.label) << "</text>\n";
  }
  mSvg << "</g>\n";
  mSvg << "<text transform=\"translate(" << f.x - 52 << ',' << f.y + f.h / 2
       << ") rotate(-90)\" font-size=\"12\" fill=\"#333333\" text-anchor=\"middle\">"
       << Escape(f.yAxis.label) << "</text>\n</g>\n";
}

// Writes one run as a single element; the class tells a reader of the SVG real values from points
// held at the edge.
void Page::Polyline(const Frame& f, const std::vector<std::pair<double, double>>& points,
                    const char* colour, bool offAxis) {
  if (points.empty()) return;
  if (offAxis) {
    mSvg << "<polyline class=\"off-axis\" data-frame=\"" << f.id << "\" fill=\"none\" stroke=\""
         << colour << "\" stroke-width=\"1.2\" stroke-dasharray=\"4 3\" points=\"";
  } else {
    mSvg << "<polyline class=\"curve\" data-frame=\"" << f.id << "\" fill=\"none\" stroke=\""
         << colour << "\" stroke-width=\"2.2\" points=\"";
  }
  for (const auto& [px, py] : points) mSvg << px << ',' << py << ' ';
  mSvg << "\"/>\n";
}

void Page::Curve(const Frame& f, const std::vector<double>& xs, const std::vector<double>& ys,
                 const char* colour) {
  // Runs of points inside the axis are drawn as the curve; runs above or below it on the edge,
  // dashed, with a triangle pointing the way the curve went where it leaves the axis.
  enum Side { kInside, kAbove, kBelow };
  std::vector<std::pair<double, double>> run;
  Side side = kInside;
  // Uses the side of the run just finished, so it must be called before side is updated.
  auto flush = [&] {
    Polyline(f, run, colour, side != kInside);
    run.clear();
  };
  for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
    const double frac = f.yAxis.Fraction(ys[i]);
    // The tolerance keeps a value that equals an axis end, but is off by rounding, from counting
    // as outside.
    const Side now = frac > 1.0 + 1e-9 ? kAbove : (frac < -1e-9 ? kBelow : kInside);
    const double px = f.X(xs[i]);
    const double py = now == kAbove ? f.y : (now == kBelow ? f.y + f.h : f.Y(ys[i]));
    // On an axis from 0 to 10, the values 5, 12, 8 make three runs: 5 alone, then 5 to the top
    // edge, then the edge to 8. The middle one is dashed, with a mark above the second point. A
    // curve that starts outside gets its mark at the first point.
    if (i == 0 || now != side) {
      if (i > 0) {
        // Copied, not referenced, because flush empties the run.
        const auto last = run.back();
        flush();
        run.push_back(last);  // the runs meet
      }
      if (now != kInside) {
        // The triangle lies just outside the frame, with its base one unit from the edge and its
        // tip nine.
        const double tip = now == kAbove ? f.y - 9 : f.y + f.h + 9;
        const double base = now == kAbove ? f.y - 1 : f.y + f.h + 1;
        mSvg << "<path class=\"off-axis-mark\" data-frame=\"" << f.id << "\" fill=\"" << colour
             << "\" d=\"M" << px - 5 << ',' << base << " L" << px + 5 << ',' << base << " L" << px
             << ',' << tip << " Z\"/>\n";
      }
    }
    side = now;
    run.emplace_back(px, py);
  }
  flush();
}

void Page::CurveOrSilence(const Frame& f, const std::vector<double>& xs,
                          const std::vector<double>& ys, const char* colour, double silence) {
  // Also true for an empty list, so a frame without data gets the note too.
  if (std::all_of(ys.begin(), ys.end(), [silence](double v) { return v < silence; })) {
    Note(f, "no output at these settings");
  } else {
    Curve(f, xs, ys, colour);
  }
}

void Page::Guide(const Frame& f, double x0, double y0, double x1, double y1) {
  // Clip the segment to the frame by sampling it finely; a guide needs no exact ends.
  std::vector<std::pair<double, double>> pts;
  // The first and last of the 201 samples that fall inside become the ends of the line. A segment
  // with fewer than two samples inside is not drawn.
  for (int i = 0; i <= 200; ++i) {
    const double t = i / 200.0;
    const double x = x0 + t * (x1 - x0), y = y0 + t * (y1 - y0);
    const double fx = f.xAxis.Fraction(x), fy = f.yAxis.Fraction(y);
    if (fx >= 0 && fx <= 1 && fy >= 0 && fy <= 1) pts.emplace_back(f.X(x), f.Y(y));
  }
  if (pts.size() < 2) return;
  mSvg << "<line class=\"guide\" x1=\"" << pts.front().first << "\" y1=\"" << pts.front().second
       << "\" x2=\"" << pts.back().first << "\" y2=\"" << pts.back().second
       << "\" stroke=\"#999999\" stroke-width=\"1\" stroke-dasharray=\"6 4\"/>\n";
}

// The width is in page units, and each bar is centred on its x value.
void Page::Bars(const Frame& f, const std::vector<double>& xs, const std::vector<double>& ys,
                double width, const char* colour) {
  for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
    const double frac = f.yAxis.Fraction(ys[i]);
    const double left = f.X(xs[i]) - width / 2;
    if (frac < 0.0) {
      // Below the axis: a mark on the bottom edge instead of a bar.
      const double base = f.y + f.h + 1, tip = f.y + f.h + 9, px = f.X(xs[i]);
      mSvg << "<path class=\"off-axis-mark\" data-frame=\"" << f.id << "\" fill=\"" << colour
           << "\" d=\"M" << px - 5 << ',' << base << " L" << px + 5 << ',' << base << " L" << px
           << ',' << tip << " Z\"/>\n";
      continue;
    }
    // A value above the axis gives a bar of full height, while data-value still carries the real
    // number.
    const double top = f.Y(std::min(ys[i], f.yAxis.hi));
    mSvg << "<rect class=\"bar\" data-frame=\"" << f.id << "\" data-value=\"" << ys[i] << "\" x=\""
         << left << "\" y=\"" << top << "\" width=\"" << width << "\" height=\"" << f.y + f.h - top
         << "\" fill=\"" << colour << "\"/>\n";
  }
}

void Page::Note(const Frame& f, const std::string& text) {
  mSvg << "<text class=\"note\" x=\"" << f.x + f.w / 2 << "\" y=\"" << f.y + f.h / 2
       << "\" font-size=\"16\" fill=\"#c0392b\" text-anchor=\"middle\">" << Escape(text)
       << "</text>\n";
}

// Call it once, after all drawing: each call appends a closing tag.
std::string Page::Finish() {
  mSvg << "</svg>\n";
  return mSvg.str();
}

}  // namespace render::plot
