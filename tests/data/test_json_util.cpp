/*
 * These tests cover the reflection-driven JSON conversion. Record classes list their properties
 * through TClassBuilder, and TJsonUtil walks that list to write an object as a JSON object of
 * strings in declaration order, then reads JSON back by matching keys without regard to ASCII
 * case. Helpers fill a sample record, switch the C locale to one with a decimal comma, and read
 * and write temporary files named by process id. The tests check value text forms, parse rules for
 * null, wrong kinds and overflow, messages naming the failing property, the single-field readers,
 * lists, and file round trips with byte order marks.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "data/uJsonUtil.h"

namespace {

// Its names are registered through Enum on TJsonRec. FromJSON matches them without regard to case,
// and an unknown name leaves the field as it was.
enum class TSituacao { siNenhum, siAberto, siFechado };

// TJsonChild is nested in TJsonRec through Child. FromJSON fills it from a nested object, but
// ToFile does not write it.
class TJsonChild final : public TBaseData {
public:
  int32_t Codigo = 0;
  std::string Info;
  void SetCodigo(int32_t v) { Codigo = v; }
  void SetInfo(const std::string& v) { Info = v; }
  // Built once in a function-local static. The Prop calls fix the key order, and Inherit adds the
  // base properties, which the output shows after the class's own keys.
  static const TClassInfo& ClassInfo() {
    static const TClassInfo info = TClassBuilder<TJsonChild>("TJsonChild")
                                       .Prop("Codigo", &TJsonChild::Codigo, &TJsonChild::SetCodigo)
                                       .Prop("Info", &TJsonChild::Info, &TJsonChild::SetInfo)
                                       .Inherit(TBaseData::ClassInfo())
                                       .Build();
    return info;
  }
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};

// TJsonRec covers each property kind. ObjectToJSON's expected text still leaves out Situacao, Blob
// and Child, though all three are registered.
class TJsonRec final : public TBaseData {
public:
  int32_t Id = 0;
  // This non-empty default lets parse tests tell a key that was applied from one that was skipped.
  std::string Nome = "padrao";
  int64_t Big = 0;
  double Preco = 0;
  bool Ativo = false;
  TDate Data;
  TSituacao Situacao = TSituacao::siNenhum;
  TMemoryStream Blob;
  // Allocated on construction, so FromJSON has an object to fill when a "child" key appears.
  std::unique_ptr<TJsonChild> Child = std::make_unique<TJsonChild>();

  void SetId(int32_t v) { Id = v; }
  void SetNome(const std::string& v) { Nome = v; }
  void SetBig(int64_t v) { Big = v; }
  void SetPreco(double v) { Preco = v; }
  void SetAtivo(bool v) { Ativo = v; }
  void SetData(TDate v) { Data = v; }
  void SetSituacao(TSituacao v) { Situacao = v; }
  void SetBlob(const TMemoryStream& v) { Blob = v; }

  static const TClassInfo& ClassInfo() {
    static const TClassInfo info =
        TClassBuilder<TJsonRec>("TJsonRec")
            .Prop("Id", &TJsonRec::Id, &TJsonRec::SetId)
            .Prop("Nome", &TJsonRec::Nome, &TJsonRec::SetNome)
            .Prop("Big", &TJsonRec::Big, &TJsonRec::SetBig)
            .Prop("Preco", &TJsonRec::Preco, &TJsonRec::SetPreco)
            .Prop("Ativo", &TJsonRec::Ativo, &TJsonRec::SetAtivo)
            .Prop("Data", &TJsonRec::Data, &TJsonRec::SetData)
            .Enum("Situacao", &TJsonRec::Situacao, &TJsonRec::SetSituacao,
                  {"siNenhum", "siAberto", "siFechado"})
            .Prop("Blob", &TJsonRec::Blob, &TJsonRec::SetBlob)
            .Child("Child", &TJsonRec::Child)
            .Inherit(TBaseData::ClassInfo())
            .Build();
    return info;
  }
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};

// A transfer class that does not carry the record base's properties.
class TJsonPlain final : public TBaseData {
public:
  std::string Nome;
  void SetNome(const std::string& v) { Nome = v; }
  static const TClassInfo& ClassInfo() {
    static const TClassInfo info = TClassBuilder<TJsonPlain>("TJsonPlain")
                                       .Prop("Nome", &TJsonPlain::Nome, &TJsonPlain::SetNome)
                                       .Build();
    return info;
  }
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};

void FillSample(TJsonRec& r) {
  r.Id = 7;
  r.Nome = "Ana";
  // This value is 2^53 + 1. Written as a string, it comes back exact.
  r.Big = 9007199254740993LL;  // not representable as a double
  r.Preco = 12.5;
  r.Ativo = true;
  r.Data = EncodeDate(2026, 2, 20);
  r.Situacao = TSituacao::siFechado;
  r.Blob.Bytes = {1, 2};
}

// Holds a decimal-comma locale for one scope. It saves the current LC_ALL name as a std::string,
// because the pointer setlocale returns may be overwritten by the next call, and restores that
// name in the destructor. Active is false when the locale is not installed.
class CommaLocale {
public:
  CommaLocale() {
    FOld = std::setlocale(LC_ALL, nullptr);
    FActive = std::setlocale(LC_ALL, "pt_BR.UTF-8") != nullptr;
  }
  ~CommaLocale() { std::setlocale(LC_ALL, FOld.c_str()); }
  bool Active() const { return FActive; }

private:
  std::string FOld;
  bool FActive = false;
};

// The process id in the name keeps test processes that run at the same time from sharing a file.
std::filesystem::path TempFile(const std::string& pName) {
  return std::filesystem::temp_directory_path() /
         ("json_util_" + std::to_string(getpid()) + "_" + pName);
}

// Binary mode keeps bytes such as \r\n unchanged. A missing file reads as an empty string.
std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& p, const std::string& pBytes) {
  // The stream is a temporary, so the bytes are flushed and the file closed by the end of the
  // statement.
  std::ofstream(p, std::ios::binary) << pBytes;
}

}  // namespace

TEST(JsonUtilTest, ObjectToJSONWritesStringsInDeclarationOrderWithTheBaseTail) {
  TJsonRec r;
  FillSample(r);
  const TJSONValue j = TJsonUtil::ObjectToJSON(r);
  EXPECT_EQ(TJsonUtil::ToText(j),
            R"({"Id":"7","Nome":"Ana","Big":"9007199254740993","Preco":"12.5","Ativo":"true",)"
            R"("Data":"2026-02-20","IDCopia":"0","RefCount":"0"})");
  // Every value is a JSON string, numbers and booleans included.
  for (const auto& [key, value] : j.items()) EXPECT_TRUE(value.is_string()) << key;
  EXPECT_EQ(TJsonUtil::ObjectToString(r), TJsonUtil::ToText(j));
  // The JSON value, ObjectToString and the record's own ToJSON must all give the same text.
  EXPECT_EQ(TJsonUtil::ToText(r.ToJSON()), TJsonUtil::ToText(j));
}

TEST(JsonUtilTest, ObjectToJSONValueForms) {
  struct Case {
    double Preco;
    TDate Data;
    bool Ativo;
    const char* PrecoText;
    const char* DataText;
    const char* AtivoText;
  };
  // The default TDate writes as its zero day's date, not as an empty string. Doubles write in
  // their shortest form, so 100 gives "100" and 0.1 gives "0.1".
  const Case cases[] = {
      {100, TDate(), false, "100", "1899-12-30", "false"},
      {0.1, EncodeDate(2026, 2, 20), true, "0.1", "2026-02-20", "true"},
      {1234.5, EncodeDate(2001, 3, 5), false, "1234.5", "2001-03-05", "false"},
  };
  for (const Case& c : cases) {
    TJsonRec r;
    r.Preco = c.Preco;
    r.Data = c.Data;
    r.Ativo = c.Ativo;
    const TJSONValue j = TJsonUtil::ObjectToJSON(r);
    EXPECT_EQ(j["Preco"], c.PrecoText);
    EXPECT_EQ(j["Data"], c.DataText);
    EXPECT_EQ(j["Ativo"], c.AtivoText);
  }
  // A null pointer gives JSON null instead of throwing.
  EXPECT_TRUE(TJsonUtil::ObjectToJSON<TJsonRec>(nullptr).is_null());
  EXPECT_EQ(TJsonUtil::ObjectToString(TJsonPlain()), R"({"Nome":""})");
}

TEST(JsonUtilTest, DecimalPointUnderCommaLocale) {
  CommaLocale locale;
  if (!locale.Active()) GTEST_SKIP() << "pt_BR.UTF-8 not installed";
  TJsonRec r;
  r.Preco = 12.5;
  // Both writing and reading must use a decimal point even while the process locale uses a comma.
  EXPECT_EQ(TJsonUtil::ObjectToJSON(r)["Preco"], "12.5");
  EXPECT_DOUBLE_EQ(TJsonUtil::ParseToObject<TJsonRec>(R"({"Preco":"12.5"})")->Preco, 12.5);
  TJsonRec back;
  back.FromJSON(TJsonUtil::ObjectToJSON(r));
  EXPECT_DOUBLE_EQ(back.Preco, 12.5);
}

TEST(JsonUtilTest, ParseToObjectRules) {
  struct Case {
    const char* Json;
    int32_t Id;
    std::string Nome;
    int64_t Big;
    bool Ativo;
  };
  // Bad input never throws here. An array, text that is not JSON, or a value that cannot convert
  // leaves the field at its default. "3000000000" is above 2147483647, so Id stays 0, while Big
  // keeps all 19 digits of its negative value.
  const Case cases[] = {
      {R"({"ID":"5","NOME":"x"})", 5, "x", 0, false},  // keys in another case
      {R"({"Id":5,"Nome":12})", 5, "12", 0, false},    // numbers give their text
      {R"({"Ativo":"true"})", 0, "padrao", 0, false},  // a string true is not true
      {R"({"Ativo":true})", 0, "padrao", 0, true},
      {R"({"Nome":null,"Id":null})", 0, "padrao", 0, false},  // null keeps the default
      {R"({"Id":"abc"})", 0, "padrao", 0, false},             // not an integer: 0
      {R"({"Id":"3000000000"})", 0, "padrao", 0, false},      // beyond 32 bits: 0
      {R"({"Big":"9007199254740993"})", 0, "padrao", 9007199254740993LL, false},
      {R"({"Big":-9223372036854775807})", 0, "padrao", -9223372036854775807LL, false},
      {R"({"nome":"a","NOME":"b"})", 0, "b", 0, false},  // the last match wins
      {R"([1,2])", 0, "padrao", 0, false},               // not an object: no pairs
      {"not json", 0, "padrao", 0, false},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.Json);
    // The stream overload is used here; the other tests pass std::string.
    const auto r = TJsonUtil::ParseToObject<TJsonRec>(in);
    EXPECT_EQ(r->Id, c.Id) << c.Json;
    EXPECT_EQ(r->Nome, c.Nome) << c.Json;
    EXPECT_EQ(r->Big, c.Big) << c.Json;
    EXPECT_EQ(r->Ativo, c.Ativo) << c.Json;
  }
  // The key is matched without case ("data" fills Data), and a date-only text reads back as that
  // date.
  EXPECT_EQ(TJsonUtil::ParseToObject<TJsonRec>(R"({"data":"2026-02-20"})")->Data,
            EncodeDate(2026, 2, 20));
}

TEST(JsonUtilTest, DateTimesKeepTheirTime) {
  // A date with a time part is written with a space before the time. The parser accepts either a
  // space or 'T' there.
  const TDateTime moment = EncodeDateTime({2026, 2, 20, 13, 45, 10, 0});
  TJsonRec r;
  r.Data = moment;
  EXPECT_EQ(TJsonUtil::ObjectToJSON(r)["Data"], "2026-02-20 13:45:10");
  for (const char* json :
       {R"({"Data":"2026-02-20 13:45:10"})", R"({"Data":"2026-02-20T13:45:10"})"})
    EXPECT_EQ(TJsonUtil::ParseToObject<TJsonRec>(std::string(json))->Data, moment) << json;
  TJsonRec back;
  back.FromJSON(TJsonUtil::ObjectToJSON(r));
  EXPECT_EQ(back.Data, moment);
}

TEST(JsonUtilTest, TextThatIsNotUtf8IsRefused) {
  TJsonPlain r;
  // A lone high byte that does not form UTF-8 makes ObjectToString throw instead of writing it.
  r.Nome = "caf\xE9";
  EXPECT_THROW(TJsonUtil::ObjectToString(r), Exception);
}

// Unlike "abc" for an integer, which quietly gives 0, these rows throw: a date in another layout,
// a decimal comma, and an object for a string. Each message starts with the property's name in
// brackets and a carriage return.
TEST(JsonUtilTest, ParseToObjectFailuresNameTheProperty) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"Data":"20/02/2026"})", "Data"},
      {R"({"Preco":"12,5"})", "Preco"},
      {R"({"Nome":{"a":1}})", "Nome"},
  };
  for (const auto& [json, property] : cases) {
    try {
      TJsonUtil::ParseToObject<TJsonRec>(std::string(json));
      ADD_FAILURE() << json;
    } catch (const Exception& e) {
      const std::string prefix =
          std::string("Erro ao carregar proprieade [") + property + "] do JSON: \r";
      EXPECT_EQ(e.Message().substr(0, prefix.size()), prefix) << e.Message();
    }
  }
}

TEST(JsonUtilTest, EscapedQuotesAndBackslashesStayIntact) {
  const std::string text = R"({"path":"C:\\dir\\","say":"he said \"hi\""})";
  // StringToJson returns an optional that is empty when the text does not parse.
  const auto j = TJsonUtil::StringToJson(text);
  ASSERT_TRUE(j.has_value());
  EXPECT_EQ(TJsonUtil::LerCampo(*j, "path"), "C:\\dir\\");
  EXPECT_EQ(TJsonUtil::LerCampo(*j, "say"), "he said \"hi\"");

  TJsonPlain r;
  // Nome holds backslashes and a quote. Writing it and parsing it back must give the same bytes.
  r.Nome = "a\\\"b\\";
  const auto back = TJsonUtil::ParseToObject<TJsonPlain>(TJsonUtil::ObjectToString(r));
  EXPECT_EQ(back->Nome, r.Nome);
}

TEST(JsonUtilTest, AccentedTextIsKeptAsUtf8) {
  TJsonPlain r;
  r.Nome = "Ação São João";
  const std::string text = TJsonUtil::ObjectToString(r);
  EXPECT_EQ(text, "{\"Nome\":\"Ação São João\"}");
  EXPECT_EQ(TJsonUtil::ParseToObject<TJsonPlain>(text)->Nome, r.Nome);
  EXPECT_EQ(TJsonUtil::LerCampo(*TJsonUtil::StringToJson(R"({"n":"\u00e7"})"), "n"), "ç");
}

TEST(JsonUtilTest, StringToJsonAndArray) {
  // Empty, truncated or trailing text gives an empty optional, but valid JSON that is not an
  // object throws. StringToJSONArray turns "" into an empty array and throws on an object.
  EXPECT_FALSE(TJsonUtil::StringToJson("").has_value());
  EXPECT_FALSE(TJsonUtil::StringToJson("{\"a\":").has_value());
  EXPECT_FALSE(TJsonUtil::StringToJson("{} {}").has_value());
  EXPECT_THROW(TJsonUtil::StringToJson("[1]"), Exception);
  EXPECT_THROW(TJsonUtil::StringToJson("\"x\""), Exception);
  EXPECT_THROW(TJsonUtil::StringToJson("7"), Exception);

  const auto empty = TJsonUtil::StringToJSONArray("");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->is_array());
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(TJsonUtil::StringToJSONArray("[1,\"a\"]")->size(), 2u);
  EXPECT_FALSE(TJsonUtil::StringToJSONArray("[1,").has_value());
  EXPECT_THROW(TJsonUtil::StringToJSONArray("{\"a\":1}"), Exception);
}

TEST(JsonUtilTest, LerCampoExisteCampoAndLerCampoBoolean) {
  const auto j = TJsonUtil::StringToJson(
      R"({"Nome":"  word  ","Qtd":42,"Big":9007199254740993,"Flag":true,"Nada":null,)"
      R"("Obj":{"a":1},"Txt":"true","Nome2":"x","nome2":"y"})");
  ASSERT_TRUE(j.has_value());
  struct Case {
    const char* Key;
    bool Objeto;
    const char* Expected;
  };
  // In plain mode, strings are trimmed, numbers come as their text with all digits kept, and
  // booleans, null, objects and missing keys give "". The object flag gives the value's JSON text
  // instead. With "Nome2" and "nome2" both present, the first one wins here, while ParseToObject
  // keeps the last.
  const Case cases[] = {
      {"NOME", false, "word"},    {"Nome", true, "\"  word  \""},
      {"qtd", false, "42"},       {"Big", false, "9007199254740993"},
      {"Flag", false, ""},        {"Flag", true, "true"},
      {"Nada", false, ""},        {"Obj", false, ""},
      {"obj", true, "{\"a\":1}"}, {"Falta", false, ""},
      {"Falta", true, ""},        {"NOME2", false, "x"},  // the first match
  };
  for (const Case& c : cases)
    EXPECT_EQ(TJsonUtil::LerCampo(*j, c.Key, c.Objeto), c.Expected) << c.Key << c.Objeto;

  EXPECT_TRUE(TJsonUtil::ExisteCampo(*j, "FLAG"));
  // A key whose value is null still counts as present.
  EXPECT_TRUE(TJsonUtil::ExisteCampo(*j, "nada"));
  EXPECT_FALSE(TJsonUtil::ExisteCampo(*j, "Falta"));

  // Only a JSON boolean is read. A string or a number gives false even when the default is true,
  // and only a missing key gives the default.
  EXPECT_TRUE(TJsonUtil::LerCampoBoolean(*j, "flag", false));
  EXPECT_FALSE(TJsonUtil::LerCampoBoolean(*j, "Txt", true));  // a string true is not true
  EXPECT_FALSE(TJsonUtil::LerCampoBoolean(*j, "Qtd", true));
  EXPECT_TRUE(TJsonUtil::LerCampoBoolean(*j, "Falta", true));
  EXPECT_FALSE(TJsonUtil::LerCampoBoolean(*j, "Falta", false));
}

TEST(JsonUtilTest, KeysMatchOnlyAsciiCaseInsensitively) {
  // Only A-Z are folded, so accented bytes must match exactly, and keys of different lengths never
  // match.
  EXPECT_TRUE(TJsonUtil::SameKey("CódigoID", "cóDIGOid"));
  EXPECT_FALSE(TJsonUtil::SameKey("AÇÃO", "ação"));  // only A-Z are folded
  EXPECT_FALSE(TJsonUtil::SameKey("Id", "Ids"));
}

TEST(JsonUtilTest, ListsInOrder) {
  TObjectList<TJsonPlain> list;
  for (const char* n : {"um", "dois"}) {
    auto item = std::make_unique<TJsonPlain>();
    item->Nome = n;
    list.Add(std::move(item));
  }
  // The array keeps list order, and an empty list writes as "[]".
  const TJSONValue array = TJsonUtil::ListToJSONArray(list);
  EXPECT_EQ(TJsonUtil::ToText(array), R"([{"Nome":"um"},{"Nome":"dois"}])");
  EXPECT_EQ(TJsonUtil::ToText(TJsonUtil::ListToJSONArray(TObjectList<TJsonPlain>())), "[]");

  // Empty or truncated text gives an empty list, while an object throws.
  const auto back = TJsonUtil::ParceToListObject<TJsonPlain>(TJsonUtil::ToText(array));
  ASSERT_EQ(back->Count(), 2u);
  EXPECT_EQ((*back)[0]->Nome, "um");
  EXPECT_EQ((*back)[1]->Nome, "dois");
  EXPECT_EQ(TJsonUtil::ParceToListObject<TJsonPlain>("")->Count(), 0u);
  EXPECT_EQ(TJsonUtil::ParceToListObject<TJsonPlain>("[")->Count(), 0u);
  EXPECT_THROW(TJsonUtil::ParceToListObject<TJsonPlain>("{}"), Exception);
}

TEST(JsonUtilTest, FromJSONRules) {
  // FromJSON matches keys without case and accepts the string "TRUE" for a boolean, unlike
  // ParseToObject. IDCopia is read but RefCount keeps 0. A nested object fills Child, and an
  // unknown key is ignored.
  TJsonRec r;
  const auto j = TJsonUtil::StringToJson(
      R"({"id":"9","NOME":"n","big":"9007199254740993","preco":"2.25","ativo":"TRUE",)"
      R"("data":"2026-02-20","situacao":"SIABERTO","RefCount":"5","IDCopia":"3",)"
      R"("child":{"codigo":"4","info":"c"},"Desconhecida":"x"})");
  ASSERT_TRUE(j.has_value());
  EXPECT_TRUE(r.FromJSON(*j));
  EXPECT_EQ(r.Id, 9);
  EXPECT_EQ(r.Nome, "n");
  EXPECT_EQ(r.Big, 9007199254740993LL);
  EXPECT_DOUBLE_EQ(r.Preco, 2.25);
  EXPECT_TRUE(r.Ativo);
  EXPECT_EQ(r.Data, EncodeDate(2026, 2, 20));
  EXPECT_EQ(r.Situacao, TSituacao::siAberto);
  EXPECT_EQ(r.IDCopia, 3);
  EXPECT_EQ(r.RefCount(), 0);
  EXPECT_EQ(r.Child->Codigo, 4);
  EXPECT_EQ(r.Child->Info, "c");

  TJsonRec unknown;
  unknown.Situacao = TSituacao::siFechado;
  // An enum name that matches none of the registered names leaves the value already there.
  unknown.FromJSON(*TJsonUtil::StringToJson(R"({"Situacao":"siOutro"})"));
  EXPECT_EQ(unknown.Situacao, TSituacao::siFechado);
}

TEST(JsonUtilTest, ToFileFromFileRoundTrip) {
  const auto path = TempFile("round.json");
  TJsonRec r;
  FillSample(r);
  r.Nome = "Ação \"x\\\"";
  r.Child->Codigo = 8;
  ASSERT_TRUE(r.ToFile(path.string()));
  const std::string bytes = ReadBytes(path);
  // ToFile writes ObjectToString's text plus one "\n".
  EXPECT_EQ(bytes, TJsonUtil::ObjectToString(r) + "\n");

  TJsonRec back;
  EXPECT_TRUE(back.FromFile(path.string()));
  EXPECT_EQ(back.Id, r.Id);
  EXPECT_EQ(back.Nome, r.Nome);
  EXPECT_EQ(back.Big, r.Big);
  EXPECT_DOUBLE_EQ(back.Preco, r.Preco);
  EXPECT_EQ(back.Ativo, r.Ativo);
  EXPECT_EQ(back.Data, r.Data);
  EXPECT_EQ(back.Child->Codigo, 0);  // child records are not written

  // Replaces the file.
  TJsonPlain small;
  // A second, shorter write replaces the file rather than adding to it.
  ASSERT_TRUE(small.ToFile(path.string()));
  EXPECT_EQ(ReadBytes(path), "{\"Nome\":\"\"}\n");
  std::filesystem::remove(path);
}

TEST(JsonUtilTest, FromFileHonoursByteOrderMark) {
  const auto path = TempFile("bom.json");
  struct Case {
    std::string Bytes;
    bool Result;
    const char* Nome;
  };
  // The lengths are given explicitly so the embedded zero bytes are kept.
  const std::string utf16le("\xFF\xFE{\0\"\0N\0o\0m\0e\0\"\0:\0\"\0\xE7\0\"\0}\0", 26);
  const std::string utf16be("\xFE\xFF\0{\0\"\0N\0o\0m\0e\0\"\0:\0\"\0\xE7\0\"\0}", 26);
  // A UTF-8 mark and a trailing CRLF are accepted, and both UTF-16 orders are read. An array or an
  // empty file returns false and leaves Nome unchanged.
  const Case cases[] = {
      {"\xEF\xBB\xBF{\"Nome\":\"ç\"}\r\n", true, "ç"},
      {"{\"Nome\":\"ç\"}", true, "ç"},
      {utf16le, true, "ç"},
      {utf16be, true, "ç"},
      {"[1]", false, "antes"},
      {"", false, "antes"},
  };
  for (const Case& c : cases) {
    WriteBytes(path, c.Bytes);
    TJsonPlain r;
    r.Nome = "antes";
    EXPECT_EQ(r.FromFile(path.string()), c.Result) << c.Bytes;
    EXPECT_EQ(r.Nome, c.Nome) << c.Bytes;
  }
  std::filesystem::remove(path);
  TJsonPlain r;
  // Once the file has been removed, FromFile throws instead of returning false.
  EXPECT_THROW(r.FromFile(path.string()), Exception);
}
