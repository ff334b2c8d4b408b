#pragma once

#include <string>
#include <string_view>

// Case rules for names the system compares or builds (SQL names, keys, headers,
// switches): only "a" to "z" and "A" to "Z" change case, whatever the locale, so a
// UTF-8 byte is never touched.
std::string UpperAscii(std::string pText);
std::string LowerAscii(std::string pText);
bool SameTextAscii(std::string_view a, std::string_view b);
