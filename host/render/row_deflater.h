// A zlib stream of a picture's rows, made quickly for pictures of flat
// colour such as a panel: each pixel is matched only against the pixel
// before it and the one above, the longer run of equal pixels taken, and
// coded with the fixed Huffman codes of deflate. Two pixels or rows alike
// cost a few bits a run; a file is larger than zlib's best, in a fraction of
// zlib's time, and the same bytes on every machine.
//
// The writer of the rows says which pixels equal the one before and the one
// above (bit masks, a bit a pixel, which it finds while it has the pixels at
// hand) and writes each row in place; the runs are read off the masks. A few
// rows lie side by side, so the one above is always just before, and their
// Adler-32 is summed a few rows at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vector_level.h"

namespace kestrin::render {

class RowDeflater {
public:
  // A Huffman code as deflate writes it: its bits reversed, low bit first, and their count.
  struct Code {
    std::uint32_t bits = 0;
    int count = 0;
  };
  // Bytes that may be written past a row's end (a vector's width), and are not part of it.
  static constexpr std::size_t kRowSlack = 32;

  // Rows of width pixels of pixel_bytes bytes, each after its filter byte;
  // the stream is appended to out.
  RowDeflater(int width, int pixel_bytes, std::string& out, VectorLevel level = vector_level());

  // Where the next row goes: its filter byte and pixels, and kRowSlack more bytes that may be written over.
  std::uint8_t* row() { return rows_.data() + slot_ * row_bytes_; }
  // The next row's masks, (width + 63) / 64 words each: bit x (low bit
  // first) set where pixel x has the bytes of pixel x - 1, or of the pixel
  // above. What they say of pixel 0's left, of the first row's row above and
  // of bits past the width is not read.
  std::uint64_t* same_as_left() { return left_.data(); }
  std::uint64_t* same_as_above() { return above_.data(); }
  // Codes the row written at row().
  void add_row();
  // Ends the stream: the end of the block and the Adler-32.
  void finish();

private:
  void sum_rows(std::size_t end_slot);

  int width_;
  std::size_t pixel_bytes_, row_bytes_;
  VectorLevel level_;
  std::string& out_;
  std::size_t used_;    // bytes of out_ written
  std::size_t longest_; // the most pixels one match takes
  Code row_code_;       // the distance code of one row up
  // The codes of a match of 1 to longest_ pixels, length and distance together: [0] a pixel back, [1] a row up.
  std::vector<Code> runs_[2];
  // Slot 0 holds the row above the first of the others; each row is written just after the one before.
  std::vector<std::uint8_t> rows_;
  std::size_t slot_ = 1;
  bool first_row_ = true;
  std::vector<std::uint64_t> left_, above_, starts_; // starts: where either run begins
  std::uint32_t adler_ = 1;
  std::uint64_t bits_ = 0;
  unsigned bit_count_ = 0;
};

} // namespace kestrin::render
