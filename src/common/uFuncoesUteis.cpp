/*
 * General helpers for text, numbers, file listing and child processes. Decimal rounding and
 * truncation go through the 15-significant-digit text of a double: ToDecimalText splits it into
 * integer and fraction digits, the digits are cut or incremented, and FromDecimalText parses them
 * back. FM, TruncVal and FormatarNumeroBR build on that path, and FormatarDecimais falls back to
 * it. File listing walks folders in sorted order with case-insensitive wildcard masks. Child
 * processes start through posix_spawn, either detached in a session of their own or with their
 * output captured under a time limit that kills their process group. Trace lines go to Debug.txt
 * in the program folder only while that file exists.
 */
#include "common/uFuncoesUteis.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "common/uCharset.h"
#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uIniFile.h"
#include "common/uMascaraSegredos.h"
#include "common/uUtf8.h"

// Passed to the spawn calls so that each child gets this process's environment.
extern char** environ;

namespace {

bool IsTrimmed(char32_t c) { return c <= U' '; }

std::u32string TrimCodePoints(std::u32string s) {
  const auto first = std::find_if_not(s.begin(), s.end(), IsTrimmed);
  const auto last = std::find_if_not(s.rbegin(), s.rend(), IsTrimmed).base();
  return first < last ? std::u32string(first, last) : std::u32string();
}

// Maps a few listed code points to a blank, a dot or 'C', strips accents from the vowels
// VogalSemAcento knows, and leaves every other code point as it is.
char32_t LimpaChar(char32_t c) {
  switch (c) {
    case 10:
    case 13:
    case 39:
    case 124:
    case 160:
    case 8211: return U' ';
    case 170:
    case 176:
    case 186: return U'.';
    case 199:
    case 231: return U'C';
    default: break;
  }
  const char32_t vogal = VogalSemAcento(c);
  return vogal ? vogal : c;
}

// A finite double as the fixed-point decimal text of its 15 significant digits.
struct TDecimalText {
  bool Negative = false;
  std::string Integer;   // at least one digit
  std::string Fraction;  // no trailing zeros
};

TDecimalText ToDecimalText(double pValue) {
  TDecimalText d;
  d.Negative = std::signbit(pValue) && pValue != 0;
  // "d.dddddddddddddde+XX": 15 significant digits and a decimal exponent.
  const std::string e = fmt::format("{:.14e}", std::fabs(pValue));
  const size_t ePos = e.find('e');
  std::string digits = e.substr(0, 1) + e.substr(2, ePos - 2);
  const int exponent = std::stoi(e.substr(ePos + 1));
  if (exponent >= 0) {
    const size_t intDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() < intDigits) digits.append(intDigits - digits.size(), '0');
    d.Integer = digits.substr(0, intDigits);
    d.Fraction = digits.substr(intDigits);
  } else {
    d.Integer = "0";
    d.Fraction = std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  }
  while (!d.Fraction.empty() && d.Fraction.back() == '0') d.Fraction.pop_back();
  return d;
}

double FromDecimalText(const TDecimalText& d) {
  std::string text = d.Negative ? "-" : "";
  text += d.Integer;
  if (!d.Fraction.empty()) text += "." + d.Fraction;
  const double v = StrToFloatDot(text);
  return v == 0 ? 0.0 : v;  // no negative zero
}

// Adds one unit in the last place of a digit string; true when it carried out of it.
bool IncrementDigits(std::string& pDigits) {
  // Example: "199" becomes "200" and returns false. "99" becomes "00" and returns true, and the
  // caller then prepends '1'.
  for (size_t i = pDigits.size(); i-- > 0;) {
    if (pDigits[i] != '9') {
      ++pDigits[i];
      return false;
    }
    pDigits[i] = '0';
  }
  return true;
}

