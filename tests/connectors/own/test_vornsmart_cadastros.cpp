// Store 10's sales master data on VORNSmart (portfolios, payment terms, salespeople with
// their manufacturers, order statuses) and the order status history, through task runs on
// the real Firebird test server and the platform stand-in.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "tasks/uTarefa.h"
#include "uVORNSmartFixture.h"

namespace {

// The platform paths the list sends post to; requests are compared against them exactly.
// FABRICANTES ends in a slash because a salesperson's code is appended to it (FABRICANTES + "12").
// Adding 1 to any of them drops the leading slash when it is joined to plataforma.Endereco().
constexpr const char* CARTEIRAS = "/api/v2/carteira/createorupdatelist";
constexpr const char* CONDICOES = "/api/v2/condicaopgto/createorupdatelist";
constexpr const char* VENDEDORES = "/api/v2/vendedor/createorupdatelist";
constexpr const char* FABRICANTES = "/api/v2/vendedor/associarFabricantes/";
constexpr const char* SITUACOES = "/api/v2/situacaocomplementar/createOrUpdateList";
constexpr const char* LOG_PEDIDO = "/api/v2/pedido/MudarSituacao";

// FALHA_TAREFA starts the closing line of a run that stopped on an error; the send's Falha prefix
// and the reason follow it. FIM_TAREFA starts a normal closing line, which LogDaTarefa shortens to
// "S|0|Fim" so the duration never enters a comparison.
constexpr const char* FALHA_TAREFA = "N|0|Erro ao executar operação: \r\r";
constexpr const char* FIM_TAREFA = "S|0|Fim, Duração de ";

// One input item of a list send: its ERP code, its queue row and how its line starts for a
// failed request and for a refused list.
struct TItem {
  // Codigo is the ERP key that goes out as ERPCodigo. Fila is the item's UP_LOJA_VIRTUAL row id
  // for store 10, and it is also the number in the item's log lines, as in "N|11|...".
  int Codigo, Fila;
  // Both are prefixes: the tests append the failure reason to Falha and the platform's refusal
  // message to Recusa. Only the salespeople's two prefixes differ, because Falha adds a leading
  // label that Recusa lacks.
  std::string Falha, Recusa;
};

// A list send, run by task 100 + its operation.
struct TEnvioLista {
  // Nome labels the scoped traces; Tarefa is the task id registered in SetUp; Tabela is the ERP
  // table named in the queue rows and the source of the codes.
  const char* Nome;
  int Tarefa;
  const char* Caminho;
  const char* Tabela;
  int FilaOutraLoja;    // the same first key queued for store 5
  // Devolvidos builds each returned Id as Prefixo + ERPCodigo, so portfolio 3 gets "CAR-3", which
  // the ERP must then store.
  const char* Prefixo;  // of the ids the stand-in gives
  // The body field that Devolvidos echoes back beside the id, e.g. "Descricao" for portfolios and
  // "Nome" for salespeople.
  const char* CampoNome;
  std::vector<TItem> Itens;
  std::vector<std::string> Sucessos;     // an accepted list's lines, item by item
  std::vector<std::string> Associacoes;  // what follows any list answer that was read
  // nullptr and "" differ here: with "" (payment terms) the run still fails, and its closing line
  // is FALHA_TAREFA followed directly by the reason.
  const char* Falha;  // before the reason in the run's failure line; nullptr: ends normally
  // Only the statuses have false, so the Retorno-tampering cases expect them to acknowledge every
  // item and log no failure.
  bool LeRetorno;     // false: every status sent is acknowledged whatever came back
};

// A function-local static, so it is built once and its entries keep their addresses; Aceita
// captures entries by reference and relies on that. Tests index entries 0 to 3 by position, so the
// order matters.
const std::vector<TEnvioLista>& Envios() {
  static const std::vector<TEnvioLista> envios = {
      {"portfolios",
       112,
       CARTEIRAS,
       "CADCAR",
       19,
       "CAR-",
       "Descricao",
       {{3, 11, "Carteira [BOLETO] -> ", "Carteira [BOLETO] -> "},
        {5, 12, "Carteira [PIX] -> ", "Carteira [PIX] -> "}},
       {"S|0|Carteira [BOLETO] atualzada com sucesso", "S|0|Carteira [PIX] atualzada com sucesso"},
       {},
       nullptr,
       true},
      {"payment terms",
       113,
       CONDICOES,
       "CADCND",
       29,
       "CND-",
       "Descricao",
       {{4, 21, "Condição de pagamento [30/60 DIAS] -> ", "Condição de pagamento [30/60 DIAS] -> "},
        {6, 22, "Condição de pagamento [À VISTA] -> ", "Condição de pagamento [À VISTA] -> "},
        {7, 23, "Condição de pagamento [BOLETO 28] -> ", "Condição de pagamento [BOLETO 28] -> "}},
       {"S|0|Condição de pagamento [30/60 DIAS] atualizada com sucesso",
        "S|0|Condição de pagamento [À VISTA] atualizada com sucesso",
        "S|0|Condição de pagamento [BOLETO 28] atualizada com sucesso"},
       {},
       "",
       true},
      {"salespeople",
       114,
       VENDEDORES,
       "CADVEN",
       39,
       "VEN-",
       "Nome",
       {{12, 31, "Vendedor: Ana Souza\r\n", "Ana Souza\r\n"},
        {15, 32, "Vendedor: Bruno Lima\r\n", "Bruno Lima\r\n"}},
       {"S|0|Vendedor [Ana Souza] atualizado com sucesso",
        "S|0|Vendedor [Bruno Lima] atualizado com sucesso"},
       {"S|31|Associado fabricantes [\"1\",\"2\"] ao vendedor Ana Souza com sucesso",
        "S|32|Associado fabricantes [] ao vendedor Bruno Lima com sucesso"},
       "LvVORNSmart 001 --> ",
       true},
      {"statuses",
       115,
       SITUACOES,
       "CADSIT",
       49,
       "SIT-",
       "Descricao",
       {{3, 41, "Situação complementar do pedido [Em separação] -> ",
         "Situação complementar do pedido [Em separação] -> "},
        {4, 42, "Situação complementar do pedido [Faturado] -> ",
         "Situação complementar do pedido [Faturado] -> "}},
       {"S|41|Situação complementar [Em separação], atualizada com sucesso",
        "S|42|Situação complementar [Faturado], atualizada com sucesso"},
       {},
       "LvVORNSmart 001 --> ",
       false},
  };
  return envios;
}

// The stand-in's Retorno for a list body: per item, its id made from the ERP code.
TJSONValue Devolvidos(const TEnvioLista& pEnvio, const std::string& pCorpo) {
  // Parses the whole sent body as an array. For [{"ERPCodigo":"3",...,"Descricao":"BOLETO"}] it
  // yields [{"Id":"CAR-3","ERPCodigo":"3","Descricao":"BOLETO","UpLoja_Id":0}], one entry per sent
  // item in the body's order. get<std::string> requires ERPCodigo to be a JSON string.
  TJSONValue retorno = TJSONValue::array();
  for (const auto& i : TJSONValue::parse(pCorpo))
    retorno.push_back({{"Id", pEnvio.Prefixo + i["ERPCodigo"].get<std::string>()},
                       {"ERPCodigo", i["ERPCodigo"]},
                       {pEnvio.CampoNome, i[pEnvio.CampoNome]},
                       {"UpLoja_Id", 0}});
  return retorno;
}

// The platform accepting the list; pMudar, when given, spoils its Retorno first.
TGeradorResposta Aceita(const TEnvioLista& pEnvio,
                        std::function<void(TJSONValue&)> pMudar = nullptr) {
  // pEnvio is captured by reference, so it must outlive the route, as the static Envios() entries
  // do; pMudar is captured by copy.
  return [&pEnvio, pMudar](const TRequisicaoRecebida& r) {
    TJSONValue retorno = Devolvidos(pEnvio, r.Corpo);
    // The change comes after the echo, so a case can turn the Retorno into an object, alter one
    // code, drop entries or duplicate them.
    if (pMudar) pMudar(retorno);
    // The success flag and message are fixed, so every ending difference comes from the Retorno
    // alone.
    return TRespostaPlataforma::Json(Envelope(true, "Lista atualizada", retorno));
  };
}

// pLista without the entries of pFora, each of which it must hold.
std::vector<std::string> Sem(std::vector<std::string> pLista,
                             const std::vector<std::string>& pFora) {
  // Removes one occurrence per entry of pFora, the first one found. Sem({"11:-","12:-","19:-"},
  // {"11:-","12:-"}) gives {"19:-"}. An entry that is absent fails the test, but the remaining
  // entries are still removed.
  for (const auto& f : pFora) {
    const auto it = std::find(pLista.begin(), pLista.end(), f);
    EXPECT_NE(it, pLista.end()) << f;
    if (it != pLista.end()) pLista.erase(it);
  }
  return pLista;
}

class VORNSmartCadastros : public TVORNSmartFixture {
protected:
  // Builds one fixed data set per test: rows in each ERP table, queue rows for store 10 and store
  // 5, the tasks, and routes that accept everything.
  void SetUp() override {
    // Runs first so that erp, loja, home and plataforma are ready before anything below uses them.
    TVORNSmartFixture::SetUp();
    std::ofstream(home / "Debug.txt").close();  // traces on

    // Portfolio 8 is never queued and must keep no store id ("8=-"). D6_ENVIA_WEB 'N' on portfolio
    // 5 is expected to go out as "ativo":"false".
    erp.Exec("insert into CADCAR (CARCOD, CARTIPO, D6_ENVIA_WEB) values (3, 'BOLETO', 'S')");
    erp.Exec("insert into CADCAR (CARCOD, CARTIPO, D6_ENVIA_WEB) values (5, 'PIX', 'N')");
    erp.Exec("insert into CADCAR (CARCOD, CARTIPO, D6_ENVIA_WEB) values (8, 'CHEQUE', 'S')");
    // The expected body shows how the columns map: 1234.567 goes out rounded as 1234.57. "Ativo"
    // is "true" only for code 4, where CNDINATIVO is 'N' and D5_ENVIAR_WEB is 'S'. Code 6 is
    // inactive and code 7 is not to be sent, so both go out as "false".
    erp.Exec("insert into CADCND (CNDCOD, CNDDESC, CNDVALMIN, CNDINATIVO, D5_ENVIAR_WEB, "
             "D5_PORCENT_DESCONTO_EMPRESA) values (4, '30/60 DIAS', 1234.567, 'N', 'S', 5)");
    erp.Exec("insert into CADCND (CNDCOD, CNDDESC, CNDVALMIN, CNDINATIVO, D5_ENVIAR_WEB, "
             "D5_PORCENT_DESCONTO_EMPRESA) values (6, 'À VISTA', 0, 'S', 'S', 2.5)");
    // The discount column is left out here, and it must go out as 0.00.
    erp.Exec("insert into CADCND (CNDCOD, CNDDESC, CNDVALMIN, CNDINATIVO, D5_ENVIAR_WEB) values "
             "(7, 'BOLETO 28', 100, 'N', 'N')");
    // Expected mapping: the 'S'/'N' columns become JSON booleans, and PERCDESCT 12.34 on the
    // second salesperson goes out as 12.3.
    erp.Exec("insert into CADVEN (VENCOD, VENNOME, VENTEL1, B7_TRABALHA_SABADO, "
             "B7_TRABALHA_DOMINGO, B7_TABELAS_PRECO, PERCDESCT, B7_VALOR_MINIMO_PEDIDO, "
             "B7_SUPERVISOR, VENATIVO, VENEMAIL) values (12, 'Ana Souza', '4833330000', 'S', "
             "'N', '1,3', 5, 250, 'N', 'S', 'ana@vorn.com.br')");
    erp.Exec("insert into CADVEN (VENCOD, VENNOME, VENTEL1, B7_TRABALHA_SABADO, "
             "B7_TRABALHA_DOMINGO, B7_TABELAS_PRECO, PERCDESCT, B7_VALOR_MINIMO_PEDIDO, "
             "B7_SUPERVISOR, VENATIVO, VENEMAIL) values (15, 'Bruno Lima', '4899990000', 'N', "
             "'S', '2', 12.34, 0, 'S', 'N', 'bruno@vorn.com.br')");
    // Manufacturers 1 and 2 exist; the VENFAB rows below also name 9, which has no CADFAB row, and
    // the association body must list only "1" and "2", in ascending order, although they are
    // inserted as 2, 1, 9.
    erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (1, 'ACME')");
    erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (2, 'Bic')");
    // Ana's manufacturers, one of them no longer registered; Bruno has none.
    for (const char* fab : {"2", "1", "9"})
      erp.Exec(std::string("insert into VENFAB (FABCOD, VENCOD) values (") + fab + ", 12)");
    // K8_COR passes through as is, including a value that is no colour code; the e-mail flags
    // become the strings "true"/"false".
    erp.Exec("insert into CADSIT (SITCOD, SITNOME, SITABREV, K8_EMAIL_CLIENTE, K8_EMAIL_VENDEDOR, "
             "K8_EMAIL_EMPRESA, K8_COR) values (3, 'Em separação', 'ES', 'S', 'N', 'S', "
             "'#00FF00')");
    erp.Exec("insert into CADSIT (SITCOD, SITNOME, SITABREV, K8_EMAIL_CLIENTE, K8_EMAIL_VENDEDOR, "
             "K8_EMAIL_EMPRESA, K8_COR) values (4, 'Faturado', 'FA', 'N', 'S', 'N', 'azul')");

    // Fila queues store 10 rows (Recomecar deletes store 10's rows and requeues with it). Each
    // FilaDe row numbered x9 has the same first key for store 5. Every expected remaining queue
    // keeps it, so a run must touch only its own store's rows.
    Fila(11, "CADCAR", "3");
    Fila(12, "CADCAR", "5");
    FilaDe(19, "CADCAR", "3", "A", 5);
    Fila(21, "CADCND", "4");
    Fila(22, "CADCND", "6");
    Fila(23, "CADCND", "7");
    FilaDe(29, "CADCND", "4", "A", 5);
    Fila(31, "CADVEN", "12");
    Fila(32, "CADVEN", "15");
    FilaDe(39, "CADVEN", "12", "A", 5);
    Fila(41, "CADSIT", "3");
    Fila(42, "CADSIT", "4");
    FilaDe(49, "CADSIT", "3", "A", 5);
    // Tasks 112 to 116 run operations 12 to 16, matching the Tarefa field of each Envios() entry.
    for (const int operacao : {12, 13, 14, 15, 16}) Tarefa(100 + operacao, operacao);

    // Default routes that accept each list. The tests rely on a later Rota or Roteiro for the same
    // path taking over, and Recomecar registers these again to undo that.
    for (const auto& e : Envios()) plataforma.Rota("POST", e.Caminho, Aceita(e));
    // Association routes for both salespeople accept with no Retorno.
    for (const char* vendedor : {"12", "15"})
      plataforma.Rota("POST", FABRICANTES + std::string(vendedor), [](const TRequisicaoRecebida&) {
        return TRespostaPlataforma::Json(Envelope(true, "Fabricantes associados"));
      });
    // Each history entry goes to this single path, one request per entry.
    plataforma.Rota("POST", LOG_PEDIDO, [](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(Envelope(true, "Situação alterada"));
    });
  }

