/*
 * Decodes a bitmap file, keys it into a picture and draws it over the window from the top left,
 * stretched only when the sizes differ.
 */
#include "window_background.h"

#include <variant>
#include <vector>

#include "compositor.h"
#include "loader/dib.h"

namespace kestrin::render {

void paint_window_background(Image& window, const std::filesystem::path& bitmap, const Report& report) {
  const std::variant<DibImage, std::string> decoded = read_bmp_file(bitmap);
  if (auto* why = std::get_if<std::string>(&decoded)) {
    if (report) report(*why + "; no background is drawn");
    return;
  }
  const Picture picture = keyed_picture(std::get<DibImage>(decoded));
  const Target target{&window, 0, 0, window.bounds()};
  if (picture.width() == window.width() && picture.height() == window.height()) {
    draw_picture(target, picture, 0, 0);
    return;
  }
  Affine stretch;
  // Each axis scales by itself, so proportions may change: a 200 by 100 picture in a 400 by 300
  // window gets factors 2 and 3.
  stretch.xx = static_cast<double>(window.width()) / picture.width();
  stretch.yy = static_cast<double>(window.height()) / picture.height();
  draw_mapped(target, picture, stretch);
}

} // namespace kestrin::render
