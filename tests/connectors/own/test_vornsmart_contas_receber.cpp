// The VORNSmart receivables on the real Firebird test server and the platform stand-in:
// single receivables by their queue action, and each customer's whole set.
#include <algorithm>

#include "common/uFuncoes.h"
#include "connectors/own/uLvVORNSmart.h"
#include "model/uVORNCliente.h"
#include "model/uVORNDupRec.h"
#include "tasks/uTarefa.h"
#include "uVORNSmartFixture.h"

namespace {

// Upsert path for one receivable; each queue row sent alone posts one body here, in queue order.
constexpr const char* CAMINHO = "/api/v2/contareceber/createorupdate";
// Customer path: one POST carries all of a customer's open receivables, whatever number of queue
// rows named that customer.
constexpr const char* CAMINHO_CLIENTE = "/api/v2/contareceber/atualizar";

// The platform's answer to a receivable: its id made from the document.
TRespostaPlataforma TituloAceito(const TRequisicaoRecebida& r) {
  // Builds the id from the posted body, so the stored E9_LOJA_ID shows which document and
  // installment were sent: NumeroDocumento 000012345 with NumeroParcela 11 gives T-000012345-11.
  const TJSONValue t = TJSONValue::parse(r.Corpo);
  return TRespostaPlataforma::Json(
      Envelope(true, "ok",
               {{"id", "T-" + t["NumeroDocumento"].get<std::string>() + "-" +
                           t["NumeroParcela"].get<std::string>()}}));
}

class VORNSmartContasReceber : public TVORNSmartFixture {
protected:
  // Customers 31 and 32 already have platform ids C-31 and C-32, and seller 3 has V-3; each
  // receivable that Titulo inserts uses seller 3, so every expected body carries VendedorId V-3.
  void SetUp() override {
    TVORNSmartFixture::SetUp();
    erp.Exec("insert into CADCLI (CLICOD, CLINOME, A5_LOJA_ID) values (31, 'Papelaria', 'C-31')");
    erp.Exec("insert into CADCLI (CLICOD, CLINOME, A5_LOJA_ID) values (32, 'Livraria', 'C-32')");
    erp.Exec("insert into CADVEN (VENCOD, VENNOME, B7_LOJAVIRTUAL_ID) values (3, 'Ana', 'V-3')");
  }

  void Titulo(int pId, const std::string& pNumero, int pCliCod, double pValor,
              const char* pPago = nullptr) {
    // DUPRNUM keeps only the first seven characters, while DUPRNUM_DISPLAY keeps the full text
    // that the expected bodies split. "000012345B" is sent as document 000012345 and installment
    // 11, and "0000123461" as 000012346 and 1. The emission and due dates are the fixed ones that
    // Objeto expects. DUPRPAG is null unless a payment date is given.
    erp.Exec("insert into DUPREC (DUPRID, DUPRNUM, DUPRNUM_DISPLAY, DUPREMI, DUPRVENC, DUPRVAL, "
             "VENCOD, CLICOD, DUPRPAG) values (" +
             std::to_string(pId) + ", '" + pNumero.substr(0, 7) + "', '" + pNumero +
             "', '2026-11-02', '2026-12-02', " + std::to_string(pValor) + ", 3, " +
             std::to_string(pCliCod) + ", " + (pPago ? "'" + std::string(pPago) + "'" : "null") +
             ")");
  }
  // Queues a DUPREC_ID row whose key is the DUPRID as text. An empty pNaLoja is stored as SQL null
  // rather than as an empty string, so a "D" row without a platform id really has none.
  void FilaTitulo(int pId, const std::string& pAcao, int pDupRid, const std::string& pNaLoja = "") {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, "
                        "VALOR_CHAVE_NA_LOJA, AN_AK_ID) values (:ID, 'DUPREC_ID', :A, :C, :L, 10)");
    cmd->SetParam("ID", pId);
    cmd->SetParam("A", pAcao);
    cmd->SetParam("C", std::to_string(pDupRid));
    cmd->SetParam("L", pNaLoja.empty() ? Variant() : Variant(pNaLoja));
    cmd->ExecuteCommand();
  }
  // Runs the task inside this process rather than through Rodar, so the test can read ULtimaOK.
  // Rodar reports a process exit code that stays 0 when items fail.
  bool RodarAqui(int pTarefa) {
    TTarefa tarefa(lojaConn.get(), erpConn.get());
    EXPECT_TRUE(tarefa.Load(pTarefa));
    tarefa.Executar();
    return tarefa.ULtimaOK;
  }
  // POST bodies sent to one path, in the order the platform received them.
  std::vector<std::string> Corpos(const std::string& pCaminho) {
    std::vector<std::string> r;
    for (const auto& q : plataforma.Requisicoes("POST", pCaminho)) r.push_back(q.Corpo);
    return r;
  }
  // The exact expected text of one receivable. Comparisons are string equality, so key order,
  // quoting and every value kept as a string all matter. pId is the platform id already stored on
  // the row, empty for a first send.
  static std::string Objeto(const std::string& pDocumento, const std::string& pParcela,
                            const std::string& pValor, const std::string& pId,
                            const std::string& pCliente) {
    return R"({"empresaId":"77","ClienteId":")" + pCliente + R"(","NumeroDocumento":")" +
           pDocumento + R"(","NumeroParcela":")" + pParcela +
           R"(","DataEmissao":"2026-11-02","DataVencimento":"2026-12-02","ValorDocumento":")" +
           pValor + R"(","Id":")" + pId + R"(","VendedorId":"V-3","IDCopia":"0","RefCount":"0"})";
  }
};

