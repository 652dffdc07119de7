// The live page's own files (host/serve/page/), built into the program so
// the page is served with nothing beside the binary.
#pragma once

#include <string_view>
#include <vector>

namespace kestrin::serve {

struct PageFile {
  std::string_view path; // "/index.html", "/page.js", ...
  std::string_view content_type;
  std::string_view content;
};

const std::vector<PageFile>& page_files();

} // namespace kestrin::serve