  // A queue row of any action and store.
  void FilaDe(int pId, const std::string& pTabela, const std::string& pChave,
              const std::string& pAcao, int pLoja) {
    // The values are pasted into the SQL text, with pChave quoted, so keys such as "4:108" work as
    // they are.
    erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) values (" +
             std::to_string(pId) + ", '" + pTabela + "', '" + pAcao + "', '" + pChave + "', " +
             std::to_string(pLoja) + ")");
  }
  // The same, as a change the ERP makes while a request is at the platform: through a
  // connection of its own, committed before the answer.
  void FilaDuranteARequisicao(int pId, const std::string& pTabela, const std::string& pChave,
                              const std::string& pAcao) {
    // The insert uses bound parameters and is always for store 10. It is called from inside route
    // handlers, so the row's id lies outside what the run already read, and the run must leave it
    // queued.
    auto c = erp.Connect();
    ICommandPtr cmd = c->CreateCommand();
    cmd->SetCommandText("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) "
                        "values (:ID, :T, :A, :C, 10)");
    cmd->SetParam("ID", pId);
    cmd->SetParam("T", pTabela);
    cmd->SetParam("A", pAcao);
    cmd->SetParam("C", pChave);
    cmd->ExecuteCommand();
  }

  // Order pPedNum, numbered pNumero on the platform, with history entry pIdStLog queued in
  // row pFila.
  void Historico(int pFila, int pIdStLog, int pPedNum, const std::string& pNumero, int pSitCod,
                 const std::string& pDataHora) {
    // The order's store number is stored whole; the history test shows the run sends only the part
    // after a "... DE -> " prefix as PedidoId.
    const std::string pedNum = std::to_string(pPedNum);
    erp.Exec("insert into PEDRES (PEDNUM, B5_LOJAVIRTUAL_NUMERO, B5_AK_ID) values (" + pedNum +
             ", '" + pNumero + "', 10)");
    // The history entry's timestamp is expected to go out with a 'T' between date and time.
    erp.Exec("insert into PEDSTLOG (IDSTLOG, PEDNUM, SITCOD, USUOPID, DATAHORA) values (" +
             std::to_string(pIdStLog) + ", " + pedNum + ", " + std::to_string(pSitCod) +
             ", 'MARIA', '" + pDataHora + "')");
    // The queue key is the history entry's own id, not the order number.
    Fila(pFila, "PEDSTLOG", std::to_string(pIdStLog));
  }
  // A deleted order's status change, queued in row pFila as "SITCOD:PEDNUM".
  void HistoricoExcluido(int pFila, int pPedNum, const std::string& pNumero, int pSitCod,
                         const std::string& pDataHora) {
    const std::string pedNum = std::to_string(pPedNum);
    // A deleted order has no PEDSTLOG row; its data comes from PEDEXC, and the queue row carries
    // action "D" with the status and the order number in the key.
    erp.Exec("insert into PEDEXC (PEDNUM, PEDUSU, PEDDTEXC, G4_LOJAVIRTUAL_NUMERO) values (" +
             pedNum + ", 'BETO', '" + pDataHora + "', '" + pNumero + "')");
    FilaDe(pFila, "PEDSTLOG", std::to_string(pSitCod) + ":" + pedNum, "D", 10);
  }

