// Shared by the chart tests: a surface that records what reaches it, a sample chart, a temporary
// folder, PDF pages rasterized and counted, and gzip unpacking.
#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvan/asmqual/plots/render.hpp"

namespace orvan::asmqual::plots::testkit {

namespace fs = std::filesystem;

// Records what reaches the back end.
struct RecordingSurface : DrawingSurface {
  // The calls below value-initialise the fields a kind has no use for, so read `points`, `style`,
  // `text` and the anchors according to `kind`.
  struct Op {
    std::string kind;
    std::vector<Point> points;
    DrawStyle style;
    std::string text;
    HAnchor h = HAnchor::Left;
    VAnchor v = VAnchor::Top;
    double size = 0;
  };
  std::vector<Op> ops;
  void fill_canvas(Rgb c) override { ops.push_back({"fill", {}, {c, 1, true, 0}, {}, {}, {}, 0}); }
  void add_path(const std::vector<Point>& p, const DrawStyle& s) override {
    ops.push_back({"path", p, s, {}, {}, {}, 0});
  }
  void add_rect(Point a, Point b, const DrawStyle& s) override { ops.push_back({"rect", {a, b}, s, {}, {}, {}, 0}); }
  void add_circle(Point c, std::int32_t r, const DrawStyle& s) override {
    // The radius travels as a second point, a size and not a position: the sample chart's marker
    // gives points[1] = {6, 6}.
    ops.push_back({"circle", {c, {r, r}}, s, {}, {}, {}, 0});
  }
  void add_text(std::string_view t, Point p, std::string_view, double size, HAnchor h, VAnchor v, Rgb) override {
    // The view is copied into a string, since its characters may be gone once the call returns.
    // The other string and the colour are not recorded.
    ops.push_back({"text", {p}, {}, std::string(t), h, v, size});
  }
  void add_vertical_text(std::string_view t, Point p, std::string_view, double size, Rgb) override {
    // Center and Middle are fixed values here; the caller passes no anchors for vertical text.
    ops.push_back({"vtext", {p}, {}, std::string(t), HAnchor::Center, VAnchor::Middle, size});
  }
  void finish() override {}
};

// A small chart using every helper: frame, tick labels, title, legend, bars, solid and dashed
// lines and a marker.
struct SampleChart : Chart {
  bool fail = false;
  void draw(DrawingArea& area) const override {
    const Axes axes{110, 60, 970, 515, 0, 100, 0, 50};
    const auto xt = nice_ticks(0, 100, 6), yt = nice_ticks(0, 50, 6);
    axes.draw_frame(area, xt, yt);
    std::vector<std::pair<double, std::string>> xl, yl;
    for (double t : xt) xl.emplace_back(t, std::to_string(static_cast<int>(t)));
    for (double t : yt) yl.emplace_back(t, std::to_string(static_cast<int>(t)));
    axes.draw_x_tick_labels(area, xl);
    axes.draw_y_tick_labels(area, yl);
    draw_title(area, "Cumulative length é");
    filled_rect(area, {axes.x_px(10), axes.y_px(30), axes.x_px(20), axes.y_px(0)}, {31, 119, 180}, &HATCH_GREY);
    polyline(area, {{axes.x_px(0), axes.y_px(0)}, {axes.x_px(50), axes.y_px(40)}, {axes.x_px(100), axes.y_px(45)}},
             {255, 0, 0});
    dashed_polyline(area, {{axes.x_px(0), axes.y_px(10)}, {axes.x_px(100), axes.y_px(10)}}, {0, 128, 0});
    area.circle({axes.x_px(50), axes.y_px(40)}, 6, {{0, 0, 255}, 1, true, 1});
    draw_legend(area, {{"assembly", false, {255, 0, 0}}, {"reference", true, {0, 128, 0}}});
    // Thrown after the last drawing call, so the surface has already received the whole chart when
    // the error reaches the caller.
    if (fail) throw PlotError(PlotErrorKind::Drawing, "no data");
  }
};

struct TempDir {
  fs::path path;
  // The process id keeps test programs running side by side apart; within one process each live
  // folder needs its own name, because a second one of the same name empties the first.
  explicit TempDir(const std::string& name)
      : path(fs::temp_directory_path() / ("asmqual_plots_" + std::to_string(::getpid()) + "_" + name)) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

inline std::string run(const std::string& command) {
  std::string out;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) throw std::runtime_error("cannot start " + command);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The output is read to its end before this waits for the command. A non-zero status throws and
  // the text collected is dropped.
  if (::pclose(p) != 0) throw std::runtime_error("failed: " + command);
  return out;
}

// A file that cannot be opened reads as an empty string, with no error.
inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline int pdf_pages(const fs::path& pdf) {
  const std::string info = run("pdfinfo '" + pdf.string() + "'");
  const auto at = info.find("Pages:");
  if (at == std::string::npos) return -1;
  // Skips the six characters of "Pages:"; stoi passes over the blanks and stops at the line end,
  // so "Pages:   3" gives 3.
  return std::stoi(info.substr(at + 6));
}

// Rasterizes each page and counts the pixels that are not white, page by page.
inline std::vector<std::size_t> dark_pixels_per_page(const fs::path& pdf, const fs::path& dir) {
  const fs::path stem = dir / "page";
  run("pdftoppm -r 36 -png '" + pdf.string() + "' '" + stem.string() + "'");
  std::vector<fs::path> pngs;
  // Any other "page*.png" already in `dir` would be counted too, so give each call a fresh folder.
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".png" && e.path().filename().string().rfind("page", 0) == 0) pngs.push_back(e.path());
  // Directory order is unspecified; pdftoppm pads page numbers to equal width, so name order is
  // page order.
  std::sort(pngs.begin(), pngs.end());
  std::vector<std::size_t> counts;
  for (const auto& png : pngs) {
    cairo_surface_t* img = cairo_image_surface_create_from_png(png.c_str());
    // A failed load does not stop the loop: the data pointer is then null and the page counts 0,
    // which keeps the later counts at their page's index.
    EXPECT_EQ(cairo_surface_status(img), CAIRO_STATUS_SUCCESS) << png;
    cairo_surface_flush(img);
    const int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
    const int stride = cairo_image_surface_get_stride(img);
    const unsigned char* data = cairo_image_surface_get_data(img);
    std::size_t dark = 0;
    for (int y = 0; data && y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint32_t px;
        // Rows start `stride` bytes apart, which may be more than w * 4.
        std::memcpy(&px, data + y * stride + x * 4, 4);
        // The mask drops the top byte, which holds alpha or nothing. Anything short of pure white
        // counts, so 0xFFFEFEFE on a smoothed edge is dark.
        if ((px & 0xFFFFFF) != 0xFFFFFF) ++dark;
      }
    counts.push_back(dark);
    cairo_surface_destroy(img);
  }
  return counts;
}

inline std::string gunzip(const std::string& gz) {
  z_stream z{};
  // 15 is the largest window, and adding 16 makes zlib accept the gzip wrapper only.
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  char buf[65536];
  int rc;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    // Only the filled part of the buffer is added: 100000 bytes arrive as 65536, then 34464.
    // Truncated input ends the loop with a code other than Z_STREAM_END, so the check below fails
    // and the partial text is returned.
    out.append(buf, sizeof buf - z.avail_out);
  } while (rc == Z_OK);
  inflateEnd(&z);
  EXPECT_EQ(rc, Z_STREAM_END);
  return out;
}

// The drawing library and the font configuration keep process-wide caches; they are released at
// the end so that the leak check sees only what the charts leave behind.
struct FontCacheRelease : ::testing::Environment {
  void TearDown() override {
    // Cairo's caches hold Fontconfig objects, so they must go before FcFini.
    cairo_debug_reset_static_data();
    FcFini();
  }
};
// An inline variable is initialised once however many sources include this header, so the
// environment is registered once; GoogleTest owns and deletes it.
inline const bool font_cache_release_registered = [] {
  ::testing::AddGlobalTestEnvironment(new FontCacheRelease);
  return true;
}();

}  // namespace orvan::asmqual::plots::testkit
