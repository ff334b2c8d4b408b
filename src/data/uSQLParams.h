#pragma once

#include <string>
#include <vector>

// SQL text with its named parameters (":NAME") replaced by positional markers ("?"),
// and the names in the order the markers stand. A name used twice appears twice.
// Colons inside string literals, quoted identifiers and comments are left alone, and so
// is "::" (a cast in some dialects). Names are upper-cased: they match case-insensitively.
struct TParsedSQL {
  std::string Text;
  std::vector<std::string> Names;
};

TParsedSQL ParseNamedParams(const std::string& pSQL);
