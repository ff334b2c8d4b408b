// The VORNSmart invoices on the real Firebird test server and the platform stand-in: each
// queued invoice sent, replaced or deleted, and the check that queues what either side lacks.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <optional>

#include "connectors/own/uLvVORNSmart.h"
#include "model/uVORNNotaFi.h"
#include "model/uVORNNotaPro.h"
#include "tasks/uTarefa.h"
#include "uVORNSmartFixture.h"

namespace {

// Every invoice send POSTs here, and Corpos collects only the bodies sent to this path, in the
// order they arrived.
constexpr const char* CAMINHO = "/api/v2/notafiscal/createorupdate";
// The platform id is appended to this prefix for a delete, as the DELETE routes in the action test
// show.
constexpr const char* CAMINHO_APAGAR = "/api/v2/notafiscal/";
// The check posts its date window to this exact target, and the check tests compare each request's
// target against it whole.
constexpr const char* CAMINHO_CONFERIR = "/api/v2/notafiscal/conferir/12345678000190";
// A failed run's last line: the task puts the failure two line breaks after its label.
constexpr const char* FALHA_DA_EXECUCAO = "N|0|Erro ao executar operação: \r\r";

// The platform's answer to an invoice: its id made from the number.
TRespostaPlataforma NotaAceita(const TRequisicaoRecebida& r) {
  // NumeroDocumento must be a JSON string here, because get<std::string> rejects a number; a body
  // with "101" is answered with id "N-101", which the send then stores as the invoice's platform
  // id.
  const TJSONValue n = TJSONValue::parse(r.Corpo);
  return TRespostaPlataforma::Json(
      Envelope(true, "Nota gravada", {{"id", "N-" + n["NumeroDocumento"].get<std::string>()}}));
}

// The text of a bare value in a body, as written: what follows "key": up to , or }.
std::string ValorBruto(const std::string& pCorpo, const std::string& pChave) {
  // Matching on the quoted key plus the colon keeps "quantidade" from matching a longer key. The
  // raw text is compared instead of a parsed number so that "1.50" and "1.5" stay distinct; for
  // `"quantidade":1.50,"precoUnitario"` the result is "1.50".
  const std::string marca = "\"" + pChave + "\":";
  const size_t ini = pCorpo.find(marca);
  // No expected value equals this marker, so a missing key fails the comparison and shows what was
  // missing.
  if (ini == std::string::npos) return "<absent>";
  const size_t de = ini + marca.size();
  // When neither ',' nor '}' follows, find_first_of gives npos and substr keeps the rest of the
  // body.
  return pCorpo.substr(de, pCorpo.find_first_of(",}", de) - de);
}

// A local port nothing listens on.
int PortaFechada() {
  // Binding to port 0 lets the system pick a free loopback port, and getsockname reads which one
  // it picked. Closing the socket leaves nothing listening there, so a connection to that port is
  // refused.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

// Log lines checked whole, or by their start when they end with "*".
void ConfereLinhas(const std::vector<std::string>& pLinhas,
                   const std::vector<std::string>& pEsperadas) {
  // Sizes are asserted first, and the ASSERT leaves the function on a mismatch, so the loop never
  // indexes past either vector.
  ASSERT_EQ(pLinhas.size(), pEsperadas.size()) << ::testing::PrintToString(pLinhas);
  for (size_t i = 0; i < pLinhas.size(); ++i) {
    const std::string& e = pEsperadas[i];
    // A trailing '*' turns the expectation into a prefix: "…Erro HTTP 500*" matches any line that
    // begins with that text, whatever detail the error adds after it.
    if (!e.empty() && e.back() == '*')
      EXPECT_EQ(pLinhas[i].rfind(e.substr(0, e.size() - 1), 0), 0u)
          << pLinhas[i] << "\nexpected start: " << e;
    else
      EXPECT_EQ(pLinhas[i], e);
  }
}

// The fixture seeds client 31, salespeople 3 and 4 (sent to the web) and 5 (not sent), and orders
// 900 and 901 of store 10. Its helpers insert invoices and queue rows and read back the queue, the
// platform ids, the log and the trace.
class VORNSmartNotas : public TVORNSmartFixture {
protected:
  void SetUp() override {
    TVORNSmartFixture::SetUp();
    // Queue rows with explicit ids stay below those the check inserts.
    erp.Exec("set generator GEN_UP_LOJA_VIRTUAL_ID to 1000");
    // C-31 is the client id that every expected body carries as clienteId.
    erp.Exec("insert into CADCLI (CLICOD, CLINOME, A5_LOJA_ID) values (31, 'Papelaria', 'C-31')");
    for (const char* v :
         {"(3, 'Ana', 'V-3', 'S')", "(4, 'Bia', 'V-4', 'S')", "(5, 'Caio', 'V-5', 'N')"})
      erp.Exec(std::string("insert into CADVEN (VENCOD, VENNOME, B7_LOJAVIRTUAL_ID, "
                           "B7_ENVIA_WEB) values ") +
               v);
    // The sent bodies carry pedidoId "5501" for this order, so the send keeps only what follows
    // "-> " in the store number.
    erp.Exec("insert into PEDRES (PEDNUM, CLICOD, VENCOD, B5_LOJAVIRTUAL_NUMERO, B5_AK_ID) "
             "values (900, 31, 3, 'BONIFICADO DE -> 5501', 10)");
    // Its salesperson is not on the platform.
    erp.Exec("insert into PEDRES (PEDNUM, CLICOD, VENCOD, B5_AK_ID) values (901, 31, 5, 10)");
  }

  // An invoice numbered "000" + pNumero, issued on pData (SQL); its own copies of the order's
  // columns differ from the order's, so a wrong source shows.
  void Nota(const std::string& pNumero, const std::string& pSerie, const std::string& pData,
            int pPedido = 900, const std::string& pChave = "'3526'",
            const std::string& pA3 = "null") {
    // The invoice's own VENCOD 4 and its 'X' ids differ from order 900's salesperson 3, C-31 and
    // 5501. The bodies' V-3 and C-31 therefore show that they are read from the order. pA3 and
    // pChave are pasted as SQL literals, so callers pass them quoted or as null.
    erp.Exec("insert into NOTAFI (NOTANUM, NOTANUM_DISPLAY, PEDNUM, B_MOD, B_SERIE, NOTADATA, "
             "NOTATOT, PEDVALMER, VENCOD, B7_LOJAVIRTUAL_ID, A5_LOJA_ID, B5_LOJAVIRTUAL_NUMERO, "
             "A3_LOJA_ID, CHNFE) values ('000" +
             pNumero + "', '" + pNumero + "', " + std::to_string(pPedido) + ", '55', '" + pSerie +
             "', " + pData + ", 1234.5, 1200, 4, 'X', 'X', 'X', " + pA3 + ", " + pChave + ")");
  }
  void FilaNota(int pId, const std::string& pAcao, const std::string& pChave,
                const std::string& pNaLoja = "", const std::string& pTabela = "NOTAFI",
                int pLoja = 10) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, "
                        "VALOR_CHAVE_NA_LOJA, AN_AK_ID) values (:ID, :T, :A, :C, :L, :LOJA)");
    cmd->SetParam("ID", pId);
    cmd->SetParam("T", pTabela);
    cmd->SetParam("A", pAcao);
    cmd->SetParam("C", pChave);
    // An empty pNaLoja becomes an SQL null, which Fila prints as "-".
    cmd->SetParam("L", pNaLoja.empty() ? Variant() : Variant(pNaLoja));
    cmd->SetParam("LOJA", pLoja);
    cmd->ExecuteCommand();
  }
  // Every queue row as "ID TABELA ACAO VALOR_CHAVE VALOR_CHAVE_NA_LOJA AN_AK_ID", in id order.
  std::vector<std::string> Fila() {
    std::vector<std::string> r;
    ICommandPtr cmd = erpConn->CreateCommand();
    // The coalesce keeps a null store key from turning the whole concatenation null, so the row
    // prints with "-" in that place.
    cmd->SetCommandText("select ID || ' ' || TABELA || ' ' || ACAO || ' ' || VALOR_CHAVE || ' ' "
                        "|| coalesce(VALOR_CHAVE_NA_LOJA, '-') || ' ' || AN_AK_ID from "
                        "UP_LOJA_VIRTUAL order by ID");
    for (const auto& row : cmd->ExecuteReader().Rows) r.push_back(row[0].AsString());
    return r;
  }
  // The invoices' platform ids as "NUMBER=ID", "-" for none, in number order.
  std::string IdsNaPlataforma() {
    // list joins every invoice as "NUMBER=ID" with commas, taking the derived table's NOTANUM
    // order. An invoice with no platform id shows "-", as in "099=-,101=N-101".
    return ScalarOf(*erpConn, "select list(NOTANUM_DISPLAY || '=' || coalesce(A3_LOJA_ID, '-'), "
                              "',') from (select * from NOTAFI order by NOTANUM)")
        .AsString();
  }
  // The server's date pDias days ago, as the platform reads it.
  std::string DataDoServidor(int pDias) {
    // Casting the server's current_date to varchar(10) gives the YYYY-MM-DD form seen in the
    // check's body. It is taken from the same clock as the current_date the invoices are dated
    // with.
    return ScalarOf(*erpConn, "select cast(current_date - " + std::to_string(pDias) +
                                  " as varchar(10)) from rdb$database")
        .AsString();
  }
  // The task's log lines without the run's own first and last.
  std::vector<std::string> LogDoEnvio(int pId) {
    std::vector<std::string> log = Log(pId);
    // The duration line is matched by its start because its time varies, so tests compare only the
    // lines the send itself wrote.
    std::erase_if(log, [](const std::string& l) {
      return l == "S|0|Inicio" || l.rfind("S|0|Fim, Duração de ", 0) == 0;
    });
    return log;
  }
  // The trace's messages, without their times.
  std::vector<std::string> Trace() {
    // Binary mode keeps the "\r\n" pairs that the loop splits on.
    std::ifstream in(home / "Debug.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::vector<std::string> r;
    const std::string texto = s.str();
    for (size_t ini = 0; ini < texto.size();) {
      size_t fim = texto.find("\r\n", ini);
      if (fim == std::string::npos) fim = texto.size();
      const std::string linha = texto.substr(ini, fim - ini);
      // The text up to and including the first "]: " is the time prefix and is dropped; a line
      // without that marker is kept whole.
      const size_t marca = linha.find("]: ");
      r.push_back(marca == std::string::npos ? linha : linha.substr(marca + 3));
      // Skipping both characters of "\r\n" means a trailing pair ends the loop without adding an
      // empty entry, because ini then equals the text's size.
      ini = fim + 2;
    }
    return r;
  }
  // The task runs in this process on the fixture's connections, and its ULtimaOK flag is returned.
  // A failed Load is recorded as a test failure, but Executar still runs.
  bool RodarAqui(int pTarefa) {
    TTarefa tarefa(lojaConn.get(), erpConn.get());
    EXPECT_TRUE(tarefa.Load(pTarefa));
    tarefa.Executar();
    return tarefa.ULtimaOK;
  }
  std::vector<std::string> Corpos() {
    std::vector<std::string> r;
    for (const auto& q : plataforma.Requisicoes("POST", CAMINHO)) r.push_back(q.Corpo);
    return r;
  }

  // An invoice as the send receives it, with one item of pQuantidade.
  static std::unique_ptr<TNotaFi> NotaEmMemoria(const std::string& pNumero,
                                                const std::string& pAcao, int pUpLojaId,
                                                const std::string& pA3 = "",
                                                double pQuantidade = 1) {
    // The invoice is built without the database, with the client C-31 and salesperson V-3 the
    // bodies expect and one item of product 7001. UpLoja_Id names the queue row whose outcome the
    // send records.
    auto n = std::make_unique<TNotaFi>();
    n->NOTANUM = "000" + pNumero;
    n->notanum_display = pNumero;
    n->ACAO = pAcao;
    n->UpLoja_Id = pUpLojaId;
    n->A3_LOJA_ID = pA3;
    n->b_mod = "55";
    n->b_serie = "1";
    n->A5_loja_id = "C-31";
    n->b7_lojavirtual_id = "V-3";
    n->B5_AK_ID = 10;
    auto itens = std::make_unique<TObjectList<TNotaPro>>();
    auto p = std::make_unique<TNotaPro>();
    p->notaseq = 1;
    p->procod = 7001;
    p->proqtd = pQuantidade;
    p->natope = "5102";
    itens->Add(std::move(p));
    // The item list is handed over by unique_ptr, so the invoice takes ownership of its items.
    n->SetItens(std::move(itens));
    return n;
  }
};

// --- sending -------------------------------------------------------------------------------

TEST_F(VORNSmartNotas, AnInvoiceTaskSendsTheInvoiceWithItsItemsAndStoresThePlatformsId) {
  // Opening the file truncates it, so the trace holds only this run's lines.
  std::ofstream(home / "Debug.txt").close();  // traces on
  Nota("101", "1", "'2026-11-02'");
  // The first item has a supervisor and its type by the movement rule; the second neither,
  // and no amounts but its own.
  erp.Exec("insert into NOTAPRO (NOTANUM, NOTASEQ, PROREF, PROCOD, PROQTD, PROVALOR, PROTOT, "
           "IPI_VIPI, ICMS_SUBSVALOR, RATEIO_DESPESA, IPI_NAOTRIB, RATEIO_FRETE, RATEIO_SEGURO, "
           "RATEIO_DESCONTO, DESCONTO_SUFRAMA, A4_VL_RT_ITEM, VL_TOTAL_ITEM, TIPOMOVIMENTO, "
           "A4_CFOP_GOVERNO, B7_LOJAVIRTUAL_ID, NATOPE, A4_B7_VENCOD_SUP) values ('000101', 1, "
           "'R-1', 7001, 1.5, 10, 15, 0.75, 1.2, 0.3, 0.4, 2.5, 0.6, 0.7, 0.8, 0.9, 19.05, 5, "
           "'5405', 'X', '5102', 4)");
  // The second item leaves every optional amount null, so each is sent as 0.00. Its PROVALOR 3.333
  // goes out as 3.33, and its PROTOT 6.666 as ValorMercadoria 6.67.
  erp.Exec("insert into NOTAPRO (NOTANUM, NOTASEQ, PROREF, PROCOD, PROQTD, PROVALOR, PROTOT, "
           "VL_TOTAL_ITEM, A4_CFOP_GOVERNO, B7_LOJAVIRTUAL_ID, NATOPE) values ('000101', 2, "
           "'R-2', 7002, 2, 3.333, 6.666, 6.67, '6108', 'X', '6108')");
  // The rule is an SQL CASE branch on characters 2–4 of NATOPE. Item 1's '5102' gives '102', so it
  // is sent with Tipo "1" even though its TIPOMOVIMENTO is 5. Item 2's '6108' gives '108', which
  // matches nothing, and it is sent with Tipo "99".
  Parametro(40, 17, "TIPO_MOVIMENTO", "When Substring(a.NATOPE From 2 For 3) = '102' Then 1");
  FilaNota(501, "I", "101");
  // Only row 501 is consumed by this run; the rows for store 7 and for CHNFE are still in the
  // queue afterwards.
  FilaNota(502, "I", "101", "", "NOTAFI", 7);  // another store's
  FilaNota(503, "I", "101", "", "CHNFE");      // the access key's, sent apart
  // A change queued while the invoice is on its way is left for the next run.
  std::atomic<int> recebidas{0};
  // The counter is atomic because the handler runs on the server's side of the request. Only the
  // first request queues row 600, and that row is left in the queue, which shows the send removes
  // only the rows it read.
  plataforma.Rota("POST", CAMINHO, [&](const TRequisicaoRecebida& r) {
    if (recebidas++ == 0) FilaNota(600, "U", "101");
    return NotaAceita(r);
  });
  Tarefa(70, 17);

  const auto [codigo, saida] = Rodar(70);
  EXPECT_EQ(codigo, 0) << saida;
  const std::vector<std::string> corpos = Corpos();
  // A single POST shows that the rows for store 7 and for CHNFE were not sent as invoices.
  ASSERT_EQ(corpos.size(), 1u) << ::testing::PrintToString(Log(70));
  // The exact text also fixes the key order, two decimals for amounts, and a supervisorId (V-4) on
  // item 1 only, since only item 1 has A4_B7_VENCOD_SUP.
  const std::string corpo =
      R"({"pedidoId":"5501","clienteId":"C-31","PedidoNoERP":"900","NumeroDocumento":"101",)"
      R"("Modelo":"55","Serie":"1","dataEmissao":"2026-11-02","ValorMercadoria":1200.00,)"
      R"("ValorContabil":1234.50,"Emitente":{"cnpj":"12345678000190",)"
      R"("RazaoSocial":"Comércio Várnholt","ERPCodigo":"415"},"itens":[)"
      R"({"sequencia":1,"produto":{"ERPCodigo":"7001"},"quantidade":1.50,"precoUnitario":10.00,)"
      R"("ValorMercadoria":15.00,"ValorIpi":0.75,"ValorST":1.20,"ValorDespesa":0.30,)"
      R"("ValorIpiNaoTributado":0.40,"ValorFrete":2.50,"ValorSeguro":0.60,)"
      R"("ValorDesoneracao":0.80,"ReservaTecnica":0.90,"ValorDesconto":0.70,)"
      R"("ValorContabil":19.05,"vendedorId":"V-3","supervisorId":"V-4","Tipo":"1",)"
      R"("CFOP":{"codigo":"5405"}},)"
      R"({"sequencia":2,"produto":{"ERPCodigo":"7002"},"quantidade":2.00,"precoUnitario":3.33,)"
      R"("ValorMercadoria":6.67,"ValorIpi":0.00,"ValorST":0.00,"ValorDespesa":0.00,)"
      R"("ValorIpiNaoTributado":0.00,"ValorFrete":0.00,"ValorSeguro":0.00,)"
      R"("ValorDesoneracao":0.00,"ReservaTecnica":0.00,"ValorDesconto":0.00,)"
      R"("ValorContabil":6.67,"vendedorId":"V-3","Tipo":"99","CFOP":{"codigo":"6108"}}]})";
  EXPECT_EQ(corpos[0], corpo);
  EXPECT_EQ(IdsNaPlataforma(), "101=N-101");
  EXPECT_EQ(Fila(), (std::vector<std::string>{"502 NOTAFI I 101 - 7", "503 CHNFE I 101 - 10",
                                              "600 NOTAFI U 101 - 10"}));
  const auto log = LogCompleto(70);
  ASSERT_GE(log.size(), 3u);
  // log[1] is the line after the run's start; its columns are type, queue id and message, and
  // column 3 keeps the platform's raw answer.
  EXPECT_EQ(log[1][0] + "|" + log[1][1] + "|" + log[1][2], "S|501|Nota [101] enviada com sucesso");
  EXPECT_EQ(log[1][3], Envelope(true, "Nota gravada", {{"id", "N-101"}}));
  EXPECT_EQ(LogDoEnvio(70).size(), 1u) << ::testing::PrintToString(Log(70));

  const auto trace = Trace();
  // The marker is followed by three entries: the body, the end marker and the full URL. Endereco
  // ends with '/', so the path is appended without one.
  const auto inicio = std::find(trace.begin(), trace.end(), "JSON Envia Nota");
  ASSERT_GE(std::distance(inicio, trace.end()), 4) << ::testing::PrintToString(trace);
  EXPECT_EQ(std::vector<std::string>(inicio + 1, inicio + 4),
            (std::vector<std::string>{corpo, "FIM DO JSON EnviaNoata",
                                      plataforma.Endereco() + "api/v2/notafiscal/createorupdate"}));
  EXPECT_EQ(SegredosNoLogENoTrace(70), "");
}

TEST_F(VORNSmartNotas, QuantitiesAndOrderIdsGoInTheirPlatformForms) {
  plataforma.Rota("POST", CAMINHO, NotaAceita);
  // The cases give the format: at least two decimals and at most nine. 1.12345678912 is cut to
  // 1.123456789, 1234.1 is padded to 1234.10, and 0.0000000004 becomes 0.00.
  const struct {
    double Quantidade;
    const char* Enviada;
  } quantidades[] = {
      {1, "1.00"},
      {1.5, "1.50"},
      {0.123456789, "0.123456789"},
      {1.12345678912, "1.123456789"},
      {1234.1, "1234.10"},
      {0.0000000004, "0.00"},
      {-2.25, "-2.25"},
      {0, "0.00"},
  };
  TList<TNotaFi> notas;
  for (const auto& q : quantidades)
    notas.push_back(NotaEmMemoria(std::to_string(200 + notas.size()), "U", 0, "", q.Quantidade));

  // A prefix of any length before "-> " is dropped. An order from another store, or one without a
  // number, leaves pedidoId out, so its body starts with clienteId.
  const struct {
    const char* Caso;
    int Loja;
    const char* NumeroNaLoja;
    const char* Inicio;  // the body's start
  } pedidos[] = {
      {"store 10", 10, "5501", R"({"pedidoId":"5501","clienteId":"C-31",)"},
      {"prefixed", 10, "BONIFICADO DE -> 5502", R"({"pedidoId":"5502","clienteId":"C-31",)"},
      {"longest prefix", 10, "SIMPLES REMESSA BONIFICADA DE -> 5503",
       R"({"pedidoId":"5503","clienteId":"C-31",)"},
      {"another store", 7, "5504", R"({"clienteId":"C-31",)"},
      {"no number", 10, "", R"({"clienteId":"C-31",)"},
  };
  for (const auto& p : pedidos) {
    auto n = NotaEmMemoria(std::to_string(300 + notas.size()), "I", 0);
    n->B5_AK_ID = p.Loja;
    n->b5_lojavirtual_numero = p.NumeroNaLoja;
    notas.push_back(std::move(n));
  }
  // The send is called directly with the in-memory list and no queue rows; 50 is the task whose
  // log Log(50) reads.
  TLvVORNSmart(*lojaConn, *erpConn).AtualizarNotas(notas, 50);

  const auto corpos = Corpos();
  const size_t total = std::size(quantidades) + std::size(pedidos);
  // One POST per invoice, in list order: the quantity cases first, then the order cases.
  ASSERT_EQ(corpos.size(), total) << ::testing::PrintToString(Log(50));
  for (size_t i = 0; i < std::size(quantidades); ++i)
    EXPECT_EQ(ValorBruto(corpos[i], "quantidade"), quantidades[i].Enviada)
        << quantidades[i].Quantidade;
  for (size_t i = 0; i < std::size(pedidos); ++i) {
    const std::string& c = corpos[std::size(quantidades) + i];
    EXPECT_EQ(c.rfind(pedidos[i].Inicio, 0), 0u) << pedidos[i].Caso << ": " << c;
  }
}

TEST_F(VORNSmartNotas, EachQueuedInvoiceIsSentDeletedOrRefusedByItsAction) {
  constexpr const char* ENVIO = "POST /api/v2/notafiscal/createorupdate";
  const auto envelope = [](bool v, const char* m) {
    return TRespostaPlataforma::Json(Envelope(v, m));
  };
  // Lower-case 'i' and 'd' act like 'I' and 'D'. A delete with no platform id (404) makes no
  // request and writes no line. An empty JSON answer to a delete (408) counts as success. A
  // refused delete (409 and 410) keeps the platform id.
  const struct {
    int Fila;
    const char* Acao;
    const char* Numero;
    const char* A3;                               // the invoice's platform id, before
    std::optional<TRespostaPlataforma> Resposta;  // the platform's answer, when not an acceptance
    const char* Requisicao;                       // "" for none
    const char* Linha;                            // "" for none; "*" ends a line's start
    const char* Depois;                           // the platform id after, "-" for none
    bool Fica;                                    // the queue row stays, flagged
  } casos[] = {
      {401, "U", "101", "", std::nullopt, ENVIO, "S|401|Nota [101] enviada com sucesso", "N-101",
       false},
      {402, "i", "102", "N-old", std::nullopt, ENVIO, "S|402|Nota [102] enviada com sucesso",
       "N-102", false},
      {403, "D", "103", "N-103", envelope(true, "Excluída"), "DELETE /api/v2/notafiscal/N-103",
       "S|403|Nota [103] excluida com sucesso", "-", false},
      {404, "D", "104", "", std::nullopt, "", "", "-", false},
      {405, "X", "105", "", std::nullopt, "",
       "N|405|Operação [X] desconhecida verifique a tabel up_lojavirtual", "-", true},
      {406, "U", "106", "", TRespostaPlataforma::Erro500("indisponível"), ENVIO,
       "N|406|Tabela: [NOTAFI] - Número: [106] --> Erro HTTP 500*", "-", true},
      {407, "U", "107", "", std::nullopt, ENVIO, "S|407|Nota [107] enviada com sucesso", "N-107",
       false},
      {408, "d", "108", "a/b?c d", TRespostaPlataforma::Json(""),
       "DELETE /api/v2/notafiscal/a%2Fb%3Fc%20d", "S|408|Nota [108] excluida com sucesso", "-",
       false},
      {409, "D", "109", "N-109", envelope(false, "Nota com devolução"),
       "DELETE /api/v2/notafiscal/N-109",
       "N|409|Erro ao tentar excluir a nota [109] --> Nota com devolução", "N-109", true},
      {410, "D", "110", "N-110", TRespostaPlataforma::Erro500("falhou"),
       "DELETE /api/v2/notafiscal/N-110",
       "N|410|Erro ao tentar excluir a nota [110] --> Erro HTTP 500*", "N-110", true},
      {411, "U", "111", "", envelope(false, "Cliente inexistente"), ENVIO,
       "N|411|Nota [111] -> Cliente inexistente", "-", true},
      {412, "U", "112", "", TRespostaPlataforma::Json(Envelope(true, "ok", TJSONValue::object())),
       ENVIO,
       "N|412|Tabela: [NOTAFI] - Número: [112] --> O Retorno da plataforma não traz o id da nota",
       "-", true},
  };
  // Only POST cases whose answer is not an acceptance are listed here, keyed by invoice number.
  std::map<std::string, TRespostaPlataforma> respostasPost;
  TList<TNotaFi> notas;
  std::vector<std::string> requisicoes, linhas, fila, depois;
  for (const auto& c : casos) {
    Nota(c.Numero, "1", "current_date", 900, "'3526'",
         *c.A3 ? "'" + std::string(c.A3) + "'" : "null");
    FilaNota(c.Fila, c.Acao, c.Numero);
    notas.push_back(NotaEmMemoria(c.Numero, c.Acao, c.Fila, c.A3));
    const std::string requisicao = c.Requisicao;
    // Each delete case gets its own route under its platform id, answering with the case's
    // response or with an empty JSON body.
    if (requisicao.rfind("DELETE", 0) == 0) {
      const TRespostaPlataforma r = c.Resposta.value_or(TRespostaPlataforma::Json(""));
      plataforma.Rota("DELETE", CAMINHO_APAGAR + std::string(c.A3),
                      [r](const TRequisicaoRecebida&) { return r; });
    } else if (c.Resposta) {
      respostasPost.emplace(c.Numero, *c.Resposta);
    }
    if (!requisicao.empty()) requisicoes.push_back(requisicao);
    if (*c.Linha) linhas.push_back(c.Linha);
    // FilaRestante lists each row as "id:flag"; rows left after a failure are expected flagged
    // "S", and untouched rows "-".
    if (c.Fica) fila.push_back(std::to_string(c.Fila) + ":S");
    depois.push_back(std::string(c.Numero) + "=" + c.Depois);
  }
  // Queued after the send read its rows: not acknowledged by it.
  FilaNota(950, "U", "101");
  fila.push_back("950:-");
  // An invoice number that is not in respostasPost is accepted, and its id is built from its
  // number.
  plataforma.Rota("POST", CAMINHO, [&](const TRequisicaoRecebida& r) {
    const auto resposta =
        respostasPost.find(TJSONValue::parse(r.Corpo)["NumeroDocumento"].get<std::string>());
    return resposta == respostasPost.end() ? NotaAceita(r) : resposta->second;
  });

  TLvVORNSmart(*lojaConn, *erpConn).AtualizarNotas(notas, 50);

  std::vector<std::string> recebidas;
  // An empty Consulta shows that no query string was split off, so the '?' in 408's id reached the
  // platform encoded inside the path.
  for (const auto& r : plataforma.Requisicoes()) {
    recebidas.push_back(r.Metodo + " " + r.Alvo);
    EXPECT_EQ(r.Consulta, "") << r.Alvo;
  }
  // The requests come in case order, and 404 and 405 add none.
  EXPECT_EQ(recebidas, requisicoes);
  ConfereLinhas(Log(50), linhas);
  EXPECT_EQ(FilaRestante(), fila);
  std::string ids;
  for (const auto& d : depois) ids += (ids.empty() ? "" : ",") + d;
  EXPECT_EQ(IdsNaPlataforma(), ids);
  EXPECT_EQ(SegredosNoLogENoTrace(50), "");
}

// --- the check -----------------------------------------------------------------------------

TEST_F(VORNSmartNotas, TheCheckQueuesWhatEitherSideLacksOnceAndTheSendCarriesItOut) {
  // The check's window starts 5 days back, as the posted body shows. Invoice 099, dated 40 days
  // back and beyond the 10 days, is neither queued nor logged, though the platform lists it.
  Parametro(36, 20, "DIAS_CONFERENCIA", "5");
  Parametro(37, 20, "DIAS", "10");
  Nota("101", "1", "current_date - 1");
  Nota("102", "1", "current_date");
  Nota("103", "1", "current_date - 2");
  // 103 differs from the platform's copy in series (1 against "2"), so it counts as missing and is
  // queued. 104 exists only on the platform and is queued as a delete carrying p-104.
  Nota("105", "1", "current_date - 3");           // on the platform as it is
  Nota("106", "1", "current_date", 900, "null");  // not authorised: not checked
  Nota("107", "1", "current_date", 901);          // its salesperson is not on the platform
  Nota("099", "1", "current_date - 40");          // outside the operation's days
  // 101 already has a queue row, so the check logs it as missing but queues nothing more for it.
  FilaNota(1, "I", "101");
  const TJSONValue naPlataforma = TJSONValue::array({
      {{"id", "p-103"}, {"numeroDocumento", "103"}, {"modelo", "55"}, {"serie", "2"}},
      {{"id", "p-104"}, {"numeroDocumento", "104"}, {"modelo", "55"}, {"serie", "1"}},
      {{"id", "p-099"}, {"numeroDocumento", "099"}, {"modelo", "55"}, {"serie", "1"}},
      {{"id", "p-105"}, {"numeroDocumento", "105"}, {"modelo", "55"}, {"serie", "1"}},
  });
  plataforma.Rota("POST", CAMINHO_CONFERIR, [&](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(TJsonUtil::ToText(naPlataforma));
  });
  Tarefa(80, 20);
  const std::vector<std::string> filaConferida = {
      "1 NOTAFI I 101 - 10",
      "1001 NOTAFI I 102 - 10",
      "1002 NOTAFI I 103 - 10",
      "1003 NOTAFI D 104 p-104 10",
  };
  const std::vector<std::string> linhas = {
      "N|0|A nota fiscal [101] não consta no portal",
      "N|0|A nota fiscal [102] não consta no portal",
      "N|0|A nota fiscal [103] não consta no portal",
      "N|0|A nota fiscal [104] não consta no VORN-Corp",
  };

  // The second run sees the same differences, but the queue and the log lines stay as they were,
  // so each missing invoice is queued once.
  for (int execucao = 1; execucao <= 2; ++execucao) {
    SCOPED_TRACE("run " + std::to_string(execucao));
    loja.Exec("delete from LOGTAREFA");
    plataforma.LimparRequisicoes();
    const auto [codigo, saida] = Rodar(80);
    EXPECT_EQ(codigo, 0) << saida;
    const auto pedidos = plataforma.Requisicoes();
    ASSERT_EQ(pedidos.size(), 1u) << ::testing::PrintToString(Log(80));
    EXPECT_EQ(pedidos[0].Metodo + " " + pedidos[0].Alvo, std::string("POST ") + CAMINHO_CONFERIR);
    // inicio is the server date 5 days back and fim is today's server date.
    EXPECT_EQ(pedidos[0].Corpo,
              R"({"inicio":")" + DataDoServidor(5) + R"(","fim":")" + DataDoServidor(0) + R"("})");
    EXPECT_EQ(Fila(), filaConferida);
    EXPECT_EQ(LogDoEnvio(80), linhas);
  }

  // The send carries the queue out.
  plataforma.LimparRequisicoes();
  plataforma.Rota("POST", CAMINHO, NotaAceita);
  plataforma.Rota("DELETE", "/api/v2/notafiscal/p-104", [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(Envelope(true, "Excluída"));
  });
  // Operation 17 is the invoice send, as task 70 uses.
  Tarefa(81, 17);
  const auto [codigo, saida] = Rodar(81);
  EXPECT_EQ(codigo, 0) << saida;
  std::vector<std::string> enviadas;
  for (const auto& c : Corpos())
    enviadas.push_back(TJSONValue::parse(c)["NumeroDocumento"].get<std::string>());
  std::sort(enviadas.begin(), enviadas.end());
  EXPECT_EQ(enviadas, (std::vector<std::string>{"101", "102", "103"}))
      << ::testing::PrintToString(Log(81));
  const auto apagadas = plataforma.Requisicoes("DELETE", "/api/v2/notafiscal/p-104");
  ASSERT_EQ(apagadas.size(), 1u);
  EXPECT_EQ(apagadas[0].Alvo, "/api/v2/notafiscal/p-104");
  // Four requests in all: three POSTs and the delete of p-104.
  EXPECT_EQ(plataforma.Requisicoes().size(), 4u);
  EXPECT_TRUE(Fila().empty()) << ::testing::PrintToString(Fila());
  // 104 has no ERP invoice, so it does not appear in the list; 105, 106 and 107 were never queued
  // and still have no id.
  EXPECT_EQ(IdsNaPlataforma(), "099=-,101=N-101,102=N-102,103=N-103,105=-,106=-,107=-");
  const auto log = LogDoEnvio(81);
  EXPECT_NE(std::find(log.begin(), log.end(), "S|1003|Nota [104] excluida com sucesso"), log.end())
      << ::testing::PrintToString(log);
  EXPECT_EQ(SegredosNoLogENoTrace(80) + SegredosNoLogENoTrace(81), "");
}

TEST_F(VORNSmartNotas, EachWayTheCheckAnswersEndsAsItShould) {
  Parametro(37, 20, "DIAS", "10");
  Nota("101", "1", "current_date - 1");
  Tarefa(80, 20);
  // The trailing '/' is removed before the address is stored as the URL parameter, which the
  // refused case later swaps for a closed port.
  const std::string url = plataforma.Endereco().substr(0, plataforma.Endereco().size() - 1);
  const std::string naoLista =
      "A resposta de api/v2/notafiscal/conferir/12345678000190 não é uma lista JSON de notas "
      "fiscais: ";
  const auto resposta = [](const std::string& pCorpo) {
    return std::optional<TRespostaPlataforma>(TRespostaPlataforma::Json(pCorpo));
  };
  // The generator is reset to 1000 before each case, so 101's check row is always 1001.
  const std::string filaDa101 = "1001 NOTAFI I 101 - 10";
  const std::string faltaNoPortal = "N|0|A nota fiscal [101] não consta no portal";
  // Without the days parameter, or with one that is not a number, the window starts today. Numbers
  // for the number, model and series still match 101. Platform entries lacking a usable number are
  // each logged with an empty number and none is queued. An HTTP 500 logs the platform's message
  // and the run still succeeds, while a refused connection, an envelope or a body that is not JSON
  // fails the run.
  const struct {
    const char* Caso;
    const char* Dias;                             // PARID 36, nullptr for none
    std::optional<TRespostaPlataforma> Resposta;  // none: the connection is refused
    int DiasNoCorpo;
    bool Ok;
    std::vector<std::string> Linhas;  // "*" ends a line's start
    std::vector<std::string> Fila;
  } casos[] = {
      {"no days", nullptr, resposta("[]"), 0, true, {faltaNoPortal}, {filaDa101}},
      {"days not a number", "cinco", resposta("[]"), 0, true, {faltaNoPortal}, {filaDa101}},
      {"numbers for texts",
       "5",
       resposta(R"([{"id":"p-101","numeroDocumento":101,"modelo":55,"serie":1}])"),
       5,
       true,
       {},
       {}},
      {"platform invoices without a number",
       "5",
       resposta(R"([{"id":"p-1","numeroDocumento":"","modelo":"55","serie":"1"},{"id":"p-2"},)"
                R"({"id":"p-3","numeroDocumento":null},"p-4"])"),
       5,
       true,
       {faltaNoPortal, "N|0|A nota fiscal [] não consta no VORN-Corp",
        "N|0|A nota fiscal [] não consta no VORN-Corp",
        "N|0|A nota fiscal [] não consta no VORN-Corp",
        "N|0|A nota fiscal [] não consta no VORN-Corp"},
       {filaDa101}},
      {"HTTP 500",
       "5",
       TRespostaPlataforma::Erro500("indisponível"),
       5,
       true,
       {"N|0|indisponível"},
       {}},
      {"refused", "5", std::nullopt, -1, false, {FALHA_DA_EXECUCAO + std::string("*")}, {}},
      {"an envelope",
       "5",
       resposta(Envelope(true, "ok", TJSONValue::array())),
       5,
       false,
       {FALHA_DA_EXECUCAO + naoLista + "{*"},
       {}},
      {"not JSON",
       "5",
       TRespostaPlataforma::CorpoMalformado(),
       5,
       false,
       {FALHA_DA_EXECUCAO + naoLista + "{\"isValid\": tru*"},
       {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Queue, generator, log and the days parameter are reset before each case, so no case sees
    // another's rows.
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    erp.Exec("set generator GEN_UP_LOJA_VIRTUAL_ID to 1000");
    loja.Exec("delete from LOGTAREFA");
    loja.Exec("delete from PARAMETROS_OPERACAO where PARID = 36");
    plataforma.LimparRequisicoes();
    if (c.Dias) Parametro(36, 20, "DIAS_CONFERENCIA", c.Dias);
    // A case without a response points the store at a port nothing listens on, and the connection
    // is refused.
    loja.Exec("update PARAMETROS_LOJAS set PARVALUE = '" +
              (c.Resposta ? url : "http://127.0.0.1:" + std::to_string(PortaFechada())) +
              "' where PARNAME = 'URL'");
    // The scripted answer serves the check's single request in this case.
    if (c.Resposta) plataforma.Roteiro("POST", CAMINHO_CONFERIR, {*c.Resposta});

    EXPECT_EQ(RodarAqui(80), c.Ok);
    const auto pedidos = plataforma.Requisicoes();
    // A negative DiasNoCorpo marks the case where no request reaches the platform.
    if (c.DiasNoCorpo < 0) {
      EXPECT_TRUE(pedidos.empty());
    } else {
      ASSERT_EQ(pedidos.size(), 1u);
      EXPECT_EQ(pedidos[0].Corpo, R"({"inicio":")" + DataDoServidor(c.DiasNoCorpo) +
                                      R"(","fim":")" + DataDoServidor(0) + R"("})");
    }
    ConfereLinhas(LogDoEnvio(80), c.Linhas);
    EXPECT_EQ(Fila(), c.Fila);
  }
}

}  // namespace
