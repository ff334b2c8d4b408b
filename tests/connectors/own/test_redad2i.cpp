// The REDAD2I connector (store 17) on the real Firebird test server and the platform
// stand-in: its construction, the request routine, the answer evaluation and the
// whole-list master-data sends.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/uException.h"
#include "connectors/own/uLvREDAD2I.h"
#include "model/uProduto.h"
#include "tasks/uTarefa.h"
#include "uREDAD2IFixture.h"

namespace {

// Local short names for the fixture's REDAD2I credentials, which CarregaChaves checks on each
// request.
constexpr const char* CHAVE = CHAVE_REDAD2I;
constexpr const char* SEGREDO = SEGREDO_REDAD2I;

class REDAD2I : public TREDAD2IFixture {
protected:
  // Every place a secret could leak to, the given texts included.
  std::string Expostos(int pTarefa, const std::string& pOutros = "") {
    // An empty result means no secret in the task's log, the trace or erroLog.txt, nor in pOutros,
    // such as a run's output or a raised message.
    return SegredosNoLogENoTrace(pTarefa) + plataforma.SegredosExpostos("texto", pOutros);
  }

  // Group c gets the name "Grupo c", is active only when c is odd, and has UpLoja_Id 100 + c. This
  // matches the queue row ids that FilaGrupos gives, so group 12 pairs with row 112.
  static TList<TGrupo> Grupos(std::initializer_list<int> pCodigos) {
    TList<TGrupo> l;
    for (int c : pCodigos) {
      auto g = std::make_unique<TGrupo>();
      g->GruCod = c;
      g->GruNome = "Grupo " + std::to_string(c);
      g->Ativo = c % 2 == 1;
      g->UpLoja_Id = 100 + c;
      l.push_back(std::move(g));
    }
    return l;
  }
  void FilaGrupos(std::initializer_list<int> pCodigos) {
    // Each code gets a CADGRU queue row for store 17 with id 100 + code, the same id the in-memory
    // group carries.
    for (int c : pCodigos) Fila(100 + c, "CADGRU", std::to_string(c), 17);
  }
};

// --- the five sends through real task runs -------------------------------------------------

TEST_F(REDAD2I, EachMasterDataTaskSendsItsWholeListAndAcknowledgesWhatThePlatformTook) {
  erp.Exec("insert into CADCAR (CARCOD, CARTIPO, D6_ENVIA_WEB) values (3, 'BOLETO', 'S')");
  // Payment term 4 is flagged inactive ('S' in CNDINATIVO), so its item says "ativo":false. Its
  // two installments, at 30 and 60 days with 50 each, become the "parcelamentos" entries with
  // parcels numbered "1" and "2".
  erp.Exec("insert into CADCND (CNDCOD, CNDDESC, CNDVALMIN, CNDINATIVO, D5_ENVIAR_WEB, "
           "D5_PORCENT_DESCONTO_EMPRESA, CNDVCT1, CNDDUP1, CNDVCT2, CNDDUP2) values (4, '30/60', "
           "150.5, 'S', 'S', 2.5, 30, 50, 60, 50)");
  erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values (5, 'Papelaria', "
           "'N', 1)");
  // Manufacturer 6 has BLOQVEN 'S' and C1_ENVIAR_WEB 'N', yet the expected item below still sends
  // it with "ativo":true. Manufacturer 8 is never queued and only appears in salesperson 7's
  // "marcas".
  erp.Exec("insert into CADFAB (FABCOD, FABNOME, BLOQVEN, C1_ENVIAR_WEB) values (6, 'ACME', 'S', "
           "'N')");
  erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (8, 'Zeta')");
  erp.Exec("insert into CADVEN (VENCOD, VENNOME, VENAPELIDO, VENTEL1, VENEMAIL, VENCPF, VENATIVO) "
           "values (7, 'Ana Lima', 'Ana', '4833334444', 'ana@x.com.br', '12345678909', 'S')");
  // Salesperson 9 has only a name and VENATIVO 'N'. Its item carries "ativo":false and empty
  // strings for every unset text member.
  erp.Exec("insert into CADVEN (VENCOD, VENNOME, VENATIVO) values (9, 'Bruno', 'N')");
  // These VENFAB links give salesperson 7 its "marcas" list ["6","8"].
  erp.Exec("insert into VENFAB values (6, 7)");
  erp.Exec("insert into VENFAB values (8, 7)");
  Fila(301, "CADCAR", "3", 17);
  Fila(302, "CADCND", "4", 17);
  Fila(303, "CADGRU", "5", 17);
  Fila(304, "CADFAB", "6", 17);
  Fila(305, "CADVEN", "7", 17);
  Fila(306, "CADVEN", "9", 17);
  // Row 307 belongs to store 10, so no run for store 17 may touch it; it must be the only row left
  // at the end.
  Fila(307, "CADCAR", "3", 10);  // another store's row
  // The platform takes every code it was sent.
  for (const char* caminho : {"/integracao/formadepagamento", "/integracao/condicaodepagamento",
                              "/integracao/grupo", "/integracao/marca", "/integracao/vendedor"})
    plataforma.Rota("POST", caminho, [](const TRequisicaoRecebida& r) {
      // The answer lists the erpCodigo of every item in every array member of the body, so the
      // platform takes every code it was sent.
      TJSONValue codigos = TJSONValue::array();
      const TJSONValue corpo = TJSONValue::parse(r.Corpo);
      for (auto it = corpo.begin(); it != corpo.end(); ++it)
        if (it.value().is_array())
          for (const auto& item : it.value()) codigos.push_back(item["erpCodigo"]);
      return TRespostaPlataforma::Json(RespostaREDAD2I(true, "ok", codigos));
    });
  // For each case, Operacao is the task's operation (the task id is 60 + Operacao), Corpo is the
  // exact body expected and Linhas is the log expected without the run's start and end lines.
  const struct {
    int Operacao;
    const char* Caminho;
    std::string Corpo;
    std::vector<std::string> Linhas;
  } casos[] = {
      {12,
       "/integracao/formadepagamento",
       R"({"identificador":"INST-9","formadepagamentos":[{"erpCodigo":"3","descricao":"BOLETO"}]})",
       {"S|0|Código [3] -> Atualizado com sucesso"}},
      {13,
       "/integracao/condicaodepagamento",
       R"({"identificador":"INST-9","condicaodepagamentos":[{"erpCodigo":"4","descricao":"30/60",)"
       R"("valorminimo":150.5,"ValorDescontoConcedidoEmpresa":2.5,"ativo":false,)"
       R"("parcelamentos":[{"parcela":"1","numeroDiasVcto":"30","porcentagem":50.0},)"
       R"({"parcela":"2","numeroDiasVcto":"60","porcentagem":50.0}]}]})",
       {"S|0|Código [4] -> Atualizado com sucesso"}},
      {5,
       "/integracao/grupo",
       R"({"identificador":"INST-9","grupos":[{"erpCodigo":"5","descricao":"Papelaria","ativo":true}]})",
       {"S|0|Código [5] -> Atualizado com sucesso"}},
      {8,
       "/integracao/marca",
       R"({"identificador":"INST-9","marcas":[{"erpCodigo":"6","descricao":"ACME","ativo":true}]})",
       {"S|0|Código [6] -> Atualizado com sucesso"}},
      {14,
       "/integracao/vendedor",
       R"({"identificador":"INST-9","vendedores":[{"erpCodigo":"7","ativo":true,)"
       R"("CPF_CNPJ":"12345678909","nome":"Ana Lima","apelido":"Ana","telefone":"4833334444",)"
       R"("email":"ana@x.com.br","marcas":["6","8"]},{"erpCodigo":"9","ativo":false,)"
       R"("CPF_CNPJ":"","nome":"Bruno","apelido":"","telefone":"","email":"","marcas":[]}]})",
       {"S|0|Código [7] -> Atualizado com sucesso", "S|0|Código [9] -> Atualizado com sucesso"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caminho);
    // The requests are cleared before each case, so the checks below see only this run's requests.
    plataforma.LimparRequisicoes();
    Tarefa(60 + c.Operacao, c.Operacao, 17);
    const auto [codigo, saida] = Rodar(60 + c.Operacao);
    EXPECT_EQ(codigo, 0) << saida;
    const auto pedidos = plataforma.Requisicoes();
    // Each of these lists goes whole, so exactly one request per run.
    ASSERT_EQ(pedidos.size(), 1u) << ::testing::PrintToString(Log(60 + c.Operacao));
    EXPECT_EQ(pedidos[0].Metodo, "POST");
    EXPECT_EQ(pedidos[0].Caminho, c.Caminho);
    EXPECT_TRUE(CarregaChaves(pedidos[0], CHAVE, SEGREDO)) << pedidos[0].Consulta;
    EXPECT_EQ(pedidos[0].Cabecalho("Content-Type"), "application/json");
    EXPECT_EQ(pedidos[0].Corpo, c.Corpo);
    std::vector<std::string> log = Log(60 + c.Operacao);
    // The run's own start line and its "Fim, Duração de ..." line are dropped; what remains is one
    // success line per code that was taken.
    std::erase_if(log, [](const std::string& l) {
      return l == "S|0|Inicio" || l.rfind("S|0|Fim, Duração de ", 0) == 0;
    });
    EXPECT_EQ(log, c.Linhas);
    // Both the run's output and its log and trace must hold no credential.
    EXPECT_EQ(Expostos(60 + c.Operacao, saida), "");
  }
  // Every store-17 row was acknowledged and deleted; only the other store's row 307 remains.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"307:-"}));
  const std::string trace = Trace();
  // The trace lines are matched verbatim, exactly as the connector writes them.
  for (const char* linha :
       {"Inicio - AtualizarCarteiras", "Fim - AtualizarCarteira", "Inicio - AtualizarVededores",
        "Fim - AtualizarVendedores", "Inicio Post -> integracao/grupo", "LResultCode -> 200",
        "Fim Post -> integracao/grupo"})
    EXPECT_NE(trace.find(linha), std::string::npos) << linha;
  // The trace records the full address, then " ->  " with two blanks, then the start of the body.
  EXPECT_NE(trace.find(plataforma.Endereco() + "integracao/marca ->  {\"identificador\""),
            std::string::npos);
}

// A code the platform took whose acknowledgement fails (the ERP refuses the queue row's
// delete) has that failure as its one line.
TEST_F(REDAD2I, ACodeWhoseAcknowledgementFailsHasItsFailureLineOnly) {
  erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values (5, 'Papelaria', "
           "'N', 1)");
  Fila(303, "CADGRU", "5", 17);
  plataforma.Rota("POST", "/integracao/grupo", [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(RespostaREDAD2I(true, "ok", TJSONValue::array({"5"})));
  });
  // From here on the ERP refuses to delete queue rows, so acknowledging code 5 fails even though
  // the platform took it.
  RecusarExclusaoDaFila();
  Tarefa(65, 5, 17);
  const auto log = RodarComSucesso(65);
  // Three lines: the run's start, the one line for code 5, and the run's end.
  ASSERT_EQ(log.size(), 3u) << ::testing::PrintToString(log);
  // The middle line must be only the acknowledgement failure for row 303 (CADGRU, code 5), not a
  // success line.
  EXPECT_EQ(SoFalhasDeConfirmacao({log[1]}, {"N|303|CADGRU 5"}), "");
  // Row 303 stays because its delete was refused.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"303:S"}));
}

TEST_F(REDAD2I, WithoutTheSecretEveryStoreTaskFailsWhenItsConnectorIsBuilt) {
  // Clearing IniExtra and emptying Connection.INI removes the REDAD2I section, and with it
  // SECRET_KEY.
  IniExtra.clear();
  std::ofstream(home / "Connection.INI").close();
  const std::string mensagem =
      "A chave secreta da loja REDAD2I não está configurada (Connection.INI, seção REDAD2I, "
      "chave SECRET_KEY)";
  try {
    // The constructor itself raises, so no request can be made.
    Conector();
    ADD_FAILURE() << "built without the secret";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), mensagem);
  }
  Tarefa(70, 5, 17);
  // The exit code is not checked; the missing-secret message must appear in the task's log
  // instead.
  const auto [codigo, saida] = Rodar(70);
  (void)codigo;
  const auto log = Log(70);
  EXPECT_TRUE(
      std::any_of(log.begin(), log.end(),
                  [&](const std::string& l) { return l.find(mensagem) != std::string::npos; }))
      << ::testing::PrintToString(log) << saida;
  // The task failed before any request reached the platform.
  EXPECT_TRUE(plataforma.Requisicoes().empty());
}