// --- single receivables --------------------------------------------------------------------

TEST_F(VORNSmartContasReceber, AReceivableTaskActsOnEachRowByItsAction) {
  Titulo(1, "000012345B", 31, 150.5);
  Titulo(2, "000012346a", 31, 99);
  Titulo(3, "000012347", 32, 10.25);
  Titulo(4, "0000123481", 31, 1);
  Titulo(5, "0000123491", 31, 2);
  // Row 2 already has a platform id, so its body must carry Id T-old instead of an empty Id.
  erp.Exec("update DUPREC set E9_LOJA_ID = 'T-old' where DUPRID = 2");
  // Actions "U" and "u" are both upserts, which shows the action is read without regard to case
  // for updates.
  FilaTitulo(401, "U", 1);
  FilaTitulo(402, "u", 2);
  // "I" goes through the same upsert path as "U".
  FilaTitulo(403, "I", 3);
  // A "D" row is deleted by the platform id stored on the queue row. DUPRID 9 does not exist in
  // DUPREC, yet the DELETE is still sent.
  FilaTitulo(404, "D", 9, "T-9");
  // A "D" row without a platform id is skipped, as are the lowercase "d" and the unknown "X"
  // below.
  FilaTitulo(405, "D", 10);
  FilaTitulo(406, "d", 4);
  FilaTitulo(407, "X", 5);
  plataforma.Rota("POST", CAMINHO, TituloAceito);
  plataforma.Rota("DELETE", "/api/v2/contareceber/T-9", [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(Envelope(true, "Apagado"));
  });
  Tarefa(70, 18);

  // The run still exits with 0 even though three queue rows were skipped.
  const auto [codigo, saida] = Rodar(70);
  EXPECT_EQ(codigo, 0) << saida;
  std::vector<std::string> rotas;
  for (const auto& r : plataforma.Requisicoes()) rotas.push_back(r.Metodo + " " + r.Alvo);
  // The three upserts come first and the delete last, which matches the queue order 401 to 404.
  EXPECT_EQ(rotas, (std::vector<std::string>{
                       "POST /api/v2/contareceber/createorupdate",
                       "POST /api/v2/contareceber/createorupdate",
                       "POST /api/v2/contareceber/createorupdate",
                       "DELETE /api/v2/contareceber/T-9",
                   }))
      << ::testing::PrintToString(Log(70));
  // Each body follows the split shown in Titulo; "000012347" has only nine characters, so it is
  // the whole document with installment 1.
  EXPECT_EQ(Corpos(CAMINHO), (std::vector<std::string>{
                                 Objeto("000012345", "11", "150.5", "", "C-31"),
                                 Objeto("000012346", "10", "99", "T-old", "C-31"),
                                 Objeto("000012347", "1", "10.25", "", "C-32"),
                             }));
  // Ids from the answers land on rows 1 to 3. Rows 4 and 5 belonged to skipped actions and keep a
  // null id, shown as "-".
  EXPECT_EQ(ScalarOf(*erpConn, "select list(coalesce(E9_LOJA_ID, '-'), ',') from (select * from "
                               "DUPREC order by DUPRID)")
                .AsString(),
            "T-000012345-11,T-000012346-10,T-000012347-1,-,-");
  // "D" without an id, "d" and "X" stay, neither flagged nor logged.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"405:-", "406:-", "407:-"}));
  // The start line and the end line are dropped before comparing, because the end line carries a
  // varying duration.
  std::vector<std::string> log = Log(70);
  std::erase_if(log, [](const std::string& l) {
    return l == "S|0|Inicio" || l.rfind("S|0|Fim, Duração de ", 0) == 0;
  });
  // The deletion line has empty brackets: the row was built from the queue alone, with no DUPREC
  // display number.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "S|401|Conta a receber [000012345-11] atualizada com sucesso",
                     "S|402|Conta a receber [000012346-10] atualizada com sucesso",
                     "S|403|Conta a receber [000012347-1] atualizada com sucesso",
                     "S|404|Conta a receber [] apagada com sucesso",
                 }));
  // An empty result means neither the log nor the trace shows any secret.
  EXPECT_EQ(SegredosNoLogENoTrace(70), "");
}

