/*
 * Turns bitmaps into pictures whose visible pixels are listed as runs per row. A row source, made
 * by rows_of for a decoded bitmap or by Entry::rows for packed bytes, writes one keyed row at a
 * time; keyed_rows gathers the rows into a picture, while split_rows sorts them into window runs
 * and an overlay. BitmapSet holds the bitmaps by id, builds either form at the first request for
 * it and hands out that same object until the entry is replaced.
 */
#include "pictures.h"

#include "loader/gauge_module.h"
#include "loader/module_bitmaps.h"

#include <array>
#include <memory>

namespace kestrin::render {

namespace {

bool is_transparent(RgbPixel p) { return p.r == 0 && p.g == 0 && p.b == 0; }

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
      // The row 0 A A 0 B gives the runs [1, 3) and [4, 5).
      rows.add(start, x);
    }
    // Needed for a blank row too: its end offset would otherwise stay 0, and row(y) would work out
    // a negative length after earlier runs.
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
  // The bounds start inside out, so the first run replaces all four. In a 10 by 8 image whose one
  // run is [2, 5) on row 3, {10, 8, 0, 0} becomes {2, 3, 5, 4}.
  p.content = {image.width(), image.height(), 0, 0};
  for (int y = 0; y < image.height(); ++y)
    for (const Span& s : p.opaque.row(y))
      p.content = {std::min(p.content.x0, s.x0), std::min(p.content.y0, y), std::max(p.content.x1, s.x1),
                   std::max(p.content.y1, y + 1)};
  // Without a visible pixel the bounds are still inside out, so they go back to the default
  // rectangle.
  if (p.content.empty()) p.content = {};
  p.image = std::move(image);
  return p;
}

namespace {

// A bitmap's rows as keyed pixels (0 for black, every other colour opaque),
// from a decoded bitmap or straight from a module's bytes.
using KeyedRows = std::function<void(int y, Pixel* out)>;

// The window colour (1,1,1) of a mask, keyed.
constexpr Pixel kWindowPixel = pixel(1, 1, 1);

Pixel keyed(RgbPixel c) { return is_transparent(c) ? 0 : pixel(c.r, c.g, c.b); }

Picture keyed_rows(int width, int height, const KeyedRows& rows) {
  Image image(width, height);
  for (int y = 0; y < height; ++y) rows(y, image.row(y));
  return picture_of(std::move(image));
}

MaskPicture split_rows(int width, int height, const KeyedRows& rows) {
  MaskPicture mask;
  mask.width = width;
  mask.height = height;
  mask.window = SpanRows(height);
  // Many masks are window and black alone: their overlay is made only when a pixel of it is met.
  Image overlay;
  // One buffer serves all rows, so a row source has to write each pixel, black included, or
  // colours of the row before would remain.
  std::vector<Pixel> row(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    rows(y, row.data());
    const Pixel* in = row.data();
    for (int x = 0; x < width;) {
      // Tested before the overlay, because the window colour is not 0 either and would be drawn as
      // part of it.
      if (in[x] == kWindowPixel) {
        const int start = x;
        while (x < width && in[x] == kWindowPixel) ++x;
        mask.window.add(start, x);
        continue;
      }
      if (in[x] != 0) {
        // A width of 0 means not made yet. Black and window pixels are not written to the overlay,
        // so this relies on a new image starting transparent.
        if (overlay.width() == 0) overlay = Image(width, height);
        overlay.row(y)[x] = in[x];
      }
      ++x;
    }
    mask.window.end_row(y);
  }
  mask.overlay = picture_of(std::move(overlay));
  return mask;
}

KeyedRows rows_of(const DibImage& bitmap) {
  // Holds the bitmap by reference, so the bitmap must outlive the returned function.
  return [&bitmap](int y, Pixel* out) {
    const RgbPixel* in = &bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width];
    for (int x = 0; x < bitmap.width; ++x) out[x] = keyed(in[x]);
  };
}

} // namespace

Picture keyed_picture(const DibImage& bitmap) { return keyed_rows(bitmap.width, bitmap.height, rows_of(bitmap)); }

