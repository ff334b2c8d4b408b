/*
 * Rewrites SQL with named parameters into positional markers in one left-to-right pass, copying
 * quoted runs and comments unchanged so colons inside them are never read as names.
 */
#include "data/uSQLParams.h"
#include "common/uTextoAscii.h"

#include <cctype>

namespace {

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

}  // namespace

TParsedSQL ParseNamedParams(const std::string& pSQL) {
  TParsedSQL out;
  out.Text.reserve(pSQL.size());
  const size_t n = pSQL.size();
  size_t i = 0;
  // An unterminated quote copies the rest of the text as it stands.
  auto copyQuoted = [&](char quote) {
    // Copies a quoted run; a doubled quote inside stands for the quote itself.
    out.Text += pSQL[i++];
    while (i < n) {
      const char c = pSQL[i++];
      out.Text += c;
      if (c == quote) {
        if (i < n && pSQL[i] == quote) {
          out.Text += pSQL[i++];
          continue;
        }
        return;
      }
    }
  };
  while (i < n) {
    const char c = pSQL[i];
    if (c == '\'' || c == '"' || c == '`') {
      copyQuoted(c);
    } else if (c == '-' && i + 1 < n && pSQL[i + 1] == '-') {
      // A line comment stops before its newline, which the last branch then copies.
      const size_t end = pSQL.find('\n', i);
      const size_t stop = end == std::string::npos ? n : end;
      out.Text.append(pSQL, i, stop - i);
      i = stop;
    } else if (c == '/' && i + 1 < n && pSQL[i + 1] == '*') {
      const size_t end = pSQL.find("*/", i + 2);
      // An unclosed block comment runs to the end of the text.
      const size_t stop = end == std::string::npos ? n : end + 2;
      out.Text.append(pSQL, i, stop - i);
      i = stop;
    } else if (c == ':' && i + 1 < n && pSQL[i + 1] == ':') {
      out.Text += "::";
      i += 2;
    } else if (c == ':' && i + 1 < n && IsNameStart(pSQL[i + 1])) {
      size_t j = i + 1;
      while (j < n && IsNameChar(pSQL[j])) ++j;
      out.Names.push_back(UpperAscii(pSQL.substr(i + 1, j - i - 1)));
      out.Text += '?';
      i = j;
    } else {
      out.Text += c;
      ++i;
    }
  }
  return out;
}
