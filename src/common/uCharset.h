#pragma once

#include <string>

// Converts text between character sets named as iconv knows them ("UTF-8", "CP1252",
// "ISO-8859-1"). A byte sequence that is invalid in the source, or a character that the
// target cannot hold, raises Exception: text is never silently altered.
std::string ConvertCharset(const std::string& pText, const std::string& pFrom,
                           const std::string& pTo);

// The iconv name of a Firebird character set ("WIN1252" -> "CP1252"), or "" when the
// set needs no conversion to or from UTF-8 (UTF8, UNICODE_FSS, NONE, OCTETS, ASCII).
std::string IconvNameOfFirebirdCharset(const std::string& pFirebirdName);

bool IsValidUtf8(const std::string& pText);

// The first pCount characters (code points) of UTF-8 text.
std::string Utf8Left(const std::string& pText, size_t pCount);
