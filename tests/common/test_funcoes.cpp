#include <clocale>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <locale>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/uEd000005.h"
#include "common/uException.h"
#include "common/uFuncoes.h"
#include "common/uFuncoesUteis.h"
#include "common/uMascaraSegredos.h"
#include "common/uTextoAscii.h"
#include "common/uUtf8.h"
#include "support/uTextoTeste.h"

namespace {

// Runs the body under a comma-decimal locale, in C and C++ alike, and restores both.
class TCommaLocale {
public:
  TCommaLocale() : FOldGlobal(std::locale()) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    FOldC = old ? old : "C";
    FOk = std::setlocale(LC_ALL, "pt_BR.UTF-8") != nullptr;
    if (FOk) std::locale::global(std::locale("pt_BR.UTF-8"));
  }
  ~TCommaLocale() {
    std::locale::global(FOldGlobal);
    std::setlocale(LC_ALL, FOldC.c_str());
  }
  bool Ok() const { return FOk; }

private:
  std::locale FOldGlobal;
  std::string FOldC;
  bool FOk = false;
};

// ---- text ----

struct TLimpaCase {
  std::string Text;
  int Max;
  bool Upper;
  std::string Expected;
};

const std::vector<TLimpaCase> kLimpaCases = {
    {"Ação nº 5|x", 0, true, "ACAO N. 5 X"},
    {"  abc", 3, false, "a"},
    {"ação", 0, false, "aCAo"},
    {"Ñandu ñ", 0, true, "ÑANDU ñ"},
    {"linha1\r\nlinha2", 0, true, "LINHA1  LINHA2"},
    {"d'água – 50°", 0, true, "D AGUA   50."},
    {"\xC2\xA0x\xC2\xA0", 0, false, "x"},
    {"ÀÁÂÃÄ ÈÉÊË ÌÍÎÏ ÒÓÔÕÖ ÙÚÛÜ", 0, false, "AAAAA EEEE IIII OOOOO UUUU"},
    {"àáâãä èéêë ìíîï òóôõö ùúûü ç", 0, false, "AAAAA EEEE IIII OOOOO UUUU C"},
    {"ÇÃO", 2, true, "CA"},
    {"1ª 2º", 0, false, "1. 2."},
    {"€ 5 & ß", 0, true, "€ 5 & ß"},
    {"", 0, true, ""},
};

// Names a case by its input in the test list, line breaks spelled out.
std::string Shown(const std::string& pText) {
  std::string out = "\"";
  for (const char c : pText) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return out + "\"";
}

void PrintTo(const TLimpaCase& c, std::ostream* os) {
  *os << Shown(c.Text) << " " << c.Max << (c.Upper ? " upper" : " as is");
}

class LimpaTable : public ::testing::TestWithParam<TLimpaCase> {};

TEST_P(LimpaTable, GivesPlainText) {
  const auto& c = GetParam();
  EXPECT_EQ(Limpa(c.Text, c.Max, c.Upper), c.Expected) << c.Text;
}

INSTANTIATE_TEST_SUITE_P(Funcoes, LimpaTable, ::testing::ValuesIn(kLimpaCases));

struct TCapitalCase {
  std::string Text, Expected;
};

const std::vector<TCapitalCase> kCapitalCases = {
    {"  são paulo  ", "São Paulo"},
    {"ÉVORA", "évora"},
    {"JOÃO DA SILVA", "João Da Silva"},
    {"ÁGUA BRANCA", "água Branca"},
    {"a  b", "A  B"},
    {"ŁÓDŹ ÇA", "łódź ça"},
    {"", ""},
};

void PrintTo(const TCapitalCase& c, std::ostream* os) { *os << Shown(c.Text); }

class PrimeiraLetraMaisculaTable : public ::testing::TestWithParam<TCapitalCase> {};

