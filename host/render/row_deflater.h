// A zlib stream of a picture's rows, made quickly for pictures of flat
// colour such as a panel: each byte is matched only against the same byte
// one pixel back and one row up, the longest run taken, and coded with the
// fixed Huffman codes of deflate. Two pixels or rows alike cost a few bits a
// run; a file is larger than zlib's best, in a fraction of zlib's time, and
// the same bytes on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::render {

class RowDeflater {
public:
  // A Huffman code as deflate writes it: its bits reversed, low bit first, and their count.
  struct Code {
    std::uint32_t bits = 0;
    int count = 0;
  };

  // row_bytes: the bytes of one row as added (its filter byte included);
  // pixel_bytes: the distance of one pixel back.
  RowDeflater(std::size_t row_bytes, std::size_t pixel_bytes);

  void add_row(const std::uint8_t* row);
  // The whole zlib stream (header, one final block, Adler-32).
  std::string finish();

private:
  void put(std::uint64_t bits, int count);
  void literal(std::uint8_t byte);
  void match(std::size_t length, std::size_t distance);

  std::size_t row_bytes_, pixel_bytes_;
  Code pixel_code_, row_code_; // the distance codes of one pixel back and one row up
  std::vector<std::uint8_t> rows_; // the row before, then the row being added
  bool first_row_ = true;
  std::uint32_t adler_ = 1;
  std::string out_;
  std::uint64_t bits_ = 0;
  int bit_count_ = 0;
};

} // namespace kestrin::render
