// Every bitmap of every module, as a description the artwork program draws.
//
// A picture set is a group of pictures that goes into one or more modules
// (the lever pictures into every switch). Each gauge's pictures live in
// pictures/<set>.cpp; which modules take a set is the ARTWORK of their rows
// in the module list (modules.cmake).
#pragma once

#include <string_view>
#include <vector>

#include "canvas.h"

namespace artwork {

struct Picture {
  int id;
  int width, height;
  void (*draw)(Canvas&);
  std::string_view shows; // one line for the resource script and the contact sheet
};

struct PictureSet {
  std::string_view name;
  std::vector<Picture> pictures;
  std::vector<std::string_view> deliverables = {}; // the modules whose rows name it, in the list's order
};

// Every registered set, in name order, with its modules. Throws
// std::runtime_error when a row names a set there is not, or a set is no
// row's.
const std::vector<PictureSet>& catalog();

// The module list's rows that name a picture set, written by the build from modules.cmake.
struct ModuleArtwork {
  std::string_view module, set;
};
const std::vector<ModuleArtwork>& module_artwork();

// Registers a picture set; each pictures/<set>.cpp ends with
//   KESTRIN_PICTURE_SET(function_returning_the_set)
bool register_picture_set(PictureSet (*make)());
#define KESTRIN_PICTURE_SET(make) \
  static const bool make##_registered = ::artwork::register_picture_set(make)

} // namespace artwork