  // The same task run in this process, where the separate process adds nothing; its outcome.
  bool RodarAqui(int pTarefa) {
    // Uses the fixture's own store and ERP connections; ULtimaOK is the task's outcome as the task
    // object keeps it.
    TTarefa tarefa(lojaConn.get(), erpConn.get());
    EXPECT_TRUE(tarefa.Load(pTarefa));
    tarefa.Executar();
    return tarefa.ULtimaOK;
  }
  // Reads the stored outcome column; the end-to-end test expects "S" after each successful run.
  std::string UltimaOK(int pTarefa) {
    auto c = loja.Connect();
    return ScalarOf(*c, "select UTLOK from TAREFA where IDTAREFA = " + std::to_string(pTarefa))
        .AsString();
  }

  // The task's log with its closing line's duration left out.
  std::vector<std::string> LogDaTarefa(int pTarefa) {
    std::vector<std::string> log = Log(pTarefa);
    // rfind with position 0 tests only for a prefix, so only the closing line is rewritten.
    for (auto& l : log)
      if (l.rfind(FIM_TAREFA, 0) == 0) l = "S|0|Fim";
    return log;
  }
  // The queue rows of one table, as "ID:COM_ERRO" in id order.
  std::vector<std::string> FilaDaTabela(const std::string& pTabela) {
    // COM_ERRO is coalesced to '-', so an untouched row reads "11:-" and a flagged one reads
    // "11:S". Rows of every store are included, which is why the store 5 row appears in the
    // expectations.
    std::vector<std::string> ids;
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("select ID, coalesce(COM_ERRO, '-') from UP_LOJA_VIRTUAL where TABELA = "
                        ":T order by ID");
    cmd->SetParam("T", pTabela);
    for (const auto& row : cmd->ExecuteReader().Rows)
      ids.push_back(row[0].AsString() + ":" + row[1].AsString());
    return ids;
  }
  // "METHOD path" of each request, in order.
  std::vector<std::string> Rotas() {
    std::vector<std::string> rotas;
    // Bodies are left out; tests that need them read plataforma.Requisicoes directly.
    for (const auto& r : plataforma.Requisicoes()) rotas.push_back(r.Metodo + " " + r.Caminho);
    return rotas;
  }
  // A new start: every list item queued again, no log, no flags, no requests, the usual
  // answers.
  void Recomecar() {
    // Log and flags are cleared for every table, but only store 10's rows of the four list tables
    // are deleted and requeued. Store 5 rows and history rows stay. Requests are cleared, and the
    // default routes replace any scripted answer from the previous iteration.
    loja.Exec("delete from LOGTAREFA");
    erp.Exec("update UP_LOJA_VIRTUAL set COM_ERRO = null");
    for (const auto& e : Envios()) {
      erp.Exec(std::string("delete from UP_LOJA_VIRTUAL where AN_AK_ID = 10 and TABELA = '") +
               e.Tabela + "'");
      for (const auto& i : e.Itens) Fila(i.Fila, e.Tabela, std::to_string(i.Codigo));
    }
    plataforma.LimparRequisicoes();
    for (const auto& e : Envios()) plataforma.Rota("POST", e.Caminho, Aceita(e));
  }
  static std::vector<size_t> Todos(const TEnvioLista& pEnvio) {
    // Every item index, e.g. {0, 1, 2} for the three payment terms.
    std::vector<size_t> todos(pEnvio.Itens.size());
    for (size_t i = 0; i < todos.size(); ++i) todos[i] = i;
    return todos;
  }
  // The queue rows of a list send's table as its items left them, flagged or not, with the
  // other store's row.
  static std::vector<std::string> FilaDosItens(const TEnvioLista& pEnvio,
                                               const std::vector<size_t>& pFicam, bool pMarcadas) {
    // The other store's row goes last because its id, ending in 9, is the highest and FilaDaTabela
    // orders by id. Payment terms with pFicam {1, 2}, flagged, give {"22:S","23:S","29:-"}.
    std::vector<std::string> fila;
    for (const size_t i : pFicam)
      fila.push_back(std::to_string(pEnvio.Itens[i].Fila) + (pMarcadas ? ":S" : ":-"));
    fila.push_back(std::to_string(pEnvio.FilaOutraLoja) + ":-");
    return fila;
  }
};

// --- end to end ------------------------------------------------------------------------------

