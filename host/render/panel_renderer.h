// Drawing a panel window: the panel background, then every gauge at its
// place in the layout (scaled where the layout gives it another size), then
// the outlines a gauge author asked for.
//
// Damage tracking: the renderer remembers what each gauge showed when it was
// last drawn (its elements' values, hidden bits and texts). A gauge that shows
// the same again is not drawn again; a changed one has its rectangle restored
// from the background and redrawn, together with whatever overlaps it.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gauge_drawing.h"
#include "image.h"
#include "pictures.h"

namespace kestrin::render {

struct RenderSettings {
  std::filesystem::path font; // one font for every string; empty: the Liberation faces
  std::vector<std::filesystem::path> font_dirs; // where the Liberation faces are looked for first
  bool outline_elements = false; // each element's bounds and chain number
  bool outline_mouse = false;    // child mouse rectangles with their cursors
  bool panel_background = true;  // false: gauges over transparency
  Report report;                 // one line per problem, each once
};

// One gauge as the panel renderer places it.
struct PlacedGauge {
  const void* key = nullptr; // the same gauge from one draw to the next
  GaugeView view;
  std::string module; // the module's name, for the panel's lettering
  Rect rect;          // where it is drawn on the window
};

struct DrawStats {
  int drawn = 0;     // gauges drawn
  int unchanged = 0; // gauges left as they were
};

class PanelRenderer {
public:
  // Runs of a picture or a window, their top left at (x, y) of the window, within clip.
  struct Runs {
    const SpanRows* runs;
    int x, y;
    Rect clip;
    friend bool operator==(const Runs&, const Runs&) = default;
  };

  explicit PanelRenderer(RenderSettings settings = {});
  ~PanelRenderer();

  // One window of the panel, as its last update left it.
  DrawStats draw(const Panel& panel, int window = 0);
  // The largest window drawn, each way: beyond it a draw throws std::runtime_error.
  static constexpr int kMaxWindowSide = 16384;
  // Gauges on a window of the given size.
  DrawStats draw(int width, int height, std::span<const PlacedGauge> gauges);
  // The next draw draws everything.
  void invalidate() { full_redraw_ = true; }
  // One gauge of the panel alone, as its last update left it, at the size it
  // is placed at: transparent wherever it draws nothing, with nothing of the
  // window or the gauges beneath it. (Gauge pixels: a gauge wider than a
  // window side is refused by draw, not here.)
  Image gauge_alone(const Panel& panel, const GaugeInstance& gauge);

  const Image& image() const { return image_; }
  // How many places the draws since the last full one may have changed: bounded, however long the run.
  std::size_t touched_places() const { return touched_.size() + touched_runs_.size(); }
  // Where the last draw may have changed the window: all of it after a full
  // draw, else the rectangles of the gauges drawn again (none when nothing changed).
  const std::vector<Rect>& damaged() const { return damaged_; }
  // A module's bitmaps, decoded at their first use.
  const BitmapSet& bitmaps_of(const GaugeModule& module);
  DrawContext& context() { return context_; }
  // The gauges of one window as the renderer places them, and the window's size.
  std::vector<PlacedGauge> placed_gauges(const Panel& panel, int window);
  static void window_size(const Panel& panel, int window, std::span<const PlacedGauge> gauges, int& width, int& height);

private:
  struct Shown {
    double values[3];
    bool hidden;
    std::string text;
  };
  struct Drawn {
    const void* key = nullptr;
    Rect rect;
    std::string module;
    std::vector<Shown> shown;
    Image canvas; // gauges drawn at another size are drawn here first
    bool canvas_current = false;
  };

  void draw_placed(const PlacedGauge& g, Drawn& drawn, const Rect& clip);
  // A gauge drawn at its own size onto rect of another picture, scaled to it.
  static void scale_onto(Image& into, const Image& canvas, const Rect& rect, const Rect& clip);
  void draw_outlines(std::span<const PlacedGauge> gauges);
  // The window's background: the workbench's panel, the window's own bitmap or nothing.
  void paint_background(Image& into, std::span<const PlacedGauge> gauges);
  // The background of the window, painted at its first use and kept.
  const Image& background(std::span<const PlacedGauge> gauges);
  bool same_layout(int width, int height, std::span<const PlacedGauge> gauges) const;
  // A full draw puts the background back only where an earlier draw may
  // have changed it (elsewhere the window holds it still) and there only
  // where no picture is about to be copied over it.
  void restore_background(std::span<const PlacedGauge> gauges);
  // The same for a gauge drawn again alone: within its rectangle, the
  // background where no picture of the gauges drawn there is copied over it.
  void restore_within(std::span<const PlacedGauge> gauges, const Rect& damage);
  static bool shows_the_same(const std::vector<Shown>& shown, std::span<const ElementState> states);
  static void remember(std::vector<Shown>& shown, std::span<const ElementState> states);

  // What lies under a window's gauges: the workbench's decorated sheet, or a panel.cfg's bitmap (or nothing).
  struct WindowLook {
    bool decorated = true; // drawing gauges without a panel: the workbench's sheet
    std::filesystem::path bitmap;
  };

  RenderSettings settings_;
  WindowLook look_;
  DrawContext context_;
  std::map<std::pair<const GaugeModule*, std::string>, std::unique_ptr<BitmapSet>> bitmaps_; // by module and its file
  Image background_;
  // The runs the last full draw copied in place, and the runs of the window
  // it restored around them.
  std::vector<Runs> copied_;
  SpanRows uncovered_;
  std::vector<Rect> damaged_;
  // Where the draws since the last full one may have left other pixels than
  // the background (the bounds of elements, the runs they drew), and those
  // lists as the last full draw restored them. Past kMaxTouched, whole gauges
  // stand for their elements.
  std::vector<Rect> touched_, restored_touched_;
  std::vector<Runs> touched_runs_, restored_touched_runs_;
  static constexpr std::size_t kMaxTouched = 4096;
  void add_footprint(const PlacedGauge& g, const Rect& clip);
  Image image_;
  std::vector<Drawn> drawn_;
  bool full_redraw_ = true;
  bool first_draw_ = true; // the window holds only its background
  bool outlined_ = false;  // the last full draw drew outlines, over the sheet too
};

} // namespace kestrin::render
