#pragma once

#include <string>
#include <string_view>

// Converts text between character sets named as iconv knows them ("UTF-8", "CP1252",
// "ISO-8859-1"). A byte sequence that is invalid in the source, or a character that the
// target cannot hold, raises Exception: text is never silently altered.
std::string ConvertCharset(const std::string& pText, const std::string& pFrom,
                           const std::string& pTo);

// The iconv name of a Firebird character set ("WIN1252" -> "CP1252"), or "" when the
// set needs no conversion to or from UTF-8 (UTF8, UNICODE_FSS, NONE, OCTETS, ASCII).
std::string IconvNameOfFirebirdCharset(const std::string& pFirebirdName);

bool IsValidUtf8(const std::string& pText);

// Windows-1252 as UTF-8; its five unassigned bytes become the control characters of the
// same number, as Windows reads them, so no byte is dropped.
std::string Cp1252ParaUtf8(std::string_view pTexto);

// Text a database column or a log file takes whatever it came as: well-formed UTF-8 is kept
// as it is; every byte that is not part of a well-formed UTF-8 character (an overlong form, a
// surrogate, a character past U+10FFFF included) is taken as Windows-1252, the Latin-1 of the
// error pages shop servers answer, so "Servi\xe7o" reads "Serviço". Linear in the length.
std::string TextoUtf8(std::string_view pTexto);

// The first pCount characters (code points) of UTF-8 text.
std::string Utf8Left(const std::string& pText, size_t pCount);
