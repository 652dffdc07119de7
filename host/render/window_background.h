// A panel.cfg window's own background bitmap (file=), drawn under its gauges
// stretched to the window's size, pure black transparent as in every bitmap
// the host draws. Nothing of the workbench's own panel is added.
#pragma once

#include <filesystem>

#include "image.h"
#include "pictures.h"

namespace kestrin::render {

// Paints the bitmap over the whole image; one that cannot be read is reported and leaves the image as it is.
void paint_window_background(Image& window, const std::filesystem::path& bitmap, const Report& report);

} // namespace kestrin::render
