// Operation 2: the order import's configuration, customer resolution, duplicate check and
// store feedback, in-process against two real databases, and as a real task run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/uException.h"
#include "common/uUtf8.h"
#include "data/uDBCommand.h"
#include "model/uVORNClienteContato.h"
#include "operations/uOpRecebePedido.h"
#include "support/uLvArquivoPedidos.h"
#include "support/uLvGravador.h"
#include "support/uProcessoTeste.h"
#include "tasks/uRegistrosTarefa.h"
#include "tasks/uTarefa.h"
#include "uRecebePedidoFixture.h"

namespace {

// --- Configuration ------------------------------------------------------------------------

TEST_F(RecebePedidoTest, ConfigurationIsReadAndBadValuesAreRefused) {
  // Each case sets operation 2's parameters and builds the operation. It then either checks the
  // parsed configuration or, when Erro is set, checks that construction threw a message starting
  // with Erro.
  struct TCaso {
    const char* Nome;
    std::vector<std::pair<std::string, std::string>> Parametros;
    std::string Erro;  // the construction's message, or "" when it succeeds
    std::function<void(const TConfigRecebePedido&)> Conferir;
  } casos[] = {
      {"defaults",
       {},
       "",
       [](const TConfigRecebePedido& c) {
         // With no parameter rows, every field takes its default.
         EXPECT_EQ(c.STATUS_UPDATE, "complete");
         EXPECT_EQ(c.ENDERECO, 1);
         EXPECT_EQ(c.ORDERBY_LOTE_ANTIGO, "QTDE");
         EXPECT_TRUE(c.ACEITA_PRODUTO_INATIVO);
         EXPECT_TRUE(c.PERMITIR_INCLUIR_CLIENTE);
         EXPECT_TRUE(c.ALTERAR_CLIENTE_VENDA);
         EXPECT_FALSE(c.MANTER_CLISIT);
         EXPECT_EQ(c.METODOLOGIA_DE_DESCONTO, 1);
       }},
      {"values",
       {{"ENDERECO", " 2 "},
        {"OPCAO_LOTE", "3"},
        {"VALOR_BONIFICADO", "0,01"},
        {"CARTEIRA_BONIFICADO", " 4 "},
        {"STATUS_UPDATE", "processing"},
        // the yes/no of the customer updates takes any case, the others only "S"
        {"ALTERAR_CLIENTE_VENDA", "n"},
        {"ALTERAR_CLIENTE_BRINDE", "s"},
        {"ACEITA_PRODUTO_INATIVO", "s"},
        {"MANTER_CLISIT", "S"}},
       "",
       [](const TConfigRecebePedido& c) {
         // " 2 " and " 4 " are trimmed, and the decimal comma in "0,01" becomes a point.
         EXPECT_EQ(c.ENDERECO, 2);
         EXPECT_EQ(c.OPCAO_LOTE, 3);
         EXPECT_EQ(c.VALOR_BONIFICADO, "0.01");
         EXPECT_EQ(c.CARTEIRA_BONIFICADO, "4");
         EXPECT_EQ(c.STATUS_UPDATE, "processing");
         EXPECT_FALSE(c.ALTERAR_CLIENTE_VENDA);
         EXPECT_TRUE(c.ALTERAR_CLIENTE_BRINDE);
         EXPECT_FALSE(c.ACEITA_PRODUTO_INATIVO);
         EXPECT_TRUE(c.MANTER_CLISIT);
       }},
      {"first row of a name wins",
       {{"STATUS_UPDATE", "a"}, {"STATUS_UPDATE", "b"}},
       "",
       [](const TConfigRecebePedido& c) { EXPECT_EQ(c.STATUS_UPDATE, "a"); }},
      {"ENDERECO 3",
       {{"ENDERECO", "3"}},
       "Somente são aceitos os valores 1 e 2 para o parametro ENDERECO",
       {}},
      {"ENDERECO x", {{"ENDERECO", "x"}}, "Erro ao ler parametro ENDERECO, com valor --> x", {}},
      {"OPCAO_LOTE a", {{"OPCAO_LOTE", "a"}}, "Erro ao ler parametro OPCAO_LOTE", {}},
      {"OPCAO_ESTOQUE b", {{"OPCAO_ESTOQUE", "b"}}, "Erro ao ler parametro OPCAO_ESTOQUE", {}},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    // Emptied per case so no earlier case's rows remain.
    loja.Exec("delete from PARAMETROS_OPERACAO");
    // These are operation 2's rows, the only ones this operation reads.
    for (const auto& [nome, valor] : c.Parametros) Parametro(2, nome, valor);
    // Another operation's rows are not this one's.
    Parametro(1, "ENDERECO", "9");
    try {
      TOpRecebePedido op(*erpConn, *lojaConn);
      // Reached only when construction succeeded, so a case that expected an error fails here.
      EXPECT_EQ(c.Erro, "");
      EXPECT_EQ(op.EmpCod(), 1);
      if (c.Conferir) c.Conferir(op.Configuracao());
    } catch (const Exception& e) {
      EXPECT_NE(c.Erro, "");
      // A prefix match, so a message longer than Erro still passes, as with "ENDERECO x", whose
      // message goes on with the bad value.
      EXPECT_EQ(e.Message().rfind(c.Erro, 0), 0u) << e.Message();
    }
  }
}

TEST_F(RecebePedidoTest, GeneratorsOutsideTheImportersAreRefused) {
  TOpRecebePedido op(*erpConn, *lojaConn);
  // Without a count each call takes one value, so consecutive calls differ by 1. The block of 3
  // below reserves primeiro + 2, + 3 and + 4.
  const int64_t primeiro = op.GetGenerator("GEN_PEDRESNUM");
  EXPECT_EQ(op.GetGenerator("GEN_PEDRESNUM"), primeiro + 1);
  // A block of three: its first value, and the next call starts after the block.
  EXPECT_EQ(op.GetGenerator("GEN_PEDRESNUM", 3), primeiro + 2);
  EXPECT_EQ(op.GetGenerator("GEN_PEDRESNUM"), primeiro + 5);
  // A count of 0, a name carrying SQL text and any other generator name are all refused with
  // Exception.
  EXPECT_THROW(op.GetGenerator("GEN_PEDRESNUM", 0), Exception);
  EXPECT_THROW(op.GetGenerator("GEN_PEDRESNUM, 1) from rdb$database; --"), Exception);
  EXPECT_THROW(op.GetGenerator("GEN_OUTRO"), Exception);
}

// --- Customer resolution ------------------------------------------------------------------

TEST_F(RecebePedidoTest, ANewCustomerIsWrittenFromTheOrder) {
  auto pedido = Pedido();
  TCliente& c = *pedido->Cliente;
  c.Telefone2 = "@";
  // One contact, later read back from CADCLICONTATO as "João/4899990000".
  auto contato = std::make_unique<TVORNClienteContato>();
  contato->X5_CONTATO = "João";
  contato->X5_TELEFONE = "4899990000";
  c.ListaDeContatos->Add(std::move(contato));
  TList<TPedido> lista;
  lista.push_back(std::move(pedido));
  // ReceberDireto runs the import on lista in process, so the orders keep what it writes back,
  // such as the customer's ID and delivery city code.
  ReceberDireto(lista);
  const std::vector<TChamadaLoja> chamadas = Roteiro->Copia();
  ASSERT_EQ(chamadas.size(), 1u) << "an item-less order is reported like an imported one";
  // The site number, the default STATUS_UPDATE "complete" and the feedback text.
  EXPECT_EQ(chamadas[0].Argumentos,
            (std::vector<std::string>{"1001", "complete",
                                      "Pedido Número 1001 Encaminhado para o Distribuidor"}));

  const std::string cpf = "12345678909";
  ASSERT_EQ(Clientes(), 1);
  // The ID written back into the order is the CLICOD the insert used.
  EXPECT_EQ(lista[0]->Cliente->ID, ScalarOf(*erpConn, "select CLICOD from CADCLI").AsInteger());
  EXPECT_EQ(lista[0]->Cliente->CidCodEnt, 2);
  // Text is stored upper-cased, so "Maria da Conceição" becomes "MARIA DA CONCEIÇÃO". The delivery
  // address gets its own city, 2, while billing repeats the main city and street.
  const std::vector<std::pair<std::string, std::string>> esperado = {
      {"CLINOME", "MARIA DA CONCEIÇÃO"},
      {"CLIFISJUR", "F"},
      {"CLIINS", "ISENTO"},
      {"A5_INDIEDEST", "9"},
      {"ICMSESPECIAL", "S"},
      {"CLISIT", "A"},
      {"CLITAB", "1"},
      {"A5_CLIWEB", "1"},
      {"A5_PROFISSIONAL", "N"},
      {"CLIRAM", "5"},
      {"VENCOD", "7"},
      {"BANCOD", "001"},
      {"CARCOD", "3"},
      {"TRACOD", "2"},
      {"ORIGEMCAD", "2"},
      {"CIDCOD", "1"},  // by name, though case and accents' case differ
      {"CIDCODCOB", "1"},
      {"CIDCODENT", "2"},
      {"CLIEND", "RUA DAS FLORES"},
      {"CLICOMPL", "AP 1"},
      {"CLIUF", "SC"},
      {"CLICEP", "88101000"},
      {"CLIENDENT", "AV. BEIRA-MAR"},
      {"CLIENDCOB", "RUA DAS FLORES"},
      {"CLIFONE1", "4833334444"},
      {"CLIFONE2", ""},  // "@": not sent
      {"CLIEMAIL", "maria@exemplo.com"},
      {"CLIEMAILNFE", "nfe@exemplo.com"},
  };
  for (const auto& [coluna, valor] : esperado) EXPECT_EQ(Cliente(cpf, coluna), valor) << coluna;
  // Only the presence of CLIDATA is checked.
  EXPECT_FALSE(Cliente(cpf, "CLIDATA").empty());
  EXPECT_EQ(ScalarOf(*erpConn, "select list(X5_CONTATO || '/' || X5_TELEFONE) from CADCLICONTATO")
                .AsString(),
            "João/4899990000");
  EXPECT_TRUE(Cep.Requests().empty()) << "both cities were known by name";
  // The item-less order logs a single line and nothing else.
  EXPECT_EQ(Log(kTarefa), std::vector<std::string>{"S:Pedido número 1001 Baixado sem itens"});

  // The same buyer again: found by CPF and updated, its contacts left as they are.
  auto denovo = Pedido(1002);
  denovo->Cliente->Telefone = "4811112222";
  auto outro = std::make_unique<TVORNClienteContato>();
  outro->X5_CONTATO = "Pedro";
  denovo->Cliente->ListaDeContatos->Add(std::move(outro));
  Receber(std::move(denovo));
  // Still one row: the second order matched the CPF instead of inserting.
  EXPECT_EQ(Clientes(), 1);
  EXPECT_EQ(Cliente(cpf, "CLIFONE1"), "4811112222");
  EXPECT_EQ(ScalarOf(*erpConn, "select count(*) from CADCLICONTATO").AsInteger(), 1);
}

TEST_F(RecebePedidoTest, TheCityComesFromTheNameThePostalCodeRangeOrTheWebLookup) {
  struct TCaso {
    const char* Nome;
    std::string Cidade, UF, CEP;
    std::string Resposta;  // the web lookup's answer, "" when it must not be asked
    int CidCod;            // 0: the order fails
    std::string Erro;
  } casos[] = {
      {"name in other case", "CURITIBA", "pr", "01001000", "", 3, ""},
      {"unknown name, code in a range", "Curitiba (centro)", "PR", "80010000", "", 3, ""},
      // Florianópolis has no range: only the lookup's IBGE code finds it.
      {"web lookup", "Floripa", "SC", "88015000", ViaCep("4205407"), 2, ""},
      {"web lookup, unknown IBGE", "Lugar Nenhum", "SC", "88990000", ViaCep("9999999"), 0,
       "ResolveCliente -> ResolveCliente 03 -> Cidade LUGAR NENHUM não localizada no VORNCorp"},
  };
  // Pre-incremented per case, so the refused case's log names order 2004.
  int64_t numero = 2000;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    erp.Exec("delete from CADCLI");
    loja.Exec("delete from LOGTAREFA");
    // Requests made before the case, so only this case's lookups are counted.
    const size_t pedidosAntes = Cep.Requests().size();
    // The lookup is scripted only where it must be asked. Elsewhere an unexpected request would
    // show in the count below.
    if (!c.Resposta.empty())
      Cep.Script("GET", "/ws/" + c.CEP + "/json/", {200, c.Resposta, "application/json"});
    auto pedido = Pedido(++numero);
    pedido->Cliente->Cidade = c.Cidade;
    pedido->Cliente->UF = c.UF;
    pedido->Cliente->Cep = c.CEP;
    Receber(std::move(pedido));
    // 0 requests when the name or the postal code range settles the city, and 1 when the web
    // lookup is needed.
    EXPECT_EQ(Cep.Requests().size() - pedidosAntes, c.Resposta.empty() ? 0u : 1u);
    // In "web lookup, unknown IBGE", no city has code 9999999, so the order fails and no customer
    // is written.
    if (c.CidCod) {
      EXPECT_EQ(Cliente("12345678909", "CIDCOD"), std::to_string(c.CidCod));
    } else {
      EXPECT_EQ(Clientes(), 0);
      EXPECT_EQ(LogPedidos(), std::vector<std::string>{"N:ERRO NO PEDIDO " +
                                                       std::to_string(numero) + ": " + c.Erro});
    }
  }
}

