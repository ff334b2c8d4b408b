/*
 * Declares four record classes that the factory tests load and save against. Each class builds its
 * TClassInfo once in a function-local static through a TClassBuilder chain and returns it from
 * GetClassInfo. TTestItem maps plain columns, TTestTag maps its key to a column with a different
 * name, and TTestDetail carries a 64-bit parent id. TTestParent ties the other three together
 * through a one-to-many list, a many-to-many list and a one-to-one child.
 */
#pragma once

#include <memory>
#include <string>

#include "data/uCustomAttributes.h"

// Small record classes for the factory tests, one per mapping feature; their tables are in
// records_schema.sql (TTestSchema::Records).

class TTestItem final : public TBaseData {
public:
  int32_t ID = 0;
  std::string Nome;
  std::string Descr;
  int32_t Qtd = 0;
  double Preco = 0;
  TDate Data;
  bool Ativo = false;
  bool Flag = false;
  std::string Calc;

  void SetID(int32_t v) { ID = v; }
  // Upper-cases what it is given, so loads must go through it.
  void SetNome(const std::string& v) {
    Nome = v;
    for (char& c : Nome) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  void SetDescr(const std::string& v) { Descr = v; }
  void SetQtd(int32_t v) { Qtd = v; }
  void SetPreco(double v) { Preco = v; }
  void SetData(TDate v) { Data = v; }
  void SetAtivo(bool v) { Ativo = v; }
  void SetFlag(bool v) { Flag = v; }
  void SetCalc(const std::string& v) { Calc = v; }

  static const TClassInfo& ClassInfo() {
    // Key, NullIfZero and ReadOnly each come right after the Prop they are written for. Calc is
    // marked read-only, and Inherit takes TBaseData's class info last in the chain.
    static const TClassInfo info =
        TClassBuilder<TTestItem>("TTestItem", "item")
            .Prop("ID", &TTestItem::ID, &TTestItem::SetID, {{"ID", "", TFieldType::ftInteger}})
            .Key()
            .Prop("Nome", &TTestItem::Nome, &TTestItem::SetNome,
                  {{"NOME", "", TFieldType::ftString, false, 40}})
            .NullIfZero()
            .Prop("Descr", &TTestItem::Descr, &TTestItem::SetDescr,
                  {{"DESCR", "", TFieldType::ftString, false, 40}})
            .Prop("Qtd", &TTestItem::Qtd, &TTestItem::SetQtd, {{"QTD", "", TFieldType::ftInteger}})
            .NullIfZero()
            .Prop("Preco", &TTestItem::Preco, &TTestItem::SetPreco,
                  {{"PRECO", "", TFieldType::ftFloat}})
            .NullIfZero()
            .Prop("Data", &TTestItem::Data, &TTestItem::SetData, {{"DATA", "", TFieldType::ftDate}})
            .NullIfZero()
            .Prop("Ativo", &TTestItem::Ativo, &TTestItem::SetAtivo,
                  {{"ATIVO", "", TFieldType::ftBoolean}})
            .NullIfZero()
            .Prop("Flag", &TTestItem::Flag, &TTestItem::SetFlag,
                  {{"FLAG", "", TFieldType::ftBoolean}})
            .Prop("Calc", &TTestItem::Calc, &TTestItem::SetCalc,
                  {{"CALC", "", TFieldType::ftString}})
            .ReadOnly()
            .Inherit(TBaseData::ClassInfo())
            .Build();
    return info;
  }
  // Returns the static info, so every instance shares one TClassInfo.
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};

class TTestTag final : public TBaseData {
public:
  int32_t ID = 0;
  std::string Nome;
  void SetID(int32_t v) { ID = v; }
  void SetNome(const std::string& v) { Nome = v; }
  static const TClassInfo& ClassInfo() {
    static const TClassInfo info =
        TClassBuilder<TTestTag>("TTestTag", "TAG")
            .Prop("ID", &TTestTag::ID, &TTestTag::SetID, {{"TAG_ID", "", TFieldType::ftInteger}})
            .Key()
            .Prop("Nome", &TTestTag::Nome, &TTestTag::SetNome, {{"NOME", "", TFieldType::ftString}})
            .Build();
    return info;
  }
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};

class TTestDetail final : public TBaseData {
public:
  int32_t ID = 0;
  // Held as int64 for the PARENT_ID column, which TTestParent's Detail relation also names,
  // matching the int64 TTestParent::ID.
  int64_t ParentID = 0;
  std::string Info;
  void SetID(int32_t v) { ID = v; }
  void SetParentID(int64_t v) { ParentID = v; }
  void SetInfo(const std::string& v) { Info = v; }
  static const TClassInfo& ClassInfo() {
    static const TClassInfo info =
        TClassBuilder<TTestDetail>("TTestDetail", "DETAIL")
            .Prop("ID", &TTestDetail::ID, &TTestDetail::SetID, {{"ID", "", TFieldType::ftInteger}})
            .Key()
            .Prop("ParentID", &TTestDetail::ParentID, &TTestDetail::SetParentID,
                  {{"PARENT_ID", "", TFieldType::ftLargeint}})
            .Prop("Info", &TTestDetail::Info, &TTestDetail::SetInfo,
                  {{"INFO", "", TFieldType::ftString}})
            .Build();
    return info;
  }
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};

class TTestParent final : public TBaseData {
public:
  int64_t ID = 0;
  std::string Nome;
  std::unique_ptr<TObjectList<TTestItem>> Itens;  // created by the constructor
  std::unique_ptr<TObjectList<TTestTag>> Tags;    // not created: null until loaded
  std::unique_ptr<TTestDetail> Detail;

  // Detail, like Tags, starts null.
  TTestParent() : Itens(std::make_unique<TObjectList<TTestItem>>()) {}

  void SetID(int64_t v) { ID = v; }
  void SetNome(const std::string& v) { Nome = v; }

  static const TClassInfo& ClassInfo() {
    // Each relation gives its kind (1-N, N-N or 1-1), a table name, a column name and the related
    // class's ClassInfo function itself rather than its result, so that related info is only built
    // when the function is called.
    static const TClassInfo info =
        TClassBuilder<TTestParent>("TTestParent", "PARENT")
            .Prop("ID", &TTestParent::ID, &TTestParent::SetID, {{"ID", "", TFieldType::ftLargeint}})
            .Key()
            .Prop("Nome", &TTestParent::Nome, &TTestParent::SetNome,
                  {{"NOME", "", TFieldType::ftString}})
            .List("Itens", &TTestParent::Itens,
                  {TRelationships::tr1N, &TTestItem::ClassInfo, "ITEM", "PARENT_ID"})
            .List("Tags", &TTestParent::Tags,
                  {TRelationships::trNN, &TTestTag::ClassInfo, "PARENT_TAG", "ID"})
            .Child("Detail", &TTestParent::Detail, {},
                   DBRelationInfo{TRelationships::tr11, &TTestDetail::ClassInfo, "DETAIL",
                                  "PARENT_ID"})
            .Build();
    return info;
  }
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