TEST_F(VORNSmartCadastros, EachSendRunsAsATaskSendsItsBodiesAndAcknowledgesWhatItRead) {
  // Order 100 with history entry 1 in row 51, and deleted order 200 in row 52, whose store number
  // carries a prefix that must not go out. Row 59 has the same key for store 5 and must stay.
  Historico(51, 1, 100, "V-100", 3, "2024-03-01 15:07:09");
  HistoricoExcluido(52, 200, "BONIFICADO DE -> V-200", 4, "2024-03-02 08:04:05");
  FilaDe(59, "PEDSTLOG", "1", "A", 5);

  // The cases run in this order on shared state; each run must remove only its own rows, so later
  // snapshots still hold the earlier cases' store 5 rows.
  const struct {
    int Operacao;
    std::vector<std::string> Requisicoes;  // "path body", in order
    std::vector<std::string> Linhas;       // the log between the start and the end
    std::vector<std::string> Enviadas;     // the queue rows that go
    std::string Ids, IdsEsperados;         // the ERP's store-side ids after the run
    bool TraceAntes;                       // the body is traced before its request
  } casos[] = {
      {12,
       {std::string(CARTEIRAS) + R"( [{"ERPCodigo":"3","ativo":"true","Descricao":"BOLETO"},)"
                                 R"({"ERPCodigo":"5","ativo":"false","Descricao":"PIX"}])"},
       Envios()[0].Sucessos,
       {"11:-", "12:-"},
       "select list(CARCOD || '=' || coalesce(D6_LOJA_ID, '-'), ',') from "
       "(select * from CADCAR order by CARCOD)",
       "3=CAR-3,5=CAR-5,8=-",
       false},
      {13,
       {std::string(CONDICOES) + R"( [{"ERPCodigo":"4","Descricao":"30/60 DIAS","Ativo":"true",)"
                                 R"("PercentualDescontoEmpresa":5.00,"ValorMinimoVenda":1234.57},)"
                                 R"({"ERPCodigo":"6","Descricao":"À VISTA","Ativo":"false",)"
                                 R"("PercentualDescontoEmpresa":2.50,"ValorMinimoVenda":0.00},)"
                                 R"({"ERPCodigo":"7","Descricao":"BOLETO 28","Ativo":"false",)"
                                 R"("PercentualDescontoEmpresa":0.00,"ValorMinimoVenda":100.00}])"},
       Envios()[1].Sucessos,
       {"21:-", "22:-", "23:-"},
       "select list(CNDCOD || '=' || coalesce(D5_LOJAVIRUTAL_ID, '-'), ',') from "
       "(select * from CADCND order by CNDCOD)",
       "4=CND-4,6=CND-6,7=CND-7",
       true},
      {14,
       {std::string(VENDEDORES) +
            R"( [{"ERPCodigo":"12","Nome":"Ana Souza","Telefone":"4833330000",)"
            R"("TrabalhaSabado":true,"TrabalhaDomingo":false,"tabelasPreco":"1,3",)"
            R"("DescontoMaximo":5.0,"ValorMininoParaCaptacao_Pedido":250.0,"supervisor":false,)"
            R"("ativo":true,"eEMail":"ana@vorn.com.br"},)"
            R"({"ERPCodigo":"15","Nome":"Bruno Lima","Telefone":"4899990000",)"
            R"("TrabalhaSabado":false,"TrabalhaDomingo":true,"tabelasPreco":"2",)"
            R"("DescontoMaximo":12.3,"ValorMininoParaCaptacao_Pedido":0.0,"supervisor":true,)"
            R"("ativo":false,"eEMail":"bruno@vorn.com.br"}])",
        std::string(FABRICANTES) + R"(12 ["1","2"])", std::string(FABRICANTES) + "15 []"},
       {"S|0|Vendedor [Ana Souza] atualizado com sucesso",
        "S|0|Vendedor [Bruno Lima] atualizado com sucesso",
        "S|31|Associado fabricantes [\"1\",\"2\"] ao vendedor Ana Souza com sucesso",
        "S|32|Associado fabricantes [] ao vendedor Bruno Lima com sucesso"},
       {"31:-", "32:-"},
       "select list(VENCOD || '=' || coalesce(B7_LOJAVIRTUAL_ID, '-'), ',') from "
       "(select * from CADVEN order by VENCOD)",
       "12=VEN-12,15=VEN-15",
       true},
      {15,
       {std::string(SITUACOES) +
        R"( [{"ERPCodigo":"3","Descricao":"Em separação","Sigla":"ES","Cor":"#00FF00",)"
        R"("EnviarEmailVendedor":"false","EnviarEmailCliente":"true","EnviarEmailEmpresa":"true"},)"
        R"({"ERPCodigo":"4","Descricao":"Faturado","Sigla":"FA","Cor":"azul",)"
        R"("EnviarEmailVendedor":"true","EnviarEmailCliente":"false",)"
        R"("EnviarEmailEmpresa":"false"}])"},
       Envios()[3].Sucessos,
       {"41:-", "42:-"},
       "",
       "",
       true},
      {16,
       {std::string(LOG_PEDIDO) +
            R"( {"PedidoId":"V-100","ERPCodigoDaSituacao":"3","UsuarioERP":"MARIA",)"
            R"("DataHora":"2024-03-01T15:07:09","NumeroPedidoERP":"100"})",
        std::string(LOG_PEDIDO) +
            R"( {"PedidoId":"V-200","ERPCodigoDaSituacao":"4","UsuarioERP":"BETO",)"
            R"("DataHora":"2024-03-02T08:04:05","NumeroPedidoERP":"200"})"},
       {"S|51|Log [Em separação] do Pedido [100], atualizado com sucesso",
        "S|52|Log [Faturado] do Pedido [200], atualizado com sucesso"},
       {"51:-", "52:-"},
       "",
       "",
       true},
  };
  // The snapshot is taken per case, so each case checks only the rows its own run removed.
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Operacao);
    const int tarefa = 100 + caso.Operacao;
    plataforma.LimparRequisicoes();
    const std::vector<std::string> antes = FilaRestante();

    // Rodar runs the task as a separate process and returns its exit code and output.
    const auto [codigo, saida] = Rodar(tarefa);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(UltimaOK(tarefa), "S");
    std::vector<std::string> requisicoes;
    // Every request must carry the fixture's API key and company id headers.
    for (const auto& r : plataforma.Requisicoes()) {
      EXPECT_EQ(r.Metodo, "POST");
      EXPECT_EQ(r.Cabecalho("apiKey"), CHAVE_API);
      EXPECT_EQ(r.Cabecalho("empresaId"), ID_EMPRESA);
      requisicoes.push_back(r.Caminho + " " + r.Corpo);
    }
    EXPECT_EQ(requisicoes, caso.Requisicoes);
    std::vector<std::string> log = {"S|0|Inicio"};
    log.insert(log.end(), caso.Linhas.begin(), caso.Linhas.end());
    log.push_back("S|0|Fim");
    EXPECT_EQ(LogDaTarefa(tarefa), log);
    // Sem fails the test if a row reported as sent was not queued before the run.
    EXPECT_EQ(FilaRestante(), Sem(antes, caso.Enviadas));
    // Statuses and history have no store id column to check, so their Ids are empty.
    if (!caso.Ids.empty()) {
      EXPECT_EQ(ScalarOf(*erpConn, caso.Ids).AsString(), caso.IdsEsperados);
    }

    // Takes the path of the first expected request without its leading slash. For
    // "/api/v2/carteira/createorupdatelist [..." it gives "api/v2/carteira/createorupdatelist",
    // joined to the address and " -> ". Only the portfolios must not trace it.
    const std::string& primeira = caso.Requisicoes[0];
    const std::string antesDoEnvio =
        plataforma.Endereco() + primeira.substr(1, primeira.find(' ') - 1) + " -> ";
    EXPECT_EQ(Trace().find(antesDoEnvio) != std::string::npos, caso.TraceAntes) << antesDoEnvio;
    // SegredosNoLogENoTrace must return an empty string after every run.
    EXPECT_EQ(SegredosNoLogENoTrace(tarefa), "");
  }
  // The trace must hold the history queue's delete command.
  EXPECT_NE(Trace().find("cmd PEDSTLOG:Delete from UP_LOJA_VIRTUAL"), std::string::npos);
  // After all five runs, only the store 5 rows remain, none of them flagged.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"19:-", "29:-", "39:-", "49:-", "59:-"}));

  // With nothing left to send, a run sends nothing.
  plataforma.LimparRequisicoes();
  // Runs in-process this time. With the queue empty, each log is just start and end, and no
  // request is made.
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Operacao);
    loja.Exec("delete from LOGTAREFA");
    EXPECT_TRUE(RodarAqui(100 + caso.Operacao));
    EXPECT_EQ(LogDaTarefa(100 + caso.Operacao),
              (std::vector<std::string>{"S|0|Inicio", "S|0|Fim"}));
  }
  EXPECT_TRUE(plataforma.Requisicoes().empty());
}