TEST_F(RecebePedidoTest, AnExistingCustomerIsUpdatedAsTheOrderKindAllows) {
  // Customer 40 already holds the buyer's CPF. Every case must find and possibly update it, never
  // insert a new one.
  erp.Exec("insert into CADCLI (CLICOD, CLICGC, CLINOME, CLISIT, A5_INDIEDEST, ICMSESPECIAL, "
           "CLIFONE1, CIDCOD, CLIRAM, VENCOD, TRACOD, BANCOD, CARCOD) values (40, '12345678909', "
           "'NOME NO ERP', 'I', 2, 'X', '111', 3, 8, 9, 1, '237', 6)");
  struct TCaso {
    const char* Nome;
    std::vector<std::pair<std::string, std::string>> Parametros;
    std::function<void(TPedido&)> Preparar;
    std::vector<std::pair<std::string, std::string>> Esperado;
  } casos[] = {
      {"sample order: never changed",
       {},
       [](TPedido& p) { p.PedidoDeAmostra = true; },
       {{"CLINOME", "NOME NO ERP"}, {"CLIFONE1", "111"}, {"CLISIT", "I"}}},
      {"ALTERAR_CLIENTE_VENDA no",
       {{"ALTERAR_CLIENTE_VENDA", "n"}},
       {},
       {{"CLINOME", "NOME NO ERP"}, {"CLIFONE1", "111"}}},
      {"ALTERAR_CLIENTE_VENDA no, gift order updates",
       {{"ALTERAR_CLIENTE_VENDA", "N"}},
       [](TPedido& p) { p.PedidoDeBrinde = true; },
       {{"CLINOME", "MARIA DA CONCEIÇÃO"}}},
      // "@": the store did not send it; an exempt registration keeps indicator 2
      {"@ keeps the ERP's values, MANTER_CLISIT",
       {{"MANTER_CLISIT", "S"}},
       [](TPedido& p) {
         // Name and phone "@" keep "NOME NO ERP" and "111". IE "isento" is stored as sent, in
         // lower case, and indicator 2 stays.
         p.Cliente->Nome = "@";
         p.Cliente->Telefone = "@";
         p.Cliente->IE = "isento";
       },
       {{"CLINOME", "NOME NO ERP"},
        {"CLIFONE1", "111"},
        {"CLISIT", "I"},
        {"A5_INDIEDEST", "2"},
        {"ICMSESPECIAL", "X"},
        {"CLIINS", "isento"},
        {"CLIRAM", "8"},
        {"VENCOD", "9"},
        {"CARCOD", "6"},
        {"TRACOD", "2"}}},
      {"company with IE @ counts as registered",
       {},
       [](TPedido& p) {
         // FisJur "j" in lower case still makes a company. With IE not sent, it gets indicator 1,
         // ICMSESPECIAL N and CLIINS ISENTO.
         p.Cliente->FisJur = "j";
         p.Cliente->IE = "@";
       },
       {{"A5_INDIEDEST", "1"}, {"ICMSESPECIAL", "N"}, {"CLIINS", "ISENTO"}, {"CLISIT", "A"}}},
      {"ENDERECO 2: the main address is the delivery one",
       {{"ENDERECO", "2"}},
       {},
       {{"CLIEND", "AV. BEIRA-MAR"},
        {"CLINR", "200"},
        {"CLICEP", "88010000"},
        {"CIDCOD", "2"},
        {"CIDCODENT", "2"},
        {"CIDCODCOB", "1"},
        {"CLIENDCOB", "RUA DAS FLORES"}}},
      {"carrier through the store's wording",
       {},
       [](TPedido& p) { p.Transportadora = " sedex "; },
       {{"TRACOD", "1"}}},
      {"customer's own portfolio",
       {},
       [](TPedido& p) { p.Cliente->CARCOD = 4; },
       {{"CARCOD", "4"}, {"CLIRAM", "8"}}},
  };
  int64_t numero = 3000;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    // Restores the columns the cases change, so one case's update does not decide the next case's
    // expectations.
    erp.Exec("update CADCLI set CLINOME = 'NOME NO ERP', CLISIT = 'I', A5_INDIEDEST = 2, "
             "ICMSESPECIAL = 'X', CLIFONE1 = '111', CLIINS = null, CARCOD = 6, TRACOD = 2");
    loja.Exec("delete from PARAMETROS_OPERACAO");
    for (const auto& [nome, valor] : c.Parametros) Parametro(2, nome, valor);
    auto pedido = Pedido(++numero);
    if (c.Preparar) c.Preparar(*pedido);
    TList<TPedido> lista;
    lista.push_back(std::move(pedido));
    ReceberDireto(lista);
    // Every case finds customer 40 by CPF, whether or not it is allowed to change it.
    EXPECT_EQ(lista[0]->Cliente->ID, 40);
    EXPECT_EQ(Clientes(), 1);
    for (const auto& [coluna, valor] : c.Esperado)
      EXPECT_EQ(Cliente("12345678909", coluna), valor) << coluna;
  }
}

