// Store-10 tasks run headless as real processes (`varnholt TAREFA id`) against the real
// Firebird test server and the platform stand-in.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "model/uGravacaoEmParalelo.h"
#include "support/uPedidosGravados.h"
#include "uVORNSmartFixture.h"

namespace {

// Fixture for store-10 tasks: each test starts from one queue of rows 11 to 16 and a catalogue of
// two products, one group, one subgroup and one manufacturer, all tied to store 10.
class VORNSmartTarefa : public TVORNSmartFixture {
protected:
  void SetUp() override {
    TVORNSmartFixture::SetUp();
    // Manufacturer 1 already holds its platform id F-1, which the bodies carry as fabricanteId.
    erp.Exec("insert into CADFAB (FABCOD, FABNOME, C1_LOJA_ID, BLOQVEN, C1_ENVIAR_WEB) values "
             "(1, 'ACME', 'F-1', 'N', 'S')");
    // Group 1 holds platform id G-71 and price tables "1,2"; the product body's grupoProdutoId and
    // the group body's tabelasPreco come from here.
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, B9_LOJA_ID_STRING, NOTVENDA, B9_GRUWEB, "
             "B9_TABELAS_PRECO) values (1, 'Papelaria', 'G-71', 'N', 1, '1,2')");
    erp.Exec("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_SUBWEB) values (1, 3, 'Canetas', 1)");
    // Product 1 uses both units, UN and CX with 12 per box, and has two price tables, a minimum,
    // an alert and a promo text; Produto1() is the body this row must produce.
    erp.Exec(
        "insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROORI, PROUNI, "
        "PROUND2, QTDE_EMB, PRODISP, PROATU, PROPEND, PROTAB1, PROTAB2, PROFAB, PROGRU, PROSUB, "
        "BLOQVEN, B8_USO_PROFISSIONAL, PROMIN, B8_MSG_ALERTA, B8_I5_COD_CST_ICMS, PROMSGPROMO, "
        "B8_QTD_AGUARDA) values (1, 'Caneta ação', 'N', 1, 'R1', '789', 'UN', 'CX', 12, 10.5, "
        "11, 0.5, 1.25, 2.5, 1, 1, 3, 'N', 'S', 2, 'Frágil', '060', 'Leve 10', 0)");
    // Product 2 is blocked for sale (BLOQVEN 'S') and has no second unit, so its body has ativo
    // "false" and uses the main unit's id as the packing unit.
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROUNI, PRODISP, "
             "PROATU, PROFAB, PROGRU, PROSUB, BLOQVEN, B8_QTD_AGUARDA) values "
             "(2, 'Lápis', 'N', 1, 'R2', 'UN', 3, 3, 1, 1, 3, 'S', 0)");
    // Links both products to store 10 under platform codes P-1 and P-2; without this link the
    // store-10 tasks would not treat them as its products.
    for (int p = 1; p <= 2; ++p)
      erp.Exec(
          "insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING) values (" +
          std::to_string(p) + ", 10, 'P-" + std::to_string(p) + "')");
    // One promotional price for product 1: 9.90 from 10 units, which shows up as
    // precosPromocionais in its body.
    erp.Exec("insert into PRECO_PROMOCIONAL values (1, 9.9, 10)");
    // Two lots of product 1: L1 free, L2 blocked and the only one with a manufacture date, so only
    // L2's entry in the stock body carries DataFabricacao.
    erp.Exec("insert into PROLOTE (PROCOD, LOTE, QTDE, DTVALID, QTDVOL, LOTEBLOQ) values "
             "(1, 'L1', 3, '2027-03-09', 2, 'N')");
    erp.Exec("insert into PROLOTE (PROCOD, LOTE, QTDE, DTVALID, DTFABRIC, QTDVOL, LOTEBLOQ) values "
             "(1, 'L2', 1.5, '2027-06-30', '2026-01-02', 1, 'S')");
    // TABELA = 1 under this setting; both product runs rely on it.
    Parametro(1, 9, "TABELA", "1");
    // Queue rows for store 10: two product rows, one stock row, one group row and one manufacturer
    // row. Each task must remove only the rows of its own kind.
    Fila(11, "CADPRO", "1");
    Fila(12, "CADPRO", "2");
    Fila(13, "ESTOQUE", "1");
    Fila(14, "CADGRU", "1");
    Fila(15, "CADFAB", "1");
    erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) values "
             "(16, 'CADPRO', 'A', '1', 5)");  // another store's row
  }

  // "METHOD path" of each request, in order.
  std::vector<std::string> Rotas() {
    // Used to compare the whole sequence of calls, so an extra, missing or reordered request fails
    // the test.
    std::vector<std::string> rotas;
    for (const auto& r : plataforma.Requisicoes()) rotas.push_back(r.Metodo + " " + r.Caminho);
    return rotas;
  }

  // Every request of the run carries the platform's headers over one connection.
  void ConfereCabecalhosEConexao() {
    std::set<int> portas;
    for (const auto& r : plataforma.Requisicoes()) {
      SCOPED_TRACE(r.Caminho);
      EXPECT_EQ(r.Cabecalho("apiKey"), CHAVE_API);
      EXPECT_EQ(r.Cabecalho("empresaId"), ID_EMPRESA);
      EXPECT_EQ(r.Cabecalho("Content-Type"), "application/json");
      EXPECT_EQ(r.Cabecalho("Content-Encoding"), "utf-8");
      // No request may carry the key or anything else in its query string.
      EXPECT_EQ(r.Consulta, "");
      portas.insert(r.PortaRemota);
    }
    EXPECT_EQ(portas.size(), 1u);
  }

  // Expected body of product 1, built by hand from SetUp: saldoEmEstoque 10.500000 from PRODISP
  // 10.5, proTab1/2 from PROTAB1/2 with the other ten tables at 0.00, the promo from
  // PRECO_PROMOCIONAL, and U-1/U-2 as the ids of UN/CX.
  std::string Produto1() const {
    return R"({"erpCodigo":"1","descricao":"Caneta ação","referencia":"R1","codigoBarra":"789",)"
           R"("venderApenasNoMultiploDaEmbalagem":false,"mensagemAlerta":"Frágil","CST_ICMS":"060",)"
           R"("saldoEmEstoque":"10.500000","fabricanteId":"F-1","grupoProdutoId":"G-71",)"
           R"("estoqueMinimo":"2.000","proTab1":"1.25","proTab2":"2.50","proTab3":"0.00",)"
           R"("proTab4":"0.00","proTab5":"0.00","proTab6":"0.00","proTab7":"0.00","proTab8":"0.00",)"
           R"("proTab9":"0.00","proTab10":"0.00","proTab11":"0.00","proTab12":"0.00",)"
           R"("precosPromocionais":[{"preco":"9.90","quantidade":"10.0000"}],)"
           R"("mensagemPromocional":"Leve 10","unidadeEmbalagemId":"U-2",)"
           R"("quantidadePorEmbalagem":"12.000","unidadeId":"U-1","usoProfissional":"true",)"
           R"("ativo":"true"})";
  }
  // What the importer needs of the ERP for a new customer in São José.
  void ERPParaImportar() {
    // Settings the order importer reads: company in SC, a cost for product 2 so a gift line can be
    // priced at 1.50, and the defaults it uses for a new customer.
    Empresa(1);
    erp.Exec("update CADEMP set EMPUF = 'SC'");
    erp.Exec("update CADPRO set PROCUSTO = 1.5 where PROCOD = 2");
    erp.Exec("insert into PARAMETRO values (316, '2')");  // prices with two decimals
    erp.Exec("insert into CADCID values (1, 'SÃO JOSÉ', 4216602, 'SC', '88100000', '88122999')");
    erp.Exec("insert into CADTRA values (2, 'TRANSPORTES SUL')");
    erp.Exec("insert into CADVEN (VENCOD, VENNOME, VENTIPO) values (7, 'Vendedor Web', 'I')");
    erp.Exec("insert into CADCAR (CARCOD, CARTIPO) values (3, 'PADRAO')");
    erp.Exec("insert into CADCND (CNDCOD, CNDDESC) values (1, 'A VISTA')");
    erp.Exec("insert into NATOPE values ('5102', 'N', 'S', 'S', 'N', 'S', null)");
    // Each default is written with its opening parenthesis; padrao + 1 skips it, so "('CLIRAM',
    // '5')" becomes the statement "… values ('CADCLI', 'CLIRAM', '5')".
    for (const char* padrao : {"('CLIRAM', '5')", "('VENCOD', '7')", "('BANCOD', '001')",
                               "('CARCOD', '3')", "('TRACOD', '2')"})
      erp.Exec(std::string("insert into CONFIG_FIELDS values ('CADCLI', ") + (padrao + 1));
  }
  // One platform order line; pBonificada is the free quantity on top of pQtd, and the product is
  // identified both by reference R<code> and by ERP code.
  static TJSONValue ItemDoPedido(const char* pTipo, int pProCod, double pQtd, double pBonificada,
                                 double pPreco) {
    return TJSONValue{
        {"quantidade", pQtd},
        {"qtdBonificada", pBonificada},
        {"precoUnitario", pPreco},
        {"produto", {{"referencia", "R" + std::to_string(pProCod)}, {"erpCodigo", pProCod}}},
        {"tipoLancamentoId", pTipo}};
  }
  // Platform order V-88 of a new customer, offered by the next download; the platform takes
  // every acknowledgement.
  void Oferecer(TJSONValue pItens, double pDesconto) {
    // The customer has no ERP code, so the importer must create it; its IBGE city code matches the
    // city ERPParaImportar inserts.
    TJSONValue cliente = {{"razaoSocial", "Maria da Conceição"},
                          {"cnpJ_CPF", "12345678909"},
                          {"cep", "88101000"},
                          {"endereco", "Rua das Flores"},
                          {"numero", "10"},
                          {"bairro", "Centro"},
                          {"email", "maria@exemplo.com"},
                          {"id", "CLI-88"},
                          {"cidade", {{"codigoIBGE", 4216602}}}};
    TJSONValue pedido = {{"id", "V-88"},
                         {"numeroSequencialPedido", 88},
                         {"valorDescontoTotal", pDesconto},
                         {"data", "2026-03-10"},
                         {"criadoEm", "2026-03-10T09:30:00"},
                         {"cliente", cliente},
                         {"condicaoPgto", {{"erpCodigo", "1"}}},
                         {"carteira", {{"erpCodigo", "3"}}},
                         {"itens", std::move(pItens)}};
    // The download answers with a list holding this one order.
    TJSONValue lista = TJSONValue::array();
    lista.push_back(pedido);
    // Roteiro queues scripted answers for the download; the two Rota handlers answer every
    // acknowledgement and customer link with a success envelope.
    plataforma.Roteiro("GET", "/api/v2/pedido/naointegrado",
                       {TRespostaPlataforma::Json(TJsonUtil::ToText(lista))});
    plataforma.Rota("POST", "/api/v2/pedido/recebido", [](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(Envelope(true, "Pedido recebido"));
    });
    plataforma.Rota("POST", "/api/v2/cliente/associaerpcodigo", [](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(Envelope(true, "Cliente associado"));
    });
  }
};