// One item queued thousands of times beside another: the list carries it once, an answer
// naming it twice acknowledges it once, its rows all go, its id is stored, and it has one
// line (and a salesperson one association).
TEST_F(VORNSmartCadastros, AnItemWithThousandsOfQueueRowsIsSentAcknowledgedAndLoggedOnce) {
  // Only this test uses the manufacturers' list (task 108, operation 8), so its route and task are
  // set up here.
  constexpr const char* LISTA_FABRICANTES = "/api/v2/fabricante/createorupdatelist";
  Tarefa(108, 8);
  // Copies the Retorno first and appends from the copy, so [a, b] becomes [a, b, a, b] without
  // iterating the array it grows.
  const auto emDobro = [](TJSONValue& pRetorno) {
    const TJSONValue uma = pRetorno;
    for (const auto& d : uma) pRetorno.push_back(d);
  };
  for (const auto& e : Envios()) plataforma.Rota("POST", e.Caminho, Aceita(e, emDobro));
  // The manufacturers' answer also names each sent item twice.
  plataforma.Rota("POST", LISTA_FABRICANTES, [](const TRequisicaoRecebida& r) {
    TJSONValue retorno = TJSONValue::array();
    for (int vez = 0; vez < 2; ++vez)
      for (const auto& i : TJSONValue::parse(r.Corpo))
        retorno.push_back({{"Id", "F-" + i["ERPCodigo"].get<std::string>()},
                           {"ERPCodigo", i["ERPCodigo"]},
                           {"NomeFantasia", i["NomeFantasia"]}});
    return TRespostaPlataforma::Json(Envelope(true, "Fabricantes atualizados", retorno));
  });
  // Each case queues Outro once and Item many times, then expects one list with each code once.
  const struct {
    int Tarefa;
    const char* Caminho;
    const char* Tabela;
    const char* Item;
    const char* Outro;
    const char* Apagar;  // the store-side ids, cleared before each run
    const char* Id;      // the item's id after the run
    const char* Esperado;
    // An entry starting with '|' is matched as it stands; a full success line is cut past its
    // "S|0", so "S|0|Carteira [BOLETO]..." is matched as "|Carteira [BOLETO]...". Matching by line
    // end lets the row number before it be any value.
    std::vector<std::string> Linhas;  // each once in the log, whatever its row
  } casos[] = {
      {108,
       LISTA_FABRICANTES,
       "CADFAB",
       "1",
       "2",
       "update CADFAB set C1_LOJA_ID = null",
       "select C1_LOJA_ID from CADFAB where FABCOD = 1",
       "F-1",
       {"|Fabricante [ACME] atualizado com sucesso", "|Fabricante [Bic] atualizado com sucesso"}},
      {112, CARTEIRAS, "CADCAR", "3", "5", "update CADCAR set D6_LOJA_ID = null",
       "select D6_LOJA_ID from CADCAR where CARCOD = 3", "CAR-3", Envios()[0].Sucessos},
      {113,
       CONDICOES,
       "CADCND",
       "4",
       "6",
       "update CADCND set D5_LOJAVIRUTAL_ID = null",
       "select D5_LOJAVIRUTAL_ID from CADCND where CNDCOD = 4",
       "CND-4",
       {Envios()[1].Sucessos[0], Envios()[1].Sucessos[1]}},
      {114,
       VENDEDORES,
       "CADVEN",
       "12",
       "15",
       "update CADVEN set B7_LOJAVIRTUAL_ID = null",
       "select B7_LOJAVIRTUAL_ID from CADVEN where VENCOD = 12",
       "VEN-12",
       {Envios()[2].Sucessos[0], Envios()[2].Sucessos[1],
        "|Associado fabricantes [\"1\",\"2\"] ao vendedor Ana Souza com sucesso"}},
  };
  // Each case runs with 1500, 1501 and 10000 queued rows for the same item.
  for (const auto& c : casos)
    for (const int quantos : {1500, 1501, 10000}) {
      SCOPED_TRACE(std::string(c.Tabela) + " " + std::to_string(quantos));
      // All queue rows are deleted, store 5's too, so an empty FilaRestante proves every row went.
      // Store ids are cleared so the check below sees this run's write.
      erp.Exec("delete from UP_LOJA_VIRTUAL");
      erp.Exec(c.Apagar);
      loja.Exec("delete from LOGTAREFA");
      plataforma.LimparRequisicoes();
      Fila(900, c.Tabela, c.Outro);
      // FilaEmLote queues quantos rows for the item from id 1000, all after the other item's row
      // 900.
      FilaEmLote(1000, quantos, c.Tabela, c.Item);
      const auto [codigo, saida] = Rodar(c.Tarefa);
      EXPECT_EQ(codigo, 0) << saida;

      const auto listas = plataforma.Requisicoes("POST", c.Caminho);
      // ASSERT, because listas[0] is read next.
      ASSERT_EQ(listas.size(), 1u);
      std::vector<std::string> enviados;
      for (const auto& i : TJSONValue::parse(listas[0].Corpo))
        enviados.push_back(i["ERPCodigo"].get<std::string>());
      // Item comes before Outro in the body, although Outro's row was queued first.
      EXPECT_EQ(enviados, (std::vector<std::string>{c.Item, c.Outro}));
      EXPECT_TRUE(FilaRestante().empty());
      EXPECT_EQ(ScalarOf(*erpConn, c.Id).AsString(), c.Esperado);
      const auto log = Log(c.Tarefa);
      // No line of the log may start with "N|".
      EXPECT_EQ(std::count_if(log.begin(), log.end(),
                              [](const std::string& l) { return l.rfind("N|", 0) == 0; }),
                0)
          << ::testing::PrintToString(log);
      for (const auto& linha : c.Linhas) {
        const std::string texto = linha[0] == '|' ? linha : linha.substr(3);  // past "S|0"
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [&](const std::string& l) {
                                  return l.size() > texto.size() &&
                                         l.compare(l.size() - texto.size(), texto.size(), texto) ==
                                             0;
                                }),
                  1)
            << linha << ::testing::PrintToString(log);
      }
    }
  // Requests are cleared at the start of each iteration, so this counts only the last 114 run's
  // requests (10000 rows): one association for salesperson 12.
  EXPECT_EQ(plataforma.Requisicoes("POST", std::string(FABRICANTES) + "12").size(), 1u);
}