MaskPicture split_mask(const DibImage& bitmap) { return split_rows(bitmap.width, bitmap.height, rows_of(bitmap)); }

void BitmapSet::add(int id, const DibImage& bitmap) {
  Entry& e = entries_[id];
  // Drops a picture or mask built from an earlier bitmap of this id; pointers handed out for it
  // end here.
  e = Entry{};
  e.bitmap = bitmap;
}

// The function returned refers to this entry's own data and must be used up before the entry is
// replaced or destroyed.
std::function<void(int, Pixel*)> BitmapSet::Entry::rows() const {
  if (packed.empty()) return rows_of(bitmap);
  if (layout.bits_per_pixel != 8) {
    auto colours = std::make_shared<std::vector<RgbPixel>>(static_cast<std::size_t>(layout.width));
    return [this, colours](int y, Pixel* out) {
      layout.colours(packed, y, colours->data());
      for (int x = 0; x < layout.width; ++x) out[x] = keyed((*colours)[static_cast<std::size_t>(x)]);
    };
  }
  // A palette index to its keyed pixel: one look-up a pixel.
  auto look_up = std::make_shared<std::array<Pixel, 256>>();
  // Indices past the end of a short palette stay 0 and so come out transparent.
  look_up->fill(0);
  for (std::size_t i = 0; i < layout.palette.size(); ++i) (*look_up)[i] = keyed(layout.palette[i]);
  return [this, look_up](int y, Pixel* out) {
    const std::uint8_t* in = layout.row(packed, y);
    for (int x = 0; x < layout.width; ++x) out[x] = (*look_up)[in[x]];
  };
}

int BitmapSet::Entry::width() const { return packed.empty() ? bitmap.width : layout.width; }
int BitmapSet::Entry::height() const { return packed.empty() ? bitmap.height : layout.height; }

bool BitmapSet::add_packed(const std::string& module_name, int id, std::vector<std::uint8_t> dib, const Report& report) {
  // Read and checked now, so a fault is reported when the module is; its pixels are read when drawn.
  auto read = read_dib_layout(dib);
  if (auto* why = std::get_if<std::string>(&read)) {
    if (report) report(unreadable_bitmap_line(module_name, id, *why));
    unreadable_.insert(id);
    return false;
  }
  Entry& e = entries_[id];
  e = Entry{};
  // The layout is taken first and the bytes moved after it; each later row read is given packed
  // again.
  e.layout = std::move(std::get<DibLayout>(read));
  e.packed = std::move(dib);
  return true;
}

std::unique_ptr<BitmapSet> BitmapSet::of_module(const GaugeModule& module, const Report& report) {
  auto set = std::make_unique<BitmapSet>();
  for (int id : module.bitmap_ids()) {
    auto bytes = listed_bitmap(module, id);
    if (auto* why = std::get_if<std::string>(&bytes)) {
      if (report) report(unreadable_bitmap_line(module.name(), id, *why));
      set->unreadable_.insert(id);
      // Skipping add_packed keeps this to one report for the bitmap.
      continue;
    }
    // The result can be dropped: on failure add_packed has already reported the id and put it in
    // unreadable_.
    set->add_packed(module.name(), id, std::move(std::get<std::vector<std::uint8_t>>(bytes)), report);
  }
  return set;
}

const Picture* BitmapSet::picture(int id) const {
  auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  const Entry& e = it->second;
  // Built through a const entry by way of the mutable field. Map nodes do not move, so the pointer
  // stays valid when other ids are added.
  if (!e.picture) e.picture = std::make_unique<Picture>(keyed_rows(e.width(), e.height(), e.rows()));
  return it->second.picture.get();
}

const MaskPicture* BitmapSet::mask(int id) const {
  auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  const Entry& e = it->second;
  // Kept apart from the picture: an id asked for both ways is read twice and holds both.
  if (!e.mask) e.mask = std::make_unique<MaskPicture>(split_rows(e.width(), e.height(), e.rows()));
  return it->second.mask.get();
}

} // namespace kestrin::render