// --- the answer ----------------------------------------------------------------------------

TEST_F(REDAD2I, SuccessesAreAcknowledgedOnlyWhenSentAndUpToTheRowsRead) {
  // Rows 112 and 113 match the UpLoja_Id values of groups 12 and 13.
  FilaGrupos({12, 13});
  // Row 200 has an id above group 12's UpLoja_Id of 112, so it counts as queued after the group
  // was read and must stay.
  Fila(200, "CADGRU", "12", 17);  // queued after the read: stays
  Fila(201, "CADGRU", "14", 17);  // a code the request does not carry
  // The answer lists 12 and 14 as text and 13 as a number. The 13 is still acknowledged; 14 was
  // never sent.
  plataforma.Roteiro("POST", "/integracao/grupo",
                     {TRespostaPlataforma::Json(
                         RespostaREDAD2I(true, "ok", TJSONValue::array({"12", 13, "14"})))});
  auto grupos = Grupos({12, 13});
  Conector()->AtualizarGrupos(grupos, 50);
  // Code 14 gets no log line; it shows up only as a trace note.
  EXPECT_EQ(Log(50), (std::vector<std::string>{"S|0|Código [12] -> Atualizado com sucesso",
                                               "S|0|Código [13] -> Atualizado com sucesso"}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"200:-", "201:-"}));
  EXPECT_NE(Trace().find("O código [14] não foi enviado"), std::string::npos);
}

