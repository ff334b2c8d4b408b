#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

// pText compressed in one go, as a platform would send it: pWindowBits 31 gives a gzip
// stream, 15 a zlib ("deflate") one.
inline std::string Compress(const std::string& pText, int pWindowBits,
                            int pLevel = Z_DEFAULT_COMPRESSION) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, pLevel, Z_DEFLATED, pWindowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, pText.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pText.data()));
  z.avail_in = static_cast<uInt>(pText.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}
