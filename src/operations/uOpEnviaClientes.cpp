/*
 * Loads the customers queued for the store, skipping delete actions, and completes each one. The
 * constructor reads operations 10, 7 and 63 together: an optional price table, an active-only flag
 * and a forced table. GetClientes runs one main query narrowed by those settings. It then walks
 * the dataset rows in step with the loaded list, filling each customer from its own row and
 * loading its six linked lists and its sheet. Customers without CNPJ or region are logged and
 * dropped.
 */
#include "operations/uOpEnviaClientes.h"

#include <optional>

#include "common/uFuncoesUteis.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "model/uFuncoesERP.h"
#include "operations/uConsultaFila.h"

namespace {

constexpr int LojaVORNSmart = 10;
constexpr int MaiorTabelaDePreco = 12;
constexpr const char* CRLF = "\r\n";

}  // namespace

TOpEnivaClientes::TOpEnivaClientes(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
    : TOperacao(&pConnectionVORN, &pConnectionLoja) {
  const TParametrosOperacao p = TParametrosOperacao::Ler(pConnectionLoja, {10, 7, 63});
  FTabela = p.Texto("TABELA_PRECO");
  // A parameter made only of blanks counts as unset, so it adds no table filter.
  if (FTabela.find_first_not_of(" \t\r\n") == std::string::npos) FTabela.clear();
  FSoAtivos = p.SimNao("SOATIVOS", true);
  FTabela_Preco_Forcada = p.Inteiro("TABELA_PRECO_FORCADA", 0);
  // Any value outside 0 to 12 falls back to 0, which forces nothing. Both -1 and 13 become 0.
  if (FTabela_Preco_Forcada < 0 || FTabela_Preco_Forcada > MaiorTabelaDePreco)
    FTabela_Preco_Forcada = 0;
}

TList<TVORNCliente> TOpEnivaClientes::GetClientes() {
  TDBConnection& vorn = *FConnectionVORN;
  std::string sql =
      "select DISTINCT A.*, B.CIDNOME, B.CIDIBGE, BE.CIDNOME AS CIDNOMEENT, C.RAMDESC, D.REGDESC,  "
      "E.CNDDESC, E.D5_LOJAVIRUTAL_ID,  F.CARTIPO, F.D6_LOJA_ID,  (select count(1) from duprec x  "
      " where x.clicod = a.clicod   and x.duprvenc < current_date   and x.duprpag is null) as "
      "qtdVencidos, U.ID as UpLoja_Id from CADCLI A"
      " left join CADCND E on E.CNDCOD = A.CNDCOD left join CADCAR F on F.CARCOD = A.CARCOD join "
      "CADCID B on A.CIDCOD = B.CIDCOD join CADRAM C on A.CLIRAM = C.RAMCOD join up_loja_virtual U "
      "on U.tabela = 'CADCLI' AND U.ACAO <> 'D' AND U.VALOR_CHAVE = A.CLICOD left join CADREG D "
      "on A.REGCOD = D.REGCOD left join CADCID BE on A.CIDCODENT = BE.CIDCOD Where 1=1 and "
      "U.AN_AK_ID = :AN_AK_ID";
  // A price table is a number: " 3" and "03" are table 3. A CLITAB that is not a number
  // matches no numeric table; a table parameter that is not one compares as text.
  const std::optional<int32_t> tabela = InteiroSemBrancos(FTabela);
  // For table 3, a CLITAB of " 03" trims to "03" and casts to 3, so it matches. A CLITAB of "A1"
  // makes the Case yield NULL, which never equals :CLITAB.
  if (tabela)
    sql += " And Case When Trim(A.CLITAB) Similar To '[0-9]+' Then Cast(Trim(A.CLITAB) as "
           "Integer) End = :CLITAB";
  else if (!FTabela.empty())
    sql += " And A.CLITAB = :CLITAB";
  // Store 10 always gets inactive customers too, whatever SOATIVOS says.
  if (FIDLoja != LojaVORNSmart && FSoAtivos) sql += " and A.CLISIT = 'A'";

  DebugTXT("Inicio TFactorySQL.LoadList -> CMD.sql");
  DebugTXT(sql);
  // The rows are not indexed by CLICOD: each entry is completed from its own row, so a
  // customer with two pending queue rows is two entries and cannot make the load fail.
  std::unique_ptr<TClientDataSet> cds;
  std::unique_ptr<TObjectList<TVORNCliente>> carregados;
  // A failure to open or load the list is logged with the full select attached, and the method
  // returns an empty list instead of raising.
  try {
    cds = TFactorySQL::getClientDataSet(vorn);
    cds->SetCommandText(sql);
    cds->SetParam("AN_AK_ID", FIDLoja);
    if (tabela)
      cds->SetParam("CLITAB", *tabela);
    else if (!FTabela.empty())
      cds->SetParam("CLITAB", FTabela);
    cds->Open();
    carregados = TFactorySQL::LoadList<TVORNCliente>({}, vorn, cds.get());
  } catch (const std::exception& e) {
    const std::string mensagem = e.what();
    const std::string linha = "Erro (" + mensagem + ") ao executar o select -> " + sql;
    DebugTXT(linha);
    const TStringStream anexo{linha};
    GravaLog(*FConnecitonLoja, false, FIDTarefa, "Erro ao selecionar dados -> " + mensagem, &anexo);
    return {};
  }
  DebugTXT("Fim TFactorySQL.LoadList (" + std::to_string(carregados->Count()) + " registros)");
  DebugTXT("Inicio Loop preencher última e maior compra");

  // The completions only read: one transaction for all of them, and each statement
  // prepared once, instead of one of each per customer and list. Not when the task log
  // shares the connection, so a failure's line stays.
  const TStatementReuse reuso{FConnectionVORN};
  std::optional<TTransacao> leitura;
  if (FConnectionVORN != FConnecitonLoja) leitura.emplace(vorn);
  // Rows are flagged instead of erased in the loop, so index i keeps pointing at the customer
  // built from the dataset's current row.
  std::vector<bool> remover(carregados->Count(), false);
  cds->First();
  // Item i is paired with the dataset's i-th row, and both advance together on each step.
  for (size_t i = 0; i < carregados->Count(); ++i, cds->Next()) {
    TVORNCliente& cliente = *carregados->Items[i];
    const std::string codigo = std::to_string(cliente.CliCod);
    try {
      Completar(cliente, *cds);
      // CNPJ is checked first, so a customer missing both CNPJ and region is logged only for its
      // CNPJ.
      if (cliente.CliCGC.empty()) {
        GravaLog(*FConnecitonLoja, false, FIDTarefa,
                 "Cliente [" + codigo + "] favor informar o CNPJ");
        remover[i] = true;
      } else if (cliente.RegCod <= 0) {
        GravaLog(*FConnecitonLoja, false, FIDTarefa,
                 "Cliente [" + codigo + "] favor informar a Região");
        remover[i] = true;
      } else {
        cliente.SetFicha(GetFicha(cliente.CliCod));
      }
    } catch (const std::exception& e) {
      GravaLog(*FConnecitonLoja, false, FIDTarefa, "CLICOD = [" + codigo + "] -> " + e.what());
    }
  }

  // Commits only after every completion has read, and only when the read transaction was opened.
  if (leitura) leitura->Commit();
  DebugTXT("antes de deletar os indices sobrando");
  TList<TVORNCliente> lista;
  // Kept entries are moved out of carregados. The removed ones stay in it and are freed along with
  // it.
  for (size_t i = 0; i < carregados->Count(); ++i)
    if (!remover[i]) lista.push_back(std::move(carregados->Items[i]));
  DebugTXT("Fim Loop preencher última e maior compra");
  return lista;
}

// When a forced table is set, it replaces CLITAB. The last-purchase date and value are reset to
// empty and 0. The customer is marked inadimplente when QTDVENCIDOS counts at least one unpaid
// receivable that is past due.
void TOpEnivaClientes::Completar(TVORNCliente& pCliente, TClientDataSet& pLinha) {
  TDBConnection& vorn = *FConnectionVORN;
  if (FTabela_Preco_Forcada > 0) pCliente.SetCLITAB(std::to_string(FTabela_Preco_Forcada));
  pCliente.SetUpLoja_Id(CampoUpLoja(pLinha).AsInteger());
  pCliente.SetCIDNOME(pLinha.FieldByName("CIDNOME").AsString());
  pCliente.SetCIDIBGE(pLinha.FieldByName("CIDIBGE").AsInteger());
  pCliente.SetRAMDESC(pLinha.FieldByName("RAMDESC").AsString());
  pCliente.SetRegDescricao(pLinha.FieldByName("REGDESC").AsString());
  pCliente.SetCIDNOMEENT(pLinha.FieldByName("CIDNOMEENT").AsString());
  pCliente.SetCNDDESC(pLinha.FieldByName("CNDDESC").AsString());
  pCliente.SetD5_LOJAVIRUTAL_ID(pLinha.FieldByName("D5_LOJAVIRUTAL_ID").AsString());
  pCliente.SetCARTIPO(pLinha.FieldByName("CARTIPO").AsString());
  pCliente.SetCARTEIRA_ID_LOJA(pLinha.FieldByName("D6_LOJA_ID").AsString());
  pCliente.SetDataUltimaCompra(TDate());
  pCliente.SetValorUltimaCompra(0);
  pCliente.Setinadimplente(pLinha.FieldByName("QTDVENCIDOS").AsInteger() > 0);

  const int32_t codigo = pCliente.CliCod;
  // Each linked list is its own query keyed by CLICOD, so every customer costs six statements plus
  // the one for its sheet.
  pCliente.SetListaDeContatos(CarregarLista<TVORNClienteContato>(
      vorn, "Select * From CADCLICONTATO Where X5_CLICOD = :CLICOD", "CLICOD", codigo));
  pCliente.SetListaDeCarteiras(CarregarLista<TVORNClienteCarteira>(
      vorn, "Select * From CARCLI Where R2_CLICOD = :CLICOD", "CLICOD", codigo));
  pCliente.SetListaDeCondicaoDePagamentos(CarregarLista<TVORNClienteCondicaoDePagamento>(
      vorn, "Select * From CNDCLI Where DW_CLICOD = :CLICOD", "CLICOD", codigo));
  pCliente.SetListaDeGrupos(CarregarLista<TVORNClienteGrupo>(
      vorn, "Select * From GRUCLI Where R1_CLICOD = :CLICOD", "CLICOD", codigo));
  pCliente.SetListaDeVendedores(CarregarLista<TVORNClienteVendedor>(
      vorn,
      "Select  a.VenCod, a.CliCod, a.Q5_Id, b.b7_redad2i From VENCLI a Join CadVen b on "
      "a.vencod = b.vencod Where CLICOD = :CLICOD",
      "CLICOD", codigo));
  pCliente.SetListaDeFabricantes(CarregarLista<TVORNClienteFabricante>(
      vorn, "Select * From CLIFAB Where CLICOD = :CLICOD", "CLICOD", codigo));
}

// Builds one block per CadFicha row, in FICCONTR order, with FICCOD bound to the customer code.
// Each block is "Ficha <n>", a blank line, each non-empty FICOCUR1 to FICOCUR10 on its own line,
// then a blank line. For example, a single row with FICCONTR 2 and only FICOCUR1 "x" gives "Ficha
// 2\r\n\r\nx\r\n\r\n".
std::string TOpEnivaClientes::GetFicha(int pCliCod) {
  ICommandPtr cmd = FConnectionVORN->CreateCommand();
  cmd->SetCommandText("Select * From CadFicha Where FICCOD = :FICCOD Order By FICCONTR");
  cmd->SetParam("FICCOD", pCliCod);
  const TDataPacket rows = cmd->ExecuteReader();
  std::string ficha;
  for (size_t i = 0; i < rows.RecordCount(); ++i) {
    ficha += "Ficha " + rows.Value(i, "FICCONTR").AsString() + CRLF + CRLF;
    for (int n = 1; n <= 10; ++n) {
      const std::string ocorrencia = rows.Value(i, "FICOCUR" + std::to_string(n)).AsString();
      if (!ocorrencia.empty()) ficha += ocorrencia + CRLF;
    }
    ficha += CRLF;
  }
  return ficha;
}
