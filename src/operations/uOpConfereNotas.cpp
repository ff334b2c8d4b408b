/*
 * Lists the invoices the store should check. The constructor reads the day window DIAS from
 * operation 20's parameters, 0 when absent. GetNotas then selects invoices that have an access
 * key, were issued by salespersons with B7_ENVIA_WEB 'S' and are dated on or after the cutoff,
 * ordered by display number.
 */
#include "operations/uOpConfereNotas.h"

#include "common/uFuncoesUteis.h"
#include "data/uClientDataSet.h"
#include "data/uDBConnection.h"
#include "data/uFactorySQL.h"
#include "operations/uConsultaFila.h"

TOpConfereNotas::TOpConfereNotas(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
    : TOperacao(&pConnectionVORN, &pConnectionLoja) {
  FDias = TParametrosOperacao::Ler(pConnectionLoja, 20).Inteiro("DIAS", 0);
}

TList<TNotaFi> TOpConfereNotas::GetNotas() {
  // The cutoff is the ERP server's date less FDias. With FDias 0 only today's invoices qualify;
  // with 7, a run on the 10th keeps invoices dated from the 3rd on.
  const TDate desde(FConnectionVORN->getCurrentDate().Value - FDias);
  const std::string sql = "Select notanum_display, b_mod, b_serie\r\n"
                          "From NotaFi A3\r\n"
                          "JOIN PEDRES B5 ON A3.PEDNUM = B5.PEDNUM\r\n"
                          "JOIN CADVEN B7 ON B5.VENCOD = B7.VENCOD\r\n"
                          "where COALESCE(A3.chnfe,'') <> ''\r\n"
                          "AND   B7.B7_ENVIA_WEB = 'S'\r\n"
                          "AND   notadata >= :DATA\r\n"
                          "Order by notanum_display";
  DebugTXT("Select para pegar a lista de notas -> " + sql);
  auto notas = CarregarLista<TNotaFi>(*FConnectionVORN, sql, "DATA", Variant(desde));
  DebugTXT("Quantidade de notas Localizadas dentro do VORNCorp -> " +
           std::to_string(notas->Count()));
  return std::move(notas->Items);
}
