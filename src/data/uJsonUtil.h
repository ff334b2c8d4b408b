#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "data/uBaseData.h"
#include "data/uCustomAttributes.h"

// JSON values are nlohmann::ordered_json (TJSONValue): objects keep their keys in insertion
// order, so a record's JSON lists its properties in declaration order. "None" is an empty
// std::optional. Every value returned belongs to the caller.
using TJSONValue = nlohmann::ordered_json;

// The JSON toolbox: record mappers over the class descriptors, and plain readers that match
// keys without regard to ASCII case.
class TJsonUtil {
public:
  TJsonUtil() = delete;

  // Arrays and objects nested deeper than this are refused by every parse below: writing
  // such a value out again recurses once per level.
  static constexpr int PROFUNDIDADE_MAXIMA = 512;

  // Parses one JSON value; a discarded value when the text does not parse. Raises when the
  // text nests deeper than PROFUNDIDADE_MAXIMA. Bytes that are not UTF-8 are read as
  // Windows-1252 (TextoUtf8).
  static TJSONValue Parse(const std::string& pText);

  // Parses one JSON value (UTF-8): none when the text is not exactly one value; an object is
  // returned, any other value raises the invalid-type error. Escapes are left as JSON defines
  // them (no characters are removed before parsing).
  static std::optional<TJSONValue> StringToJson(const std::string& pText);
  // An empty array for empty text; none when the text does not parse; an array is returned,
  // any other value raises the invalid-type error.
  static std::optional<TJSONValue> StringToJSONArray(const std::string& pText);

  static bool ExisteCampo(const TJSONValue& pObject, const std::string& pName);
  // The value of the first pair whose key matches without regard to case; nullptr when none
  // does or pObject is not an object.
  static const TJSONValue* Campo(const TJSONValue& pObject, const std::string& pName);
  // The first matching pair: with pObjeto false its text, trimmed (a string's text, a number's
  // digits, "" for anything else); with pObjeto true its JSON text. "" when no key matches.
  static std::string LerCampo(const TJSONValue& pObject, const std::string& pName,
                              bool pObjeto = false);
  // The default when no key matches; otherwise true only for a JSON true.
  static bool LerCampoBoolean(const TJSONValue& pObject, const std::string& pName, bool pDefault);

  // A JSON null for no object; otherwise one string pair per mapped scalar property of T.
  template <class T>
  static TJSONValue ObjectToJSON(const T* pObject) {
    return RecordToJSON(pObject, T::ClassInfo());
  }
  template <class T>
  static TJSONValue ObjectToJSON(const T& pObject) {
    return RecordToJSON(&pObject, T::ClassInfo());
  }
  template <class T>
  static TJSONValue ListToJSONArray(const TObjectList<T>& pList) {
    TJSONValue result = TJSONValue::array();
    for (const auto& item : pList) result.push_back(RecordToJSON(item.get(), T::ClassInfo()));
    return result;
  }
  template <class T>
  static std::string ObjectToString(const T* pObject) {
    return ToText(ObjectToJSON<T>(pObject));
  }
  template <class T>
  static std::string ObjectToString(const T& pObject) {
    return ToText(ObjectToJSON<T>(pObject));
  }

  // A new T filled from the JSON object the stream holds (no pairs when it holds none).
  // Raises "Erro ao carregar proprieade [...] do JSON: " at the first property that fails.
  template <class T>
  static std::unique_ptr<T> ParseToObject(std::istream& pStream) {
    const TJSONValue object = ParseObjectOrEmpty(pStream);
    auto result = std::make_unique<T>();
    FillRecord(object, *result, T::ClassInfo());
    return result;
  }
  template <class T>
  static std::unique_ptr<T> ParseToObject(const std::string& pText) {
    std::istringstream stream(pText);
    return ParseToObject<T>(stream);
  }

  // A new list with one T per element of the JSON array. Empty text, or text that does not
  // parse, gives an empty list; a value other than an array raises the invalid-type error.
  template <class T>
  static std::unique_ptr<TObjectList<T>> ParceToListObject(const std::string& pText) {
    auto result = std::make_unique<TObjectList<T>>();
    const std::optional<TJSONValue> array = StringToJSONArray(pText);
    if (!array) return result;
    for (const TJSONValue& element : *array) result->Add(ParseToObject<T>(ToText(element)));
    return result;
  }

  // The untyped core of the mappers: the properties are those of pClass.
  static TJSONValue RecordToJSON(const TBaseData* pRecord, const TClassInfo& pClass);
  static void FillRecord(const TJSONValue& pObject, TBaseData& pRecord, const TClassInfo& pClass);
  // Compact JSON text, UTF-8 as it stands.
  static std::string ToText(const TJSONValue& pValue);
  // Appends the JSON string of pTexto, quotes included: what ToText writes for it, and the
  // same error for text that is not UTF-8, without making a JSON value of it.
  static void AcrescentarTexto(std::string& pDestino, std::string_view pTexto);
  // Keys compare with only A-Z lower-cased.
  static bool SameKey(const std::string& pA, const std::string& pB);

private:
  static TJSONValue ParseObjectOrEmpty(std::istream& pStream);
};
