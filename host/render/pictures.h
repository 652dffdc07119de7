// A module's bitmaps as the renderer draws them, decoded once per module.
//
// Every bitmap becomes a keyed picture: pure black (0,0,0) transparent, every
// other colour opaque, near-black (1,1,1) included. A moving image or sprite
// takes its mask picture from the bitmap after its own and sees it split in
// two: the window, the (1,1,1) pixels through which the moving picture shows,
// and the overlay, every other colour but black, drawn over the picture.
// Both keep their pixels as runs per row, so drawing touches only the pixels
// that show.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "image.h"
#include "loader/dib.h"

namespace kestrin {
class GaugeModule;
}

namespace kestrin::render {

// One line about something the renderer could not draw.
using Report = std::function<void(const std::string&)>;

// [x0, x1) on one row.
struct Span {
  int x0, x1;
};

// Runs of pixels, row by row.
class SpanRows {
public:
  SpanRows() = default;
  explicit SpanRows(int height) : first_(static_cast<std::size_t>(height) + 1, 0) {}
  int height() const { return first_.empty() ? 0 : static_cast<int>(first_.size()) - 1; }
  std::span<const Span> row(int y) const {
    return {spans_.data() + first_[static_cast<std::size_t>(y)],
            static_cast<std::size_t>(first_[static_cast<std::size_t>(y) + 1] - first_[static_cast<std::size_t>(y)])};
  }
  std::size_t pixel_count() const;
  // Rows are added in order, each with its runs; end_row closes the current one.
  void add(int x0, int x1) { spans_.push_back({x0, x1}); }
  void end_row(int y) { first_[static_cast<std::size_t>(y) + 1] = static_cast<int>(spans_.size()); }

private:
  std::vector<Span> spans_;
  std::vector<int> first_;
};

struct Picture {
  Image image;     // premultiplied: 0 where transparent, opaque elsewhere
  SpanRows opaque; // where image is not transparent
  Rect content;    // the bounds of what is not transparent
  int width() const { return image.width(); }
  int height() const { return image.height(); }
};

struct MaskPicture {
  int width = 0, height = 0;
  SpanRows window; // the (1,1,1) pixels
  Picture overlay; // every colour but black and (1,1,1); an empty picture where there is none
};

// pure black transparent, everything else opaque
Picture keyed_picture(const DibImage& bitmap);
// (1,1,1) the window, black nothing, the rest the overlay
MaskPicture split_mask(const DibImage& bitmap);
// A picture from premultiplied pixels (for pictures the workbench draws itself).
Picture picture_of(Image image);

class BitmapSet {
public:
  // Every bitmap of the module, decoded; each one that cannot be read is
  // reported once ("module: bitmap 4609: truncated pixel data ...") and left out.
  static std::unique_ptr<BitmapSet> of_module(const GaugeModule& module, const Report& report);

  void add(int id, const DibImage& bitmap);
  // The packed bytes a module resource holds; false (after reporting) if unreadable.
  bool add_packed(const std::string& module_name, int id, std::vector<std::uint8_t> dib, const Report& report);

  const Picture* picture(int id) const;
  const MaskPicture* mask(int id) const;
  // The module carries the bitmap but it could not be read (and was reported).
  bool unreadable(int id) const { return unreadable_.count(id) != 0; }

private:
  // A bitmap is keyed, or split as a mask, when first asked for that way:
  // most bitmaps are used only one way, and many sets are drawn only in part.
  // (So a set is read by one drawing thread at a time, as its renderer is.)
  struct Entry {
    DibImage bitmap;                 // a bitmap added decoded, or
    std::vector<std::uint8_t> packed; // a module's bytes, read through layout
    DibLayout layout;
    mutable std::unique_ptr<Picture> picture;
    mutable std::unique_ptr<MaskPicture> mask;
    std::function<void(int y, Pixel* out)> rows() const; // keyed pixels, row by row
    int width() const;
    int height() const;
  };
  std::map<int, Entry> entries_;
  std::set<int> unreadable_;
};

} // namespace kestrin::render
