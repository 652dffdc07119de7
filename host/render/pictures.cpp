#include "pictures.h"

#include "../loader/gauge_module.h"

namespace kestrin::render {

namespace {

bool is_transparent(RgbPixel p) { return p.r == 0 && p.g == 0 && p.b == 0; }
bool is_window(RgbPixel p) { return p.r == 1 && p.g == 1 && p.b == 1; }

// Runs of the pixels an image does not leave transparent.
SpanRows opaque_runs(const Image& image) {
  SpanRows rows(image.height());
  for (int y = 0; y < image.height(); ++y) {
    const Pixel* r = image.row(y);
    for (int x = 0; x < image.width();) {
      if (r[x] == 0) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < image.width() && r[x] != 0) ++x;
      rows.add(start, x);
    }
    rows.end_row(y);
  }
  return rows;
}

} // namespace

std::size_t SpanRows::pixel_count() const {
  std::size_t n = 0;
  for (const Span& s : spans_) n += static_cast<std::size_t>(s.x1 - s.x0);
  return n;
}

Picture picture_of(Image image) {
  Picture p;
  p.opaque = opaque_runs(image);
  p.content = {image.width(), image.height(), 0, 0};
  for (int y = 0; y < image.height(); ++y)
    for (const Span& s : p.opaque.row(y))
      p.content = {std::min(p.content.x0, s.x0), std::min(p.content.y0, y), std::max(p.content.x1, s.x1),
                   std::max(p.content.y1, y + 1)};
  if (p.content.empty()) p.content = {};
  p.image = std::move(image);
  return p;
}

Picture keyed_picture(const DibImage& bitmap) {
  Image image(bitmap.width, bitmap.height);
  for (int y = 0; y < bitmap.height; ++y) {
    Pixel* out = image.row(y);
    const RgbPixel* in = &bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width];
    for (int x = 0; x < bitmap.width; ++x) out[x] = is_transparent(in[x]) ? 0 : pixel(in[x].r, in[x].g, in[x].b);
  }
  return picture_of(std::move(image));
}

MaskPicture split_mask(const DibImage& bitmap) {
  MaskPicture mask;
  mask.width = bitmap.width;
  mask.height = bitmap.height;
  mask.window = SpanRows(bitmap.height);
  Image overlay(bitmap.width, bitmap.height);
  for (int y = 0; y < bitmap.height; ++y) {
    const RgbPixel* in = &bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width];
    Pixel* out = overlay.row(y);
    for (int x = 0; x < bitmap.width;) {
      if (is_window(in[x])) {
        const int start = x;
        while (x < bitmap.width && is_window(in[x])) ++x;
        mask.window.add(start, x);
        continue;
      }
      if (!is_transparent(in[x])) out[x] = pixel(in[x].r, in[x].g, in[x].b);
      ++x;
    }
    mask.window.end_row(y);
  }
  mask.overlay = picture_of(std::move(overlay));
  return mask;
}

void BitmapSet::add(int id, const DibImage& bitmap) { entries_[id] = Entry{bitmap, nullptr, nullptr}; }

bool BitmapSet::add_packed(const std::string& module_name, int id, const std::vector<std::uint8_t>& dib,
                           const Report& report) {
  auto decoded = decode_dib(dib);
  if (auto* why = std::get_if<std::string>(&decoded)) {
    if (report) report(module_name + ": bitmap " + std::to_string(id) + ": " + *why + "; it is not drawn");
    unreadable_.insert(id);
    return false;
  }
  entries_[id] = Entry{std::move(std::get<DibImage>(decoded)), nullptr, nullptr};
  return true;
}

std::unique_ptr<BitmapSet> BitmapSet::of_module(const GaugeModule& module, const Report& report) {
  auto set = std::make_unique<BitmapSet>();
  for (int id : module.bitmap_ids()) {
    auto bytes = module.bitmap(id);
    if (!bytes) {
      if (report) report(module.name() + ": bitmap " + std::to_string(id) + " is listed but cannot be read; it is not drawn");
      set->unreadable_.insert(id);
      continue;
    }
    set->add_packed(module.name(), id, *bytes, report);
  }
  return set;
}

const Picture* BitmapSet::picture(int id) const {
  auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  if (!it->second.picture) it->second.picture = std::make_unique<Picture>(keyed_picture(it->second.bitmap));
  return it->second.picture.get();
}

const MaskPicture* BitmapSet::mask(int id) const {
  auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  if (!it->second.mask) it->second.mask = std::make_unique<MaskPicture>(split_mask(it->second.bitmap));
  return it->second.mask.get();
}

} // namespace kestrin::render