// ValorPadrao's last argument marks a value as forced. The PEDRES row belongs to another table and
// must not reach CADCLI.
TEST_F(RecebePedidoTest, DefaultValuesAreAppliedAndForcedOnesWin) {
  ValorPadrao("CADCLI", "CLIMARCA", "LOJA WEB", false);
  ValorPadrao("CADCLI", "REGCOD", "4", false);
  ValorPadrao("CADCLI", "CLIFONE2", "0800", true);
  ValorPadrao("PEDRES", "PEDOBS", "not a customer column", true);
  auto pedido = Pedido();
  // Sent by the store, yet the forced CLIFONE2 default replaces it.
  pedido->Cliente->Telefone2 = "4899998888";
  pedido->Cliente->NomeFantasia = "@";
  Receber(std::move(pedido));
  EXPECT_EQ(Cliente("12345678909", "CLIMARCA"), "LOJA WEB");  // NomeFantasia not sent: kept
  EXPECT_EQ(Cliente("12345678909", "REGCOD"), "4");
  EXPECT_EQ(Cliente("12345678909", "CLIFONE2"), "0800");

  // Only forced values reach an existing customer.
  erp.Exec("update CADCLI set CLIMARCA = 'X', REGCOD = 9, CLIFONE2 = '1'");
  auto outro = Pedido(1002);
  outro->Cliente->NomeFantasia = "Loja da Maria";
  Receber(std::move(outro));
  // NomeFantasia is now sent, so it is written upper-cased over CLIMARCA. REGCOD keeps 9 because
  // its default is not forced.
  EXPECT_EQ(Cliente("12345678909", "CLIMARCA"), "LOJA DA MARIA");
  EXPECT_EQ(Cliente("12345678909", "REGCOD"), "9");
  EXPECT_EQ(Cliente("12345678909", "CLIFONE2"), "0800");
}