TEST_F(REDAD2I, RejectedItemsAreGroupedByCodeInTextOrderAndKeepTheirRows) {
  // Together with the 25-character code, this 3100-character message tests truncation: the line
  // keeps the first 20 characters of the code and the first 3000 of the message.
  const std::string longa(3100, 'x');
  const std::string codigo25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  const struct {
    const char* Caso;
    TJSONValue Erros;
    std::vector<std::string> Linhas;
  } casos[] = {
      {"two messages for one code",
       TJSONValue::array({ErroREDAD2I("12", "Nome vazio"), ErroREDAD2I(12, "Sem tabela")}),
       {"N|0|Código [12] \r\n2 Ocorrências: \r\nNome vazio\r\nSem tabela"}},
      {"codes in text order",
       TJSONValue::array({ErroREDAD2I("9", "a"), ErroREDAD2I("10", "b")}),
       {"N|0|Código [10] -> b", "N|0|Código [9] -> a"}},
      {"a long code and long messages",
       TJSONValue::array({ErroREDAD2I(codigo25, longa)}),
       {"N|0|Código [" + codigo25.substr(0, 20) + "] -> " + longa.substr(0, 3000)}},
  };
  // The cases cover two messages for one code merged into one line with a count and CRLF
  // separators, and codes ordered as text, so "10" comes before "9".
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // The log and the queue are reset so that each case starts with only rows 112 and 113.
    loja.Exec("delete from LOGTAREFA");
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    FilaGrupos({12, 13});
    plataforma.Roteiro(
        "POST", "/integracao/grupo",
        {TRespostaPlataforma::Json(RespostaREDAD2I(true, "ok", TJSONValue::array({13}), c.Erros))});
    auto grupos = Grupos({12, 13});
    Conector()->AtualizarGrupos(grupos, 50);
    // The success line comes first, followed by the case's rejection lines.
    std::vector<std::string> esperadas = {"S|0|Código [13] -> Atualizado com sucesso"};
    esperadas.insert(esperadas.end(), c.Linhas.begin(), c.Linhas.end());
    const auto log = Log(50);
    ASSERT_EQ(log.size(), esperadas.size());
    for (size_t i = 0; i < log.size(); ++i)
      EXPECT_EQ(log[i].substr(0, 4000), esperadas[i].substr(0, 4000)) << i;
    // Group 12 is never among the successes, so its row 112 stays in every case, while 13's row
    // goes.
    EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"112:-"}));
  }
}