// A receivable, or a customer's receivables, whose acknowledgement fails (the ERP refuses
// the queue row's delete) has that failure as its one line.
TEST_F(VORNSmartContasReceber, AnItemWhoseAcknowledgementFailsHasItsFailureLineOnly) {
  Titulo(1, "000012345B", 31, 150.5);
  FilaTitulo(401, "U", 1);
  // A customer queue row: table DUPREC_CLICOD, action "A", key customer 31. Task 72 runs it.
  erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) values (501, "
           "'DUPREC_CLICOD', 'A', '31', 10)");
  plataforma.Rota("POST", CAMINHO, TituloAceito);
  plataforma.Rota("POST", CAMINHO_CLIENTE, [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(Envelope(true, "Contas atualizadas"));
  });
  // From here on the ERP refuses to delete queue rows, so each acknowledgement after a successful
  // send fails.
  RecusarExclusaoDaFila();
  Tarefa(70, 18);
  Tarefa(72, 19);
  // Both task kinds are checked: task 70 handles single receivables and task 72 handles whole
  // customers. Each failure line names the queue table and key.
  for (const auto& [tarefa, falha] :
       {std::pair{70, "N|401|DUPREC_ID 1"}, std::pair{72, "N|501|DUPREC_CLICOD 31"}}) {
    SCOPED_TRACE(tarefa);
    const auto [codigo, saida] = Rodar(tarefa);
    EXPECT_EQ(codigo, 0) << saida;
    // Empty when the log, without its start and end lines, holds only the given acknowledgement
    // failure and no success line for the same item.
    EXPECT_EQ(SoFalhasDeConfirmacao(LogSemInicioEFim(tarefa), {falha}), "");
  }
  // Because their delete was refused, both rows stay and are flagged "S".
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"401:S", "501:S"}));
}

TEST_F(VORNSmartContasReceber, AFailedSendRequestEndsTheSendAndTheRunWithItsMessage) {
  for (int i = 1; i <= 3; ++i) {
    // For i = 2 the display is "0000123421", which is sent as document 000012342, installment 1.
    Titulo(i, "00001234" + std::to_string(i) + "1", 31, i);
    FilaTitulo(400 + i, "U", i);
  }
  // Only the first two POSTs get scripted answers, a success and then a 500. Any later POST falls
  // through to the route below.
  plataforma.Roteiro("POST", CAMINHO,
                     {TRespostaPlataforma::Json(Envelope(true, "ok", {{"id", "T-1"}})),
                      TRespostaPlataforma::Erro500("indisponível")});
  plataforma.Rota("POST", CAMINHO, TituloAceito);
  Tarefa(71, 18);
  EXPECT_FALSE(RodarAqui(71));
  // The 500 ends the whole send, so row 403 is never posted.
  EXPECT_EQ(Corpos(CAMINHO).size(), 2u) << "the third is not sent";
  // Row 401 was acknowledged and removed, row 402 is flagged, and row 403 is left untouched.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"402:S", "403:-"}));
  const auto log = Log(71);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[1], "S|401|Conta a receber [000012341-1] atualizada com sucesso");
  // The failure line shows the raw display number and the customer code, not the split document.
  EXPECT_EQ(log[2].rfind("N|402|Conta a receber [0000123421] - Cliente: [31] -> Erro HTTP 500", 0),
            0u)
      << log[2];
  // The run's last line repeats the HTTP error under the general run failure.
  EXPECT_NE(log.back().find("Erro ao executar operação"), std::string::npos) << log.back();
  EXPECT_NE(log.back().find("Erro HTTP 500"), std::string::npos) << log.back();
}

