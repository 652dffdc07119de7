// The scenes the drawing benchmarks draw: the primary flight display alone
// and the whole built-in panel, each as it stands after one update in the
// cruise state. A module not built yet is stood in for by a synthetic gauge
// of its size whose elements are as costly to draw (the primary flight
// display's stand-in has its sphere, five compass sprites, two tapes and its
// readouts).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "panel/panel.h"
#include "render/panel_renderer.h"
#include "support/synthetic_gauge.h"

namespace kestrin::bench {

struct Scene {
  std::string name;
  int width = 0, height = 0;
  std::vector<render::PlacedGauge> gauges;
  std::vector<std::string> stand_ins; // modules drawn by a synthetic stand-in
};

class BenchScenes {
public:
  // The cruise state, then the host variables of extra (name=value, comma separated).
  explicit BenchScenes(const std::filesystem::path& gauges_dir, const std::string& extra = "");
  ~BenchScenes();

  Scene pfd;   // the primary flight display on a window of its size
  Scene panel; // the built-in panel, all twenty places

  // The renderer whose bitmap sets the scenes use; draw with a renderer of your own.
  render::PanelRenderer& decoder() { return decoder_; }
  // The panel of the real modules behind the scenes.
  Panel& real_panel() { return *real_; }

private:
  Sim sim_;
  std::unique_ptr<Panel> real_;
  render::PanelRenderer decoder_;
  std::vector<std::unique_ptr<render::SyntheticGauge>> synthetic_;
};

// A synthetic gauge of the sizes of the primary flight display.
std::unique_ptr<render::SyntheticGauge> synthetic_pfd();
// A synthetic gauge of the size of a module: a round instrument with a card behind a window, or a plain picture.
std::unique_ptr<render::SyntheticGauge> stand_in(const std::string& module, int width, int height);

} // namespace kestrin::bench
