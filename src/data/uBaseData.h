#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct TClassInfo;

// The record contract: a copy, and (with the JSON mapper) a JSON and file form.
class IBaseData {
public:
  virtual ~IBaseData() = default;
  virtual std::unique_ptr<IBaseData> Copy() const = 0;
  virtual nlohmann::ordered_json ToJSON() const = 0;
  virtual bool FromJSON(const nlohmann::ordered_json& pObject) = 0;
  virtual bool ToFile(const std::string& pPath) const = 0;
  virtual bool FromFile(const std::string& pPath) = 0;
};

// Base of the task and of the ERP records. Fields are public for reading and written
// through Set... methods; each class describes its mapping in a TClassInfo.
class TBaseData : public IBaseData {
public:
  TBaseData() = default;
  TBaseData(const TBaseData&) = delete;
  TBaseData& operator=(const TBaseData&) = delete;

  virtual const TClassInfo& GetClassInfo() const = 0;
  static const TClassInfo& ClassInfo();

  // A new record of the same class with every writable property value copied; child
  // records and lists are not copied.
  std::unique_ptr<IBaseData> Copy() const override;
  static std::unique_ptr<TBaseData> NewInstance(const TClassInfo& pClass);

  // The JSON object of the record's own class, as TJsonUtil::ObjectToJSON writes it.
  nlohmann::ordered_json ToJSON() const override;
  // Sets the writable properties named by the pairs (any case); RefCount is never set.
  bool FromJSON(const nlohmann::ordered_json& pObject) override;
  // ToJSON's text as one line plus a line break, UTF-8, replacing the file.
  bool ToFile(const std::string& pPath) const override;
  // Reads the file (a byte-order mark selects the encoding) and applies FromJSON; false
  // when it holds no JSON object.
  bool FromFile(const std::string& pPath) override;

  int32_t IDCopia = 0;
  void SetIDCopia(int32_t pValue) { IDCopia = pValue; }
  // Records have one owner; there is no shared count.
  int32_t RefCount() const { return 0; }
};

// A list of child records held by a property, reachable without knowing the class.
class IRecordList {
public:
  virtual ~IRecordList() = default;
  virtual size_t Count() const = 0;
  virtual TBaseData* Item(size_t pIndex) const = 0;  // may be null (an empty entry)
  virtual void Add(std::unique_ptr<TBaseData> pItem) = 0;
  virtual void Clear() = 0;
};

// The typed lists that operations build and connectors receive: owned entities of one
// class, in order. An empty result is an empty list.
template <class T>
using TList = std::vector<std::unique_ptr<T>>;

// The owning list of records of one class.
template <class T>
class TObjectList final : public IRecordList {
public:
  std::vector<std::unique_ptr<T>> Items;

  size_t Count() const override { return Items.size(); }
  TBaseData* Item(size_t pIndex) const override { return Items.at(pIndex).get(); }
  void Add(std::unique_ptr<TBaseData> pItem) override {
    Items.emplace_back(static_cast<T*>(pItem.release()));
  }
  void Add(std::unique_ptr<T> pItem) { Items.push_back(std::move(pItem)); }
  void Clear() override { Items.clear(); }
  T* operator[](size_t pIndex) const { return Items.at(pIndex).get(); }
  auto begin() const { return Items.begin(); }
  auto end() const { return Items.end(); }
};

// Bytes held by a property mapped to a binary column.
struct TMemoryStream {
  std::vector<uint8_t> Bytes;
  bool operator==(const TMemoryStream&) const = default;
};

// Text held by a property mapped to a typed-binary column.
struct TStringStream {
  std::string DataString;
  bool operator==(const TStringStream&) const = default;
};
