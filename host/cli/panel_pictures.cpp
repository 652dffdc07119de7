/*
 * Registers the drawing options and draws one panel window into an image or a PNG. The options
 * become renderer settings once, when PanelPictures is constructed. draw() makes the renderer on
 * first use and keeps it for later draws, and write() saves what draw() returns. image()
 * dereferences that renderer, so a draw must come first.
 */
#include "panel_pictures.h"

#include "executable_dir.h"
#include "panel/panel_layout.h"
#include "render/text.h"

namespace kestrin {

void add_drawing_options(CLI::App& verb, DrawingOptions& o) {
  const char* group = "Drawing (render, and the render steps of a scenario)";
  verb.add_option("--font", o.font, "one TrueType font for every string (default: Liberation Sans for Arial)")
      ->type_name("FILE")
      ->group(group);
  verb.add_option("--outline", o.outline,
                  "outlines for gauge authors: elements (each element's bounds and chain number), "
                  "mouse (child mouse rectangles with their cursors), or elements,mouse")
      ->type_name("elements,mouse")
      ->delimiter(',')
      ->check(CLI::Validator(
          [](std::string& what) {
            // An empty string accepts the value; any other text is the error shown. The delimiter
            // has already split elements,mouse into two values by then.
            return what == "elements" || what == "mouse" ? std::string()
                                                         : "takes elements, mouse or elements,mouse, not '" + what + "'";
          },
          "", "outline"))
      ->group(group);
  verb.add_option("--window", o.window, "which panel window to draw: 2 is [Window02], vc01 [VCockpit01] (default: the first)")
      ->type_name("N|vcNN")
      ->group(group);
}

render::RenderSettings DrawingOptions::settings() const {
  render::RenderSettings s;
  s.font = font;
  // A workbench unpacked without the build brings its fonts beside it.
  s.font_dirs = {executable_dir() / "fonts"};
  for (const std::string& what : outline) {
    if (what == "elements") s.outline_elements = true;
    if (what == "mouse") s.outline_mouse = true;
  }
  return s;
}

PanelPictures::PanelPictures(Panel& panel, const DrawingOptions& options, render::Report report)
    : panel_(panel), window_(options.window), settings_(options.settings()) {
  // A font asked for that cannot be drawn with is said now, not by a panel without text.
  if (!settings_.font.empty()) render::require_font(settings_.font);
  // The callback must be in the settings before the first draw hands them to the renderer.
  settings_.report = std::move(report);
}

void PanelPictures::write(const std::filesystem::path& path) {
  if (auto why = render::write_png(path, draw())) throw std::runtime_error(*why);
}

const render::Image& PanelPictures::draw() {
  if (!renderer_) renderer_ = std::make_unique<render::PanelRenderer>(settings_);
  // Looked up at each draw, so the index and the name fit the windows the panel has at that
  // moment.
  const int window = require_window(panel_.windows(), window_);
  window_name_ = panel_.windows()[static_cast<std::size_t>(window)].name;
  renderer_->draw(panel_, window);
  return renderer_->image();
}

} // namespace kestrin