TEST_F(VORNSmartContasReceber, AnAnswerWithoutTheReceivablesIdAcknowledgesNothingAndTheSendGoesOn) {
  const struct {
    const char* Caso;
    std::string Resposta;
    std::string Motivo;
  } casos[] = {
      {"no id", Envelope(true, "ok", {{"Id2", "T-1"}}),
       "O Retorno da plataforma não traz o id da conta a receber"},
      {"an empty id", Envelope(true, "ok", {{"id", ""}}),
       "O Retorno da plataforma não traz o id da conta a receber"},
      {"a list", Envelope(true, "ok", TJSONValue::array({{{"id", "T-1"}}})), ""},
      {"a refusal", Envelope(false, "Documento duplicado"), "Documento duplicado"},
      // A 2xx answer that is not the envelope is an invalid answer of that receivable only.
      {"not the envelope", "<html>Manutenção</html>",
       "A resposta da plataforma não pôde ser lida: "},
      {"an empty answer", "", "A resposta da plataforma não pôde ser lida: "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Each case starts from empty tables and an empty log, so FilaRestante and Log(50) see only
    // this case.
    erp.Exec("delete from DUPREC");
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    loja.Exec("delete from LOGTAREFA");
    Titulo(1, "0000123451", 31, 1);
    Titulo(2, "0000123461", 31, 2);
    FilaTitulo(401, "U", 1);
    FilaTitulo(402, "U", 2);
    // Only the first POST takes this case's answer; receivable 2 falls through to TituloAceito and
    // must succeed.
    plataforma.Roteiro("POST", CAMINHO, {TRespostaPlataforma::Json(c.Resposta)});
    plataforma.Rota("POST", CAMINHO, TituloAceito);
    TLvVORNSmart lv(*lojaConn, *erpConn);
    // The list is built by hand, so the connector is called without reading DUPREC. UpLoja_Id ties
    // each item to queue rows 401 and 402, which is how acknowledgement finds them.
    auto titulos = [&] {
      TList<TDupRec> l;
      for (int i = 1; i <= 2; ++i) {
        auto d = std::make_unique<TDupRec>();
        d->DUPRID = i;
        d->CLICOD = 31;
        d->DUPRNUM_DISPLAY = "00001234" + std::to_string(4 + i) + "1";
        d->ACAO = "U";
        d->UpLoja_Id = 400 + i;
        l.push_back(std::move(d));
      }
      return l;
    }();
    // A direct call writes under task 50 and has no start or end lines, so exactly two lines are
    // expected.
    lv.AtualizarContasAReceber(titulos, 50);
    const auto log = Log(50);
    ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0].rfind("N|401|Conta a receber [0000123451] - Cliente: [31] -> " + c.Motivo, 0),
              0u)
        << log[0];
    EXPECT_EQ(log[1], "S|402|Conta a receber [000012346-1] atualizada com sucesso");
    // A bad answer flags its own row and lets the next receivable be sent and acknowledged.
    EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"401:S"}));
    // A failed answer stores no platform id.
    EXPECT_TRUE(ScalarOf(*erpConn, "select E9_LOJA_ID from DUPREC where DUPRID = 1").IsNull());
  }
}

TEST_F(VORNSmartContasReceber, TheDeletionPathIsOneEncodedSegmentAndARefusalIsNoDeletion) {
  // This route only matches if the id is sent as one percent-encoded segment. An empty JSON body
  // in answer to a delete is still logged as a successful deletion.
  plataforma.Rota("DELETE", "/api/v2/contareceber/a/b?c d/..",
                  [](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json(""); });
  // An envelope with success false answers the second delete, which is logged as a refusal and not
  // as a deletion.
  plataforma.Roteiro("DELETE", "/api/v2/contareceber/T-2",
                     {TRespostaPlataforma::Json(Envelope(false, "Título com baixa"))});
  FilaTitulo(401, "D", 1, "a/b?c d/..");
  FilaTitulo(402, "D", 2, "T-2");
  TList<TDupRec> titulos;
  for (const auto& [id, naLoja] : {std::pair<int, const char*>{1, "a/b?c d/.."}, {2, "T-2"}}) {
    auto d = std::make_unique<TDupRec>();
    d->DUPRID = id;
    d->E9_LOJA_ID = naLoja;
    d->ACAO = "D";
    d->UpLoja_Id = 400 + id;
    titulos.push_back(std::move(d));
  }
  TLvVORNSmart(*lojaConn, *erpConn).AtualizarContasAReceber(titulos, 50);
  const auto pedidos = plataforma.Requisicoes();
  ASSERT_EQ(pedidos.size(), 2u);
  // Slash, question mark, space and dots are all encoded, so nothing of the id becomes a query or
  // another path segment.
  EXPECT_EQ(pedidos[0].Alvo, "/api/v2/contareceber/a%2Fb%3Fc%20d%2F..");
  EXPECT_EQ(pedidos[0].Consulta, "");
  EXPECT_EQ(Log(50), (std::vector<std::string>{"S|401|Conta a receber [] apagada com sucesso",
                                               "N|402|Conta a receber [] : Título com baixa"}));
  // Row 401 is acknowledged and removed; row 402 keeps its flagged queue row.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"402:S"}));
}