// Operations 9 and 0 are both product tasks; each must send the unit list first, then one request
// per queued product in queue order.
TEST_F(VORNSmartTarefa, ProductTasksSendUnitsThenEachQueuedProductAndAcknowledgeItsRows) {
  for (const int operacao : {9, 0}) {
    SCOPED_TRACE(operacao);
    // A distinct task id per operation (69 and 60), so each pass reads its own log.
    const int tarefa = 60 + operacao;
    Tarefa(tarefa, operacao);
    // Clears the requests of the previous pass so Rotas() and the bodies below belong to this run
    // only.
    plataforma.LimparRequisicoes();
    const auto [codigo, saida] = Rodar(tarefa);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(Rotas(), (std::vector<std::string>{"POST /api/v2/unidade/createorupdatelist",
                                                 "POST /api/v2/produto/createorupdate",
                                                 "POST /api/v2/produto/createorupdate"}));
    ConfereCabecalhosEConexao();
    const auto pedidos = plataforma.Requisicoes();
    ASSERT_EQ(pedidos.size(), 3u);
    // The unit list holds both units the products use, UN and CX, with ERP codes 1 and 2.
    EXPECT_EQ(
        pedidos[0].Corpo,
        R"([{"Id":"","ERPCodigo":"1","Descricao":"Unidade","Sigla":"UN","QuantidadeDecimais":"0","UpLoja_Id":"0"},)"
        R"({"Id":"","ERPCodigo":"2","Descricao":"Caixa","Sigla":"CX","QuantidadeDecimais":"2","UpLoja_Id":"0"}])");
    EXPECT_EQ(pedidos[1].Corpo, Produto1());
    // Parsed instead of compared as text, since only a few fields of product 2 matter.
    const TJSONValue lapis = Json(pedidos[2].Corpo);  // accented text arrives as UTF-8
    EXPECT_EQ(lapis["descricao"], "L\xC3\xA1pis");
    EXPECT_EQ(lapis["ativo"], "false") << "blocked for sale";
    EXPECT_EQ(lapis["unidadeEmbalagemId"], "U-1");
    // Rows 11 and 12 are gone; the stock, group and manufacturer rows and the other store's row 16
    // stay.
    EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"13:-", "14:-", "15:-", "16:-"}));
    const auto log = Log(tarefa);
    ASSERT_GE(log.size(), 6u);
    // Skips the run's first log row and checks the next four: the list size, the units, then one
    // success row per product, each under its queue row id.
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.begin() + 5),
              (std::vector<std::string>{"S|0|Lista com [2] produtos para enviar",
                                        "S|0|Unidades atualizadas",
                                        "S|11|Produto [R1] [Caneta ação] Atualizado com sucesso",
                                        "S|12|Produto [R2] [Lápis] Atualizado com sucesso"}));
    // The run deleted rows 11 and 12, so they are queued again for the operation-0 pass.
    Fila(11, "CADPRO", "1");
    Fila(12, "CADPRO", "2");
  }
}

