#pragma once

#include <string>

#include "common/uVariant.h"

class TClientDataSet;

// The value of the current row's column that comes from pTabela.pColuna. A query of
// "a.*" plus joined columns of the same name leaves the joined ones renamed ("_1"), so
// mapping by name alone would read the wrong table's value; pAlias is the fallback when
// the driver reports no origin.
Variant ValorDaOrigem(TClientDataSet& pCDS, const std::string& pTabela, const std::string& pColuna,
                      const std::string& pAlias);
