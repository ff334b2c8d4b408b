#include "operations/uOpContaReceberPorCliente.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "common/uFuncoesUteis.h"
#include "data/uClientDataSet.h"
#include "data/uFactorySQL.h"
#include "operations/uConsultaFila.h"
#include "operations/uLeituraDocumentos.h"

TList<TVORNCliente> TOpContaReceberPorCliente::GetClientes() {
  const std::string sql =
      "select c.CliCod, a.*, c.clicgc, c.clinome, c.climarca, c.A5_LOJA_ID, b.ACAO, b.id as "
      "UpLoja_Id, d.B7_LOJAVIRTUAL_ID from cadcli c join up_loja_virtual b on c.clicod = "
      "b.valor_chave and b.tabela = 'DUPREC_CLICOD' left join duprec a on a.clicod = c.clicod "
      "and a.duprpag is null left join CADVEN D on d.VenCOD = a.VenCod where 1=1 and b.AN_AK_ID "
      "= :AN_AK_ID Order By b.id";
  DebugTXT("Select para pegar contas a receber:" + sql);

  std::unique_ptr<TClientDataSet> cds = AbrirFila(*FConnectionVORN, sql, FIDLoja);
  auto linhas = TFactorySQL::LoadList<TDupRec>({}, *FConnectionVORN, cds.get());

  TList<TVORNCliente> clientes;
  std::map<int32_t, TVORNCliente*> porCodigo;
  // A customer queued twice joins each receivable once per queue row: it is sent once.
  std::set<std::pair<int32_t, int32_t>> titulos;
  cds->First();
  for (auto& dupRec : linhas->Items) {
    // The customer's code, store id and queue row, and the salesperson's id, come from
    // their own tables, not from DupRec's columns of the same names that a.* brings first.
    const int32_t cliCod = ValorDaOrigem(*cds, "CADCLI", "CLICOD", "CLICOD").AsInteger();
    const std::string lojaCliente =
        ValorDaOrigem(*cds, "CADCLI", "A5_LOJA_ID", "A5_LOJA_ID").AsString();
    const int32_t upLoja = CampoUpLoja(*cds).AsInteger();
    TVORNCliente*& cliente = porCodigo[cliCod];
    if (!cliente) {
      auto novo = std::make_unique<TVORNCliente>();
      novo->SetCliCod(cliCod);
      novo->SetA5_LOJA_ID(lojaCliente);
      cliente = novo.get();
      clientes.push_back(std::move(novo));
    }
    // One entry for all the customer's rows: its acknowledgement takes each of them, and its
    // log lines name the last.
    cliente->SetUpLoja_Id(std::max(cliente->UpLoja_Id, upLoja));
    cliente->LinhasDaFila.Adicionar(upLoja);
    if (!dupRec->DUPRNUM.empty() && titulos.insert({cliCod, dupRec->DUPRID}).second) {
      dupRec->SetCLICOD(cliCod);
      dupRec->SetACAO(ValorDaOrigem(*cds, "UP_LOJA_VIRTUAL", "ACAO", "ACAO").AsString());
      dupRec->SetUpLoja_Id(upLoja);
      dupRec->Seta5_loja_id(lojaCliente);
      dupRec->SetB7_LOJAVIRTUAL_ID(
          ValorDaOrigem(*cds, "CADVEN", "B7_LOJAVIRTUAL_ID", "B7_LOJAVIRTUAL_ID").AsString());
      cliente->DupRecs->Add(std::move(dupRec));
    }
    cds->Next();
  }
  return clientes;
}