// Operation 1 sends only the product on the ESTOQUE row, in one request.
TEST_F(VORNSmartTarefa, TheStockTaskSendsTheBatchesAndAcknowledgesTheStockRow) {
  Tarefa(61, 1);
  const auto [codigo, saida] = Rodar(61);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Rotas(), (std::vector<std::string>{"POST /api/v2/produto/atualizarestoque2"}));
  ConfereCabecalhosEConexao();
  ASSERT_EQ(plataforma.Requisicoes().size(), 1u);
  // Mapping from SetUp: SaldoEstoque from PRODISP 10.5, Proatu 11, Propend 0.5, estoqueMinimo from
  // PROMIN 2; L2 is Bloqueado "true" from LOTEBLOQ 'S'. The Emitente block comes from the
  // fixture's company.
  EXPECT_EQ(
      plataforma.Requisicoes()[0].Corpo,
      R"({"ERPCodigo":"1","Emitente":{"cnpj":"12345678000190","RazaoSocial":"Comércio Várnholt","ERPCodigo":"415"},)"
      R"("lotes":[{"lote":"L1","validade":"2027-03-09","Bloqueado":"false","MensagemBloqueio":"","Volumes":"2","Endereco":"","Quantidade":"3"},)"
      R"({"lote":"L2","validade":"2027-06-30","Bloqueado":"true","MensagemBloqueio":"","DataFabricacao":"2026-01-02","Volumes":"1","Endereco":"","Quantidade":"1.5"}],)"
      R"("estoqueMinimo":"2","Propend":"0.5","Proatu":"11","SaldoEstoque":"10.5"})");
  // Only row 13 is acknowledged; the product rows are left for the product tasks.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"11:-", "12:-", "14:-", "15:-", "16:-"}));
  const auto log = Log(61);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1], "S|13|Produto referência [R1], estoque atualizado com sucesso");
}

// Queue ids are drawn when the ERP queues a change, not when it commits: a change of product
// 1 committed while its request is in flight, under a lower id than the row the run read, is
// no part of what the platform got. It stays, unflagged, and the next run sends it.
TEST_F(VORNSmartTarefa, ALowerIdRowCommittedWhileTheItemIsSentStaysForTheNextRun) {
  // Products under both operations and the stock task go through the same race.
  const struct {
    const char* Caso;
    int Operacao;
  } casos[] = {{"products, operation 9", 9}, {"products, operation 0", 0}, {"stock", 1}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    const bool estoque = c.Operacao == 1;
    const std::string caminho =
        estoque ? "/api/v2/produto/atualizarestoque2" : "/api/v2/produto/createorupdate";
    const std::string codigo = estoque ? "ERPCodigo" : "erpCodigo";
    // Resets the queue to SetUp's rows while keeping the other store's row 16, so each case starts
    // the same whatever the previous one left.
    erp.Exec("delete from UP_LOJA_VIRTUAL where ID <> 16");
    for (const auto& [id, tabela, chave] : std::vector<TLinhaFila>{{11, "CADPRO", "1"},
                                                                   {12, "CADPRO", "2"},
                                                                   {13, "ESTOQUE", "1"},
                                                                   {14, "CADGRU", "1"},
                                                                   {15, "CADFAB", "1"}})
      Fila(id, tabela, chave);
    // Shared with the route handler, which keeps it past this scope, and atomic since the handler
    // writes it while the run is going.
    auto feito = std::make_shared<std::atomic<bool>>(false);
    // While the request whose body holds code "1" is open, EnfileirarDurante commits a new row
    // with the lower id 5 for product 1, sets feito, and then accepts the request.
    plataforma.Rota(
        "POST", caminho,
        EnfileirarDurante(
            {{5, estoque ? "ESTOQUE" : "CADPRO", "1"}},
            [codigo](const TRequisicaoRecebida& r) { return Json(r.Corpo)[codigo] == "1"; },
            estoque ? EstoqueAceito : ProdutoAceito, feito));
    const int tarefa = 80 + c.Operacao;
    Tarefa(tarefa, c.Operacao);
    plataforma.LimparRequisicoes();
    std::vector<std::string> log = RodarComSucesso(tarefa);
    // Without this the race never happened and the rest of the case proves nothing.
    EXPECT_TRUE(*feito) << ::testing::PrintToString(log);
    std::vector<std::string> fila =
        estoque ? std::vector<std::string>{"11:-", "12:-", "14:-", "15:-", "16:-"}
                : std::vector<std::string>{"13:-", "14:-", "15:-", "16:-"};
    // Row 5 stays and, having the lowest id, lists first; the row the run read was acknowledged as
    // usual.
    fila.insert(fila.begin(), "5:-");
    EXPECT_EQ(FilaRestante(), fila) << ::testing::PrintToString(log);

    plataforma.LimparRequisicoes();
    log = RodarComSucesso(tarefa);
    // The product tasks send the unit list first; the stock task does not, so it is dropped for
    // the stock case.
    std::vector<std::string> rotas{"POST /api/v2/unidade/createorupdatelist", "POST " + caminho};
    if (estoque) rotas.erase(rotas.begin());
    EXPECT_EQ(Rotas(), rotas);
    const auto pedidos = plataforma.Requisicoes("POST", caminho);
    // Only product 1 is queued now, so the second run sends exactly one item.
    EXPECT_EQ(pedidos.size(), 1u);
    for (const auto& p : pedidos) EXPECT_EQ(Json(p.Corpo)[codigo], "1");
    fila.erase(fila.begin());
    EXPECT_EQ(FilaRestante(), fila);
    const std::string linha = estoque
                                  ? "S|5|Produto referência [R1], estoque atualizado com sucesso"
                                  : "S|5|Produto [R1] [Caneta ação] Atualizado com sucesso";
    // Row 5 gets its own success row once, in the second run only.
    EXPECT_EQ(std::count(log.begin(), log.end(), linha), 1) << ::testing::PrintToString(log);
    const auto todas = Log(tarefa);
    // No failure row in any run of this task: leaving row 5 was not logged as an error.
    EXPECT_EQ(std::count_if(todas.begin(), todas.end(),
                            [](const std::string& l) { return l.rfind("N|", 0) == 0; }),
              0)
        << ::testing::PrintToString(todas);
  }
}

