// The artwork program: draws every module's bitmaps from their descriptions.
//
//   artwork write  [--resources DIR] [--only SET]   write bitmaps and resource scripts
//   artwork check  [--resources DIR] [--only SET]   compare with the files on disk
//   artwork sheet  -o FILE.png       [--only SET]   a contact sheet of every picture
//   artwork window -o FILE.bmp --size W,H [--colour R,G,B]
//                                                   a plain window background (dark panel grey)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "bmp8.h"
#include "catalog.h"
#include "contact_sheet.h"
#include "window_background.h"

namespace fs = std::filesystem;
using namespace artwork;

namespace {

// One finished file held in memory, so that write and check work from the same list and cannot
// disagree about what is expected.
struct Output {
  fs::path path;
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> as_bytes(const std::string& s) { return {s.begin(), s.end()}; }

Canvas draw(const Picture& picture) {
  Canvas canvas(picture.width, picture.height);
  picture.draw(canvas);
  return canvas;
}

// Everything the catalog produces for the resources folder, bitmaps and scripts.
std::vector<Output> outputs(const fs::path& resources, std::string_view only) {
  std::vector<Output> files;
  // Keyed by module, not by set, because several sets may deliver to one module and their pictures
  // then share one script. The sorted keys also keep the order of the scripts stable.
  std::map<std::string_view, std::vector<const Picture*>> by_module;
  for (const PictureSet& set : catalog()) {
    if (!only.empty() && set.name != only) continue;
    // A picture is drawn and encoded once per set, then copied for each module: push_button's two
    // pictures delivered to three modules are encoded twice and give six files. encoded[i] belongs
    // to pictures[i].
    std::vector<std::vector<std::uint8_t>> encoded;
    for (const Picture& picture : set.pictures) encoded.push_back(encode_bmp8(draw(picture)));
    for (std::string_view module : set.deliverables)
      for (std::size_t i = 0; i < set.pictures.size(); ++i) {
        files.push_back({resources / module / (std::to_string(set.pictures[i].id) + ".bmp"), encoded[i]});
        by_module[module].push_back(&set.pictures[i]);
      }
  }
  for (auto& [module, pictures] : by_module) {
    // check compares this text byte for byte, so any change of wording or spacing here makes the
    // scripts on disk stale until write is run. Bitmaps are named without a folder, as they lie
    // beside the script.
    std::ostringstream rc;
    rc << "// Bitmaps of the " << module << " module, drawn by tools/artwork.\n";
    for (const Picture* p : pictures)
      rc << p->id << " BITMAP \"" << p->id << ".bmp\" // " << p->width << " x " << p->height << ": " << p->shows << "\n";
    files.push_back({resources / module / (std::string(module) + ".rc"), as_bytes(rc.str())});
  }
  return files;
}

// Binary mode keeps line ends untouched for the comparison. A file that cannot be opened gives an
// empty vector.
std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns 2 so that callers can tell a bad command line from the 1 used for stale files and
// exceptions.
int usage() {
  std::fputs("usage: artwork write|check [--resources DIR] [--only SET]\n"
             "       artwork sheet -o FILE.png [--only SET]\n"
             "       artwork window -o FILE.bmp --size W,H [--colour R,G,B]\n",
             stderr);
  return 2;
}

// Whole numbers separated by commas, as many as wanted, each from 0 to limit.
bool numbers(const std::string& text, std::vector<int>& out, std::size_t wanted, int limit) {
  out.clear();
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    // Digits only, which rules out signs and spaces, and at most five of them, so std::stoi cannot
    // overflow or throw.
    if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    out.push_back(std::stoi(part));
    if (out.back() > limit) return false;
  }
  // Empty text yields no numbers and fails here, which is how a missing --size ends in the usage
  // message.
  return out.size() == wanted;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string verb = argv[1];
  fs::path resources = "resources";
  fs::path sheet_path;
  std::string only, size, colour;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Each option takes a value, so an argument with nothing after it is an error. Testing this
    // first keeps the argv[++i] below within range.
    if (i + 1 >= argc) return usage();
    if (arg == "--resources") resources = argv[++i];
    else if (arg == "--only") only = argv[++i];
    else if (arg == "-o") sheet_path = argv[++i];
    else if (arg == "--size")
      size = argv[++i];
    else if (arg == "--colour")
      colour = argv[++i];
    else return usage();
  }
  try {
    if (verb == "write") {
      for (const Output& file : outputs(resources, only)) {
        // Creates missing module folders and accepts existing ones; a failure throws and ends in
        // the handler below with exit code 1.
        fs::create_directories(file.path.parent_path());
        std::ofstream(file.path, std::ios::binary).write(reinterpret_cast<const char*>(file.bytes.data()),
                                                        static_cast<std::streamsize>(file.bytes.size()));
      }
      return 0;
    }
    if (verb == "check") {
      // Counts instead of stopping at the first difference, so one run reports all the stale
      // files.
      int stale = 0;
      for (const Output& file : outputs(resources, only))
        if (!fs::exists(file.path) || read_file(file.path) != file.bytes) {
          std::fprintf(stderr, "artwork: %s differs from its description (run: artwork write)\n", file.path.c_str());
          ++stale;
        }
      return stale == 0 ? 0 : 1;
    }
    if (verb == "sheet" && !sheet_path.empty()) {
      // Holds pointers into the catalog's sets, not copies, so those sets must stay alive until
      // the sheet is written.
      std::vector<const PictureSet*> sets;
      for (const PictureSet& set : catalog())
        if (only.empty() || set.name == only) sets.push_back(&set);
      write_contact_sheet(sets, sheet_path);
      return 0;
    }
    if (verb == "window" && !sheet_path.empty()) {
      // rgb starts as the panel grey and keeps it when --colour is absent. numbers() clears it
      // before parsing, but a failed parse returns before the colour is used.
      std::vector<int> wh, rgb{kPanelGrey.r, kPanelGrey.g, kPanelGrey.b};
      if (!numbers(size, wh, 2, 99999)) return usage();
      if (!colour.empty() && !numbers(colour, rgb, 3, 255)) return usage();
      // The limit of 255 passed above means these casts lose nothing.
      const Rgb c{static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]), static_cast<std::uint8_t>(rgb[2])};
      const std::vector<std::uint8_t> bytes = encode_bmp8(window_background(wh[0], wh[1], c));
      std::ofstream out(sheet_path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      // Flushing first brings out errors still hidden in the buffer. A file that could not be
      // opened also fails here, as the stream is already in a failed state.
      if (!out.flush()) throw std::runtime_error("cannot write " + sheet_path.string());
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "artwork: %s\n", e.what());
    return 1;
  }
  // Reached by an unknown verb, and by sheet or window without -o.
  return usage();
}
