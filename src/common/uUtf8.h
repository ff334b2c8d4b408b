#pragma once

#include <string>
#include <string_view>

// Code-point view of UTF-8 text for the text utilities. A byte that is not part of valid
// UTF-8 is carried as U+DC80 + byte and written back unchanged, so no input is lost.
std::u32string Utf8ToCodePoints(std::string_view pText);
std::string CodePointsToUtf8(std::u32string_view pText);

// Simple lower-case mapping of Latin (ASCII, Latin-1, Latin Extended-A), Greek and Cyrillic
// letters; other code points are returned unchanged. Independent of the process locale.
char32_t LowerCaseCodePoint(char32_t pChar);

// Upper case as the inverse of LowerCaseCodePoint, so accented letters follow the same
// table; other code points are kept.
std::string UpperCaseUtf8(std::string_view pText);
