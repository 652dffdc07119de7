#include "window_background.h"

#include <stdexcept>
#include <variant>
#include <vector>

#include "../files/input_file.h"
#include "compositor.h"

namespace kestrin::render {

void paint_window_background(Image& window, const std::filesystem::path& bitmap, const Report& report) {
  std::vector<std::uint8_t> bytes;
  try {
    const std::string file = read_input_file(bitmap, kBitmapFile);
    bytes.assign(file.begin(), file.end());
  } catch (const std::runtime_error& e) {
    if (report) report(std::string(e.what()) + "; no background is drawn");
    return;
  }
  auto packed = dib_from_bmp_file(bytes);
  std::variant<DibImage, std::string> decoded = std::string();
  if (auto* dib = std::get_if<std::vector<std::uint8_t>>(&packed)) decoded = decode_dib(*dib);
  else decoded = std::get<std::string>(packed);
  if (auto* why = std::get_if<std::string>(&decoded)) {
    if (report) report(bitmap.string() + ": " + *why + "; no background is drawn");
    return;
  }
  const Picture picture = keyed_picture(std::get<DibImage>(decoded));
  const Target target{&window, 0, 0, window.bounds()};
  if (picture.width() == window.width() && picture.height() == window.height()) {
    draw_picture(target, picture, 0, 0);
    return;
  }
  Affine stretch;
  stretch.xx = static_cast<double>(window.width()) / picture.width();
  stretch.yy = static_cast<double>(window.height()) / picture.height();
  draw_mapped(target, picture, stretch);
}

} // namespace kestrin::render