// The product body carries the stock too: a sale of product 2 committed while the product
// run sends product 1, with the stock task run right then: both products are held by the
// product run (it holds a few ahead, read afresh once held), so the stock task leaves them
// and their rows for its next run, which sends the sale. After one clean run of each task
// the platform holds the ERP's stock.
TEST_F(VORNSmartTarefa, AProductRunNeverPutsBackAnOlderStockThanTheStockTaskSent) {
  // Stock task 61 runs inside the product run's handler; task 50, the product task, comes from the
  // fixture.
  Tarefa(61, 1);
  std::mutex mutex;
  std::map<std::string, double> saldo;  // ERP code -> the last stock the platform took
  std::vector<std::string> logEstoque;
  auto feito = std::make_shared<std::atomic<bool>>(false);
  // On the first request for product 1 only (exchange makes it once), the handler commits a sale
  // of product 2 and queues its stock row 20. It then runs the stock task to its end before it
  // answers, while task 50 is still waiting for this answer.
  plataforma.Rota("POST", "/api/v2/produto/createorupdate", [&](const TRequisicaoRecebida& r) {
    const TJSONValue p = Json(r.Corpo);
    if (p["erpCodigo"] == "1" && !feito->exchange(true)) {
      erp.Exec("update CADPRO set PRODISP = 1, PROATU = 1 where PROCOD = 2");
      Fila(20, "ESTOQUE", "2");
      logEstoque = RodarComSucesso(61);
    }
    // The lock is taken after the nested run, so the stock handler, called while the nested run is
    // going, can take it.
    std::lock_guard lock(mutex);
    saldo[p["erpCodigo"].get<std::string>()] = std::stod(p["saldoEmEstoque"].get<std::string>());
    return ProdutoAceito(r);
  });
  plataforma.Rota("POST", "/api/v2/produto/atualizarestoque2", [&](const TRequisicaoRecebida& r) {
    const TJSONValue p = Json(r.Corpo);
    std::lock_guard lock(mutex);
    saldo[p["ERPCodigo"].get<std::string>()] = std::stod(p["SaldoEstoque"].get<std::string>());
    return EstoqueAceito(r);
  });

  RodarComSucesso(50);
  ASSERT_TRUE(*feito);
  // The stock task finds both products held by task 50 and logs one note for each, rather than
  // sending or acknowledging them.
  for (const char* produto : {"[R1] [Caneta ação]", "[R2] [Lápis]"})
    EXPECT_EQ(std::count(logEstoque.begin(), logEstoque.end(),
                         std::string("N|0|Produto ") + produto +
                             " fica para a próxima execução: a tarefa 50 está enviando este "
                             "produto à loja 10"),
              1)
        << ::testing::PrintToString(logEstoque);
  // Rows 11 and 12 went with the product run; the stock task left both 13 and the new 20.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"13:-", "14:-", "15:-", "16:-", "20:-"}));
  // 3 is SetUp's PRODISP of product 2; the sale set it to 1 only after the product run had read
  // it.
  EXPECT_EQ(saldo["2"], 3) << "read once held, before the sale";

  RodarComSucesso(50);
  RodarComSucesso(61);
  // Row 20 and row 13 are sent by the second stock run, so the platform ends with 10.5 for product
  // 1 and the sale's 1 for product 2.
  EXPECT_EQ(saldo, (std::map<std::string, double>{{"1", 10.5}, {"2", 1}}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"14:-", "15:-", "16:-"}));
}

// Operation 5 sends the queued group, operation 8 the manufacturers as a list.
TEST_F(VORNSmartTarefa, GroupAndManufacturerTasksSendTheirBodiesAndAcknowledgeTheirRows) {
  Tarefa(65, 5);
  Tarefa(68, 8);
  EXPECT_EQ(Rodar(65).first, 0);
  EXPECT_EQ(Rodar(68).first, 0);
  EXPECT_EQ(Rotas(), (std::vector<std::string>{"POST /api/v2/grupoproduto/createorupdate",
                                               "POST /api/v2/fabricante/createorupdatelist"}));
  const auto pedidos = plataforma.Requisicoes();
  ASSERT_EQ(pedidos.size(), 2u);
  // tabelasPreco is copied as stored ("1,2"); NOTVENDA 'N' gives ativo "true".
  EXPECT_EQ(pedidos[0].Corpo,
            R"({"ERPCodigo":"1","ativo":"true","tabelasPreco":"1,2","descricao":"Papelaria"})");
  EXPECT_EQ(Json(pedidos[1].Corpo)[0]["ERPCodigo"], "1");
  EXPECT_EQ(Json(pedidos[1].Corpo)[0]["NomeFantasia"], "ACME");
  EXPECT_EQ(Json(pedidos[1].Corpo)[0]["Ativo"], "true");
  for (const auto& r : pedidos) {
    EXPECT_EQ(r.Cabecalho("apiKey"), CHAVE_API);
    EXPECT_EQ(r.Cabecalho("empresaId"), ID_EMPRESA);
  }
  // Rows 14 and 15 are acknowledged; the product, stock and other store's rows stay.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"11:-", "12:-", "13:-", "16:-"}));
  EXPECT_EQ(Log(65).at(1), "S|14|Grupo 1/1 [Papelaria] atualizado com sucesso");
  EXPECT_EQ(Log(68).at(1), "S|0|Fabricantes atualizados");
  // SetUp stored G-71, so the group run wrote G-1 back into the group's platform id.
  EXPECT_EQ(ScalarOf(*erpConn, "select B9_LOJA_ID_STRING from CADGRU where GRUCOD = 1").AsString(),
            "G-1");
  EXPECT_EQ(ScalarOf(*erpConn, "select C1_LOJA_ID from CADFAB where FABCOD = 1").AsString(), "F-1");
}