// Each case imports a bad order 1001 and then a good order 1002 with another CPF. It checks that
// the bad one is refused whole and, unless its cause affects every order, that the good one is
// still imported.
TEST_F(RecebePedidoTest, AFailingOrderLeavesNothingAndTheNextOneIsImported) {
  struct TCaso {
    const char* Nome;
    std::function<void()> Preparar;
    std::function<void(TPedido&)> Mudar;
    std::string Erro;
  } casos[] = {
      {"no salesperson",
       [&] { SemPadrao("VENCOD"); },
       {},
       "ResolveCliente -> ResolveCliente 13 -> Cliente [MARIA DA CONCEIÇÃO] está com o campo "
       "vendedor vazio"},
      {"name @ on a new customer",
       {},
       [](TPedido& p) { p.Cliente->Nome = "@"; },
       "ResolveCliente -> ResolveCliente 13 -> Cliente [] está com o campo nome vazio"},
      {"blank name",
       {},
       [](TPedido& p) { p.Cliente->Nome = "  "; },
       "ResolveCliente -> Cliente está com o campo nome vazio"},
      {"no customer",
       {},
       [](TPedido& p) { p.Cliente.reset(); },
       "ResolveCliente -> O pedido não tem cliente"},
      {"no document",
       {},
       [](TPedido& p) { p.Cliente->CPF.clear(); },
       "ResolveCliente -> ResolveCliente 05 -> Cliente Maria da Conceição não preencheu CPF ou "
       "CNPJ"},
      {"unknown carrier",
       {},
       [](TPedido& p) { p.Transportadora = "Jato"; },
       "ResolveCliente -> ResolveCliente 09 -> Transportadora Jato não cadastrada"},
      {"new customers not allowed",
       [&] { Parametro(2, "PERMITIR_INCLUIR_CLIENTE", "N"); },
       {},
       "ResolveCliente -> Cliente Maria da Conceição não cadastrado"},
      {"default value of an unknown column",
       [&] { ValorPadrao("CADCLI", "NAO_EXISTE", "1", false); },
       {},
       "ResolveCliente -> ResolveCliente 07 -> Flalha no preenchimento dos campos Defaults: "
       "CAMPO NAO_EXISTE\rA tabela CADCLI não tem a coluna NAO_EXISTE"},
      {"forced default that is no number",
       [&] { ValorPadrao("CADCLI", "CLIRAM", "abc", true); },
       {},
       "ResolveCliente -> ResolveCliente 07 -> Flalha no preenchimento dos campos Defaults: "
       "CAMPO CLIRAM\r'abc'"},
      {"neither store number nor site number",
       {},
       [](TPedido& p) {
         // With both numbers cleared, nothing is left to recognise the order by if it comes again.
         p.NumeroDoPedidoNaLoja.clear();
         p.NumSite = 0;
       },
       "O pedido não tem número na loja nem número do site e não pode ser reconhecido se vier de "
       "novo; não foi importado"},
      {"a delivery city neither named nor found by its postal code",
       [&] {
         // The lookup answers with an IBGE code no city has.
         Cep.Script("GET", "/ws/88990000/json/", {200, ViaCep("9999999"), "application/json"});
       },
       [](TPedido& p) {
         p.Cliente->EntCidade = "Lugar Nenhum";
         p.Cliente->EntCep = "88990-000";
       },
       "ResolveCliente -> ResolveCliente 04 -> Cidade de Entrega <Lugar Nenhum> - UF <SC> CEP "
       "<88990-000> -> Cidade LUGAR NENHUM não localizada no VORNCorp"},
      {"a delivery postal code the lookup refuses",
       {},
       [](TPedido& p) {
         p.Cliente->EntCidade = "Lugar Nenhum";
         p.Cliente->EntCep = "123";
       },
       "ResolveCliente -> ResolveCliente 04 -> Cidade de Entrega <Lugar Nenhum> - UF <SC> CEP "
       "<123> -> Erro ao pesquisar o campo CEP -> Cep inválido: 123"},
      {"an item of a product the ERP lacks",
       {},
       [](TPedido& p) { ComItem(p, 1, 10, 99); },
       "Erro ao salvar Tabela PedPro para pedido N: "},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    // Each case starts from no customers, the standard customer defaults, no parameters and an
    // empty log, so one case's setup does not reach the next.
    erp.Exec("delete from CADCLI");
    erp.Exec("delete from CONFIG_FIELDS");
    PadroesDeCliente();
    loja.Exec("delete from DEFAULT_VALUES");
    loja.Exec("delete from PARAMETROS_OPERACAO");
    loja.Exec("delete from LOGTAREFA");
    if (c.Preparar) c.Preparar();

    auto ruim = Pedido(1001);
    if (c.Mudar) c.Mudar(*ruim);
    auto bom = Pedido(1002, "98765432100");
    // The good order names its own salesperson, so it is imported even when the VENCOD default is
    // removed.
    bom->VendedorID = "7";
    TList<TPedido> lista;
    lista.push_back(std::move(ruim));
    lista.push_back(std::move(bom));
    // A forbidden insert or a broken default hits every new customer, so in these cases the good
    // order fails too and only the first line is checked.
    const bool novoProibido = std::string(c.Nome) == "new customers not allowed";
    const bool padraoRuim =
        std::string(c.Nome).rfind("default", 0) == 0 || std::string(c.Nome).rfind("forced", 0) == 0;
    // The error line names the order by its site number, "0" when the case cleared it.
    const std::string numero = lista[0]->NumSite ? "1001" : "0";
    Receber(std::move(lista));

    const std::vector<std::string> log = LogPedidos();
    ASSERT_GE(log.size(), 1u);
    // A prefix match, because some messages go on with the database's own text.
    EXPECT_EQ(log[0].rfind("N:ERRO NO PEDIDO " + numero + ": " + c.Erro, 0), 0u) << log[0];
    // Cliente with count(*) gives the number of CADCLI rows for that CPF.
    EXPECT_EQ(Cliente("12345678909", "count(*)"), "0") << "the customer was rolled back";
    if (novoProibido || padraoRuim) continue;  // they fail the second order too
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "S:Pedido número 1002 Baixado sem itens");
    EXPECT_EQ(Cliente("98765432100", "count(*)"), "1");
  }
}