// --- each customer's receivables -----------------------------------------------------------

TEST_F(VORNSmartContasReceber, ACustomerTaskSendsEachCustomersOpenReceivablesUnderItsOwnAgent) {
  Titulo(1, "000012345B", 31, 150.5);
  Titulo(2, "000012346a", 31, 99);
  Titulo(3, "0000123471", 31, 5, "2026-11-20");  // paid: not sent
  Titulo(4, "000012348", 32, 10.25);
  // Customer 31 is queued twice (rows 501 and 503), yet the expected requests below show one per
  // customer.
  for (const auto& [id, cliente] : {std::pair<int, int>{501, 31}, {502, 32}, {503, 31}})
    erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) values (" +
             std::to_string(id) + ", 'DUPREC_CLICOD', 'A', '" + std::to_string(cliente) + "', 10)");
  plataforma.Rota("POST", CAMINHO_CLIENTE, [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(Envelope(true, "Contas atualizadas"));
  });
  Tarefa(72, 19);

  const auto [codigo, saida] = Rodar(72);
  EXPECT_EQ(codigo, 0) << saida;
  const auto pedidos = plataforma.Requisicoes("POST", CAMINHO_CLIENTE);
  ASSERT_EQ(pedidos.size(), 2u) << ::testing::PrintToString(Log(72));
  // The issuer block that both expected bodies share.
  const std::string emitente =
      R"("Emitente":{"cnpj":"12345678000190","RazaoSocial":"Comércio Várnholt","ERPCodigo":"415"})";
  // The receivables appear in DUPRID order. The paid receivable 3 is absent, and every Id is empty
  // because no row had a platform id yet.
  EXPECT_EQ(pedidos[0].Corpo, R"({"clienteId":"C-31",)" + emitente + R"(,"contasReceber":[)" +
                                  Objeto("000012345", "11", "150.5", "", "C-31") + "," +
                                  Objeto("000012346", "10", "99", "", "C-31") + "]}");
  EXPECT_EQ(pedidos[1].Corpo, R"({"clienteId":"C-32",)" + emitente + R"(,"contasReceber":[)" +
                                  Objeto("000012348", "1", "10.25", "", "C-32") + "]}");
  // Each customer's request identifies the customer in its User-Agent.
  EXPECT_EQ(pedidos[0].Cabecalho("User-Agent"), "CliCod:31,EmpresaId:77");
  EXPECT_EQ(pedidos[1].Cabecalho("User-Agent"), "CliCod:32,EmpresaId:77");
  // Every queue row is removed, including the second row 503 for customer 31.
  EXPECT_TRUE(FilaRestante().empty());
  // The customers' platform ids are unchanged after the send.
  EXPECT_EQ(ScalarOf(*erpConn, "select list(A5_LOJA_ID, ',') from (select * from CADCLI order by "
                               "CLICOD)")
                .AsString(),
            "C-31,C-32");
  const auto log = Log(72);
  // Customer success lines use queue id 0 instead of one of the customer's rows.
  for (const char* linha : {"S|0|Contas a receber do cliente [31] atualizada com sucesso",
                            "S|0|Contas a receber do cliente [32] atualizada com sucesso"})
    EXPECT_NE(std::find(log.begin(), log.end(), linha), log.end()) << linha;
}