// Value 13 for this setting makes every store-10 task fail before it reaches the platform,
// whatever its operation.
TEST_F(VORNSmartTarefa, AnOrderPriceRuleOutOfRangeFailsEveryStoreTenTask) {
  Parametro(64, 2, "IGNORAR_PRECO_PEDIDO_USAR_PRECO_DEFAULT", "13");
  // Tasks 79, 70, 71, 75 and 78, one per operation.
  for (const int operacao : {9, 0, 1, 5, 8}) {
    SCOPED_TRACE(operacao);
    Tarefa(70 + operacao, operacao);
    Rodar(70 + operacao);
    const auto log = Log(70 + operacao);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1],
              "N|0|Erro ao criar Loja virtual com a messagem: \r\rFavor configurar o parametro "
              "IGNORAR_PRECO_PEDIDO_USAR_PRECO_DEFAULT da Operação Receber Pedido");
  }
  // No task sent anything, and all six SetUp queue rows remain.
  EXPECT_TRUE(plataforma.Requisicoes().empty());
  EXPECT_EQ(FilaRestante().size(), 6u);
  // Task 79's lock file is gone even though the task failed.
  EXPECT_FALSE(std::filesystem::exists(home / "Tarefa_79.txt")) << "the lock is released";
}

TEST_F(VORNSmartTarefa, AnOrderTaskWritesAPlatformOrderAsItsMainAndGiftOrders) {
  // Product 1 is sold 2 x 10.00; product 2 is sold 3 x 5.00 plus 1 free unit, which must become a
  // separate gift order.
  ERPParaImportar();
  TJSONValue itens = TJSONValue::array();
  itens.push_back(ItemDoPedido("0B1B3878-1A5A-4853-BD07-5098DC8213C4", 1, 2, 0, 10));
  itens.push_back(ItemDoPedido("95A975B9-FB35-4DD6-B8DB-F7A8D942FDB5", 2, 3, 1, 5));
  Oferecer(std::move(itens), 0);
  // The ERP's tax command: its start is what lets the customer link follow.
  const std::filesystem::path imposto = home / "impostos.sh";
  // A script that exits at once with status 0, made executable so the task can start it.
  std::ofstream(imposto) << "#!/bin/sh\nexit 0\n";
  std::filesystem::permissions(imposto, std::filesystem::perms::owner_all);
  Parametro(90, 2, "CMDVORN", imposto.string());
  Tarefa(62, 2);

  const auto [codigo, saida] = Rodar(62);
  EXPECT_EQ(codigo, 0) << saida;
  // One main and one gift order, both for store 10, with the new customer's name upper-cased and
  // the date as dd/mm/yyyy.
  EXPECT_EQ(Linhas("select r.B5_LOJAVIRTUAL_NUMERO, r.B5_AK_ID, c.CLINOME, c.CLICGC, r.PEDDATA "
                   "from PEDRES r join CADCLI c on c.CLICOD = r.CLICOD order by r.PEDNUM"),
            (std::vector<std::string>{"V-88|10|MARIA DA CONCEIÇÃO|12345678909|10/03/2026",
                                      "BONIFICADO DE -> V-88|10|MARIA DA CONCEIÇÃO|12345678909|"
                                      "10/03/2026"}))
      << ::testing::PrintToString(Log(62));
  // The free unit of product 2 moves to the gift order, priced at its cost of 1.50.
  EXPECT_EQ(Linhas("select r.B5_LOJAVIRTUAL_NUMERO, p.PREF, p.PPRO, p.PQTD, p.PUNI from PEDPRO p "
                   "join PEDRES r on r.PEDNUM = p.PNUM order by r.PEDNUM, p.PSEQ"),
            (std::vector<std::string>{"V-88|R1|1|2|10", "V-88|R2|2|3|5",
                                      "BONIFICADO DE -> V-88|R2|2|1|1.5"}));
  const auto log = Log(62);
  // Each ERP order has its own success row naming its PEDNUM under platform order number 88.
  for (const char* numero : {"V-88", "BONIFICADO DE -> V-88"}) {
    const std::string pedNum = Linhas(std::string("select PEDNUM from PEDRES where "
                                                  "B5_LOJAVIRTUAL_NUMERO = '") +
                                      numero + "'")
                                   .at(0);
    EXPECT_NE(
        std::find(log.begin(), log.end(),
                  "S|0|Pedido numero 88 recebido com sucesso, gerado o pedido VORN " + pedNum),
        log.end())
        << numero;
  }

  // Per ERP order the customer's ERP code; the platform order is acknowledged once, with
  // its bare id and the number of its first ERP order, after both are written.
  const std::string clicod = Linhas("select CLICOD from CADCLI where CLICGC = '12345678909'").at(0);
  std::vector<std::string> retornos;
  for (const auto& r : plataforma.Requisicoes())
    if (r.Metodo == "POST") retornos.push_back(r.Caminho + " " + r.Corpo);
  const std::vector<std::string> pedNums = Linhas("select PEDNUM from PEDRES order by PEDNUM");
  std::vector<std::string> esperados;
  // One customer link per ERP order written, all with the same ERP code.
  for (size_t i = 0; i < pedNums.size(); ++i)
    esperados.push_back(R"(/api/v2/cliente/associaerpcodigo {"id":"CLI-88","erpcodigo":")" +
                        clicod + R"("})");
  // Last, after the links, a single acknowledgement naming the first PEDNUM.
  esperados.push_back(R"(/api/v2/pedido/recebido {"id":"V-88","pednum":")" + pedNums.at(0) +
                      R"("})");
  EXPECT_EQ(retornos, esperados);
  ConfereCabecalhosEConexao();
}