// --- Duplicates and the store's feedback --------------------------------------------------

TEST_F(RecebePedidoTest, AnOrderImportedBeforeIsRefusedAndTheStoreIsTold) {
  // Per store, an earlier order 500 already holds LJ1001. The new order carries the same store
  // number and must be refused, with the feedback that store expects.
  struct TCaso {
    int Loja;
    std::vector<std::string> Chamadas;  // "method arg|arg|arg"
    std::string Numero;                 // as the message names the order
    std::vector<std::string> LogAntes;  // lines logged before the refusal
  } casos[] = {
      {kLoja, {}, "LJ1001", {}},
      // An order already in the ERP is a success for the file-fed stores, never a failure.
      {9, {"MudarSituacaoPedido 1001|OK|pedido1001.xml"}, "LJ1001", {}},
      {10, {"MudarSituacaoPedido 1001|500|1001"}, "LJ1001", {}},
      {12, {"MudarSituacaoPedido 1001|OK|pedido1001.xml"}, "LJ1001", {}},
      {15, {"MudarSituacaoPedido 1001|500|LJ1001"}, "LJ1001", {}},
      {17,
       {"MudarSituacaoPedido 1001|complete|LJ1001"},
       "LJ1001",
       {"S:Pedido numero 1001 Status Alterado no portal para (complete)"}},
      {18, {"MudarSituacaoPedido 500|complete|LJ1001"}, "LJ1001", {}},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Loja);
    erp.Exec("delete from PEDRES");
    erp.Exec("delete from CADCLI");
    loja.Exec("delete from LOGTAREFA");
    Roteiro->Chamadas.clear();
    // The earlier row is tagged with this case's store.
    erp.Exec("insert into PEDRES (PEDNUM, B5_LOJAVIRTUAL_NUMERO, B5_AK_ID) values (500, "
             "'LJ1001', " +
             std::to_string(c.Loja) + ")");
    auto pedido = Pedido();
    pedido->B5_AK_ID = c.Loja;
    ComItem(*pedido);
    std::vector<std::string> chamadas;
    // Runs the import for store c.Loja and returns the calls recorded for it.
    for (const TChamadaLoja& ch : Receber(std::move(pedido), c.Loja)) {
      std::string linha = ch.Metodo + " ";
      // Joins each call as "method arg|arg|arg" to compare with Chamadas.
      for (size_t i = 0; i < ch.Argumentos.size(); ++i) linha += (i ? "|" : "") + ch.Argumentos[i];
      chamadas.push_back(linha);
    }
    EXPECT_EQ(chamadas, c.Chamadas);
    std::vector<std::string> log = c.LogAntes;
    log.push_back("N:ERRO NO PEDIDO 1001: O pedido " + c.Numero +
                  " do site ja foi baixado para o pedido do vorn numero 500");
    EXPECT_EQ(LogPedidos(), log);
    // The refusal also undoes the customer written for the order.
    EXPECT_EQ(Clientes(), 0) << "the refused order's customer was rolled back";
  }
}

