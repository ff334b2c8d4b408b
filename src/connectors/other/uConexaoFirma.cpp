/*
 * Reads a store's connection settings from PARAMETROS_LOJAS into a connection parameter object,
 * which CriarConexaoFirma turns into a DbExpress connection. GravarLinhaFirma works on any
 * connection: it writes one row, keyed by a single column, through a client dataset, either
 * inserting it or editing the row that is already there.
 */
#include "connectors/other/uConexaoFirma.h"

#include <optional>
#include <vector>

#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uMascaraSegredos.h"
#include "common/uTextoAscii.h"
#include "common/uVariant.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"

namespace {

// The match ignores ASCII case, so "firebird" gives tbFirebird. An empty or unknown name gives
// tbNull.
TTypeBase TipoDaBase(const std::string& pSGBD) {
  const std::string s = UpperAscii(pSGBD);
  if (s == "MYSQL") return TTypeBase::tbMySQL;
  if (s == "FIREBIRD") return TTypeBase::tbFirebird;
  if (s == "MSSQL") return TTypeBase::tbMSSQL;
  if (s == "ORACLE") return TTypeBase::tbOracle;
  if (s == "ODBC") return TTypeBase::tbODBC;
  return TTypeBase::tbNull;
}

}  // namespace

IConnectionParameterPtr ParametrosConexaoFirma(TDBConnection& pConnectionLojaVirtual, int pIDLoja) {
  // The store id is one of two constants, never outside input.
  TDBCommand cmd(&pConnectionLojaVirtual);
  cmd.SetCommandText("Select PARNAME, PARVALUE From PARAMETROS_LOJAS Where IDLoja = " +
                     std::to_string(pIDLoja));
  std::vector<std::pair<std::string, std::string>> pares;
  for (const auto& row : cmd.ExecuteReader().Rows)
    pares.emplace_back(row[0].AsString(), row[1].AsString());
  // Looks a parameter up by name, ignoring ASCII case. When a name repeats, the first row wins,
  // and a name with no row gives "".
  const auto valor = [&](const char* pNome) {
    for (const auto& [nome, v] : pares)
      if (SameTextAscii(nome, pNome)) return v;
    return std::string();
  };

  auto p = std::make_shared<TDBConnectionParameter>();
  p->SetHost(valor("HOST"));
  p->SetUser(valor("USERNAME"));
  p->SetPassword(valor("PASSWORD"));
  p->SetDataBase(valor("DATABASE"));
  // A blank PORT leaves the port unset. " 3306 " sets 3306, and "33a" raises naming the store.
  const std::string porta = SemBrancos(valor("PORT"));
  if (!porta.empty()) {
    const std::optional<int32_t> numero = InteiroSemBrancos(porta);
    if (!numero)
      throw Exception("O parâmetro PORT da loja " + std::to_string(pIDLoja) +
                      " não é um número inteiro: " + porta);
    p->SetPort(*numero);
  }
  p->SetTypeBase(TipoDaBase(valor("SGBD")));
  // The password is passed to RegistrarSegredo before the parameters leave this function.
  RegistrarSegredo(p->GetPassword());
  return p;
}

std::unique_ptr<TDBConnection> CriarConexaoFirma(TDBConnection& pConnectionLojaVirtual,
                                                 int pIDLoja) {
  return std::make_unique<TDBConnection>(TDriver::DbExpress,
                                         ParametrosConexaoFirma(pConnectionLojaVirtual, pIDLoja));
}

// Returns false only when the select finds no row and pSoExistente is set. Otherwise it appends a
// row or edits the found one, lets pPreencher fill it, then posts and applies the change. With
// upWhereKeyOnly, the update locates the row by pColunaChave alone.
bool GravarLinhaFirma(TDBConnection& pConn, const std::string& pSelect,
                      const std::string& pParametro, const Variant& pChave,
                      const std::string& pTabela, const std::string& pColunaChave,
                      const std::function<void(TClientDataSet&)>& pPreencher, bool pSoExistente) {
  TDBCommand cmd(&pConn);
  const std::unique_ptr<TClientDataSet> cds = cmd.GetClientDataSet(TUpdateMode::upWhereKeyOnly);
  cds->SetCommandText(pSelect);
  cds->SetParam(pParametro, pChave);
  cds->SetUpdateTable(pTabela);
  cds->SetKeyFields(pColunaChave);
  cds->Open();
  if (cds->IsEmpty()) {
    if (pSoExistente) return false;
    cds->Append();
  } else {
    cds->Edit();
  }
  pPreencher(*cds);
  cds->Post();
  cds->ApplyUpdates(0);
  return true;
}