// A platform order made a sale, a simple shipment and a gift: the header discount is shared
// by the goods of the sale and the shipment (the gift carries none), whatever the discount
// methodology, with no ERP order and no line below zero and the sums of the platform order.
TEST_F(VORNSmartTarefa, APlatformOrdersDiscountIsSharedByTheGoodsOfItsOrders) {
  // Same order import as above; methodology 1 to 3 varies only how the header discount is spread.
  ERPParaImportar();
  Tarefa(62, 2);
  // Sum of an expression over a whole table, 0 when the table is empty.
  auto soma = [&](const char* pExpressao, const char* pTabela) {
    return ScalarOf(*erpConn,
                    std::string("select coalesce(sum(") + pExpressao + "), 0) from " + pTabela)
        .AsFloat();
  };
  for (const int metodologia : {1, 2, 3}) {
    SCOPED_TRACE(metodologia);
    // Clears the orders the previous methodology wrote so each pass counts its own three.
    for (const char* tabela : {"PEDPRO", "PEDRES", "PEDRES_FILA", "PEDSTLOG"})
      erp.Exec(std::string("delete from ") + tabela);
    Parametro(91, 2, "METODOLOGIA_DE_DESCONTO", std::to_string(metodologia));
    // Goods: sale 80 + 10 (its bonus unit a gift at cost 1.50), simple shipment 10; a
    // discount of 20, more than the shipment's goods.
    TJSONValue itens = TJSONValue::array();
    itens.push_back(ItemDoPedido("0B1B3878-1A5A-4853-BD07-5098DC8213C4", 1, 1, 0, 80));
    itens.push_back(ItemDoPedido("95A975B9-FB35-4DD6-B8DB-F7A8D942FDB5", 2, 1, 1, 10));
    itens.push_back(ItemDoPedido("0DA846F8-AF56-465D-A317-200074439AEF", 1, 1, 0, 10));
    Oferecer(std::move(itens), 20);
    const auto [codigo, saida] = Rodar(62);
    EXPECT_EQ(codigo, 0) << saida;
    const std::vector<std::string> partes =
        Linhas("select B5_LOJAVIRTUAL_NUMERO, PEDTOT - VALDESCONT from PEDRES order by PEDNUM");
    // Methodology 1: the 20 split by goods 90 : 10 gives 18 on the sale (90 − 18 = 72) and 2 on
    // the shipment (10 − 2 = 8); the gift stays at its cost of 1.50.
    EXPECT_EQ(partes, (std::vector<std::string>{"V-88|72", "BONIFICADO DE -> V-88|1.5",
                                                "SIMPLES REMESSA DE -> V-88|8"}))
        << ::testing::PrintToString(Log(62));
    if (metodologia == 1) {
      EXPECT_EQ(Linhas("select VALDESCONT from PEDRES order by PEDNUM"),
                (std::vector<std::string>{"18", "0", "2"}));
    }
    EXPECT_EQ(Linhas("select PPRO from PEDPRO where PUNI < 0"), std::vector<std::string>{});
    // Every methodology must give the platform order's net, 81.50, across its three ERP orders.
    EXPECT_NEAR(soma("PEDTOT - VALDESCONT", "PEDRES"), 80 + 10 + 1.5 + 10 - 20, 0.001);
  }
}

// The simple-shipment and gift parts repriced by the settings after the download: each line
// keeps its own discount and its share of the header's (shared at the store's prices by the
// sale and the simple shipment; a gift takes none), scaled with the line's new price. The
// sale's discount is the same whatever the shipment's price; no line below zero.
TEST_F(VORNSmartTarefa, ARepricedPartsDiscountIsScaledWithEachLine) {
  ERPParaImportar();  // product 2 costs 1.50
  Tarefa(62, 2);
  // qtdBonificada is passed the same quantity as the line, and each line gets its own
  // valorDesconto.
  auto item = [](const char* pTipo, int pProCod, double pQtd, double pPreco, double pDesconto) {
    TJSONValue i = ItemDoPedido(pTipo, pProCod, pQtd, pQtd, pPreco);
    i["valorDesconto"] = pDesconto;
    return i;
  };
  // The sale (1 x 80.00 less 2.00) and the simple shipment (2 x 10.00 less 3.00) share the
  // header discount 78 : 17; the sale's whole discount, in cents, by header discount.
  const double descontos[] = {10.0, 78.0, 85.0};
  // Worked for discount 10: the sale gets its own 2.00 plus 10 × 78/95 = 8.21, so 1021 cents; 78
  // and 85 give 6604 and 7179 the same way.
  const int64_t venda[] = {1021, 6604, 7179};
  const struct {
    const char* Valor;  // VALOR_SIMPLES_REMESSA and VALOR_BONIFICADO
    double Preco;       // the unit price they give product 2
    // Of the gift (1 x 10.00 less 1.00) and of the simple shipment, by header discount.
    int64_t Brinde[3], Remessa[3];
  } precos[] = {{"2,5", 2.5, {25, 25, 25}, {120, 424, 455}},
                {"0,01", 0.01, {0, 0, 0}, {0, 2, 2}},
                {"PROCUSTO", 1.5, {15, 15, 15}, {72, 254, 273}}};
  // Three prices by three methodologies by three header discounts: 27 imports of the same order.
  for (const auto& preco : precos)
    for (const int metodologia : {1, 2, 3})
      for (size_t d = 0; d < 3; ++d) {
        const double desconto = descontos[d];
        SCOPED_TRACE(std::string(preco.Valor) + ", methodology " + std::to_string(metodologia) +
                     ", discount " + std::to_string(desconto));
        for (const char* tabela : {"PEDPRO", "PEDRES", "PEDRES_FILA", "PEDSTLOG"})
          erp.Exec(std::string("delete from ") + tabela);
        Parametro(91, 2, "METODOLOGIA_DE_DESCONTO", std::to_string(metodologia));
        Parametro(92, 2, "VALOR_SIMPLES_REMESSA", preco.Valor);
        Parametro(93, 2, "VALOR_BONIFICADO", preco.Valor);
        TJSONValue itens = TJSONValue::array();
        itens.push_back(item("0B1B3878-1A5A-4853-BD07-5098DC8213C4", 1, 1, 80, 2));
        itens.push_back(item("0DA846F8-AF56-465D-A317-200074439AEF", 2, 2, 10, 3));
        itens.push_back(item("6F32F3D7-FF74-43AA-AD65-09987BEB838B", 2, 1, 10, 1));
        Oferecer(std::move(itens), desconto);
        const auto [codigo, saida] = Rodar(62);
        EXPECT_EQ(codigo, 0) << saida;

        const std::vector<TPedidoGravado> pedidos = PedidosGravados(*erpConn);
        ASSERT_EQ(pedidos.size(), 3u) << ::testing::PrintToString(Log(62));
        EXPECT_EQ(pedidos[0].Numero, "V-88");
        EXPECT_EQ(pedidos[1].Numero, "BONIFICADO DE -> V-88");
        EXPECT_EQ(pedidos[2].Numero, "SIMPLES REMESSA DE -> V-88");
        const TTotaisGravados totais = Totais(pedidos);
        EXPECT_GE(totais.MenorPreco, 0);
        EXPECT_GE(totais.MenoresMercadorias, 0);
        // The expected whole discount of the sale, the gift and the shipment in cents, taken from
        // the tables above.
        const int64_t esperados[] = {venda[d], preco.Brinde[d], preco.Remessa[d]};
        for (size_t i = 0; i < 3; ++i) {
          EXPECT_LE(pedidos[i].Desconto, pedidos[i].Mercadorias) << pedidos[i].Numero;
          // The header discount plus the lines' discounts must equal the expected whole, so a
          // share may sit on either.
          EXPECT_EQ(pedidos[i].Desconto + pedidos[i].DescontoDasLinhas(), esperados[i])
              << pedidos[i].Numero;
        }
        // The sale stays 80 at the store's price; the gift's unit and the shipment's two units are
        // all at the new price.
        EXPECT_EQ(totais.Bruto, Centavos(80 + 3 * preco.Preco));
        EXPECT_EQ(totais.Frete, 0);
      }
}

