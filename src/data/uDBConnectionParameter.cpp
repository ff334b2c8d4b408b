/*
 * Builds a TDBConnectionParameter from kind, host, database, credentials and charset in one call;
 * the date formats and the port keep their defaults.
 */
#include "data/uDBConnectionParameter.h"

IConnectionParameterPtr MakeConnectionParameter(TTypeBase pTypeBase, const std::string& pHost,
                                                const std::string& pDataBase,
                                                const std::string& pUser,
                                                const std::string& pPassword,
                                                const std::string& pCharSet) {
  auto p = std::make_shared<TDBConnectionParameter>();
  p->SetTypeBase(pTypeBase);
  p->SetHost(pHost);
  p->SetDataBase(pDataBase);
  p->SetUser(pUser);
  p->SetPassword(pPassword);
  p->SetCharSet(pCharSet);
  return p;
}
