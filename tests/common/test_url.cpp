// A value put into a URL path stays one segment.
#include <gtest/gtest.h>

#include "common/uUrl.h"

TEST(Url, ASegmentKeepsUnreservedBytesAndEncodesTheRest) {
  const struct {
    const char* Valor;
    const char* Codificado;
  } casos[] = {
      {"123", "123"},
      {"Az09-._~", "Az09-._~"},
      {"../admin", "..%2Fadmin"},
      {"7?x=1#f", "7%3Fx%3D1%23f"},
      {"a b+c%", "a%20b%2Bc%25"},
      {"ção", "%C3%A7%C3%A3o"},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(CodificarSegmentoUrl(c.Valor), c.Codificado) << c.Valor;
}
