// Compares a picture the Windows workbench drew with the native workbench's,
// the way the golden image tests compare: the first differing pixel with both
// colours, and NAME_actual.png and NAME_diff.png left in the build's golden
// folder for a look.
//
//   wine_png_compare NAME REFERENCE_DIR ACTUAL.png    (REFERENCE_DIR holds NAME.png, the native picture)
#include <cstdio>
#include <string>

#include "render/image.h"
#include "support/golden.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: wine_png_compare NAME REFERENCE_DIR ACTUAL.png\n");
    return 2;
  }
  const auto actual = kestrin::render::read_png(argv[3]);
  if (!actual) {
    std::printf("cannot read %s\n", argv[3]);
    return 1;
  }
  kestrin::testing::GoldenPlaces places = kestrin::testing::default_golden_places();
  places.references = argv[2];
  const auto result = kestrin::testing::compare_with_golden(argv[1], *actual, places, 0);
  if (result.outcome == kestrin::testing::GoldenResult::matched) {
    std::printf("the pixels agree\n");
    return 0;
  }
  // The reference here is the native picture, and nothing rewrites it.
  std::string message = result.message;
  if (auto at = message.find(", golden ("); at != std::string::npos) message.replace(at, 9, ", native ");
  if (auto at = message.find("; KESTRIN_REFRESH_GOLDEN"); at != std::string::npos) message.replace(at, message.size() - at - 1, "");
  std::printf("%s\n", message.c_str());
  return 1;
}