TEST_F(RecebePedidoTest, WhichEarlierOrdersCountAsTheSame) {
  struct TCaso {
    const char* Nome;
    int Loja;
    std::string Linha;  // the earlier order, as an insert's values
    int PedNumInformado;
    bool Duplicado;
    // -1 means the order takes the task's store.
    int AkDoPedido = -1;  // the order's B5_AK_ID, when not the task's store
  } casos[] = {
      {"another store's row", kLoja,
       "insert into PEDRES (PEDNUM, B5_LOJAVIRTUAL_NUMERO, "
       "B5_AK_ID) values (500, 'LJ1001', 6)",
       0, false},
      {"a row without store id", kLoja,
       "insert into PEDRES (PEDNUM, B5_LOJAVIRTUAL_NUMERO) "
       "values (500, 'LJ1001')",
       0, true},
      {"deleted order, store 17", 17,
       "insert into PEDEXC (PEDNUM, G4_LOJAVIRTUAL_NUMERO) "
       "values (500, 'LJ1001')",
       0, true},
      {"deleted order, another store", kLoja,
       "insert into PEDEXC (PEDNUM, "
       "G4_LOJAVIRTUAL_NUMERO) values (500, 'LJ1001')",
       0, false},
      {"the number the store sent", kLoja, "", 500, true},
      // An order that does not carry its store id is the task's store's.
      {"an order without store id, another store's row", 13,
       "insert into PEDRES (PEDNUM, B5_LOJAVIRTUAL_NUMERO, B5_AK_ID) values (500, 'LJ1001', 5)", 0,
       false, 0},
      {"an order without store id, its store's row", 13,
       "insert into PEDRES (PEDNUM, B5_LOJAVIRTUAL_NUMERO, B5_AK_ID) values (500, 'LJ1001', 13)", 0,
       true, 0},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    erp.Exec("delete from PEDRES");
    erp.Exec("delete from PEDEXC");
    loja.Exec("delete from LOGTAREFA");
    // "the number the store sent" inserts nothing: PedNum 500 alone is enough to refuse it.
    if (!c.Linha.empty()) erp.Exec(c.Linha);
    auto pedido = Pedido();
    pedido->B5_AK_ID = c.AkDoPedido >= 0 ? c.AkDoPedido : c.Loja;
    pedido->PedNum = c.PedNumInformado;
    ComItem(*pedido);
    TList<TPedido> lista;
    lista.push_back(std::move(pedido));
    ReceberDireto(lista, c.Loja);
    const std::vector<std::string> log = LogPedidos();
    ASSERT_FALSE(log.empty());
    if (c.Duplicado) {
      // A refused order is left with PedNum 0. An imported one gets the new number, which its
      // success line names.
      EXPECT_EQ(lista[0]->PedNum, 0);
      EXPECT_EQ(log.back(), "N:ERRO NO PEDIDO 1001: O pedido LJ1001 do site ja foi baixado para "
                            "o pedido do vorn numero 500");
    } else {
      EXPECT_GT(lista[0]->PedNum, 0);
      EXPECT_EQ(log.back(), "S:Pedido numero 1001 recebido com sucesso, gerado o pedido VORN " +
                                std::to_string(lista[0]->PedNum));
    }
  }
}