// An item whose acknowledgement fails (the ERP refuses the queue row's delete) has that
// failure as its one line, in every list send that acknowledges before its line.
TEST_F(VORNSmartCadastros, AnItemWhoseAcknowledgementFailsHasItsFailureLineOnly) {
  // Per the test's comment, the ERP now refuses deletes of queue rows, so no item's
  // acknowledgement succeeds.
  RecusarExclusaoDaFila();
  const struct {
    int Operacao;
    std::vector<std::string> Falhas;
  } casos[] = {{12, {"N|11|CADCAR 3", "N|12|CADCAR 5"}},
               {13, {"N|21|CADCND 4", "N|22|CADCND 6", "N|23|CADCND 7"}}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Operacao);
    const auto [codigo, saida] = Rodar(100 + c.Operacao);
    EXPECT_EQ(codigo, 0) << saida;
    std::vector<std::string> log = LogDaTarefa(100 + c.Operacao);
    // The start and end lines are removed, so SoFalhasDeConfirmacao sees only item lines and must
    // return an empty string for the expected failures.
    std::erase(log, "S|0|Inicio");
    std::erase(log, "S|0|Fim");
    EXPECT_EQ(SoFalhasDeConfirmacao(log, c.Falhas), "");
  }
}

// --- the list sends' endings -----------------------------------------------------------------

TEST_F(VORNSmartCadastros, AFailedListRequestFlagsEveryItemAndEndsTheRunByItsSend) {
  // One response per send: an HTTP 500, and a closed connection whose reason runs past the
  // address.
  const struct {
    const char* Caso;
    TRespostaPlataforma Resposta;
    std::string Motivo;  // how the reason starts, before the address
    bool Completo;       // the reason is that and the address, nothing more
    std::string Anexo;
  } falhas[] = {
      {"500", TRespostaPlataforma::Erro500(), "Erro HTTP 500 Internal Server Error em POST ", true,
       "Internal Server Error"},
      {"connection closed", TRespostaPlataforma::ConexaoFechada(), "Falha na requisição POST ",
       false, ""},
  };
  for (const auto& f : falhas) {
    for (const auto& e : Envios()) {
      SCOPED_TRACE(std::string(f.Caso) + ", " + e.Nome);
      Recomecar();
      // Roteiro scripts one answer for this path only; the association routes keep accepting.
      plataforma.Roteiro("POST", e.Caminho, {f.Resposta});
      const bool ok = RodarAqui(e.Tarefa);

      // E.g. for portfolios with the 500: "Erro HTTP 500 Internal Server Error em POST " + address
      // + "api/v2/carteira/createorupdatelist".
      const std::string inicio = f.Motivo + plataforma.Endereco() + (e.Caminho + 1);
      const auto log = LogCompleto(e.Tarefa);
      // One line per item plus start and end, nothing more. LogCompleto's fields are read as
      // status, row id, text and attachment.
      ASSERT_EQ(log.size(), e.Itens.size() + 2) << ::testing::PrintToString(Log(e.Tarefa));
      EXPECT_EQ(log[0][2], "Inicio");
      std::string motivo;
      for (size_t i = 0; i < e.Itens.size(); ++i) {
        const auto& l = log[i + 1];
        EXPECT_EQ(l[0] + "|" + l[1], "N|" + std::to_string(e.Itens[i].Fila));
        ASSERT_EQ(l[2].rfind(e.Itens[i].Falha + inicio, 0), 0u) << l[2];
        // The text past the item's own prefix must be identical for every item, because one
        // request failed for the whole list.
        const std::string m = l[2].substr(e.Itens[i].Falha.size());
        if (i == 0)
          motivo = m;
        else
          EXPECT_EQ(m, motivo) << "one reason for the whole list";
        EXPECT_EQ(l[3], f.Anexo);
      }
      // Only for the 500 is the reason exactly the start; the closed connection adds more after
      // the address.
      if (f.Completo) {
        EXPECT_EQ(motivo, inicio);
      }
      const std::string fim = log.back()[0] + "|" + log.back()[1] + "|" + log.back()[2];
      // Sends with a Falha fail the run and repeat the item reason in the closing line after their
      // prefix. Portfolios, with nullptr, end normally despite the failed request.
      if (e.Falha) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(fim, FALHA_TAREFA + std::string(e.Falha) + motivo);
      } else {
        EXPECT_TRUE(ok);
        EXPECT_EQ(fim.rfind(FIM_TAREFA, 0), 0u) << fim;
      }
      // Every item's row stays, flagged; the store 5 row stays unflagged.
      EXPECT_EQ(FilaDaTabela(e.Tabela), FilaDosItens(e, Todos(e), true));
      // The salespeople's associations do not follow a failed list request.
      EXPECT_EQ(Rotas(), (std::vector<std::string>{"POST " + std::string(e.Caminho)}))
          << "no manufacturers after a failed list";
    }
  }
  EXPECT_EQ(SegredosNoLogENoTrace(112), "");
}

TEST_F(VORNSmartCadastros, ARefusedListLogsEachItemWithTheMessageAndKeepsItsRow) {
  // A well-formed answer whose success flag is false; this whole envelope becomes each item line's
  // attachment.
  const std::string recusa = Envelope(false, "Cadastro recusado: empresa bloqueada");
  for (const auto& e : Envios()) {
    SCOPED_TRACE(e.Nome);
    Recomecar();
    plataforma.Roteiro("POST", e.Caminho, {TRespostaPlataforma::Json(recusa)});
    // A refusal is no run failure, even for sends whose Falha is set.
    EXPECT_TRUE(RodarAqui(e.Tarefa));

    std::vector<std::string> esperado = {"S|0|Inicio"};
    // Each item's line is its Recusa prefix followed directly by the message.
    for (const auto& i : e.Itens)
      esperado.push_back("N|" + std::to_string(i.Fila) + "|" + i.Recusa +
                         "Cadastro recusado: empresa bloqueada");
    // The salespeople still get their manufacturers.
    esperado.insert(esperado.end(), e.Associacoes.begin(), e.Associacoes.end());
    esperado.push_back("S|0|Fim");
    EXPECT_EQ(LogDaTarefa(e.Tarefa), esperado);
    const auto log = LogCompleto(e.Tarefa);
    // Bounded by log.size() too, so a short log fails on the comparison above rather than indexing
    // past its end.
    for (size_t i = 1; i <= e.Itens.size() && i < log.size(); ++i) EXPECT_EQ(log[i][3], recusa);

    std::vector<std::string> rotas = {"POST " + std::string(e.Caminho)};
    // Only the salespeople have Associacoes, and their associations are still posted, one per
    // salesperson.
    if (!e.Associacoes.empty())
      for (const char* v : {"12", "15"}) rotas.push_back("POST " + std::string(FABRICANTES) + v);
    EXPECT_EQ(Rotas(), rotas);
    EXPECT_EQ(FilaDaTabela(e.Tabela), FilaDosItens(e, Todos(e), true));
  }
  // A refused list stores no store id for any salesperson.
  EXPECT_EQ(ScalarOf(*erpConn, "select count(*) from CADVEN where B7_LOJAVIRTUAL_ID is not null")
                .AsInteger(),
            0);
}

