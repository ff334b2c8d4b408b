#pragma once

#include <functional>
#include <memory>
#include <string>

#include "data/uDBConnectionParameter.h"

class TClientDataSet;
class TDBConnection;
class Variant;

// The firm's own database of a store that writes into it (stores 1 and 2), described by the
// store's parameters HOST, USERNAME, PASSWORD, DATABASE, PORT and SGBD (names in any case).
// SGBD, upper-cased, names the kind: MYSQL, FIREBIRD, MSSQL, ORACLE or ODBC; any other
// value leaves it unset, which the connection layer refuses. A PORT that is not a whole
// number raises before any connection is tried. The password becomes a registered secret.
IConnectionParameterPtr ParametrosConexaoFirma(TDBConnection& pConnectionLojaVirtual, int pIDLoja);
// The connection itself (DbExpress), open; the caller owns it.
std::unique_ptr<TDBConnection> CriarConexaoFirma(TDBConnection& pConnectionLojaVirtual,
                                                 int pIDLoja);

// Writes one row of pTabela in the calling thread's transaction: pSelect (one bound
// parameter, pParametro = pChave) locates it; it is edited when found, else appended,
// unless pSoExistente, which leaves a missing row alone. pPreencher sets the columns; the
// row is posted and applied. Whether a row was written.
bool GravarLinhaFirma(TDBConnection& pConn, const std::string& pSelect,
                      const std::string& pParametro, const Variant& pChave,
                      const std::string& pTabela, const std::string& pColunaChave,
                      const std::function<void(TClientDataSet&)>& pPreencher,
                      bool pSoExistente = false);
