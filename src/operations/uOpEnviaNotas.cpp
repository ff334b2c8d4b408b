/*
 * Builds the invoices queued for the store. The invoice dataset of TDMNotaFi is opened on both
 * connections and TNotaFi records are loaded from it. Each record then has the dataset positioned
 * on its number to fill in the order's store, its items and, when the fiscal database is open, its
 * authorised XML. Queued deletions follow, built from the queue row alone, so they come after
 * every invoice.
 */
#include "operations/uOpEnviaNotas.h"

#include "common/uFuncoesUteis.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uFactorySQL.h"
#include "operations/uDMNotaFi.h"

namespace {

// The authorised XML of the invoice in the fiscal-document database, or empty. That
// database numbers the invoice by the eight characters after the first of its display
// number.
std::string XmlAutorizado(TDBConnection& pConnectionTarvo, const TNotaFi& pNota) {
  const std::string& display = pNota.notanum_display;
  // A display of "A12345678X" gives "12345678". A display of one character or none gives an empty
  // number.
  const std::string numero = display.size() > 1 ? display.substr(1, 8) : "";
  ICommandPtr cmd = pConnectionTarvo.CreateCommand();
  cmd->SetCommandText(
      " Select FILE_XML From NOTA Where NUMERO  = :NUMERO And   Serie   = :SERIE And   MODELO  = "
      ":MODELO And   ENV_REC = 'E' And   TPAMB   = 1 And   Coalesce(NPROT,'') <> ''");
  cmd->SetParam("NUMERO", numero);
  cmd->SetParam("SERIE", pNota.b_serie);
  cmd->SetParam("MODELO", pNota.b_mod);
  const TDataPacket xml = cmd->ExecuteReader();
  // Without an authorised, sent, production-environment row with a protocol, the invoice gets an
  // empty XML.
  if (xml.RecordCount() == 0) return "";
  return xml.Value(0, "FILE_XML").AsString();
}

}  // namespace

TList<TNotaFi> TOpEnviaNotas::GetNotas() {
  DebugTXT("GetNotas: abrindo as notas da fila da loja " + std::to_string(FIDLoja));
  TDMNotaFi dm;
  dm.setConnectionLoja(*FConnecitonLoja);
  dm.setConection(*FConnectionVORN);
  TClientDataSet& notas = dm.cdsNotaFi();
  notas.SetParam("AN_AK_ID", FIDLoja);
  notas.Open();

  DebugTXT("GetNotas: lendo as notas");
  auto carregadas = TFactorySQL::LoadList<TNotaFi>({}, *FConnectionVORN, &notas);

  DebugTXT(FConnectionTarvo ? "GetNotas: lendo os itens e o XML de cada nota"
                            : "GetNotas: lendo os itens de cada nota, sem o banco do XML");
  TList<TNotaFi> lista;
  for (auto& nota : carregadas->Items) {
    // Items are loaded only after the locate succeeds. An invoice that is not found is still
    // listed, but without B5_AK_ID, items or XML.
    if (notas.Locate("NOTANUM", {Variant(nota->NOTANUM)})) {
      // The store the invoice's order came from has no column of the record: read here.
      nota->B5_AK_ID = notas.FieldByName("B5_AK_ID").AsInteger();
      nota->SetItens(TFactorySQL::LoadList<TNotaPro>({}, *FConnectionVORN, &dm.cdsNotaPro()));
      if (FConnectionTarvo) nota->SetXML_NFE(XmlAutorizado(*FConnectionTarvo, *nota));
    }
    lista.push_back(std::move(nota));
  }

  DebugTXT("GetNotas: lendo as exclusões");
  ICommandPtr cmd = FConnectionVORN->CreateCommand();
  cmd->SetCommandText(
      "Select * From UP_LOJA_VIRTUAL Where TABELA = 'NOTAFI' and ACAO = 'D' and an_ak_id = "
      ":AN_AK_ID");
  cmd->SetParam("AN_AK_ID", FIDLoja);
  const TDataPacket exclusoes = cmd->ExecuteReader();
  for (size_t i = 0; i < exclusoes.RecordCount(); ++i) {
    auto nota = std::make_unique<TNotaFi>();
    // A deletion carries the queue key as its display number and the store-side key as A3_LOJA_ID.
    nota->Setnotanum_display(exclusoes.Value(i, "VALOR_CHAVE").AsString());
    nota->SetACAO("D");
    nota->SetA3_LOJA_ID(exclusoes.Value(i, "VALOR_CHAVE_NA_LOJA").AsString());
    nota->SetUpLoja_Id(exclusoes.Value(i, "ID").AsInteger());
    lista.push_back(std::move(nota));
  }
  DebugTXT("GetNotas: " + std::to_string(lista.size()) + " notas");
  return lista;
}
