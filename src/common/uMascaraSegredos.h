#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a masked value is replaced by.
inline constexpr const char* MASCARA_SEGREDO = "***";

// Masks secrets in text bound for a trace or a log: the registered secrets (below), the
// password of a "scheme://user:pass@" address, and the value of every key whose name contains pass,
// pwd, senha, token, secret, key, auth or cookie (any case) when written as a query or form pair
// (name=value), a header line (Name: value, to the end of the line), a JSON member ("name": value)
// or an XML element (<name>value</name>).
std::string MascararSegredos(std::string_view pTexto);

// Whether a setting or key of this name holds a secret: its name contains pass, pwd, senha,
// token, secret, key, auth or cookie (any case), the rule MascararSegredos applies.
bool NomeDeSegredo(std::string_view pNome);

// A secret value this process holds (a configured password): from now on every
// MascararSegredos masks it as the known secrets of the overload below.
void RegistrarSegredo(const std::string& pSegredo);

// The same, after every occurrence of each known secret value (a password the caller
// holds, a token in a path) has been masked: as such, percent-encoded (either case of hex,
// '+' for a blank) or JSON-escaped. A secret shorter than 8 bytes is masked only where no
// letter, digit or '_' adjoins it, so it is not found inside unrelated words.
std::string MascararSegredos(std::string_view pTexto, const std::vector<std::string>& pSegredos);