TEST_P(PrimeiraLetraMaisculaTable, CapitalisesAsciiWordStarts) {
  EXPECT_EQ(TUtil::PrimeiraLetraMaiscula(GetParam().Text), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Funcoes, PrimeiraLetraMaisculaTable, ::testing::ValuesIn(kCapitalCases));

// Only ASCII letters change case: the bytes of an accented letter are never touched.
TEST(Funcoes, AsciiCaseLeavesOtherBytesAlone) {
  EXPECT_EQ(UpperAscii("ação_z9[a]"), "AçãO_Z9[A]");
  EXPECT_EQ(LowerAscii("AÇÃO_Z9[A]"), "aÇÃo_z9[a]");
  struct TCase {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Content-Type", "content-type", true},
      {"LOTE", "lote", true},
      {"", "", true},
      {"ação", "AçãO", true},
      {"ção", "ÇÃO", false},
      {"abc", "abcd", false},
      {"a", "b", false},
      {"@", "`", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(SameTextAscii(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(Funcoes, SomenteNumero) {
  EXPECT_EQ(SomenteNumero("(11) 98765-4321"), "11987654321");
  EXPECT_EQ(SomenteNumero("Ação 1º 2,5"), "125");
  EXPECT_EQ(SomenteNumero("٣٤ abc"), "");  // other scripts' digits are not "0" to "9"
  EXPECT_EQ(SomenteNumeroVirgula("R$ -1.234,56+x"), "-1234,56+");
}

TEST(Funcoes, Split) {
  const std::vector<std::string> fields = {"a", "b", "", "d", ""};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(Split("a;b;;d", ';', i), fields[i - 1]) << i;
  EXPECT_EQ(Split("a;b;;d", ';', 0), "");
  EXPECT_EQ(Split("abc", ';', 1), "abc");
  EXPECT_EQ(Split("abc", ';', 2), "");
  EXPECT_EQ(Split("São;Paulo;", ';', 2), "Paulo");
  EXPECT_EQ(Split("São;Paulo;", ';', 3), "");
}

TEST(Funcoes, Quebra) {
  struct TCase {
    std::string Text;
    int AtePos, Expected;
  };
  const std::vector<TCase> cases = {
      {"ab cd ef", 5, 3},
      {"ab cd ef", 8, -1},
      {"ab cd ef", 9, -1},
      {"abcdef", 3, 0},
      {"a b", 0, 0},
      // counted in characters: the blank is the 5th character, the 7th byte
      {"ação é", 5, 5},
      {"ação é", 6, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Quebra(c.Text, c.AtePos), c.Expected) << c.Text << " " << c.AtePos;
}

TEST(Funcoes, IIF) {
  EXPECT_EQ(IIF(true, 1, 2), Variant(1));
  EXPECT_EQ(IIF(0, "a", "b"), Variant("b"));
  EXPECT_EQ(IIF("True", "a", "b"), Variant("a"));
  EXPECT_EQ(IIF(Variant(), "a", "b"), Variant("b"));
}

// ---- numbers ----

struct TNumberCase {
  double Value;
  int Places;
  double Expected;
};

const std::vector<TNumberCase> kFMCases = {
    {1.005, 2, 1.01}, {2.345, 2, 2.35},           {2.344, 2, 2.34},    {0.5, 0, 1},
    {9.995, 2, 10.0}, {123456.785, 2, 123456.79}, {-2.3451, 2, -2.35}, {-2.345, 2, -2.34},
    {1e-9, 2, 0},     {33.33, 2, 33.33},          {99.5, 0, 100},      {1234567.125, 2, 1234567.13},
};

const std::vector<TNumberCase> kTruncCases = {
    {1.999, 2, 1.99}, {1.5, 0, 1},   {-1.999, 2, -1.99},      {5, 2, 5},       {0.1 + 0.2, 1, 0.3},
    {2.675, 2, 2.67}, {1e-20, 2, 0}, {1.23456789, 4, 1.2345}, {1e20, 2, 1e20},
};

void CheckNumbers() {
  for (const auto& c : kFMCases)
    EXPECT_DOUBLE_EQ(FM(c.Value, static_cast<uint8_t>(c.Places)), c.Expected) << c.Value;
  for (const auto& c : kTruncCases)
    EXPECT_DOUBLE_EQ(TruncVal(c.Value, c.Places), c.Expected) << c.Value;
}

TEST(Funcoes, FMAndTruncVal) { CheckNumbers(); }

TEST(Funcoes, FMOfEd000005AddsLess) {
  // 0.14999995 + 1e-7 crosses the half; + 1e-11 does not.
  EXPECT_DOUBLE_EQ(FM(0.14999995, 1), 0.2);
  EXPECT_DOUBLE_EQ(uEd000005::FM(0.14999995, 1), 0.1);
  EXPECT_DOUBLE_EQ(uEd000005::FM(1.005, 2), 1.01);
  EXPECT_DOUBLE_EQ(uEd000005::FM(2.345, 2), 2.35);
}

const struct {
  double Valor;
  const char* Texto;
} kNumerosBR[] = {{1234.5, "1.234,5"}, {0, "0"},           {2, "2"},
                  {0.1235, "0,124"},   {1e6, "1.000.000"}, {-1234.5678, "-1.234,568"},
                  {999.9999, "1.000"}, {-0.0001, "0"}};

TEST(Funcoes, FormatarNumeroBR) {
  for (const auto& c : kNumerosBR) EXPECT_EQ(FormatarNumeroBR(c.Valor), c.Texto) << c.Valor;
}

// Fixed decimals as the platforms' bodies carry them: rounded half away from zero on the
// number as written, never a negative zero, '.' whatever the locale.
const struct {
  double Valor;
  int Casas;
  const char* Texto;
} kDecimais[] = {
    {2.345, 2, "2.35"},
    {1.005, 2, "1.01"},
    {0.125, 2, "0.13"},
    {-0.125, 2, "-0.13"},
    {4.35, 1, "4.4"},
    {0.1 + 0.2, 2, "0.30"},
    {0.5, 0, "1"},
    {2.5, 0, "3"},
    {-1.5, 0, "-2"},
    {-0.0, 2, "0.00"},
    {-0.004, 2, "0.00"},
    {-0.005, 2, "-0.01"},
    {0, 6, "0.000000"},
    {1e-7, 6, "0.000000"},
    {5e-7, 6, "0.000001"},
    {1.0000005, 6, "1.000001"},
    {1234.5, 6, "1234.500000"},
    {2.0005, 3, "2.001"},
    {999.995, 2, "1000.00"},
    {-999.9995, 3, "-1000.000"},
    {100.5, 4, "100.5000"},
    {123456789012.345, 2, "123456789012.35"},
    {99999999999999.9, 0, "100000000000000"},
    {1e15, 2, "1000000000000000.00"},
    {-2.5e20, 0, "-250000000000000000000"},
};

TEST(Funcoes, FormatarDecimais) {
  for (const auto& c : kDecimais)
    EXPECT_EQ(FormatarDecimais(c.Valor, c.Casas), c.Texto) << c.Valor << " " << c.Casas;
}

// The text is the one the rounded value, parsed back, prints as: the same for every value,
// whatever its size, ties and values a hair off them included.
TEST(Funcoes, FormatarDecimaisIsTheTextOfTheRoundedValue) {
  const auto porTexto = [](double pValor, int pCasas) {
    const double v = detail::ArredondarDecimal(pValor, pCasas) + 0.0;
    return fmt::format("{:.{}f}", v == 0 ? 0.0 : v, pCasas);
  };
  uint64_t semente = 0x9E3779B97F4A7C15u;
  const auto proximo = [&] {
    semente ^= semente << 13;
    semente ^= semente >> 7;
    semente ^= semente << 17;
    return semente;
  };
  for (int i = 0; i < 200000; ++i) {
    const int casas = static_cast<int>(proximo() % 10);
    const int escala = static_cast<int>(proximo() % 24) - 8;  // 1e-8 to 1e15
    // Whole units of the last place, half units (ties) and random digits.
    const double unidades = static_cast<double>(proximo() % 2000000) / 2;
    double v = proximo() % 2
                   ? unidades / std::pow(10.0, casas)
                   : static_cast<double>(proximo() % 1000000000) * std::pow(10.0, escala - 9);
    if (proximo() % 4 == 0) v = std::nextafter(v, proximo() % 2 ? 0.0 : 1e300);
    if (proximo() % 2) v = -v;
    ASSERT_EQ(FormatarDecimais(v, casas), porTexto(v, casas))
        << fmt::format("{:.17g} {}", v, casas);
  }
  // Exact ties at the 16th significant digit, which the 15-digit form rounds to even.
  for (int i = 0; i < 20000; ++i) {
    const double inteiro = static_cast<double>(proximo() % 1000000000000000);
    for (const double v : {inteiro + 0.5, inteiro / 10 + 0.25, inteiro / 100 + 0.125})
      for (const int casas : {0, 1, 2, 3})
        ASSERT_EQ(FormatarDecimais(v, casas), porTexto(v, casas))
            << fmt::format("{:.17g} {}", v, casas);
  }
}

TEST(Funcoes, SameResultsUnderACommaDecimalLocale) {
  TCommaLocale locale;
  ASSERT_TRUE(locale.Ok()) << "pt_BR.UTF-8 is not installed";
  CheckNumbers();
  for (const auto& c : kNumerosBR) EXPECT_EQ(FormatarNumeroBR(c.Valor), c.Texto) << c.Valor;
  for (const auto& c : kDecimais) EXPECT_EQ(FormatarDecimais(c.Valor, c.Casas), c.Texto);
  for (const auto& c : kLimpaCases) EXPECT_EQ(Limpa(c.Text, c.Max, c.Upper), c.Expected);
  for (const auto& c : kCapitalCases) EXPECT_EQ(TUtil::PrimeiraLetraMaiscula(c.Text), c.Expected);
}

// ---- files ----

class ListarArquivosTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "varnholt-lista-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    Root = tmpl;
    for (const char* f : {"b.txt", "a.TXT", "c.csv", "ação.txt", "sub/d.txt", "sub.dir/e.txt",
                          "z/y/f.txt", "z/g.csv"}) {
      const auto path = std::filesystem::path(Root) / f;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path) << "x";
    }
  }
  void TearDown() override { std::filesystem::remove_all(Root); }

  std::string Root;
};

TEST_F(ListarArquivosTest, MatchesTheMaskInAnyCase) {
  std::vector<std::string> list = {"já estava"};
  ListarArquivos(Root, "*.txt", list, false, false);
  EXPECT_EQ(list, (std::vector<std::string>{"já estava", "a.TXT", "ação.txt", "b.txt"}));

  list.clear();
  ListarArquivos(Root, "AÇÃO.*", list, false, false);
  EXPECT_EQ(list, std::vector<std::string>{"ação.txt"});

  list.clear();
  ListarArquivos(Root, "?.csv", list, false, false);
  EXPECT_EQ(list, std::vector<std::string>{"c.csv"});
}

TEST_F(ListarArquivosTest, StarListsFoldersToo) {
  std::vector<std::string> list;
  ListarArquivos(Root + "/", "*.*", list, false, false);
  EXPECT_EQ(list, (std::vector<std::string>{"a.TXT", "ação.txt", "b.txt", "c.csv", "sub", "sub.dir",
                                            "z"}));
}

TEST_F(ListarArquivosTest, RecursiveWithFullPaths) {
  const std::string r = Root + "/";
  const std::vector<std::string> expected = {r + "a.TXT",     r + "ação.txt",      r + "b.txt",
                                             r + "sub/d.txt", r + "sub.dir/e.txt", r + "z/y/f.txt"};
  std::vector<std::string> list;
  ListarArquivos(Root, "*.txt", list, true, true);
  EXPECT_EQ(list, expected);

  // The uFuncoes order: the list first, the folder with its separator.
  std::vector<std::string> other;
  ListarArquivos(other, r, "*.txt", true, true);
  EXPECT_EQ(other, expected);
}

TEST_F(ListarArquivosTest, MissingFolderAddsNothing) {
  std::vector<std::string> list;
  EXPECT_NO_THROW(ListarArquivos(Root + "/nao-existe", "*", list, true, true));
  EXPECT_TRUE(list.empty());
}

TEST(InteiroSemBrancos, ReadsAWholeNumberWithBlanksAroundIt) {
  const std::pair<const char*, std::optional<int32_t>> cases[] = {
      {"2", 2},
      {" 2", 2},
      {"2 ", 2},
      {"\t02\r\n", 2},
      {"+7", 7},
      {"-3", -3},
      {" -3 ", -3},
      {"0", 0},
      {"2147483647", 2147483647},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"2 x", std::nullopt},
      {"2 3", std::nullopt},
      {"x", std::nullopt},
      {"+", std::nullopt},
      {"+-3", std::nullopt},
      {"- 3", std::nullopt},
      {"1.5", std::nullopt},
      {"2147483648", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(InteiroSemBrancos(text), expected) << text;
}

// ---- masking ----

TEST(MascararSegredos, MasksSecretValues) {
  struct TCase {
    std::string Text, Expected;
  };
  const std::vector<TCase> cases = {
      {"https://bob:s3cr3t@loja.com/x", "https://bob:***@loja.com/x"},
      {"ftp://bob@loja.com/x", "ftp://bob@loja.com/x"},
      {"http://h/api?user=bob&password=abc&x=1", "http://h/api?user=bob&password=***&x=1"},
      {"GET /v1?apikey=K123&access_token=T9 HTTP/1.1",
       "GET /v1?apikey=***&access_token=*** HTTP/1.1"},
      {"> Authorization: Basic Ym9iOnB3", "> Authorization: ***"},
      {"X-Api-Key: abc\r\nAccept: */*", "X-Api-Key: ***\r\nAccept: */*"},
      {R"({"login":"bob","password":"p\"w","n":1})", R"({"login":"bob","password":"***","n":1})"},
      {R"({"access_token": 12345, "x": 2})", R"({"access_token": ***, "x": 2})"},
      {"<senha>xyz</senha><usuario>bob</usuario>", "<senha>***</senha><usuario>bob</usuario>"},
      {R"(<ns:Password type="t">xyz</ns:Password>)", R"(<ns:Password type="t">***</ns:Password>)"},
      {"client_secret=abc; path=/", "client_secret=***; path=/"},
      {"Erro ao gravar pedido 12: valor inválido", "Erro ao gravar pedido 12: valor inválido"},
      {"Connected to 127.0.0.1 (127.0.0.1) port 8080",
       "Connected to 127.0.0.1 (127.0.0.1) port 8080"},
      {"senha=", "senha="},
  };
  for (const auto& c : cases) EXPECT_EQ(MascararSegredos(c.Text), c.Expected) << c.Text;
}

TEST(MascararSegredos, MasksKnownValuesAnywhere) {
  EXPECT_EQ(MascararSegredos("api/v2/T0K3N/produtos?q=T0K3N", {"T0K3N", ""}),
            "api/v2/***/produtos?q=***");
}

// A known secret echoed back in another spelling is masked all the same; a short one only
// where it stands as a value.
TEST(MascararSegredos, MasksKnownValuesInEveryEncoding) {
  struct TCase {
    std::string Secret, Text, Expected;
  };
  const std::string longo = "chave-Secreta/9+Z ç";
  const std::vector<TCase> cases = {
      {longo, "k=chave-Secreta/9+Z ç;", "k=***;"},
      {longo, "?k=chave-Secreta%2F9%2BZ%20%C3%A7&x", "?k=***&x"},
      {longo, "?k=chave-Secreta%2f9%2bZ+%c3%a7&x", "?k=***&x"},
      {longo, "?k=chave%2DSecreta%2F9%2BZ%20%C3%A7&x", "?k=***&x"},
      {longo, R"({"m":"chave-Secreta\/9+Z \u00e7 inválida"})", R"({"m":"*** inválida"})"},
      {longo, R"({"m":"chave-Secreta\/9+Z \u00E7"})", R"({"m":"***"})"},
      {longo, "xxchave-Secreta/9+Z çyy", "xx***yy"},      // a long secret is masked anywhere
      {longo, "chave-Secreta%2F9", "chave-Secreta%2F9"},  // only part of it
      {"a\"b\\c/d€e", R"({"v":"a\"b\\c\/d\u20ace"})", R"({"v":"***"})"},
      {"x\U0001F600yzabcd", R"("x\ud83d\ude00yzabcd")", R"("***")"},
      {"1234", "senha 1234 recusada", "senha *** recusada"},
      {"1234", "produto 12345 e lote A1234", "produto 12345 e lote A1234"},
      {"1234", "/api/1234/x?p=1234&q=%201234%20", "/api/***/x?p=***&q=%20***%20"},
      {"ab 1", "?p=ab+1&q=xab+1", "?p=***&q=xab+1"},
      {"k1z9", R"({"v":"\nk1z9\n","w":"k1z9\u0041"})", R"({"v":"\n***\n","w":"k1z9\u0041"})"},
      {"%41z", "x=%41z y=Az", "x=*** y=Az"},
      {"%41z", "x=%2541z", "x=***"},
      // percent-encoded twice, split by a line break, HTML's Latin-1 names
      {"Sup3rS3cret!pw", "?m=Sup3rS3cret%2521pw&x", "?m=***&x"},
      {"Sup3rS3cret!pw", "?m=Sup3rS3cret%25%32%31pw", "?m=Sup3rS3cret%25%32%31pw"},
      {"Sup3rS3cret!pw", "<p>Sup3rS3\r\ncret!pw</p>", "<p>***</p>"},
      {"Sup3rS3cret!pw", "a Sup3rS3\ncret!pw b Sup3rS3\rcret!pw", "a *** b ***"},
      {"Sup3rS3cret!pw", "m=Sup3rS3=\r\ncret!pw=\r\n", "m=***=\r\n"},
      {"Sup3rS3cret!pw", "\r\nSup3rS3cret!pw\r\n", "\r\n***\r\n"},
      {"Sup3rS3cret!pw", "Sup3rS3cret!p\r\n", "Sup3rS3cret!p\r\n"},
      {"CaféSecreto42", "<b>Caf&eacute;Secreto42</b> inválido", "<b>***</b> inválido"},
      {"CaféSecreto42", "CAF&Eacute;SECRETO42", "***"},
      {"£5§ab", "preço &pound;5&sect;ab.", "preço ***."},
      // XML/HTML-escaped, as a SOAP fault echoes a password with &<>"'
      {R"(p&<>"'-longo)", "<faultstring>credencial p&amp;&lt;&gt;&quot;&apos;-longo</faultstring>",
       "<faultstring>credencial ***</faultstring>"},
      {R"(p&<>"'-longo)", "<m>p&AMP;&LT;&GT;&QUOT;&APOS;-LONGO</m>", "<m>***</m>"},
      {R"(p&<>"'-longo)", R"(<m>p&amp;<>"'-longo e p&amp;&lt;</m>)", "<m>*** e p&amp;&lt;</m>"},
      // numeric character references, decimal and hexadecimal, of any character
      {longo, "v=&#99;&#104;ave-Secreta&#x2F;9&#X2b;Z&#32;&#231;.", "v=***."},
      {longo, "v=chave-Secreta/9+Z &#xE7;", "v=***"},
      {"1234", "n=&#49;&#50;&#51;&#52; m=&#49;&#50;&#51;&#52;5", "n=*** m=&#49;&#50;&#51;&#52;5"},
      {"1234", "n=&#97;1234", "n=&#97;1234"},  // a letter before, encoded, keeps it a word
      // upper-cased: the whole text, or the hex of its percent codes
      {longo, "ERRO: CHAVE-SECRETA/9+Z Ç INVÁLIDA", "ERRO: *** INVÁLIDA"},
      {longo, "k=CHAVE-SECRETA%2f9%2BZ%20%C3%87", "k=***"},
      {"ab 1", "x AB 1 y", "x *** y"},
      // base64: alone, inside a longer run at each of the three offsets, a Basic pair, and
      // the URL alphabet; the whole run goes
      {longo, "c=Y2hhdmUtU2VjcmV0YS85K1ogw6c=", "c=***"},
      {longo, "x YWNoYXZlLVNlY3JldGEvOStaIMOnIQ== y", "x *** y"},
      {longo, "x YWJjaGF2ZS1TZWNyZXRhLzkrWiDDpyE= y", "x *** y"},
      {longo, "x YWJjY2hhdmUtU2VjcmV0YS85K1ogw6ch y", "x *** y"},
      {"S3nh@-Selvane!", "credenciais bG9qYTY6UzNuaEAtU2VsdmFuZSE= recusadas",
       "credenciais *** recusadas"},
      {"S3nh@-Selvane!", "dTpTM25oQC1TZWx2YW5lIT4-Pj8=", "***"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MascararSegredos(c.Text, {c.Secret}), c.Expected) << c.Secret << " in " << c.Text;
}

// Base64 wrapped over lines, the secret's bytes across a break at every place: the whole
// run goes, and the text around it stays.
TEST(MascararSegredos, FindsASecretInBase64WrappedOverLines) {
  const std::string segredo = "Sup3rS3cret!pw";
  struct TQuebra {
    size_t Colunas;
    std::string Quebra;
  };
  for (const TQuebra& q : std::vector<TQuebra>{{76, "\r\n"}, {64, "\n"}, {76, "\r"}, {75, "=\r\n"}})
    for (size_t antes = 0; antes < 80; ++antes) {
      const std::string b64 = Base64Texto(std::string(antes, 'x') + segredo + std::string(70, 'y'));
      std::string linhas;
      for (size_t i = 0; i < b64.size(); i += q.Colunas)
        linhas += (i ? q.Quebra : "") + b64.substr(i, q.Colunas);
      const std::string texto = "<data>\r\n" + linhas + "\r\n</data>";
      EXPECT_EQ(MascararValoresSecretos(texto, {segredo}), "<data>\r\n***\r\n</data>")
          << q.Colunas << " " << antes;
    }
  // A short line does not join the next: a header's value is not wrapped base64.
  const std::string par = Base64Texto("loja6:" + segredo);
  EXPECT_EQ(MascararValoresSecretos("Authorization: Basic " + par + "\r\nAccept: x", {segredo}),
            "Authorization: Basic ***\r\nAccept: x");
}

// A secret under 4 bytes is masked only as a credential's value: the order numbers and
// amounts of the log stay as they are.
TEST(MascararSegredos, AShortSecretIsMaskedOnlyAsACredentialsValue) {
  struct TCase {
    std::string Text, Expected;
  };
  const std::vector<TCase> cases = {
      {"Pedido 12 importado; total 12,00 em 12 itens",
       "Pedido 12 importado; total 12,00 em 12 itens"},
      {"/api/12/x?q=12&password=12&n=12", "/api/12/x?q=12&password=***&n=12"},
      {R"({"qtd":"12","senha":"12","id":12})", R"({"qtd":"12","senha":"***","id":12})"},
      {R"({"qtd":12,"api_key":12})", R"({"qtd":12,"api_key":***})"},
      {"<qtd>12</qtd><psenha>&#49;2</psenha>", "<qtd>12</qtd><psenha>***</psenha>"},
      {"X-Token: 12\r\nX-Pedido: 12", "X-Token: ***\r\nX-Pedido: 12"},
      {"ftp://loja:12@h/12.csv", "ftp://loja:***@h/12.csv"},
      {"Authorization: Basic " + Base64Texto("loja:12") + "\r\nc=" + Base64Texto("lo:12"),
       "Authorization: Basic ***\r\nc=" + Base64Texto("lo:12")},
      {"password=123&pass=12", "password=123&pass=***"},  // the whole value, not a part
  };
  for (const auto& c : cases)
    EXPECT_EQ(MascararValoresSecretos(c.Text, {"12"}), c.Expected) << c.Text;
  // The same through the full mask, whose named values are masked anyway.
  EXPECT_EQ(MascararSegredos("Pedido 12: total 12,00; senha=12", {"12"}),
            "Pedido 12: total 12,00; senha=***");
}

// Matching takes no path twice: a secret of many backslashes, JSON-escaped into twice as
// many, is found in a long run of them (it took exponential time once).
TEST(MascararSegredos, ABackslashSecretIsMaskedInALongRunOfThem) {
  const std::string segredo = std::string(26, '\\') + "X";
  const std::string semSegredo(64 * 1024, '\\');
  EXPECT_EQ(MascararSegredos(semSegredo, {segredo}), semSegredo);
  const std::string texto = semSegredo + "X" + semSegredo;
  const std::string r = MascararSegredos(texto, {segredo});
  EXPECT_EQ(r.find('X'), std::string::npos);
  EXPECT_EQ(r, std::string(64 * 1024 - 52, '\\') + "***" + semSegredo);
}

// A short password is found inside the base64 of a Basic pair once the pair is registered,
// as the HTTP client does; a short secret alone is never looked for in base64.
TEST(MascararSegredos, RegisteredBasicPairHidesAShortPassword) {
  EXPECT_EQ(MascararSegredos("c=bG9qYTpwdzk=", {"pw9"}), "c=bG9qYTpwdzk=");  // loja:pw9
  RegistrarSegredo("loja:pw9");
  EXPECT_EQ(MascararSegredos("c=bG9qYTpwdzk= d=bG9qYTpwdzk="), "c=*** d=***");
}

// A long text keeps its first part, masked, and a note of its size; a secret across the cut
// shows in no part.
TEST(TextoLimitado, KeepsAMaskedFirstPartAndNotesTheFullSize) {
  const TMascara mascara = [](std::string_view t) { return MascararSegredos(t, {"segredo-9876"}); };
  EXPECT_EQ(TextoLimitado("curto segredo-9876", mascara, 100), "curto ***");
  const std::string grande = std::string(5000, 'a') + "segredo-9876" + std::string(3'000'000, 'b');
  const std::string r = TextoLimitado(grande, mascara, 4096);
  EXPECT_LE(r.size(), 4096u);
  EXPECT_EQ(r.rfind(std::string(3000, 'a'), 0), 0u);
  EXPECT_NE(r.find("[texto truncado: 3005012 bytes no total]"), std::string::npos)
      << r.substr(r.size() - 80);
  for (size_t corte = 4096 - 60; corte < 4096 + 1100; corte += 7) {
    const std::string t = std::string(corte, 'a') + "segredo-9876" + std::string(20000, 'b');
    const std::string limitado = TextoLimitado(t, mascara, 4096);
    ASSERT_LE(limitado.size(), 4096u);
    EXPECT_EQ(limitado.find("segr"), std::string::npos) << corte;
  }
  // Never a UTF-8 character in two.
  std::string cedilhas;
  for (int i = 0; i < 5000; ++i) cedilhas += "ç";
  for (const char32_t c : Utf8ToCodePoints(TextoLimitado(cedilhas, mascara, 3001)))
    EXPECT_FALSE(c >= 0xDC80 && c <= 0xDCFF);
}

// A connector's log and trace text: only the part kept is masked, with a margin as long as
// the longest secret's spellings, so a secret across the cut, in any spelling and of any
// length, shows in no part; a 30 MiB answer is cut first.
TEST(MascararLimitado, MasksTheKeptPartAndEverySecretAcrossTheCut) {
  const auto porcentoDuasVezes = [](const std::string& pTexto) {
    std::string r;
    for (const unsigned char c : pTexto) r += fmt::format("%25{:02X}", c);
    return r;
  };
  const auto entidades = [](const std::string& pTexto) {
    std::string r;
    for (const unsigned char c : pTexto) r += fmt::format("&#{};", c);
    return r;
  };
  const std::string chave = "chave-do-conector-5150";
  std::string longa;  // a token of a few kilobytes
  for (int i = 0; longa.size() < 3000; ++i) longa += fmt::format("tk{:04}", i);
  const struct {
    const char* Caso;
    std::string Grafia;
  } casos[] = {
      {"as such", chave},
      {"percent-encoded twice", porcentoDuasVezes(chave)},
      {"as HTML references", entidades(chave)},
      {"a long token", longa},
      {"a long token percent-encoded twice", porcentoDuasVezes(longa)},
  };
  constexpr size_t maximo = 64 * 1024;
  const std::string dentro = "recusado " + chave + " ";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Ends of the spelling on every side of the cut, a few bytes apart.
    for (size_t antes = 1; antes < c.Grafia.size() + 40; antes += 1 + c.Grafia.size() / 9) {
      std::string t = dentro + std::string(maximo - antes - dentro.size(), 'x') + c.Grafia;
      t.resize(30 * 1024 * 1024, 'y');
      const std::string r = MascararLimitado(t, {chave, longa}, maximo);
      ASSERT_LE(r.size(), maximo);
      EXPECT_EQ(r.rfind("recusado *** xxx", 0), 0u);
      EXPECT_NE(r.find("[texto truncado: 31457280 bytes no total]"), std::string::npos);
      // Not even 8 bytes of the secret's spelling next to the filler.
      EXPECT_EQ(r.find("x" + c.Grafia.substr(0, 8)), std::string::npos) << antes;
    }
  }
  // A registered secret is given the same margin in every other bounded text.
  RegistrarSegredo(longa);
  const std::string t = std::string(maximo - 100, 'x') + longa + std::string(maximo, 'y');
  const std::string r = TextoLimitado(t, [](std::string_view p) { return MascararSegredos(p); });
  EXPECT_EQ(r.find("xtk00"), std::string::npos);
}

}  // namespace
