#pragma once

#include <exception>
#include <map>
#include <memory>
#include <string>

#include "common/uVariant.h"
#include "data/uDBTypes.h"
#include "data/uDataPacket.h"
#include "data/uSQLDriver.h"
#include "data/uSQLParams.h"

class TDBConnection;
class TClientDataSet;

// One SQL text with its named parameters (":NAME") and their values. Every value is
// bound when the text runs, never written into it.
class ICommand {
public:
  virtual ~ICommand() = default;

  virtual std::string GetCommandText() const = 0;
  virtual void SetCommandText(const std::string& pValue) = 0;
  // Rows affected.
  virtual int ExecuteCommand() = 0;
  // The whole result, in memory.
  virtual TDataPacket ExecuteReader() = 0;
  // The result row by row as it is fetched, none of it held: for long results read into
  // objects. What pRow raises ends the read and reaches the caller as it came.
  virtual void ExecuteEach(const TRowHandler& pRow) = 0;
  // An editable dataset on the command's connection whose changes go back to the
  // database, located as pUpdateMode says. The caller sets its text and owns it.
  virtual std::unique_ptr<TClientDataSet> GetClientDataSet(TUpdateMode pUpdateMode) = 0;

  // Names match without regard to case; values are kept when the text changes.
  virtual void SetParam(const std::string& pName, const Variant& pValue) = 0;
  virtual void ClearParams() = 0;
};

class TDBCommand final : public ICommand {
public:
  explicit TDBCommand(TDBConnection* AConn);

  std::string GetCommandText() const override { return FCommandText; }
  void SetCommandText(const std::string& pValue) override;
  int ExecuteCommand() override;
  // As ExecuteCommand, for a caller that needs no count of the rows touched: asking the
  // count costs a round trip on some servers.
  void ExecuteWithoutCount();
  TDataPacket ExecuteReader() override;
  void ExecuteEach(const TRowHandler& pRow) override;
  std::unique_ptr<TClientDataSet> GetClientDataSet(TUpdateMode pUpdateMode) override;
  void SetParam(const std::string& pName, const Variant& pValue) override;
  void ClearParams() override { FParams.clear(); }

  // The text with positional markers and the values in marker order; raises when a
  // parameter of the text has no value.
  TSQLStatement BuildStatement() const;

private:
  [[noreturn]] void FalhaDeLeitura(const std::exception& pErro) const;

  std::string FCommandText;
  std::shared_ptr<const TParsedSQL> FParsed;
  TDBConnection* FConn;  // not owned
  std::map<std::string, Variant> FParams;
};