// Each case sets whether the send raises or logs, and the start of the raised text or of the
// single log line. A refusal at 200 is logged with its quotes removed. At 400 the send raises:
// with details, the message is followed by "key: value" lines, each ending in CRLF. A 201 counts
// as a failure with the body as its text, and a body that is not JSON raises with a fixed prefix.
TEST_F(REDAD2I, RefusalsAndFailedRequestsEndAsTheirStatusSays) {
  const struct {
    const char* Caso;
    TRespostaPlataforma Resposta;
    bool Falha;            // the send raises
    std::string Mensagem;  // the raise's text or the failure line's start
  } casos[] = {
      {"refused at 200", TRespostaPlataforma::Json(RespostaREDAD2I(false, "Grupo \"inválido\"")),
       false, "N|0|Grupo inválido"},
      {"refused at 400 with details",
       TRespostaPlataforma::Json(
           RespostaREDAD2I(false, "Dados inválidos", TJSONValue::array(), TJSONValue::array(),
                           TJSONValue::array({{{"key", "descricao"}, {"value", "obrigatória"}},
                                              {{"key", "ativo"}, {"value", "inválido"}}})),
           400),
       true, "Dados inválidos\r\ndescricao: obrigatória\r\nativo: inválido\r\n"},
      {"refused at 400 without details",
       TRespostaPlataforma::Json(RespostaREDAD2I(false, "\"Sem acesso\""), 400), true,
       "Sem acesso"},
      {"a 500 without a body", TRespostaPlataforma::Json("", 500), true, "Erro HTTP 500"},
      {"a 201", TRespostaPlataforma::Json(R"({"success":true})", 201), true, R"({"success":true})"},
      {"not JSON", TRespostaPlataforma::CorpoMalformado(), true,
       "A resposta da plataforma REDAD2I não é um objeto JSON: "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    loja.Exec("delete from LOGTAREFA");
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    FilaGrupos({12});
    plataforma.Roteiro("POST", "/integracao/grupo", {c.Resposta});
    auto grupos = Grupos({12});
    std::string levantada;
    try {
      // Each case builds a new connector and makes one scripted request.
      Conector()->AtualizarGrupos(grupos, 50);
    } catch (const std::exception& e) {
      levantada = e.what();
    }
    if (c.Falha) {
      // Only the prefix is compared, because the raised text for a body that is not JSON goes on
      // past it.
      EXPECT_EQ(levantada.substr(0, c.Mensagem.size()), c.Mensagem);
      // A raising send writes nothing to the task's log.
      EXPECT_TRUE(Log(50).empty()) << ::testing::PrintToString(Log(50));
    } else {
      EXPECT_EQ(levantada, "");
      ASSERT_EQ(Log(50).size(), 1u);
      EXPECT_EQ(Log(50)[0], c.Mensagem);
    }
    // Whatever the outcome, group 12 was not acknowledged, so row 112 stays.
    EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"112:-"}));
    // The raised text is checked for secrets as well.
    EXPECT_EQ(Expostos(50, levantada), "");
  }
}