TEST_F(VORNSmartTarefa, AnInventoryTaskWritesEachInventoryAndAcknowledgesItWithItsERPId) {
  // Builds one inventory with pItens lines, product n counting 1.5·n, and one suggestion for
  // product 1 whose id follows the inventory's.
  auto inventario = [](const std::string& pId, int pNumero, int pItens) {
    TJSONValue itens = TJSONValue::array();
    for (int n = 1; n <= pItens; ++n)
      itens.push_back({{"produtoERPCodigo", n},
                       {"produtoReferencia", "R" + std::to_string(n)},
                       {"produtoDescricao", "Produto " + std::to_string(n)},
                       {"quantidade", n * 1.5},
                       {"sequencia", n}});
    TJSONValue sugestoes = TJSONValue::array();
    sugestoes.push_back({{"produtoERPCodigo", 1},
                         {"produtoReferencia", "R1"},
                         {"quantidade", 6},
                         {"giro", 2.5},
                         {"diasGiro", 30},
                         {"produtoUnidade", "UN"},
                         {"id", "S-" + pId}});
    return TJSONValue{{"id", pId},
                      {"clienteERPCodigo", 31},
                      {"numeroNoSmart", pNumero},
                      {"dataHoraFechamento", "2026-11-20T16:45:10"},
                      {"dataHoraSmartEnviou", "2026-11-21T08:00:59"},
                      {"qtdDiferenteItens", pItens},
                      {"qtdSomaTotal", 4.5},
                      {"observacao", "Contagem de novembro"},
                      {"vendedorERPCodigo", 7},
                      {"sugestoes", std::move(sugestoes)},
                      {"itens", std::move(itens)}};
  };
  TJSONValue lista = TJSONValue::array();
  lista.push_back(inventario("INV-1", 901, 2));
  // An inventory with only an id: it must be refused and logged, while the two around it are still
  // saved.
  lista.push_back(TJSONValue{{"id", "INV-ruim"}});
  lista.push_back(inventario("INV-2", 902, 1));
  plataforma.Roteiro("GET", "/api/v2/inventario/naointegrado",
                     {TRespostaPlataforma::Json(TJsonUtil::ToText(lista))});
  plataforma.Rota("POST", "/api/v2/inventario/recebido", [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(Envelope(true, "Inventário recebido"));
  });
  // Operation 22 downloads inventories.
  Tarefa(63, 22);

  const auto [codigo, saida] = Rodar(63);
  EXPECT_EQ(codigo, 0) << saida;
  const std::vector<std::string> inventarios = Linhas(
      "select DT_ID, DT_LOJA_ID, DT_CLICOD, DT_VENCOD, DT_NUMERO_NO_SMART, DT_DATA_FECHAMENTO, "
      "DT_HORA_FECHAMENTO, DT_HORA_SMART_ENVIOU, DT_QTDDIFERENTEITENS, DT_QTDSOMATOTAL, "
      "DT_OBSERVACAO from INVENTARIO order by DT_NUMERO_NO_SMART");
  ASSERT_EQ(inventarios.size(), 2u) << ::testing::PrintToString(Log(63));
  std::vector<std::string> ids, esperados;
  // DT_ID is the ERP's own id, so it is read back and used in the expected rows.
  for (const std::string& l : inventarios) ids.push_back(l.substr(0, l.find('|')));
  EXPECT_EQ(inventarios[0], ids[0] + "|INV-1|31|7|901|20/11/2026|20/11/2026 16:45:10|21/11/2026 "
                                     "08:00:59|2|4.5|Contagem de novembro");
  EXPECT_EQ(inventarios[1].substr(ids[1].size()),
            "|INV-2|31|7|902|20/11/2026|20/11/2026 16:45:10|21/11/2026 08:00:59|1|4.5|"
            "Contagem de novembro");
  // Items and suggestions are tied to their inventory by that ERP id.
  EXPECT_EQ(Linhas("select DU_DT_ID, DU_PROCOD, DU_PROREF, DU_QUANTIDADE, DU_SEQUENCIA from "
                   "INVENTARIO_ITEM order by DU_DT_ID, DU_SEQUENCIA"),
            (std::vector<std::string>{ids[0] + "|1|R1|1.5|1", ids[0] + "|2|R2|3|2",
                                      ids[1] + "|1|R1|1.5|1"}));
  EXPECT_EQ(Linhas("select DX_DT_ID, DX_PROCOD, DX_QUANTIDADE, DX_GIRO, DX_DIAS_GIRO, DX_PROUND, "
                   "DX_LOJA_ID from INVENTARIO_SUGESTAO order by DX_DT_ID"),
            (std::vector<std::string>{ids[0] + "|1|6|2.5|30|UN|S-INV-1",
                                      ids[1] + "|1|6|2.5|30|UN|S-INV-2"}));

  // One acknowledgement per saved inventory, with the id the ERP gave it.
  std::vector<std::string> confirmados;
  for (const auto& r : plataforma.Requisicoes("POST", "/api/v2/inventario/recebido"))
    confirmados.push_back(r.Corpo);
  // INV-ruim is never acknowledged; the other two are, in order, each with its ERP id.
  EXPECT_EQ(confirmados,
            (std::vector<std::string>{R"({"id":"INV-1","erpCodigo":")" + ids[0] + R"("})",
                                      R"({"id":"INV-2","erpCodigo":")" + ids[1] + R"("})"}));
  ConfereCabecalhosEConexao();
  const auto log = Log(63);
  EXPECT_NE(
      std::find(log.begin(), log.end(), "N|0|Campo clienteERPCodigo do inventário não informado"),
      log.end())
      << ::testing::PrintToString(log);
  EXPECT_NE(std::find(log.begin(), log.end(), "S|0|Inventário 901 do vendedor 7"), log.end());
}

