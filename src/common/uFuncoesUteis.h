#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/uVariant.h"

// The digits "0" to "9" of the text, in their order.
std::string SomenteNumero(const std::string& pTexto);
// The base capital of an accented Latin-1 vowel (À-Ä, È-Ë, Ì-Ï, Ò-Ö, Ù-Ü, either case), or 0.
char32_t VogalSemAcento(char32_t c);
// The characters of the text found in "0123456789,-+", in their order.
std::string SomenteNumeroVirgula(const std::string& pTexto);
// pTexto without the blanks (spaces, tabs, line ends) at either end.
std::string SemBrancos(std::string_view pTexto);
// The whole number that pTexto holds, optionally signed, with blanks around it ignored
// (as parameters and settings are often typed); nothing for any other text.
std::optional<int32_t> InteiroSemBrancos(std::string_view pTexto);

// Plain upper-case ASCII for platforms that want it: accented Latin letters become their
// base letter in upper case, line breaks, quotes, bars, no-break spaces and en dashes
// become blanks, ª ° º become "."; then the first Tamanho_Maximo characters (0 keeps all),
// trimmed. With pUpperCase, "a" to "z" are upper-cased too.
std::string Limpa(const std::string& pTexto, int Tamanho_Maximo, bool pUpperCase);

// The index-th (1-based) field of valor separated by caracter; "" when there is none.
std::string Split(const std::string& valor, char caracter, int index);

// pVerdadeiro when the condition converts to True, else pFalso.
Variant IIF(const Variant& pCondicao, const Variant& pVerdadeiro, const Variant& pFalso);

// The number rounded half away from zero to CASADEC places, after adding 1e-7.
double FM(double NUMERO, uint8_t CASADEC);
// The value cut (not rounded) to Casas decimal places.
double TruncVal(double Value, int Casas);
// The value as the pattern "###,##0.###" writes it with Brazilian separators, whatever the
// locale: '.' between thousands, ',' before at most pCasas decimals, trailing zeros
// dropped (1234.5 gives "1.234,5").
std::string FormatarNumeroBR(double pValor, int pCasas = 3);

// Appends to listtemp2 the names of the entries (files and folders) of diretorioInicial
// that match mascara ("*" and "?", any case), sorted by name; with pCaminhoCompleto each
// with the folder in front, and with pRecursivo those of every subfolder after them. The
// list is never cleared.
void ListarArquivos(const std::string& diretorioInicial, const std::string& mascara,
                    std::vector<std::string>& listtemp2, bool pCaminhoCompleto, bool pRecursivo);

inline constexpr std::chrono::milliseconds TEMPO_LIMITE_GETDOSOUTPUT = std::chrono::minutes(10);

// Runs a program with its arguments (CommandLine[0] is the program, looked up in PATH when
// it holds no "/"; no shell is involved, so no argument is ever read as a command) in the
// folder Work (the current one when empty) and returns what it wrote to its standard output
// and standard error, whatever its exit status. A program that cannot be started, or that
// runs past pTempoLimite (it and the processes it started are then killed), raises Exception.
std::string GetDosOutput(const std::vector<std::string>& CommandLine, const std::string& Work,
                         std::chrono::milliseconds pTempoLimite = TEMPO_LIMITE_GETDOSOUTPUT);

namespace detail {
// Shared by the FM variants: pNumero rounded half away from zero on its 15-significant-digit
// decimal form, so a value written as 2.345 rounds as written.
double ArredondarDecimal(double pNumero, int pCasas);
}  // namespace detail

// pValor with exactly pCasas decimals after a '.', rounded as detail::ArredondarDecimal
// rounds (2.345 gives "2.35" with 2); a value that rounds to zero prints without a sign.
// The text of fmt "{:.Nf}" of the rounded value, made without a round trip through text.
std::string FormatarDecimais(double pValor, int pCasas);

// Starts pArgumentos[0] with the rest as its arguments (no shell), and does not wait: a
// session of its own, standard streams on /dev/null, default signals, reaped when it ends
// (or by init once this process is gone). Raises when it cannot be started.
void IniciarDesanexado(const std::vector<std::string>& pArgumentos);

// Appends "[DD/MM/YYYY - hh:mm:ss:zzz]: " + pMsg to "Debug.txt" in the program folder,
// only when that file exists (it is the switch). Secrets are masked all the same, and a
// long message is bounded (TextoLimitado), so no entry grows the file by megabytes.
void DebugTXT(const std::string& pMsg);
// The same for a message its caller has masked and bounded already (TextoLimitado with
// MascararSegredos), which is written as it is.
void DebugTXTMascarado(const std::string& pMsg);

// Whether "Debug.txt" exists in the program folder now. A run asks once, when it sets up
// its trace, and without the file does no trace work at all (no verbose transfer, no
// masking, no file check per line).
bool DebugAtivo();
