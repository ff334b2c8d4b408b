#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/uVariant.h"
#include "data/uSQLDriver.h"

// A statement whose caller ignores the number of rows it touched (no driver round trip for it).
inline TSQLStatement InstrucaoSQL(const std::string& pTexto, std::vector<Variant> pParams) {
  TSQLStatement s;
  s.Text = pTexto;
  s.OriginalText = pTexto;
  s.Params = std::move(pParams);
  s.CountRows = false;
  return s;
}
