/*
 * Reads and writes JSON for the record classes. Parse refuses deep nesting and retries text that
 * fails as UTF-8 after TextoUtf8 rewrites it; the readers, the mappers and TBaseData's file form
 * all parse through it. RecordToJSON writes every scalar as a JSON string, and FromJSON reads
 * values through ValueText, so numbers, booleans and dates load whether they arrive as strings or
 * as bare values. FillRecord turns a bad integer into 0 where FromJSON raises. Keys match through
 * SameKey, and ToText and AcrescentarTexto both refuse text that is not UTF-8.
 */
#include "data/uJsonUtil.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>

#include "common/uCharset.h"
#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uTextoAscii.h"
#include "common/uVariant.h"

namespace {

[[noreturn]] void InvalidType() { throw Exception("Tipo de valor JSON inválido"); }

// Strips every byte up to and including the space at both ends, control bytes too; text of blanks
// only gives an empty string.
std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Walks pairs in insertion order and stops at the first key matching without regard to ASCII case,
// so of "id" and "ID" only the earlier counts.
const TJSONValue* FirstMatch(const TJSONValue& pObject, const std::string& pName) {
  if (!pObject.is_object()) return nullptr;
  for (auto it = pObject.begin(); it != pObject.end(); ++it)
    if (TJsonUtil::SameKey(it.key(), pName)) return &it.value();
  return nullptr;
}

// A string's text, or the JSON text of any other value (a number's digits).
std::string ValueText(const TJSONValue& v) {
  // A number gives the digits the writer prints (12 gives "12", 1.5 gives "1.5"); a boolean gives
  // "true" or "false".
  if (v.is_string()) return v.get<std::string>();
  return TJsonUtil::ToText(v);
}

template <class I>
std::optional<I> ParseInt(const std::string& pText) {
  I v = 0;
  const char* first = pText.data();
  const char* last = first + pText.size();
  if (first != last && *first == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, v);
  if (pText.empty() || ec != std::errc() || ptr != last) return std::nullopt;
  return v;
}

template <class I>
I IntOrZero(const std::string& pText) {
  // Text such as "12.5" or "abc", or one out of range, becomes 0 without raising.
  return ParseInt<I>(pText).value_or(0);
}

template <class I>
I IntOrRaise(const std::string& pText) {
  const std::optional<I> v = ParseInt<I>(pText);
  if (!v) throw Exception("'" + pText + "' não é um valor inteiro válido");
  return *v;
}

bool IsDigits(const std::string& s, size_t pos, size_t count) {
  if (pos + count > s.size()) return false;
  for (size_t i = pos; i < pos + count; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// "yyyy-MM-dd", optionally followed by a time (after a blank or 'T').
TDateTime JsonTextToDate(const std::string& pText) {
  // A text of exactly ten characters is a date alone; a longer one needs a blank or 'T' at index
  // 10. IsDigits checks its own bounds, and index 7 is read only once the size is known to be at
  // least 10.
  const bool dateOk = IsDigits(pText, 0, 4) && pText.size() >= 10 && pText[4] == '-' &&
                      IsDigits(pText, 5, 2) && pText[7] == '-' && IsDigits(pText, 8, 2) &&
                      (pText.size() == 10 || pText[10] == ' ' || pText[10] == 'T');
  if (!dateOk) throw Exception("'" + pText + "' não é uma data válida");
  std::string t = pText;
  if (t.size() > 10) t[10] = ' ';
  return StrToDateTimeText(t);
}

std::string DateToJsonText(TDateTime pValue) {
  // A value whose time is midnight writes only the date; otherwise seconds are the finest unit
  // written, a form JsonTextToDate reads back.
  if (TimeOf(pValue).Value == 0) return FormatDateTime("yyyy-mm-dd", pValue);
  return FormatDateTime("yyyy-mm-dd hh:nn:ss", pValue);
}

[[noreturn]] void RaiseProperty(const std::string& pName, const std::exception& e) {
  throw Exception("Erro ao carregar proprieade [" + pName + "] do JSON: " + CR + e.what());
}

int32_t EnumOrdinal(const TPropertyInfo& p, const std::string& pText) {
  // The position in EnumNames is the ordinal; -1 when no name matches, which FromJSON takes as
  // leaving the property unchanged.
  for (size_t i = 0; i < p.EnumNames.size(); ++i)
    if (TJsonUtil::SameKey(p.EnumNames[i], pText)) return static_cast<int32_t>(i);
  return -1;
}

// Whether arrays and objects nest deeper than pLimite, counted outside strings.
bool AninhaAlemDe(const std::string& pText, int pLimite) {
  // Inside a string a backslash skips the next byte, so an escaped quote does not end it and
  // brackets in strings never count. With a limit of 1, "[[1]]" reaches depth 2 at its second '['
  // and returns true at once.
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < pText.size(); ++i) {
    const char c = pText[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > pLimite) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

TJSONValue TJsonUtil::Parse(const std::string& pText) {
  // The depth check runs on the raw text, so even text that would not parse raises here instead of
  // coming back discarded.
  if (AninhaAlemDe(pText, PROFUNDIDADE_MAXIMA))
    throw Exception("JSON com mais de " + std::to_string(PROFUNDIDADE_MAXIMA) +
                    " níveis de aninhamento");
  // With exceptions off and no callback the parser returns a discarded value instead of throwing.
  TJSONValue v = TJSONValue::parse(pText, nullptr, false);
  // A platform that answers in Latin-1 (an error page's message inside its JSON): its strings
  // read as the log stores them (TextoUtf8), so the answer is still read and its item
  // logged on its own.
  if (v.is_discarded())
    if (const std::string utf8 = TextoUtf8(pText); utf8 != pText)
      v = TJSONValue::parse(utf8, nullptr, false);
  return v;
}

bool TJsonUtil::SameKey(const std::string& pA, const std::string& pB) {
  return SameTextAscii(pA, pB);
}

std::string TJsonUtil::ToText(const TJSONValue& pValue) {
  try {
    // Indent -1 gives compact text; ensure_ascii false keeps non-ASCII characters as raw UTF-8,
    // and the strict handler throws on invalid bytes.
    return pValue.dump(-1, ' ', false, TJSONValue::error_handler_t::strict);
  } catch (const nlohmann::json::exception& e) {
    // Text that is not UTF-8 is refused rather than altered.
    throw Exception(std::string("Texto inválido para JSON: ") + e.what());
  }
}

namespace {

// Well-formed UTF-8, the text the strict writer takes.
bool Utf8Valido(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t n = 0;
    // Some lead bytes narrow the second byte: 0xE0 needs at least 0xA0 and 0xF0 at least 0x90,
    // refusing overlong forms; 0xED allows at most 0x9F, refusing surrogates; 0xF4 at most 0x8F,
    // refusing values past U+10FFFF. Leads 0x80 to 0xC1 and above 0xF4 fail outright.
    unsigned char min = 0x80, max = 0xBF;  // bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      n = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2;
      if (b == 0xE0) min = 0xA0;
      if (b == 0xED) max = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3;
      if (b == 0xF0) min = 0x90;
      if (b == 0xF4) max = 0x8F;
    } else {
      return false;
    }
    // Fewer than n bytes after the lead is a cut sequence: a lone 0xC3 as the last byte leaves 1
    // byte with n of 1, so it fails.
    if (s.size() - i <= n) return false;
    const auto segundo = static_cast<unsigned char>(s[i + 1]);
    if (segundo < min || segundo > max) return false;
    for (size_t k = 2; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

void TJsonUtil::AcrescentarTexto(std::string& pDestino, std::string_view pTexto) {
  // Text that is not UTF-8 goes through the writer, for its own message.
  if (!Utf8Valido(pTexto)) {
    pDestino += ToText(TJSONValue(std::string(pTexto)));
    return;
  }
  pDestino += '"';
  // de marks where the bytes not yet copied begin; plain bytes, multibyte sequences included, are
  // appended as one run when an escape or the end is reached.
  size_t de = 0;
  for (size_t i = 0; i < pTexto.size(); ++i) {
    const auto c = static_cast<unsigned char>(pTexto[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    pDestino.append(pTexto.data() + de, i - de);
    de = i + 1;
    switch (c) {
      case '"': pDestino += "\\\""; break;
      case '\\': pDestino += "\\\\"; break;
      case '\b': pDestino += "\\b"; break;
      case '\t': pDestino += "\\t"; break;
      case '\n': pDestino += "\\n"; break;
      case '\f': pDestino += "\\f"; break;
      case '\r': pDestino += "\\r"; break;
      default: {
        constexpr const char* hex = "0123456789abcdef";
        const char u[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        pDestino.append(u, sizeof u);
      }
    }
  }
  pDestino.append(pTexto.data() + de, pTexto.size() - de);
  pDestino += '"';
}

std::optional<TJSONValue> TJsonUtil::StringToJson(const std::string& pText) {
  TJSONValue v = Parse(pText);
  if (v.is_discarded()) return std::nullopt;
  if (!v.is_object()) InvalidType();
  return v;
}

std::optional<TJSONValue> TJsonUtil::StringToJSONArray(const std::string& pText) {
  // Empty text is an empty array before any parsing, whereas StringToJson gives none for it.
  if (pText.empty()) return TJSONValue::array();
  TJSONValue v = Parse(pText);
  if (v.is_discarded()) return std::nullopt;
  if (!v.is_array()) InvalidType();
  return v;
}

const TJSONValue* TJsonUtil::Campo(const TJSONValue& pObject, const std::string& pName) {
  return FirstMatch(pObject, pName);
}

bool TJsonUtil::ExisteCampo(const TJSONValue& pObject, const std::string& pName) {
  return FirstMatch(pObject, pName) != nullptr;
}

std::string TJsonUtil::LerCampo(const TJSONValue& pObject, const std::string& pName, bool pObjeto) {
  const TJSONValue* v = FirstMatch(pObject, pName);
  if (!v) return {};
  // For {"Nome":" x "}, "Nome" gives "x"; with pObjeto true it gives the quoted JSON text, blanks
  // kept.
  if (pObjeto) return ToText(*v);
  if (v->is_string() || v->is_number()) return TrimBlanks(ValueText(*v));
  return {};
}

bool TJsonUtil::LerCampoBoolean(const TJSONValue& pObject, const std::string& pName,
                                bool pDefault) {
  const TJSONValue* v = FirstMatch(pObject, pName);
  if (!v) return pDefault;
  return v->is_boolean() && v->get<bool>();
}

TJSONValue TJsonUtil::RecordToJSON(const TBaseData* pRecord, const TClassInfo& pClass) {
  if (!pRecord) return nullptr;
  TJSONValue result = TJSONValue::object();
  // Booleans, numbers and dates are all written as JSON strings, so a flag appears as "true" in
  // quotes and an integer 7 as "7"; enumerations, streams, records and lists are left out.
  for (const TPropertyInfo& p : pClass.Properties) {
    if (!p.Get) continue;  // child records and lists
    switch (p.Kind) {
      case TPropKind::Boolean:
        result[p.Name] = p.Get(*pRecord).AsBoolean() ? "true" : "false";
        break;
      case TPropKind::DateTime:
        result[p.Name] = DateToJsonText(p.Get(*pRecord).AsDateTime());
        break;
      case TPropKind::Integer:
      case TPropKind::Int64:
      case TPropKind::Double:
      case TPropKind::String: result[p.Name] = p.Get(*pRecord).AsString(); break;
      case TPropKind::Enumeration:
      case TPropKind::MemoryStream:
      case TPropKind::StringStream:
      case TPropKind::Record:
      case TPropKind::List: break;
    }
  }
  return result;
}

void TJsonUtil::FillRecord(const TJSONValue& pObject, TBaseData& pRecord,
                           const TClassInfo& pClass) {
  if (!pObject.is_object()) return;
  for (const TPropertyInfo& p : pClass.Properties) {
    if (!p.Writable()) continue;
    // Every pair is scanned for each property, unlike FirstMatch, so when two keys differ only in
    // case both are applied in turn and the later one stays. A null leaves the property as it was.
    for (auto it = pObject.begin(); it != pObject.end(); ++it) {
      const TJSONValue& v = it.value();
      if (v.is_null() || !SameKey(it.key(), p.Name)) continue;
      try {
        switch (p.Kind) {
          case TPropKind::String:
            if (!v.is_string() && !v.is_number()) InvalidType();
            p.Set(pRecord, Variant(ValueText(v)));
            break;
          case TPropKind::Integer: p.Set(pRecord, Variant(IntOrZero<int32_t>(ValueText(v)))); break;
          case TPropKind::Int64:
            // Read as 64 bits so identifiers beyond the 32-bit range survive.
            p.Set(pRecord, Variant(IntOrZero<int64_t>(ValueText(v))));
            break;
          case TPropKind::DateTime: p.Set(pRecord, Variant(JsonTextToDate(ValueText(v)))); break;
          case TPropKind::Double: p.Set(pRecord, Variant(StrToFloatDot(ValueText(v)))); break;
          case TPropKind::Boolean: p.Set(pRecord, Variant(v.is_boolean() && v.get<bool>())); break;
          default: break;
        }
      } catch (const std::exception& e) {
        // Any failure, the invalid-type error included, is raised again naming the property.
        RaiseProperty(p.Name, e);
      }
    }
  }
}

TJSONValue TJsonUtil::ParseObjectOrEmpty(std::istream& pStream) {
  // The whole stream is read; text that does not parse or holds no object gives an empty object,
  // so ParseToObject returns a T with nothing set from JSON.
  const std::string text{std::istreambuf_iterator<char>(pStream), std::istreambuf_iterator<char>()};
  TJSONValue v = Parse(text);
  if (v.is_discarded() || !v.is_object()) return TJSONValue::object();
  return v;
}

// TBaseData's JSON and file form.

nlohmann::ordered_json TBaseData::ToJSON() const {
  return TJsonUtil::RecordToJSON(this, GetClassInfo());
}

bool TBaseData::FromJSON(const nlohmann::ordered_json& pObject) {
  // A non-object is ignored; every path that does not raise returns true.
  if (!pObject.is_object()) return true;
  const TClassInfo& info = GetClassInfo();
  for (auto it = pObject.begin(); it != pObject.end(); ++it) {
    const TJSONValue& v = it.value();
    const TPropertyInfo* p = nullptr;
    // Each pair takes the first property whose name matches; RefCount and null values are never
    // applied.
    for (const TPropertyInfo& candidate : info.Properties)
      if (TJsonUtil::SameKey(candidate.Name, it.key())) {
        p = &candidate;
        break;
      }
    if (!p || p->Name == "RefCount" || v.is_null()) continue;
    try {
      // A child record is filled in place through its getter when the value is an object; it is
      // never replaced.
      if (p->Kind == TPropKind::Record) {
        TBaseData* child = p->GetRecord ? p->GetRecord(*this) : nullptr;
        if (child && v.is_object()) child->FromJSON(v);
        continue;
      }
      if (!p->Writable()) continue;
      const std::string text = ValueText(v);
      switch (p->Kind) {
        // IntOrRaise refuses text such as "12.5", so a bad integer raises here where FillRecord
        // would store 0.
        case TPropKind::Integer: p->Set(*this, Variant(IntOrRaise<int32_t>(text))); break;
        case TPropKind::Int64: p->Set(*this, Variant(IntOrRaise<int64_t>(text))); break;
        case TPropKind::String: p->Set(*this, Variant(text)); break;
        case TPropKind::Double: p->Set(*this, Variant(StrToFloatDot(text))); break;
        // Dates are read from the text ToJSON writes, not as numbers, so a record round-trips.
        case TPropKind::DateTime: p->Set(*this, Variant(JsonTextToDate(text))); break;
        case TPropKind::Boolean:
          // ValueText turns a JSON true into "true", so both a bare boolean and the quoted form
          // RecordToJSON writes set the flag; other text leaves it unchanged.
          if (TJsonUtil::SameKey(text, "true"))
            p->Set(*this, Variant(true));
          else if (TJsonUtil::SameKey(text, "false"))
            p->Set(*this, Variant(false));
          break;
        case TPropKind::Enumeration: {
          const int32_t ordinal = EnumOrdinal(*p, text);
          if (ordinal >= 0) p->Set(*this, Variant(ordinal));
          break;
        }
        default: break;
      }
    } catch (const std::exception& e) {
      RaiseProperty(p->Name, e);
    }
  }
  return true;
}

bool TBaseData::ToFile(const std::string& pPath) const {
  std::ofstream out(pPath, std::ios::binary | std::ios::trunc);
  if (!out) throw Exception("Não foi possível criar o arquivo " + pPath);
  out << TJsonUtil::ToText(ToJSON()) << '\n';
  // Closing flushes the buffer, so a failed write shows only in the state tested after close.
  out.close();
  if (!out) throw Exception("Não foi possível gravar o arquivo " + pPath);
  return true;
}

bool TBaseData::FromFile(const std::string& pPath) {
  std::ifstream in(pPath, std::ios::binary);
  if (!in) throw Exception("Não foi possível abrir o arquivo " + pPath);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto starts = [&](const char* bom, size_t n) { return bytes.compare(0, n, bom, n) == 0; };
  // A leading UTF-8 byte-order mark is dropped, and a UTF-16 one selects conversion to UTF-8 in
  // the byte order named, before parsing.
  if (starts("\xEF\xBB\xBF", 3))
    bytes.erase(0, 3);
  else if (starts("\xFF\xFE", 2))
    bytes = ConvertCharset(bytes.substr(2), "UTF-16LE", "UTF-8");
  else if (starts("\xFE\xFF", 2))
    bytes = ConvertCharset(bytes.substr(2), "UTF-16BE", "UTF-8");
  const TJSONValue v = TJsonUtil::Parse(bytes);
  // Text that does not parse or is not an object returns false without touching the record, while
  // a file that cannot be opened raises.
  if (v.is_discarded() || !v.is_object()) return false;
  return FromJSON(v);
}