TEST_F(REDAD2I, AFailedRequestFailsTheRunWithoutShowingTheKeyOrTheSecret) {
  erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values (5, 'G', 'N', 1)");
  Fila(303, "CADGRU", "5", 17);
  // The 500's body carries both credentials, so any echo of that body in the log, the trace, the
  // output or erroLog.txt would expose them.
  plataforma.Roteiro(
      "POST", "/integracao/grupo",
      {TRespostaPlataforma::Erro500(std::string("key=") + CHAVE + " secret=" + SEGREDO)});
  Tarefa(71, 5, 17);
  const auto [codigo, saida] = Rodar(71);
  (void)codigo;
  const auto log = Log(71);
  ASSERT_GE(log.size(), 2u);
  // The run's last log line reports the failed operation.
  EXPECT_NE(log.back().find("Erro ao executar operação"), std::string::npos) << log.back();
  // The failed send acknowledged nothing, so row 303 stays.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"303:-"}));
  EXPECT_EQ(Expostos(71, saida), "");
  // erroLog.txt is read whole and put through the same secret check.
  std::ifstream erros(home / "erroLog.txt");
  std::stringstream s;
  s << erros.rdbuf();
  EXPECT_EQ(plataforma.SegredosExpostos("erroLog.txt", s.str()), "");
}

TEST_F(REDAD2I, AnEmptyListOnlyTracesTheSend) {
  // With an empty list there is no request and no log line; only the trace's start and end markers
  // are written.
  TList<TGrupo> vazia;
  Conector()->AtualizarGrupos(vazia, 50);
  EXPECT_TRUE(plataforma.Requisicoes().empty());
  EXPECT_TRUE(Log(50).empty());
  const std::string trace = Trace();
  EXPECT_NE(trace.find("Inicio - AtualizarGrupos"), std::string::npos);
  EXPECT_NE(trace.find("Fim - AtualizarGrupos"), std::string::npos);
}

}  // namespace
