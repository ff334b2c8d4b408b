#include "data/uSQLDriver.h"

#include <cctype>

std::string TSQLConnection::QuoteIdentifier(const std::string& pName) const {
  bool plain = !pName.empty() && std::isalpha(static_cast<unsigned char>(pName[0]));
  for (char c : pName)
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$');
  if (plain) return pName;
  std::string q = "\"";
  for (char c : pName) {
    q += c;
    if (c == '"') q += '"';
  }
  return q + "\"";
}
