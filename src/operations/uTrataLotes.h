#pragma once

#include <optional>
#include <string>

class TDBConnection;
class TPedido;

// Gives the items of a received order the ERP batches (PROLOTE) they are billed from, the
// soonest expiry first, then by the configured column. Option 2 takes the free stock of the
// batches valid today or later; option 3 the site's share (H7_QLOCALSITE) of those valid
// after today; any other option leaves the items' batch lists as they are. Each item gets
// a list of its own, since copies of an item share theirs; what the batches cannot cover
// is left for the caller to book as pending. Database failures reach the caller.
class TTrataLotes {
public:
  // An empty sort column means QTDE; so does one that is not a PROLOTE column.
  TTrataLotes(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN, int pOpcaoLote,
              const std::string& pOrderBy_Lote_Antigo);

  void PreencheLotes(TPedido& pPedido, int pIDTarefa);

  // Option 2: free = QTDE - H7_QLOCALSITE - H7_QLOCALPDV - H7_QLOCALRESERVA.
  void PreencheLotesMaisAntigos(TPedido& pPedido, int pIDTarefa);
  // Option 3: the site's quantity of batches that also have stock.
  void PreencheLotesMaisAntigosDoSite(TPedido& pPedido, int pIDTarefa);

private:
  void Preencher(TPedido& pPedido, const std::string& pSelecao);
  // The configured column as PROLOTE names it, or QTDE; looked up once.
  const std::string& ColunaDeOrdem();

  TDBConnection& FConnectionLojaVirtual;  // not read: the batches are all in the ERP
  TDBConnection& FConnectionVORN;
  int FOpcaoLote;
  std::string FOrderBy_Lote_Antigo;
  std::optional<std::string> FColunaDeOrdem;
};