// A valid answer that cannot be acknowledged as it stands: only what it names and was sent
// is acknowledged. The statuses' answer is not read at all.
TEST_F(VORNSmartCadastros, AnAnswerThatIsNoListOrNamesBadCodesAcknowledgesOnlyWhatItCan) {
  // Confirmados counts the leading items acknowledged; the others keep their rows, flagged only
  // when Motivo is non-empty.
  const struct {
    const char* Caso;
    std::function<void(TJSONValue&)> Mudar;  // the stand-in's Retorno for what was sent
    size_t Confirmados;                      // the leading items acknowledged
    std::function<std::string(const TEnvioLista&)> Motivo;  // the others' failure; "" none
  } casos[] = {
      {"Retorno is an object",
       [](TJSONValue& r) {
         // The copy is needed because the array is overwritten with its own first element, giving
         // an object with no list.
         const TJSONValue primeiro = r[0];
         r = primeiro;
       },
       0,
       [](const TEnvioLista&) {
         return std::string("A plataforma aceitou, mas o Retorno da resposta não é uma lista");
       }},
      {"an ERPCodigo that is no whole number",
       [](TJSONValue& r) { r[1]["ERPCodigo"] = r[1]["ERPCodigo"].get<std::string>() + ".0"; }, 1,
       [](const TEnvioLista& e) {
         return "O Retorno da plataforma traz o ERPCodigo [" + std::to_string(e.Itens[1].Codigo) +
                ".0], que não é um número inteiro";
       }},
      {"a code that was not sent",
       [](TJSONValue& r) {
         // The second code becomes one that was not sent and the Retorno is cut to two entries.
         // The first item is acknowledged and the rest stay unflagged with no line; only the trace
         // names code 99.
         r[1]["ERPCodigo"] = "99";
         while (r.size() > 2) r.erase(r.size() - 1);
       },
       1, [](const TEnvioLista&) { return std::string(); }},
  };
  const std::string naoEnviado =
      "O Retorno da plataforma traz o ERPCodigo [99], que não foi enviado: não confirmado";
  for (const auto& caso : casos) {
    for (const auto& e : Envios()) {
      SCOPED_TRACE(std::string(caso.Caso) + ", " + e.Nome);
      Recomecar();
      std::ofstream(home / "Debug.txt").close();  // this case's trace only
      plataforma.Rota("POST", e.Caminho, Aceita(e, caso.Mudar));
      const bool ok = RodarAqui(e.Tarefa);

      // The statuses ignore the Retorno, so all their items are acknowledged and no reason is
      // logged in any case.
      const size_t confirmados = e.LeRetorno ? caso.Confirmados : e.Itens.size();
      const std::string motivo = e.LeRetorno ? caso.Motivo(e) : "";
      // E.g. salespeople with an object Retorno: no success line, both items' failure lines, then
      // FALHA_TAREFA + e.Falha + the reason, and no associations. Portfolios log the same items
      // but end normally.
      const bool falhou = !motivo.empty() && e.Falha;
      std::vector<std::string> esperado = {"S|0|Inicio"};
      esperado.insert(esperado.end(), e.Sucessos.begin(),
                      e.Sucessos.begin() + static_cast<std::ptrdiff_t>(confirmados));
      std::vector<size_t> ficam;
      for (size_t i = confirmados; i < e.Itens.size(); ++i) {
        ficam.push_back(i);
        if (!motivo.empty())
          esperado.push_back("N|" + std::to_string(e.Itens[i].Fila) + "|" + e.Itens[i].Falha +
                             motivo);
      }
      if (falhou) {
        esperado.push_back(FALHA_TAREFA + std::string(e.Falha) + motivo);
      } else {
        // Associations follow only when nothing failed; in the third case the salespeople still
        // get both.
        if (motivo.empty())
          esperado.insert(esperado.end(), e.Associacoes.begin(), e.Associacoes.end());
        esperado.push_back("S|0|Fim");
      }
      EXPECT_EQ(ok, !falhou);
      EXPECT_EQ(LogDaTarefa(e.Tarefa), esperado);
      // The unacknowledged items' rows are flagged only when a failure line was logged for them.
      EXPECT_EQ(FilaDaTabela(e.Tabela), FilaDosItens(e, ficam, !motivo.empty()));
      // The unsent-code note goes only to the trace, and only in the third case for sends that
      // read the Retorno.
      EXPECT_EQ(Trace().find(naoEnviado) != std::string::npos,
                e.LeRetorno && caso.Confirmados == 1 && motivo.empty());
    }
  }
}

// Whatever the list's answer, each salesperson's manufacturers follow, one request each.
TEST_F(VORNSmartCadastros, AFailedAssociationFailsTheRunAndKeepsWhatCameBefore) {
  // The second salesperson's association address; only its answer is scripted, so the first
  // association always succeeds.
  const std::string url = plataforma.Endereco() + (FABRICANTES + 1) + "15";
  const struct {
    const char* Caso;
    TRespostaPlataforma Resposta;
    std::string Ultima;  // the line after the first salesperson's association
    bool Completa;       // that is the whole line, not its start
    bool Ok;
  } casos[] = {
      {"500", TRespostaPlataforma::Erro500(),
       FALHA_TAREFA +
           std::string("LvVORN Smart 002 --> Erro HTTP 500 Internal Server Error em "
                       "POST ") +
           url,
       true, false},
      {"connection closed", TRespostaPlataforma::ConexaoFechada(),
       FALHA_TAREFA + std::string("LvVORN Smart 002 --> Falha na requisição POST ") + url + ": ",
       false, false},
      {"refused", TRespostaPlataforma::Json(Envelope(false, "Fabricante inexistente")),
       "N|32|Erro ao associado fabricantes [] ao vendedor Bruno Lima\rFabricante inexistente", true,
       true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    Recomecar();
    // Store ids are cleared so the check at the end proves this run wrote them before the
    // associations.
    erp.Exec("update CADVEN set B7_LOJAVIRTUAL_ID = null");
    plataforma.Roteiro("POST", FABRICANTES + std::string("15"), {caso.Resposta});
    EXPECT_EQ(RodarAqui(114), caso.Ok);

    EXPECT_EQ(Rotas(), (std::vector<std::string>{"POST " + std::string(VENDEDORES),
                                                 "POST " + std::string(FABRICANTES) + "12",
                                                 "POST " + std::string(FABRICANTES) + "15"}));
    const auto log = LogDaTarefa(114);
    // A passing run has start, two list lines, the first association, the result line and the end.
    // A failed run has no end line, because its fifth line is the closing failure.
    ASSERT_EQ(log.size(), caso.Ok ? 6u : 5u) << ::testing::PrintToString(log);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
              (std::vector<std::string>{"S|0|Inicio", Envios()[2].Sucessos[0],
                                        Envios()[2].Sucessos[1], Envios()[2].Associacoes[0]}));
    // With a closed connection, text follows the ": ", so only the start of the line is compared.
    EXPECT_EQ(caso.Completa ? log[4] : log[4].substr(0, caso.Ultima.size()), caso.Ultima);
    if (caso.Ok) {
      EXPECT_EQ(log[5], "S|0|Fim");
    }
    // The list was acknowledged before the manufacturers went.
    EXPECT_EQ(FilaDaTabela("CADVEN"), (std::vector<std::string>{"39:-"}));
    EXPECT_EQ(ScalarOf(*erpConn, "select list(VENCOD || '=' || coalesce(B7_LOJAVIRTUAL_ID, '-'), "
                                 "',') from (select * from CADVEN order by VENCOD)")
                  .AsString(),
              "12=VEN-12,15=VEN-15");
  }
}

// --- only what the run read is acknowledged --------------------------------------------------

