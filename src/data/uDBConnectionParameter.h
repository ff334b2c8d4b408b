/*
 * Holds the settings a connection is built from: kind, host, database, credentials, port, date and
 * time formats, and charset. IConnectionParameter is the interface the builders read;
 * TDBConnectionParameter stores each value in a field, with plain getters and setters. Instances
 * are shared through IConnectionParameterPtr, so a change made through one holder is seen by every
 * other. Until SetTypeBase is called the kind is tbNull, which the connection code refuses with
 * its "configure the kind" error. No value is checked when it is set.
 */
#pragma once

#include <memory>
#include <string>

#include "data/uDBTypes.h"

// Where and how to connect.
class IConnectionParameter {
public:
  virtual ~IConnectionParameter() = default;

  virtual std::string GetUser() const = 0;
  virtual void SetUser(const std::string& pValue) = 0;
  virtual std::string GetPassword() const = 0;
  virtual void SetPassword(const std::string& pValue) = 0;
  virtual std::string GetHost() const = 0;
  virtual void SetHost(const std::string& pValue) = 0;
  virtual std::string GetDataBase() const = 0;
  virtual void SetDataBase(const std::string& pValue) = 0;
  virtual TTypeBase GetTypeBase() const = 0;
  virtual void SetTypeBase(TTypeBase pValue) = 0;
  virtual std::string getDateFormat() const = 0;
  virtual void setDateFormat(const std::string& pValue) = 0;
  virtual std::string getTimeFormat() const = 0;
  virtual void setTimeFormat(const std::string& pValue) = 0;
  virtual std::string getDateTimeFormat() const = 0;
  virtual void setDateTimeFormat(const std::string& pValue) = 0;
  virtual int getPort() const = 0;
  virtual void SetPort(int pValue) = 0;
  // The connection character set; empty means the kind's default (UTF-8 text).
  virtual std::string GetCharSet() const = 0;
  virtual void SetCharSet(const std::string& pValue) = 0;
};

using IConnectionParameterPtr = std::shared_ptr<IConnectionParameter>;

// Plain storage with no locking; a connection guards only its own pointer to this object, not the
// fields.
class TDBConnectionParameter final : public IConnectionParameter {
public:
  std::string GetUser() const override { return FUser; }
  void SetUser(const std::string& pValue) override { FUser = pValue; }
  std::string GetPassword() const override { return FPassword; }
  void SetPassword(const std::string& pValue) override { FPassword = pValue; }
  std::string GetHost() const override { return FHost; }
  void SetHost(const std::string& pValue) override { FHost = pValue; }
  std::string GetDataBase() const override { return FDataBase; }
  void SetDataBase(const std::string& pValue) override { FDataBase = pValue; }
  TTypeBase GetTypeBase() const override { return FTypeBase; }
  void SetTypeBase(TTypeBase pValue) override { FTypeBase = pValue; }
  std::string getDateFormat() const override { return FDateFormat; }
  void setDateFormat(const std::string& pValue) override { FDateFormat = pValue; }
  std::string getTimeFormat() const override { return FTimeFormat; }
  void setTimeFormat(const std::string& pValue) override { FTimeFormat = pValue; }
  std::string getDateTimeFormat() const override { return FDateTimeFormat; }
  void setDateTimeFormat(const std::string& pValue) override { FDateTimeFormat = pValue; }
  int getPort() const override { return FPort; }
  void SetPort(int pValue) override { FPort = pValue; }
  std::string GetCharSet() const override { return FCharSet; }
  void SetCharSet(const std::string& pValue) override { FCharSet = pValue; }

private:
  std::string FUser, FPassword, FHost, FDataBase;
  // tbNull until set, so a parameter built without a kind cannot open a connection.
  TTypeBase FTypeBase = TTypeBase::tbNull;
  std::string FDateFormat, FTimeFormat, FDateTimeFormat;
  // 0 until set.
  int FPort = 0;
  // Empty by default, which the Firebird builder reads as "leave the driver's default".
  std::string FCharSet;
};

// Settings in one call, for code that builds them from a configuration.
IConnectionParameterPtr MakeConnectionParameter(TTypeBase pTypeBase, const std::string& pHost,
                                                const std::string& pDataBase,
                                                const std::string& pUser,
                                                const std::string& pPassword,
                                                const std::string& pCharSet = {});
