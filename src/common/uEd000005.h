#pragma once

#include <cstdint>
#include <string>

class TUtil {
public:
  // Trimmed and lower-cased, then "a" to "z" upper-cased at the start and after each blank;
  // an accented letter stays lower-case there ("ÉVORA" gives "évora").
  static std::string PrimeiraLetraMaiscula(const std::string& Str);
};

namespace uEd000005 {
// As FM of uFuncoesUteis, with 1e-11 added instead of 1e-7.
double FM(double NUMERO, uint8_t CASADEC);
}  // namespace uEd000005