// An item queued twice before the run is acknowledged up to its later row; a change queued
// while the list is at the platform stays for the next run.
TEST_F(VORNSmartCadastros, OnlyTheQueueRowsTheRunReadAreAcknowledged) {
  // nova gives each iteration a new id (61 to 68) for the row queued during the request.
  int nova = 60;
  for (const bool duasVezes : {false, true}) {
    for (const auto& e : Envios()) {
      SCOPED_TRACE(std::string(e.Nome) + (duasVezes ? ", queued twice" : ""));
      Recomecar();
      ++nova;
      const std::string chave = std::to_string(e.Itens[0].Codigo);
      // The second row for the first item (e.g. 16 for portfolios) is queued before the run, so
      // the run must acknowledge both of that item's rows.
      if (duasVezes) Fila(e.Itens[0].Fila + 5, e.Tabela, chave);
      // aceita is captured by value and e by reference to a static entry; the new row is queued
      // before the answer is built.
      plataforma.Rota("POST", e.Caminho,
                      [this, &e, nova, chave, aceita = Aceita(e)](const TRequisicaoRecebida& r) {
                        FilaDuranteARequisicao(nova, e.Tabela, chave, "A");
                        return aceita(r);
                      });
      EXPECT_TRUE(RodarAqui(e.Tarefa));

      const auto log = LogDaTarefa(e.Tarefa);
      if (duasVezes) {
        // With two rows for one item, only the absence of failures is asserted, not the exact
        // lines.
        for (const auto& l : log) EXPECT_EQ(l.rfind("S|", 0), 0u) << l;
      } else {
        std::vector<std::string> esperado = {"S|0|Inicio"};
        esperado.insert(esperado.end(), e.Sucessos.begin(), e.Sucessos.end());
        esperado.insert(esperado.end(), e.Associacoes.begin(), e.Associacoes.end());
        esperado.push_back("S|0|Fim");
        EXPECT_EQ(log, esperado);
      }
      // Both pre-run rows of the item are gone, while the row queued during the request stays,
      // unflagged, beside the other store's row.
      EXPECT_EQ(FilaDaTabela(e.Tabela),
                (std::vector<std::string>{std::to_string(e.FilaOutraLoja) + ":-",
                                          std::to_string(nova) + ":-"}));
    }
  }
}

// --- the order status history ----------------------------------------------------------------

TEST_F(VORNSmartCadastros, TheHistorySendsEachEntryUnderThePlatformsOrderIdOneRequestEach) {
  // Each entry gets its own answer, so one request per entry lets a failure touch only that entry.
  enum class TResposta { Aceita, Erro500, Recusa };
  const struct {
    int Fila;
    int PedNum;
    const char* Numero;  // the order's store number
    bool Excluida;       // a deleted order's, queued as SITCOD:PEDNUM
    const char* DataHora;
    const char* PedidoId;
    const char* Enviada;
    // The store numbers show which prefix before "-> " is cut: "SIMPLES REMESSA BONIFICADA DE ->
    // V-1" goes out as "V-1". "V-6" goes out as it is, and so does "V-7 VENDA FUTURA DE -> V-8",
    // whole.
    TResposta Resposta;
  } casos[] = {
      {71, 101, "SIMPLES REMESSA BONIFICADA DE -> V-1", false, "2024-03-01 15:07:09", "V-1",
       "2024-03-01T15:07:09", TResposta::Aceita},
      {72, 102, "BONIFICADO DE -> V-2", false, "2024-12-31 23:59:59", "V-2", "2024-12-31T23:59:59",
       TResposta::Aceita},
      {73, 103, "SIMPLES REMESSA DE -> V-3", false, "2024-01-02 00:00:00", "V-3",
       "2024-01-02T00:00:00", TResposta::Erro500},
      {74, 104, "VENDA FUTURA DE -> V-4", false, "2024-03-01 09:05:03", "V-4",
       "2024-03-01T09:05:03", TResposta::Recusa},
      {75, 105, "SIMPLES FATURAMENTO DE -> V-5", false, "2024-03-01 12:00:00", "V-5",
       "2024-03-01T12:00:00", TResposta::Aceita},
      {76, 106, "V-6", false, "2024-03-01 13:30:00", "V-6", "2024-03-01T13:30:00",
       TResposta::Aceita},
      {77, 107, "V-7 VENDA FUTURA DE -> V-8", false, "2024-03-01 14:00:00",
       "V-7 VENDA FUTURA DE -> V-8", "2024-03-01T14:00:00", TResposta::Aceita},
      {78, 108, "SIMPLES FATURAMENTO DE -> V-9", true, "2024-03-02 08:04:05", "V-9",
       "2024-03-02T08:04:05", TResposta::Aceita},
  };
  // Live entries get history id Fila - 60 (row 71 gets entry 11) and status 3; the deleted order
  // gets status 4.
  for (const auto& c : casos)
    if (c.Excluida)
      HistoricoExcluido(c.Fila, c.PedNum, c.Numero, 4, c.DataHora);
    else
      Historico(c.Fila, c.Fila - 60, c.PedNum, c.Numero, 3, c.DataHora);
  // Store 5's row has the same key as row 71's entry and must stay.
  FilaDe(79, "PEDSTLOG", "11", "A", 5);
  // During the request for order 101, row 81 requeues that entry's key 11; during order 108's
  // request, row 82 requeues the deleted order's key. Both must survive the run.
  plataforma.Rota("POST", LOG_PEDIDO, [&](const TRequisicaoRecebida& r) {
    const std::string pedido = Json(r.Corpo)["NumeroPedidoERP"].get<std::string>();
    // Changes queued while the platform works, one of each key form: the next run's.
    if (pedido == "101") FilaDuranteARequisicao(81, "PEDSTLOG", "11", "A");
    if (pedido == "108") FilaDuranteARequisicao(82, "PEDSTLOG", "4:108", "D");
    for (const auto& c : casos) {
      if (std::to_string(c.PedNum) != pedido) continue;
      if (c.Resposta == TResposta::Erro500) return TRespostaPlataforma::Erro500();
      if (c.Resposta == TResposta::Recusa)
        return TRespostaPlataforma::Json(Envelope(false, "Pedido não encontrado"));
    }
    return TRespostaPlataforma::Json(Envelope(true, "Situação alterada"));
  });
  EXPECT_TRUE(RodarAqui(116));

  // E.g. row 73's line ends with " --> Erro HTTP 500 Internal Server Error em POST " + this
  // address.
  const std::string url = plataforma.Endereco() + (LOG_PEDIDO + 1);
  std::vector<std::string> corpos, linhas = {"S|0|Inicio"};
  for (const auto& c : casos) {
    const std::string pedNum = std::to_string(c.PedNum);
    corpos.push_back(std::string(R"({"PedidoId":")") + c.PedidoId + R"(","ERPCodigoDaSituacao":")" +
                     (c.Excluida ? "4" : "3") + R"(","UsuarioERP":")" +
                     (c.Excluida ? "BETO" : "MARIA") + R"(","DataHora":")" + c.Enviada +
                     R"(","NumeroPedidoERP":")" + pedNum + R"("})");
    // E.g. "S|71|Log [Em separação] do Pedido [101], atualizado com sucesso". A refusal appends
    // its message with no separator, while the 500 line adds " --> " first.
    const std::string inicio = std::to_string(c.Fila) + "|Log [" +
                               (c.Excluida ? "Faturado" : "Em separação") + "] do Pedido [" +
                               pedNum + "]";
    switch (c.Resposta) {
      case TResposta::Aceita: linhas.push_back("S|" + inicio + ", atualizado com sucesso"); break;
      case TResposta::Erro500:
        linhas.push_back("N|" + inicio + " --> Erro HTTP 500 Internal Server Error em POST " + url);
        break;
      case TResposta::Recusa: linhas.push_back("N|" + inicio + "Pedido não encontrado"); break;
    }
  }
  linhas.push_back("S|0|Fim");
  std::vector<std::string> enviados;
  for (const auto& r : plataforma.Requisicoes("POST", LOG_PEDIDO)) enviados.push_back(r.Corpo);
  EXPECT_EQ(enviados, corpos);
  EXPECT_EQ(LogDaTarefa(116), linhas);
  // The failed rows 73 and 74 stay flagged, the store 5 row and both rows queued during requests
  // stay unflagged, and the accepted rows are gone.
  EXPECT_EQ(FilaDaTabela("PEDSTLOG"),
            (std::vector<std::string>{"73:S", "74:S", "79:-", "81:-", "82:-"}));
}

}  // namespace