TEST_F(RecebePedidoTest, AnOrderWithoutItsStoreNumberGetsOneFromTheSiteNumber) {
  auto pedido = Pedido(77);
  pedido->NumeroDoPedidoNaLoja.clear();
  TList<TPedido> lista;
  lista.push_back(std::move(pedido));
  ReceberDireto(lista);
  // With no store number, "LJ" plus the site number 77 is used.
  EXPECT_EQ(lista[0]->NumeroDoPedidoNaLoja, "LJ77");
}

TEST_F(RecebePedidoTest, AnEmptyListIsLogged) {
  // An empty list still logs one line.
  Receber(TList<TPedido>{});
  EXPECT_EQ(LogPedidos(), std::vector<std::string>{"S:Não existem Pedidos para importar"});
}

// --- The store's lock ---------------------------------------------------------------------

TEST_F(RecebePedidoTest, ASecondRunOfTheSameStoreWaitsThenFailsWithoutImporting) {
  {
    // Holds store kLoja's import lock for task 99 until this block ends.
    TBloqueioImportacao outraExecucao(*lojaConn, kLoja, 99);
    Receber(Pedido());
    EXPECT_EQ(LogPedidos(),
              std::vector<std::string>{
                  "N:Erro ao executar operação: \r\rOutra execução está importando os "
                  "pedidos da loja 5; nenhum pedido foi importado nesta execução"});
    EXPECT_EQ(Clientes(), 0);
    // Another store is not held up.
    Receber(Pedido(1002), kLoja + 1);
    EXPECT_EQ(Clientes(), 1);
  }
  // Released with its holder.
  Receber(Pedido(1003, "98765432100"));
  EXPECT_EQ(Clientes(), 2);
  EXPECT_EQ(
      ScalarOf(*lojaConn, "select IDTAREFA from IMPORTACAO_PEDIDOS where IDLOJA = 5").AsInteger(),
      0)
      << "the lock row is held, never committed";
}