bool MatchesMask(std::u32string_view pName, std::u32string_view pMask) {
  // Iterative wildcard match with one back-tracking point for the last '*'.
  size_t n = 0, m = 0, starM = std::u32string_view::npos, starN = 0;
  while (n < pName.size()) {
    // '?' matches any one code point and other characters compare after LowerCaseCodePoint, so
    // "*.TXT" matches "notas.txt".
    if (m < pMask.size() &&
        (pMask[m] == U'?' || LowerCaseCodePoint(pMask[m]) == LowerCaseCodePoint(pName[n]))) {
      ++n;
      ++m;
    } else if (m < pMask.size() && pMask[m] == U'*') {
      starM = m++;
      starN = n;
    } else if (starM != std::u32string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < pMask.size() && pMask[m] == U'*') ++m;
  return m == pMask.size();
}

std::vector<std::string> SortedEntries(const std::string& pFolder, bool pOnlyFolders) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  // An unreadable folder or an iteration error ends the listing with what was read so far, and no
  // exception is raised. Names then sort by byte value.
  for (fs::directory_iterator it(pFolder, ec), end; !ec && it != end; it.increment(ec)) {
    // Folder links are not followed, so a link to a parent cannot make the walk endless.
    if (pOnlyFolders && (it->is_symlink(ec) || !it->is_directory(ec))) continue;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void ListFolder(const std::string& pFolder, const std::u32string& pMask,
                std::vector<std::string>& pList, bool pFullPath, bool pRecursive) {
  // Windows reads "*.*" as every name, with or without a dot.
  const bool all = pMask == U"*.*";
  // Every entry is tested against the mask, folders included, before any subfolder is entered.
  // Subfolders are walked depth first in sorted order, so the output order is fixed. pFolder must
  // end with '/' because names are joined to it directly.
  for (const auto& name : SortedEntries(pFolder, false))
    if (all || MatchesMask(Utf8ToCodePoints(name), pMask))
      pList.push_back(pFullPath ? pFolder + name : name);
  if (!pRecursive) return;
  for (const auto& sub : SortedEntries(pFolder, true))
    ListFolder(pFolder + sub + "/", pMask, pList, pFullPath, pRecursive);
}

// Command-line word for messages.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

Exception TimeLimitError(const std::string& pProgram, std::chrono::milliseconds pLimit) {
  return Exception(fmt::format("O programa {} não terminou em {} ms e foi encerrado",
                               Quoted(pProgram), pLimit.count()));
}

void KillGroupAndReap(pid_t pPid) {
  // A negative pid signals the whole group, whose id equals the child's pid. Only the child itself
  // is then waited for, and the wait is retried when a signal interrupts it.
  kill(-pPid, SIGKILL);
  int status = 0;
  while (waitpid(pPid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

char32_t VogalSemAcento(char32_t c) {
  // Accented forms of each vowel, in both cases, within the listed ranges map to the capital plain
  // vowel. The 0 returned otherwise is what PlainChar and LimpaChar test for.
  if ((c >= 192 && c <= 196) || (c >= 224 && c <= 228)) return U'A';
  if ((c >= 200 && c <= 203) || (c >= 232 && c <= 235)) return U'E';
  if ((c >= 204 && c <= 207) || (c >= 236 && c <= 239)) return U'I';
  if ((c >= 210 && c <= 214) || (c >= 242 && c <= 246)) return U'O';
  if ((c >= 217 && c <= 220) || (c >= 249 && c <= 252)) return U'U';
  return 0;
}

// Works byte by byte, so only ASCII digits survive: "12.345-6" gives "123456".
std::string SomenteNumero(const std::string& pTexto) {
  std::string out;
  for (const char c : pTexto)
    if (c >= '0' && c <= '9') out.push_back(c);
  return out;
}

std::string SomenteNumeroVirgula(const std::string& pTexto) {
  std::string out;
  for (const char c : pTexto)
    if ((c >= '0' && c <= '9') || c == ',' || c == '-' || c == '+') out.push_back(c);
  return out;
}

std::string FormatarNumeroBR(double pValor, int pCasas) {
  if (!std::isfinite(pValor)) return fmt::format("{}", pValor);
  // FM rounds first, then fmt prints pCasas places, and trailing fraction zeros are removed, so
  // pCasas is a maximum. Example: 1234567.5 with 2 prints "1234567.50" and ends as "1.234.567,5".
  std::string texto = fmt::format("{:.{}f}", std::fabs(FM(pValor, uint8_t(pCasas))), pCasas);
  std::string inteiro = texto, fracao;
  if (const size_t ponto = texto.find('.'); ponto != std::string::npos) {
    inteiro = texto.substr(0, ponto);
    fracao = texto.substr(ponto + 1);
    while (!fracao.empty() && fracao.back() == '0') fracao.pop_back();
  }
  std::string agrupado;
  for (size_t i = 0; i < inteiro.size(); ++i) {
    if (i > 0 && (inteiro.size() - i) % 3 == 0) agrupado += '.';
    agrupado += inteiro[i];
  }
  // A value that rounds to zero gets no sign: -0.001 with 2 places gives "0".
  const bool negativo = pValor < 0 && (agrupado != "0" || !fracao.empty());
  return (negativo ? "-" : "") + agrupado + (fracao.empty() ? "" : "," + fracao);
}

std::string SemBrancos(std::string_view pTexto) {
  // Only space, tab, CR and LF count as blanks here.
  const size_t b = pTexto.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  return std::string(pTexto.substr(b, pTexto.find_last_not_of(" \t\r\n") - b + 1));
}

std::optional<int32_t> InteiroSemBrancos(std::string_view pTexto) {
  const size_t b = pTexto.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return std::nullopt;
  std::string_view t = pTexto.substr(b, pTexto.find_last_not_of(" \t\r\n") - b + 1);
  // from_chars accepts a leading '-' but not a '+', so the '+' is removed here and "+-5" is
  // refused.
  if (t[0] == '+') {
    t.remove_prefix(1);
    if (!t.empty() && t[0] == '-') return std::nullopt;
  }
  int32_t v = 0;
  const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // An empty rest (a lone "+"), trailing characters or a value outside the int32 range all give no
  // value.
  if (t.empty() || ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

std::string Limpa(const std::string& pTexto, int Tamanho_Maximo, bool pUpperCase) {
  std::u32string s = Utf8ToCodePoints(pTexto);
  for (char32_t& c : s) {
    if (pUpperCase && c >= U'a' && c <= U'z') c -= 0x20;
    c = LimpaChar(c);
  }
  // The cut counts code points and happens before trimming, so the result can be shorter than
  // Tamanho_Maximo. Zero or less means no limit.
  if (Tamanho_Maximo > 0 && s.size() > static_cast<size_t>(Tamanho_Maximo))
    s.resize(static_cast<size_t>(Tamanho_Maximo));
  return CodePointsToUtf8(TrimCodePoints(std::move(s)));
}

std::string Split(const std::string& valor, char caracter, int index) {
  // Fields are 1-based: Split("a;b;c", ';', 2) gives "b". The last field runs to the end of the
  // text. An index below 1 or past the last field gives "".
  if (index < 1) return {};
  size_t start = 0;
  for (int field = 1; field < index; ++field) {
    const size_t sep = valor.find(caracter, start);
    if (sep == std::string::npos) return {};
    start = sep + 1;
  }
  const size_t end = valor.find(caracter, start);
  return valor.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

Variant IIF(const Variant& pCondicao, const Variant& pVerdadeiro, const Variant& pFalso) {
  return pCondicao.AsBoolean() ? pVerdadeiro : pFalso;
}

double detail::ArredondarDecimal(double pNumero, int pCasas) {
  if (!std::isfinite(pNumero)) return pNumero;
  const size_t places = static_cast<size_t>(std::max(pCasas, 0));
  TDecimalText d = ToDecimalText(pNumero);
  if (d.Fraction.size() > places) {
    // Example: 2.675 reads as "2.67500000000000", so the fraction is "675". The '5' at index 2
    // rounds "267" up to "268", giving 2.68. Only the digits of the magnitude are used, so ties go
    // away from zero.
    const bool up = d.Fraction[places] >= '5';
    d.Fraction.resize(places);
    if (up) {
      std::string digits = d.Integer + d.Fraction;
      // A carry out of every digit adds a leading '1': 9.995 to 2 places turns "999" into "000"
      // and then "1000", which splits into 10 and "00".
      if (IncrementDigits(digits)) digits.insert(digits.begin(), '1');
      d.Integer = digits.substr(0, digits.size() - places);
      d.Fraction = digits.substr(digits.size() - places);
    }
  }
  return FromDecimalText(d);
}

namespace {

std::string DecimaisPorTexto(double pValor, int pCasas) {
  // Adding 0.0 and the zero test keep a negative zero from printing as "-0.00".
  const double v = detail::ArredondarDecimal(pValor, pCasas) + 0.0;
  return fmt::format("{:.{}f}", v == 0 ? 0.0 : v, pCasas);
}

}  // namespace

std::string FormatarDecimais(double pValor, int pCasas) {
  // The rounding of ArredondarDecimal worked on the digits of its 15-significant-digit
  // form. While the result has at most 15 digits, the double it parses back to is within
  // a tenth of the last place of it, so fmt would print exactly these digits; longer
  // results (and the odd values) take the round trip.
  constexpr uint64_t kLimite = 1'000'000'000'000'000;  // 10^15
  if (!std::isfinite(pValor) || pCasas < 0 || pCasas > 15) return DecimaisPorTexto(pValor, pCasas);
  char e[32];
  // Correctly rounded, as fmt's "{:.14e}" that ArredondarDecimal reads.
  const char* fim =
      std::to_chars(e, e + sizeof e, std::fabs(pValor), std::chars_format::scientific, 14).ptr;
  // "d.dddddddddddddde+XX": digit k (0 to 14) weighs 10^(expoente - k).
  int expoente = 0;
  // In "d.dddddddddddddde+XX" the sign is at index 17 and the exponent digits run from index 18 to
  // the end.
  const char* pe = e + 18;
  for (; pe < fim; ++pe) expoente = expoente * 10 + (*pe - '0');
  if (e[17] == '-') expoente = -expoente;
  const auto digito = [&](int k) { return k == 0 ? e[0] - '0' : e[k + 1] - '0'; };
  const int ultimo = expoente + pCasas;  // the digit of the last place kept
  if (ultimo >= 15) return DecimaisPorTexto(pValor, pCasas);
  uint64_t n = 0;
  // n holds every digit down to the last kept place, so it equals the result times 10^pCasas.
  // Example: 2.675 to 2 places has ultimo 2 and n = 267; the next digit is 5, so n becomes 268 and
  // prints as "2.68".
  for (int k = 0; k <= ultimo; ++k) n = n * 10 + static_cast<uint64_t>(digito(k));
  const int seguinte = ultimo + 1;
  // When the kept places end above the first digit, ultimo is negative and n stays 0. Only a next
  // digit at index 0 can then round up: 0.005 to 2 places gives "0.01", while 0.0005 gives "0.00".
  if (seguinte >= 0 && seguinte < 15 && digito(seguinte) >= 5) ++n;
  if (n >= kLimite) return DecimaisPorTexto(pValor, pCasas);

  char texto[40];
  char* fimTexto = texto + sizeof texto;
  char* p = fimTexto;
  for (int i = 0; i < pCasas; ++i) {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  if (pCasas > 0) *--p = '.';
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  // The minus sign is left off when every digit is zero, so -0.001 to 2 places prints "0.00".
  const bool zero = std::all_of(p, fimTexto, [](char c) { return c == '0' || c == '.'; });
  if (std::signbit(pValor) && !zero) *--p = '-';
  return std::string(p, fimTexto);
}

double FM(double NUMERO, uint8_t CASADEC) {
  // Adds 0.0000001 before rounding. Example: 2.0049999 to 2 places becomes 2.005 and then 2.01.
  return detail::ArredondarDecimal(NUMERO + 0.0000001, CASADEC);
}

double TruncVal(double Value, int Casas) {
  if (!std::isfinite(Value)) return Value;
  TDecimalText d = ToDecimalText(Value);
  const size_t places = static_cast<size_t>(std::max(Casas, 0));
  // Cuts fraction digits past Casas without rounding, which moves either sign toward zero: -1.239
  // to 2 places gives -1.23. A value with no extra digits comes back unchanged.
  if (d.Fraction.size() <= places) return Value;
  d.Fraction.resize(places);
  return FromDecimalText(d);
}

void ListarArquivos(const std::string& diretorioInicial, const std::string& mascara,
                    std::vector<std::string>& listtemp2, bool pCaminhoCompleto, bool pRecursivo) {
  std::string folder = diretorioInicial;
  // A '/' is added when missing so that ListFolder can append names directly.
  if (folder.empty() || folder.back() != '/') folder += '/';
  ListFolder(folder, Utf8ToCodePoints(mascara), listtemp2, pCaminhoCompleto, pRecursivo);
}

namespace {

// A child starts with no signal blocked and every signal at its default (this process
// blocks the stop signals for its own thread), plus pFlags (a session or a group of its own).
void AtributosDoFilho(posix_spawnattr_t& pAttr, int pFlags) {
  posix_spawnattr_init(&pAttr);
  sigset_t noSignals, allSignals;
  sigemptyset(&noSignals);
  sigfillset(&allSignals);
  posix_spawnattr_setflags(
      &pAttr, static_cast<short>(pFlags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  // Group 0 makes the child's group id equal to its pid, which lets KillGroupAndReap reach the
  // whole group through -pid.
  if (pFlags & POSIX_SPAWN_SETPGROUP) posix_spawnattr_setpgroup(&pAttr, 0);
  posix_spawnattr_setsigmask(&pAttr, &noSignals);
  posix_spawnattr_setsigdefault(&pAttr, &allSignals);
}

}  // namespace

void IniciarDesanexado(const std::vector<std::string>& pArgumentos) {
  if (pArgumentos.empty() || pArgumentos[0].empty())
    throw Exception("Nenhum programa informado para executar");
  const std::string& program = pArgumentos[0];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                     fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attr;
  // A session of its own separates the child from this process's group and terminal.
  AtributosDoFilho(attr, POSIX_SPAWN_SETSID);
  std::vector<char*> argv;
  for (const auto& arg : pArgumentos) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn uses the path exactly as given, with no PATH search, unlike the posix_spawnp call
  // in GetDosOutput.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0)
    throw Exception("Não foi possível executar " + Quoted(program) + ": " +
                    std::generic_category().message(rc));
  // Nobody waits for its outcome; this only keeps it from lingering as a zombie.
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::string GetDosOutput(const std::vector<std::string>& CommandLine, const std::string& Work,
                         std::chrono::milliseconds pTempoLimite) {
  using Clock = std::chrono::steady_clock;
  if (CommandLine.empty() || CommandLine[0].empty())
    throw Exception("Nenhum programa informado para executar");
  const std::string& program = CommandLine[0];
  if (!Work.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(Work, ec))
      throw Exception("Pasta de trabalho não encontrada: " + Work);
  }

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    throw Exception("Não foi possível executar " + Quoted(program) + ": " +
                    std::generic_category().message(errno));

  // Output and error share the pipe; the copies made by dup2 survive exec, the pipe's own
  // ends do not (O_CLOEXEC), so no other child started meanwhile keeps the pipe open.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  if (!Work.empty()) posix_spawn_file_actions_addchdir_np(&actions, Work.c_str());

  // A process group of its own, so the time limit also ends what the program started.
  posix_spawnattr_t attr;
  AtributosDoFilho(attr, POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  argv.reserve(CommandLine.size() + 1);
  for (const auto& arg : CommandLine) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent closes its write end at once; otherwise read would never see end of file after the
  // child closes its copies.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    throw Exception("Não foi possível executar " + Quoted(program) + ": " +
                    std::generic_category().message(rc));
  }

  // A zero or negative limit expires on the first pass, so the child is killed before anything is
  // read.
  const auto deadline = Clock::now() + pTempoLimite;

  std::string output;
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      close(fds[0]);
      KillGroupAndReap(pid);
      throw TimeLimitError(program, pTempoLimite);
    }
    pollfd pfd{fds[0], POLLIN, 0};
    // Each poll waits at most one second, so the deadline is checked at least that often. A poll
    // error other than EINTR stops reading and moves on to waiting.
    const int ready = poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero bytes means every holder of the write end has closed it, the child and anything it
    // started.
    if (got <= 0) break;
    output.append(buffer, static_cast<size_t>(got));
  }
  close(fds[0]);

  // The output has ended; the program may still be running.
  for (;;) {
    int status = 0;
    // WNOHANG plus a 5 ms sleep keeps the deadline in force while the program runs on after
    // closing its output. The exit status is not examined.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    if (Clock::now() >= deadline) {
      KillGroupAndReap(pid);
      throw TimeLimitError(program, pTempoLimite);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return output;
}

bool DebugAtivo() {
  std::error_code erro;
  // An error while checking counts as no file.
  return std::filesystem::exists(std::filesystem::path(ProgramFolder()) / "Debug.txt", erro);
}

namespace {

void EscreverTrace(const std::string& pMsg, bool pMascarar) {
  static std::mutex traceMutex;
  const std::filesystem::path path = std::filesystem::path(ProgramFolder()) / "Debug.txt";
  std::lock_guard lock(traceMutex);
  // The file is never created here, so tracing stays off until it exists. The mutex keeps lines
  // from concurrent threads whole.
  if (!std::filesystem::exists(path)) return;
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (!out) throw Exception("Não foi possível gravar em " + path.string());
  out << "[" << FormatDateTime("DD/MM/YYYY - hh:mm:ss:zzz", Now()) << "]: ";
  // UTF-8 whatever a platform answered (a Latin-1 error page), as the task log keeps it.
  if (pMascarar)
    out << TextoLimitado(
        pMsg, [](std::string_view pParte) { return MascararSegredos(TextoUtf8(pParte)); });
  else
    out << TextoUtf8(pMsg);
  out << "\r\n";
  // The stream is checked again after writing, so a failed write raises Exception just as a failed
  // open does.
  if (!out) throw Exception("Não foi possível gravar em " + path.string());
}

}  // namespace

void DebugTXT(const std::string& pMsg) { EscreverTrace(pMsg, true); }

void DebugTXTMascarado(const std::string& pMsg) { EscreverTrace(pMsg, false); }
