// Every bitmap of every module, as a description the artwork program draws.
//
// A picture set is a group of pictures that goes into one or more modules
// (the lever pictures into all eleven switches). Each gauge's pictures live
// in pictures/<set>.cpp and are listed once in catalog.cpp.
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
  std::vector<std::string_view> deliverables;
  std::vector<Picture> pictures;
};

// Every registered set, in name order.
const std::vector<PictureSet>& catalog();

// Registers a picture set; each pictures/<set>.cpp ends with
//   KESTRIN_PICTURE_SET(function_returning_the_set)
bool register_picture_set(PictureSet (*make)());
#define KESTRIN_PICTURE_SET(make) \
  static const bool make##_registered = ::artwork::register_picture_set(make)

} // namespace artwork