// A customer whose receivables changed thousands of times before a first load: one entry
// carries every queue row of the customer, acknowledged whole, its id stored, with one line.
TEST_F(VORNSmartContasReceber, ACustomerWithThousandsOfQueueRowsIsAcknowledgedWhole) {
  Titulo(1, "000012345B", 31, 150.5);
  plataforma.Rota("POST", CAMINHO_CLIENTE, [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(Envelope(true, "Contas atualizadas"));
  });
  Tarefa(72, 19);
  // However many rows are queued, each round expects one request, an empty queue and a single
  // success line.
  for (const int quantos : {1500, 1501, 10000}) {
    SCOPED_TRACE(quantos);
    // The log and the recorded requests are cleared each round, so the counts below belong to this
    // round alone.
    loja.Exec("delete from LOGTAREFA");
    FilaEmLote(1000, quantos, "DUPREC_CLICOD", "31");
    const auto [codigo, saida] = Rodar(72);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(plataforma.Requisicoes("POST", CAMINHO_CLIENTE).size(), 1u);
    plataforma.LimparRequisicoes();
    EXPECT_TRUE(FilaRestante().empty());
    EXPECT_EQ(ScalarOf(*erpConn, "select A5_LOJA_ID from CADCLI where CLICOD = 31").AsString(),
              "C-31");
    std::vector<std::string> log = Log(72);
    std::erase_if(log, [](const std::string& l) {
      return l == "S|0|Inicio" || l.rfind("S|0|Fim, Duração de ", 0) == 0;
    });
    EXPECT_EQ(log, std::vector<std::string>{
                       "S|0|Contas a receber do cliente [31] atualizada com sucesso"});
  }
}

TEST_F(VORNSmartContasReceber,
       AFailedCustomerGivesTwoLinesAndTheNextIsSentWithTheDefaultAgentAfter) {
  // The first customer's request fails with a 500 whose body quotes the API key; later requests go
  // to the route below.
  plataforma.Roteiro("POST", CAMINHO_CLIENTE,
                     {TRespostaPlataforma::Erro500(std::string("falhou ") + CHAVE_API)});
  plataforma.Rota("POST", CAMINHO_CLIENTE, [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(Envelope(true, "ok"));
  });
  // Serves MudarSituacaoPedido, which runs after the customers to show which User-Agent a later
  // request uses.
  plataforma.Rota("POST", "/api/v2/pedido/recebido", [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(Envelope(true, "ok"));
  });
  TList<TVORNCliente> clientes;
  for (int cod : {31, 32}) {
    auto c = std::make_unique<TVORNCliente>();
    c->CliCod = cod;
    c->A5_LOJA_ID = "C-" + std::to_string(cod);
    // UpLoja_Id 531 and 532 match the queue rows inserted just below, so acknowledgement and
    // flagging hit those rows.
    c->UpLoja_Id = 500 + cod;
    erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) values (" +
             std::to_string(500 + cod) + ", 'DUPREC_CLICOD', 'A', '" + std::to_string(cod) +
             "', 10)");
    clientes.push_back(std::move(c));
  }
  TLvVORNSmart lv(*lojaConn, *erpConn);
  lv.AtualizarContrasARceber_Por_Cliente(clientes, 50);
  lv.MudarSituacaoPedido(0, "1", "P-1");

  const auto log = Log(50);
  ASSERT_EQ(log.size(), 3u) << ::testing::PrintToString(log);
  // A failed customer gives two lines: the platform's message with the key masked as "***", then
  // the HTTP error.
  EXPECT_EQ(log[0], "N|531|Erro ao atualizar contas a receber do cliente [31] -> falhou ***");
  EXPECT_EQ(
      log[1].rfind("N|531|Erro ao atualizar contas a receber do cliente [31] -> Erro HTTP 500", 0),
      0u)
      << log[1];
  EXPECT_EQ(log[2], "S|0|Contas a receber do cliente [32] atualizada com sucesso");
  // Customer 31's row is flagged and kept, and customer 32's row is acknowledged.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"531:S"}));
  const auto pedidos = plataforma.Requisicoes();
  ASSERT_EQ(pedidos.size(), 3u);
  EXPECT_EQ(pedidos[0].Cabecalho("User-Agent"), "CliCod:31,EmpresaId:77");
  EXPECT_EQ(pedidos[1].Cabecalho("User-Agent"), "CliCod:32,EmpresaId:77");
  // After the customer sends, the order status request goes back to the default agent.
  EXPECT_EQ(pedidos[2].Cabecalho("User-Agent"), USER_AGENT_INDY);
  EXPECT_EQ(SegredosNoLogENoTrace(50), "");
}

}  // namespace
