// Drawing the panel from the command line: the drawing options (--font,
// --outline, --window) and the pictures a verb writes, by render or by a
// scenario's render steps.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "panel/panel.h"
#include "render/panel_renderer.h"

namespace kestrin {

struct DrawingOptions {
  std::filesystem::path font;
  std::vector<std::string> outline; // elements, mouse
  std::string window; // 2 is [Window02], vc01 [VCockpit01]; empty: the first
  render::RenderSettings settings() const;
};

void add_drawing_options(CLI::App& verb, DrawingOptions& options);

// Draws the panel on demand; the first draw decodes the bitmaps.
class PanelPictures {
public:
  PanelPictures(Panel& panel, const DrawingOptions& options, render::Report report);
  // Draws the window as the last update left it and writes it as a PNG.
  void write(const std::filesystem::path& path);
  // Draws the window as the last update left it.
  const render::Image& draw();
  const render::Image& image() const { return renderer_->image(); }
  // The name of the window drawn ("Window00"); the first write finds it.
  const std::string& window_name() const { return window_name_; }

private:
  Panel& panel_;
  std::string window_;
  std::string window_name_;
  render::RenderSettings settings_;
  std::unique_ptr<render::PanelRenderer> renderer_;
};

} // namespace kestrin
