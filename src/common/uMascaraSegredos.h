#pragma once

#include <cstddef>
#include <functional>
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

// A secret shorter than this is masked only where it stands as a credential's value: a
// "1" or an "S" everywhere would take numbers and words out of the log.
inline constexpr size_t SEGREDO_CURTO_BYTES = 4;

// A secret value this process holds (a configured password, a token a platform gave): from
// now on every MascararSegredos masks it as the known secrets of the overload below. Its
// spellings are worked out here, once.
void RegistrarSegredo(const std::string& pSegredo);

// How many secrets shorter than SEGREDO_CURTO_BYTES this thread has registered (each call
// counts, a secret known already too): a task run compares it before and after it builds
// its connector to tell the operator once.
size_t SegredosCurtosRegistrados();

// The same, after every occurrence of each known secret value (the registered ones, and a
// password the caller holds, a token in a path) has been masked: as such, with ASCII letters
// in any case (and upper-cased whole), percent-encoded once or twice (either case of hex,
// '+' for a blank), JSON-escaped, XML/HTML-escaped (&amp; &lt; &gt; &quot; &apos;, HTML's
// Latin-1 names such as &eacute;, &#NN; and &#xHH;), split by a line break (CR, LF, CR LF or
// a quoted-printable "=" soft break) and, for a secret of 8 bytes or more, inside base64,
// also wrapped over lines (the whole base64 run is masked: a Basic "user:password" pair whose
// password is registered shows neither). A secret of 4 to 7 bytes is masked only where no
// letter, digit or '_' adjoins it, so it is not found inside unrelated words; one shorter
// than 4 bytes only where it is the whole value of a credential (an address's password, a
// pair, header, JSON member or XML element named like a secret) or the password of a Basic
// pair. The time is linear in the text's length for any secret.
std::string MascararSegredos(std::string_view pTexto, const std::vector<std::string>& pSegredos);

// Only the known secret values of the overload above, not the values of keys named like a
// secret: for texts whose "key" or "token" members are data, such as request bodies.
std::string MascararValoresSecretos(std::string_view pTexto,
                                    const std::vector<std::string>& pSegredos = {});

// Bytes a log attachment or a trace entry keeps of a longer text.
inline constexpr size_t TEXTO_LIMITE_BYTES = 64 * 1024;

using TMascara = std::function<std::string(std::string_view)>;

// pTexto masked by pMascarar, whole when that fits in pMaximo bytes; otherwise its first part
// (never cutting a UTF-8 character) followed by a note of the full size, pMaximo bytes in
// all. Only a little more than that part is masked (a margin as long as the longest
// registered secret's spellings), so a huge text costs what a small one does, and a secret
// across the cut is never shown in part.
std::string TextoLimitado(std::string_view pTexto, const TMascara& pMascarar,
                          size_t pMaximo = TEXTO_LIMITE_BYTES);

// A platform's answer, a request or a failure message as a log entry or a trace keeps it:
// TextoLimitado with MascararSegredos and pSegredos, so its cost is that of what is kept
// (plus a margin as long as the longest secret's spellings), however long pTexto is. Every
// connector's log, trace and failure texts go through it.
std::string MascararLimitado(std::string_view pTexto,
                             const std::vector<std::string>& pSegredos = {},
                             size_t pMaximo = TEXTO_LIMITE_BYTES);