// A product run killed in the middle has lost nothing: each product whose queue rows are
// gone was sent once and has its log row, and the next run sends the rest. The products
// whose entries and acknowledgements were still being written while the next went out
// (at most the writer's waiting steps, the one it writes and the one posted) are sent
// again, once.
struct TQueda {
  const char* Nome;
  int Produtos;
  int EnviadosAntes;  // requests seen before the kill
  int AtrasoMs;       // the platform's answer delay
};

class VORNSmartInterrompida : public TVORNSmartFixture,
                              public ::testing::WithParamInterface<TQueda> {};

TEST_P(VORNSmartInterrompida, AKilledRunLosesNothingAndTheNextSendsTheRest) {
  const TQueda caso = GetParam();
  // Products 1 to N with one queue row each, so a killed run can be checked product by product.
  const int N = caso.Produtos;
  constexpr const char* Caminho = "/api/v2/produto/createorupdate";
  plataforma.SetAtraso(std::chrono::milliseconds(caso.AtrasoMs));
  // A digits table cross-joined four times yields 0–9999. The filter below keeps values under N,
  // plus one gives 1 to N: digits 0,0,1,2 give 13.
  erp.Exec("create table DIGITOS (N integer)");
  for (int i = 0; i < 10; ++i) erp.Exec("insert into DIGITOS values (" + std::to_string(i) + ")");
  const std::string numeros =
      "(select a.n * 1000 + b.n * 100 + c.n * 10 + d.n + 1 as n from DIGITOS a, DIGITOS b, "
      "DIGITOS c, DIGITOS d where a.n * 1000 + b.n * 100 + c.n * 10 + d.n < " +
      std::to_string(N) + ") s";
  erp.Exec("insert into CADFAB (FABCOD, FABNOME, C1_LOJA_ID) values (1, 'ACME', 'F-1')");
  erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, B9_LOJA_ID_STRING, NOTVENDA, B9_GRUWEB) values "
           "(1, 'G', 'G-1', 'N', 1)");
  erp.Exec("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_SUBWEB) values (1, 1, 'S', 1)");
  erp.Exec("insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROUNI, PRODISP, "
           "PROATU, PROFAB, PROGRU, PROSUB, BLOQVEN, B8_QTD_AGUARDA) select n, 'Produto ' || n, "
           "'N', 1, 'R' || n, 'UN', 1, 1, 1, 1, 1, 'N', 0 from " +
           numeros);
  erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) select n, "
           "'CADPRO', 'A', n, 10 from " +
           numeros);
  Parametro(1, 9, "TABELA", "1");
  {
    // The real process reads its connections from this file under VARNHOLT_HOME.
    std::ofstream ini(home / "Connection.INI");
    WriteConnectionSections(ini, erp, loja);
  }
  {
    TProcessoTeste processo(VARNHOLT_EXE, {"TAREFA", "50"}, {"VARNHOLT_HOME=" + home.string()});
    // Waits until the run has sent EnviadosAntes products, or has ended by itself.
    while (processo.Vivo() &&
           plataforma.Requisicoes("POST", Caminho).size() < static_cast<size_t>(caso.EnviadosAntes))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // SIGKILL gives the process no chance to finish writing entries or acknowledgements.
    kill(processo.Pid(), SIGKILL);
    const TProcessoTeste::TFim fim = processo.Aguardar();
    ASSERT_TRUE(fim.PorSinal) << "the run ended before it could be killed: " << fim.Saida
                              << ::testing::PrintToString(Log(50));
  }
  const auto enviados = [&] {
    std::map<std::string, int> vezes;
    for (const auto& r : plataforma.Requisicoes("POST", Caminho))
      ++vezes[Json(r.Corpo)["erpCodigo"].get<std::string>()];
    return vezes;
  };
  // Success rows per queue row id; row 0 is a run-level row, not a product.
  const auto registrados = [&] {
    std::map<std::string, int> vezes;
    for (const auto& l : LogCompleto(50))
      if (l[0] == "S" && l[1] != "0") ++vezes[l[1]];
    return vezes;
  };
  // The most products the killed run may have sent without having acknowledged them.
  const int emVooMaximo = static_cast<int>(TGravacaoEmParalelo::PassosEmEspera) + 2;
  std::set<std::string> naFila;
  for (const std::string& l : Linhas("select VALOR_CHAVE from UP_LOJA_VIRTUAL")) naFila.insert(l);
  {
    const auto vezes = enviados();
    const auto log = registrados();
    ASSERT_GT(naFila.size(), 0u);
    int emVoo = 0;
    for (int i = 1; i <= N; ++i) {
      const std::string k = std::to_string(i);
      // A product whose queue row is gone counts as acknowledged.
      const bool confirmado = !naFila.count(k);
      if (confirmado) {
        // An acknowledged product was sent once and logged once; more would mean a duplicate,
        // fewer a lost product.
        EXPECT_EQ(vezes.count(k) ? vezes.at(k) : 0, 1) << k;
        EXPECT_EQ(log.count(k) ? log.at(k) : 0, 1) << k << ": acknowledged without its log row";
      } else if (vezes.count(k)) {
        ++emVoo;  // sent, not yet acknowledged
      }
    }
    EXPECT_LE(emVoo, emVooMaximo);
  }
  // The next run must clear the whole queue.
  const auto [codigo, saida] = Rodar(50);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
  const auto vezes = enviados();
  const auto log = registrados();
  int duasVezes = 0;
  for (int i = 1; i <= N; ++i) {
    const std::string k = std::to_string(i);
    const int v = vezes.count(k) ? vezes.at(k) : 0;
    EXPECT_GE(v, 1) << k;
    EXPECT_LE(v, 2) << k;
    if (v == 2) ++duasVezes;
    // One in flight may have been killed between its request and its log row.
    const int l = log.count(k) ? log.at(k) : 0;
    // When a product was sent twice, the killed run may have died before its log row, so one row
    // less is allowed.
    EXPECT_TRUE(l == v || (v == 2 && l == 1)) << k << ": " << v << " sent, " << l << " logged";
  }
  EXPECT_LE(duasVezes, emVooMaximo);
}

// Kill after the first request of 2000, after 3333 of 10000, and after 1000 of 2000 with a 2 ms
// answer delay, so more requests are open at the kill.
INSTANTIATE_TEST_SUITE_P(Quedas, VORNSmartInterrompida,
                         ::testing::Values(TQueda{"NoPrimeiroProduto", 2000, 1, 0},
                                           TQueda{"NoTercoDe10000", 10000, 3333, 0},
                                           TQueda{"NoMeioComPlataformaLenta", 2000, 1000, 2}),
                         [](const ::testing::TestParamInfo<TQueda>& pInfo) {
                           return std::string(pInfo.param.Nome);
                         });

}  // namespace
