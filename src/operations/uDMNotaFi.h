#pragma once

// The ERP queries of the invoice sends: the invoices queued for a store with their items
// (invoice send) and the invoices whose access key is queued (access-key send).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDBConnection;
class TClientDataSet;
class TSQLDataSet;
class TDataSetProvider;

// One rule of the TIPO_MOVIMENTO parameter: the movement type of the items it matches.
struct TRegraTipoMovimento {
  enum class TForma {
    Codigo,     // the item's operation code (characters 2 to 4 of NATOPE) equals De
    Faixa,      // that code lies between De and Ate, both included
    Devolucao,  // the item's fiscal operation is a return
  };
  TForma Forma = TForma::Codigo;
  std::string De, Ate;  // three-digit codes
  int32_t Tipo = 0;

  bool operator==(const TRegraTipoMovimento&) const = default;
};

// The rules written in the stored text as CASE branches ("When <condition> Then <type>",
// keywords in any case, any spacing), in order. Raises Exception naming TIPO_MOVIMENTO
// when the text is anything else.
std::vector<TRegraTipoMovimento> LerRegrasTipoMovimento(const std::string& pTexto);

// One module per run. The connections are the caller's and must outlive the module.
class TDMNotaFi {
public:
  TDMNotaFi();
  ~TDMNotaFi();

  TDMNotaFi(const TDMNotaFi&) = delete;
  TDMNotaFi& operator=(const TDMNotaFi&) = delete;

  // Points the queries at the ERP connection; the previous results are closed.
  void setConection(TDBConnection& pConn);
  // Keeps the integration connection and reads the movement rules from it.
  void setConnectionLoja(TDBConnection& pConn);

  // Invoices queued for the store of parameter AN_AK_ID (integer). Raises until
  // setConection has given the ERP connection.
  TClientDataSet& cdsNotaFi();
  // Invoices whose access key is queued for the store of parameter AN_AK_ID (integer).
  TClientDataSet& cdsChaveNFe();
  // The items of the current cdsNotaFi row; each call opens the item query for that row.
  TClientDataSet& cdsNotaPro();

  // Rebuilds the item query from the movement rules; runs before every opening of it.
  void sqlNotaProBeforeOpen();

  const std::string& TipoMovimento() const { return FTipoMovimento; }

private:
  TDBConnection& ConexaoERP() const;

  std::string FTipoMovimento;
  TDBConnection* FConnecitonLoja = nullptr;  // not owned
  TDBConnection* FConexaoERP = nullptr;      // not owned

  std::shared_ptr<TDataSetProvider> dspNotaFi;
  std::unique_ptr<TClientDataSet> FcdsNotaFi;
  std::shared_ptr<TDataSetProvider> dspChaveNFe;
  std::unique_ptr<TClientDataSet> FcdsChaveNFe;
  std::unique_ptr<TSQLDataSet> sqlNotaPro;
  std::unique_ptr<TClientDataSet> FcdsNotaPro;
};