// --- As a task run ------------------------------------------------------------------------

TEST_F(RecebePedidoTest, ATaskRunImportsTheStoresItemLessOrders) {
  {
    // Opened for appending so whatever the file already holds is kept.
    std::ofstream ini(home / "Connection.INI", std::ios::app);
    WriteConnectionSections(ini, erp, loja);
  }
  // Order 7001 is complete; 7002 has no CPF and must fail.
  Gravar(home / TLvArquivoPedidos::ArquivoPedidos, R"([
    {"NumSite": 7001, "NumeroDoPedidoNaLoja": "W7001", "VendedorID": "7",
     "Cliente": {"Nome": "Ana Souza", "CPF": "11122233344", "FisJur": "F", "Cep": "88101000",
                 "Cidade": "São José", "UF": "SC", "Endereco": "Rua 1", "NrEnd": "1",
                 "EntCidade": "", "EntUF": ""}},
    {"NumSite": 7002, "NumeroDoPedidoNaLoja": "W7002",
     "Cliente": {"Nome": "Sem Documento", "Cidade": "São José", "UF": "SC", "EntCidade": ""}}
  ])");
  // Task 1 is pointed at store 12, whose feedback the worker writes to the diary file.
  loja.Exec("update TAREFA set IDLOJA = 12 where IDTAREFA = 1");
  TProcessoTeste p(VARNHOLT_PEDIDO_WORKER, {"TAREFA", "1"}, {"VARNHOLT_HOME=" + home.string()});
  const TProcessoTeste::TFim fim = p.Aguardar();
  // The worker must end on its own, not by a signal.
  ASSERT_FALSE(fim.PorSinal) << fim.Saida;
  EXPECT_EQ(fim.Codigo, 0) << fim.Saida;

  EXPECT_EQ(Cliente("11122233344", "CLINOME"), "ANA SOUZA");
  EXPECT_EQ(Clientes(), 1);
  const std::vector<std::string> log = Log(kTarefa);
  auto tem = [&](const std::string& pLinha) {
    return std::find(log.begin(), log.end(), pLinha) != log.end();
  };
  EXPECT_TRUE(tem("S:Pedido número 7001 Baixado sem itens")) << ::testing::PrintToString(log);
  EXPECT_TRUE(tem("N:ERRO NO PEDIDO 7002: ResolveCliente -> ResolveCliente 05 -> Cliente SEM "
                  "DOCUMENTO não preencheu CPF ou CNPJ"))
      << ::testing::PrintToString(log);
  // Store 12 hears of both: the item-less order received, the other failed.
  const std::vector<TLinhaDiario> diario = TLvArquivoPedidos::LerDiario(home.string());
  ASSERT_EQ(diario.size(), 2u);
  EXPECT_EQ(diario[0].Metodo, "MudarSituacaoPedido");
  // Each line has the site number, "OK" or "ERRO", and an empty third argument, in the orders'
  // order.
  EXPECT_EQ(diario[0].Argumentos, (std::vector<std::string>{"7001", "OK", ""}));
  EXPECT_EQ(diario[1].Argumentos, (std::vector<std::string>{"7002", "ERRO", ""}));
}

}  // namespace
