// The Magento SOAP store 7: the order download (getPedidos on a connector built in this
// process) and the invoice access keys (operation 21, sent by real task runs), against the
// store-7 stand-in on the real Firebird test server.
#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "connectors/magento/uMagentoSoap.h"
#include "model/uCliente.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "uMagentoFixture.h"
#include "uRespostasMagento.h"

namespace {

using namespace RespostasMagento;

std::string Parte(const TChamadaSoap& pChamada, const char* pParte) {
  return pChamada.Argumentos.Campo(pParte)->AsString();
}

// An item as "procod|qtd|unit price|discount".
std::string Resumo(const TItemPedido& i) {
  return std::to_string(i.Produto->ProCod) + "|" + FormatarNumeroSoap(i.QTD, "0.###") + "|" +
         FormatarNumeroSoap(i.ValorUnitario, "##0.00") + "|" +
         FormatarNumeroSoap(i.ValorDesconto, "##0.00");
}
std::vector<std::string> Itens(const TPedido& p) {
  std::vector<std::string> r;
  for (const auto& i : p.Itens->Items) r.push_back(Resumo(*i));
  return r;
}

// Store 7's ERP products: 1 and 2 known to the shop (501, 502), 3 only through the second
// mapping CADPRO_REF_LOJA (by "SKU-3" and by "503"); the operation-2 parameters.
class MagentoPedidos7 : public TMagentoFixture {
protected:
  static constexpr int TAREFA_PEDIDOS = 20;

  void SetUp() override {
    TMagentoFixture::SetUp();
    Tarefa(TAREFA_PEDIDOS, 2);
    EmpresaERP(false);
    ProdutoERP({.ProCod = 1, .Nome = "Caneta azul", .Ref = "R1"});
    ProdutoNaLoja(1, Loja, 501, "501");
    ProdutoERP({.ProCod = 2, .Nome = "Lápis", .Ref = "R2"});
    ProdutoNaLoja(2, Loja, 502, std::nullopt);
    ProdutoERP({.ProCod = 3, .Nome = "Borracha", .Ref = "R3"});
    erp.Exec("insert into CADPRO_REF_LOJA (P7_ID, P7_PROCOD, P7_REF_LOJA_VIRTUAL) values "
             "(1, 3, 'SKU-3')");
    erp.Exec("insert into CADPRO_REF_LOJA (P7_ID, P7_PROCOD, P7_REF_LOJA_VIRTUAL) values "
             "(2, 3, '503')");
    Parametro(2001, 2, "NOME_DO_CLIENTE", "1");
    Parametro(2002, 2, "Status_Download", "pending_NF");
    Parametro(2003, 2, "PESQUISAR_POR", "id");
    loja_.Cliente(7, {.Nome = "Ana", .Sobrenome = "Souza", .Documento = "123.456.789-09"});
    loja_.Servir(plataforma);
  }

  std::unique_ptr<TList<TPedido>> Baixar() {
    ILojaVirtualPtr lv = Conector();
    return lv->getPedidos(TAREFA_PEDIDOS);
  }
  // An order of customer 7 with four-line addresses and one invoiced line of product 1.
  static TVenda Venda(const std::string& pNumero) {
    return {.Numero = pNumero,
            .Desconto = "-4.0000",
            .Cobranca = TEnderecoVenda{.Rua = "Rua A\n10\nSala 2\nCentro",
                                       .Cidade = " Campinas ",
                                       .Cep = "13010-000",
                                       .Telefone = "19 5555-0101",
                                       .Regiao = "São Paulo "},
            .Entrega = TEnderecoVenda{.Rua = "Rua B\r\n20\r\n\r\nVila Nova",
                                      .Cidade = "Vitória",
                                      .Cep = "29000-000",
                                      .Regiao = "Espírito Santo",
                                      .Nome = " Bruno ",
                                      .Sobrenome = "Lima"},
            .Itens = std::vector<TItemVenda>{{.ProductId = "501", .Sku = "R1", .Preco = 10}},
            .Metodo = "flatrate_flatrate"};
  }
  static TVenda Convidado(const std::string& pNumero) {
    TVenda v = Venda(pNumero);
    v.ClienteId = std::nullopt;
    v.NomeCliente = "Caio";
    v.SobrenomeCliente = "Reis";
    v.Cpf = "";
    v.Cnpj = "";
    return v;
  }
  const TPedido* Achar(const TList<TPedido>& pLista, const std::string& pNumero) {
    for (const auto& p : pLista)
      if (p->NumeroDoPedidoNaLoja == pNumero) return p.get();
    return nullptr;
  }
  std::vector<std::string> Numeros(const TList<TPedido>& pLista) {
    std::vector<std::string> r;
    for (const auto& p : pLista) r.push_back(p->NumeroDoPedidoNaLoja);
    return r;
  }

  TLojaDeVendas loja_;
};

// A table of orders in one download: each good one with the field it shows, each bad one
// dropped with its section's log line while the next still follows.
TEST_P(MagentoPedidos7, EachOrderIsReadInSectionsAndABadOneIsDroppedWithItsLine) {
  // Good ones.
  TVenda parcelas = Venda("105");  // header and addresses in full
  parcelas.Pagamento = TPagamentoVenda{.Metodo = "cc", .Cartao = " visa ", .Parcelas = "3"};
  parcelas.Metodo = "matrixrate_express";
  loja_.Venda(parcelas);
  TVenda deposito = Venda("106");
  deposito.Pagamento = TPagamentoVenda{.Metodo = "deposito", .Parcelas = "1"};
  deposito.Metodo = "";
  deposito.DescricaoEntrega = " Correios PAC ";
  loja_.Venda(deposito);
  TVenda boleto = Venda("107");
  boleto.Pagamento = TPagamentoVenda{.Metodo = "boleto"};
  boleto.Imposto = "n/a";  // no number: 0
  loja_.Venda(boleto);
  TVenda cnpj = Convidado("102");  // a guest: the CNPJ when the CPF is empty
  cnpj.Cnpj = "12.345.678/0001-90";
  loja_.Venda(cnpj);
  TVenda lista = Convidado("104");  // a guest whose number only the list entry has
  lista.TaxvatNaLista = "987.654.321-00";
  loja_.Venda(lista);
  TVenda linhas = Venda("108");  // two lines of one product, one through CADPRO_REF_LOJA
  linhas.Itens = std::vector<TItemVenda>{
      {.ProductId = "501", .QtdFaturada = 2, .Preco = 10, .Desconto = 1},
      {.ProductId = "503", .QtdFaturada = 1, .Preco = 5},
      {.ProductId = "999", .QtdFaturada = 1, .Preco = 0},           // no price: left out
      {.ProductId = "999", .QtdFaturada = 1, .PrecoTexto = "abc"},  // no number: left out
      {.ProductId = "501", .QtdFaturada = 1, .Preco = 13, .Desconto = 0.5},
      {.ProductId = "999", .QtdFaturada = 0, .Preco = 3}};  // not invoiced: left out
  loja_.Venda(linhas);
  // Bad ones.
  TVenda rua = Venda("101");
  rua.Cobranca->Rua = "Rua A\n10\nCentro";
  loja_.Venda(rua);
  loja_.Venda(Convidado("103"));
  TVenda desconhecido = Venda("109");
  desconhecido.Itens = std::vector<TItemVenda>{{.ProductId = "999", .Preco = 1}};
  loja_.Venda(desconhecido);
  TVenda data = Venda("110");
  data.CriadoEm = "ontem";
  loja_.Venda(data);
  TVenda cliente = Venda("111");
  cliente.ClienteId = "7x";
  loja_.Venda(cliente);
  TVenda entrega = Venda("112");
  entrega.Entrega->Rua = "Rua B\n20\nVila Nova";
  loja_.Venda(entrega);

  const auto pedidos = Baixar();
  EXPECT_EQ(Numeros(*pedidos),
            (std::vector<std::string>{"105", "106", "107", "102", "104", "108"}));
  const std::vector<std::string> log = Log(TAREFA_PEDIDOS);
  const std::vector<std::string> inicios = {
      "N|0|Pedido no site 101: [Endereço de Faturamento] --> ",
      "N|0|Pedido no site 103: [Pega dados do Cliente] --> Cliente  - Caio Reis sem CPF/CNPJ "
      "Preenchido!",
      "N|0|Pedido no site 109: [Itens] --> Product_ID = 999 Nao existe na base de dados!",
      "N|0|Pedido no site 110: [Cabeçalho do Pedido] --> ",
      "N|0|Pedido no site 111: [Pega dados do Cliente] --> ",
      "N|0|Pedido no site 112: [Endereço de Entrega] --> O endereço (street) tem 3 linha(s)",
  };
  ASSERT_EQ(log.size(), inicios.size()) << ::testing::PrintToString(log);
  for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].rfind(inicios[i], 0), 0u) << log[i];
  EXPECT_NE(log[3].find("ontem"), std::string::npos) << log[3];
  EXPECT_NE(log[4].find("7x"), std::string::npos) << log[4];

  const TPedido& p = *Achar(*pedidos, "105");
  EXPECT_EQ(p.B5_AK_ID, 7);
  EXPECT_EQ(p.NumSite, 105);
  EXPECT_EQ(p.PedCli, "105");
  EXPECT_DOUBLE_EQ(p.ValorDesconto, 4);
  EXPECT_DOUBLE_EQ(p.ValorFrete, 10);
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", p.Data), "05/03/2024 14:07");
  EXPECT_EQ(p.FormaPagamento, "3 PARCELAS");
  EXPECT_EQ(p.Carteira, "VISA");
  EXPECT_EQ(p.Transportadora, "matrixrate");
  const TCliente& c = *p.Cliente;
  EXPECT_EQ(c.ID, 7);
  EXPECT_EQ(c.Nome, "ANA SOUZA");  // NOME_DO_CLIENTE 1: the account's name
  EXPECT_EQ(c.CPF, "12345678909");
  EXPECT_EQ(std::vector<std::string>(
                {c.Endereco, c.NrEnd, c.Complemento, c.Bairro, c.Cidade, c.UF, c.Telefone}),
            (std::vector<std::string>{"Rua A", "10", "Sala 2", "Centro", "Campinas", "SP",
                                      "19 5555-0101"}));
  EXPECT_EQ(std::vector<std::string>(
                {c.EntEndereco, c.EntNR, c.EntComplemento, c.EntBairro, c.EntCidade, c.EntUF}),
            (std::vector<std::string>{"RUA B", "20", "", "Vila Nova", "Vitória", "ES"}));
  EXPECT_EQ(Itens(p), std::vector<std::string>{"1|1|10.00|0.00"});

  const TPedido& d = *Achar(*pedidos, "106");
  EXPECT_EQ(d.FormaPagamento, "1 PARCELA");
  EXPECT_EQ(d.Carteira, "DEPÓSITO");
  EXPECT_EQ(d.Transportadora, "Correios PAC");
  EXPECT_EQ(Achar(*pedidos, "107")->FormaPagamento, "BOLETO");
  EXPECT_DOUBLE_EQ(Achar(*pedidos, "107")->ValorImpostos, 0);
  EXPECT_EQ(Achar(*pedidos, "107")->Transportadora, "flatrate_flatrate");
  EXPECT_EQ(Achar(*pedidos, "102")->Cliente->CNPJ, "12345678000190");
  EXPECT_EQ(Achar(*pedidos, "102")->Cliente->CPF, "");
  EXPECT_EQ(Achar(*pedidos, "104")->Cliente->CPF, "98765432100");
  EXPECT_EQ(Itens(*Achar(*pedidos, "108")),
            (std::vector<std::string>{"1|3|11.00|1.50", "3|1|5.00|0.00"}));

  // The filter is STATUS_DOWNLOAD as written. A guest costs no customer call, nor does an
  // order that failed before its customer (110, 111).
  const TSoapValor filtro = FiltroDaLista(plataforma);
  EXPECT_EQ(filtro.Campo("value")->AsString(), "pending_NF");
  EXPECT_EQ(plataforma.Chamadas("customerCustomerInfo").size(), 7u);
  // The download writes nothing to the ERP.
  EXPECT_EQ(Linhas("select count(*) from PEDRES"), std::vector<std::string>{"0"});
}

// The wallet is the card type, else the method, trimmed and upper-cased, with "DEPOSITO" (the
// whole text only) written with its accent; the terms are the instalments, else the method.
TEST_P(MagentoPedidos7, ThePaymentGivesTheWalletAndTheTerms) {
  const struct {
    std::optional<TPagamentoVenda> Pagamento;
    const char* Carteira;
    const char* Forma;
  } casos[] = {
      {TPagamentoVenda{.Metodo = "deposito"}, "DEPÓSITO", "DEPOSITO"},
      {TPagamentoVenda{.Metodo = "cc", .Cartao = " Deposito ", .Parcelas = "2"}, "DEPÓSITO",
       "2 PARCELAS"},
      {TPagamentoVenda{.Metodo = "Deposito", .Parcelas = " 1 "}, "DEPÓSITO", "1 PARCELA"},
      {TPagamentoVenda{.Metodo = "depósito"}, "DEPÓSITO", "DEPÓSITO"},
      {TPagamentoVenda{.Metodo = "deposito_bancario"}, "DEPOSITO_BANCARIO", "DEPOSITO_BANCARIO"},
      {TPagamentoVenda{.Metodo = "deposito", .Cartao = "visa"}, "VISA", "DEPOSITO"},
      {TPagamentoVenda{}, "", "A VISTA"},
      {std::nullopt, "", "A VISTA"},
  };
  std::vector<std::string> numeros;
  for (const auto& c : casos) {
    TVenda v = Venda(std::to_string(501 + numeros.size()));
    v.Pagamento = c.Pagamento;
    numeros.push_back(v.Numero);
    loja_.Venda(v);
  }

  const auto pedidos = Baixar();
  EXPECT_EQ(Log(TAREFA_PEDIDOS), std::vector<std::string>{});
  ASSERT_EQ(Numeros(*pedidos), numeros);
  for (size_t i = 0; i < numeros.size(); ++i) {
    SCOPED_TRACE(numeros[i]);
    EXPECT_EQ((*pedidos)[i]->Carteira, casos[i].Carteira);
    EXPECT_EQ((*pedidos)[i]->FormaPagamento, casos[i].Forma);
  }
}

// The 27 state names as the shop writes them: each gives its code in the billing address,
// and again, blanks around it, in the shipping address.
TEST_P(MagentoPedidos7, EveryStateNameGivesItsCodeInBothAddresses) {
  const struct {
    const char* Nome;
    const char* UF;
  } estados[] = {
      {"Acre", "AC"},
      {"Alagoas", "AL"},
      {"Amazonas", "AM"},
      {"Amapá", "AP"},
      {"Bahia", "BA"},
      {"Ceará", "CE"},
      {"Distrito Federal", "DF"},
      {"Espírito Santo", "ES"},
      {"Goiás", "GO"},
      {"Maranhão", "MA"},
      {"Minas Gerais", "MG"},
      {"Mato Grosso do Sul", "MS"},
      {"Mato Grosso", "MT"},
      {"Pará", "PA"},
      {"Paraíba", "PB"},
      {"Pernambuco", "PE"},
      {"Piauí", "PI"},
      {"Paraná", "PR"},
      {"Rio de Janeiro", "RJ"},
      {"Rio Grande do Norte", "RN"},
      {"Rondônia", "RO"},
      {"Roraima", "RR"},
      {"Rio Grande do Sul", "RS"},
      {"Santa Catarina", "SC"},
      {"Sergipe", "SE"},
      {"São Paulo", "SP"},
      {"Tocantins", "TO"},
  };
  int numero = 600;
  for (const auto& e : estados) {
    TVenda v = Venda(std::to_string(++numero));
    v.Cobranca->Regiao = e.Nome;
    v.Entrega->Regiao = std::string("  ") + e.Nome + " ";
    loja_.Venda(v);
  }

  const auto pedidos = Baixar();
  EXPECT_EQ(Log(TAREFA_PEDIDOS), std::vector<std::string>{});
  ASSERT_EQ(pedidos->size(), std::size(estados));
  for (size_t i = 0; i < std::size(estados); ++i) {
    SCOPED_TRACE(estados[i].Nome);
    EXPECT_EQ((*pedidos)[i]->Cliente->UF, estados[i].UF);
    EXPECT_EQ((*pedidos)[i]->Cliente->EntUF, estados[i].UF);
  }
}

// NOME_DO_CLIENTE 2 names the customer after the shipping address; PESQUISAR_POR "proref"
// (any case) finds products by SKU, else through CADPRO_REF_LOJA by the trimmed SKU.
TEST_P(MagentoPedidos7, ShippingNameAndProductsBySku) {
  Parametro(2001, 2, "NOME_DO_CLIENTE", " 2 ");
  Parametro(2003, 2, "PESQUISAR_POR", "proref");
  TVenda porSku = Venda("201");
  porSku.Itens = std::vector<TItemVenda>{{.ProductId = "1", .Sku = "R2", .Preco = 4},
                                         {.ProductId = "2", .Sku = " SKU-3 ", .Preco = 5}};
  loja_.Venda(porSku);
  TVenda semSku = Venda("202");
  semSku.Itens = std::vector<TItemVenda>{{.ProductId = "501", .Sku = "NOPE", .Preco = 4}};
  loja_.Venda(semSku);

  const auto pedidos = Baixar();
  ASSERT_EQ(pedidos->size(), 1u);
  EXPECT_EQ((*pedidos)[0]->Cliente->Nome, "BRUNO LIMA");
  EXPECT_EQ(Itens(*(*pedidos)[0]), (std::vector<std::string>{"2|1|4.00|0.00", "3|1|5.00|0.00"}));
  EXPECT_EQ(Log(TAREFA_PEDIDOS),
            std::vector<std::string>{
                "N|0|Pedido no site 202: [Itens] --> SKU (PROREF) = NOPE Não existe na base de "
                "dados!"});
}

// A NOME_DO_CLIENTE other than 1 or 2 ends the download before any shop call.
TEST_P(MagentoPedidos7, AWrongCustomerNameParameterEndsTheDownloadBeforeAnyCall) {
  loja_.Venda(Venda("301"));
  for (const std::optional<std::string>& valor :
       {std::optional<std::string>("0"), std::optional<std::string>("3"),
        std::optional<std::string>("um"), std::optional<std::string>()}) {
    SCOPED_TRACE(valor.value_or("(absent)"));
    if (valor) {
      Parametro(2001, 2, "NOME_DO_CLIENTE", *valor);
    } else {
      ICommandPtr cmd = lojaConn->CreateCommand();
      cmd->SetCommandText("delete from PARAMETROS_OPERACAO where PARID = 2001");
      cmd->ExecuteCommand();
    }
    plataforma.Limpar();
    try {
      Baixar();
      ADD_FAILURE() << "did not fail";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Os valores aceitos para o parametro NOME_DO_CLIENTE são [1, 2]");
    }
    EXPECT_EQ(plataforma.Operacoes(), (std::vector<std::string>{"login", "endSession"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Loja7, MagentoPedidos7, ::testing::Values(LOJAS_MAGENTO[2]),
                         NomeLojaMagento);

TRespostaSoap Booleano(bool pValor) { return TRespostaSoap::Retorno(TSoapValor::Booleano(pValor)); }

// Three invoices of store 7 queued for their keys: 000201 of order 100000101, 000202 without
// a key yet (order 100000102), 000203 of order 100000103; and one of another store.
class MagentoChaveAcesso7 : public TMagentoFixture {
protected:
  static constexpr int TAREFA_CHAVES = 210;
  static constexpr int OUTRA_LOJA = 4;

  void SetUp() override {
    TMagentoFixture::SetUp();
    Tarefa(TAREFA_CHAVES, 21);
    erp.Exec("insert into CADVEN (VENCOD, VENNOME, B7_LOJAVIRTUAL_ID, B7_ENVIA_WEB) values "
             "(1, 'Ana', 'V-1', 'S')");
    erp.Exec("insert into CADCLI (CLICOD, CLINOME, A5_LOJA_ID) values (20, 'Cliente', 'C-20')");
    Nota(1, "100000101", "000201", "'K201'", Loja);
    Nota(2, "100000102", "000202", "null", Loja);
    Nota(3, "100000103", "000203", "'K203'", Loja);
    Nota(4, "100000104", "000204", "'K204'", OUTRA_LOJA);
  }

  // An order of pLoja with its invoice pDisplay, queued as CHNFE row 120 + pPedido.
  void Nota(int pPedido, const std::string& pNumeroNaLoja, const std::string& pDisplay,
            const std::string& pChave, int pLoja) {
    erp.Exec("insert into PEDRES (PEDNUM, PEDDATA, CLICOD, B5_LOJAVIRTUAL_NUMERO, B5_AK_ID, "
             "SITUACAO, VENCOD) values (" +
             std::to_string(pPedido) + ", '2026-12-01', 20, '" + pNumeroNaLoja + "', " +
             std::to_string(pLoja) + ", 'F', 1)");
    erp.Exec("insert into NOTAFI (NOTANUM, NOTANUM_DISPLAY, PEDNUM, B_MOD, B_SERIE, NOTADATA, "
             "NOTATOT, CHNFE) values ('" +
             pDisplay + "', '" + pDisplay + "', " + std::to_string(pPedido) +
             ", '55', '1', '2026-12-02', 10, " + pChave + ")");
    Fila(120 + pPedido, "CHNFE", pDisplay, pLoja);
  }

  // Each comment call as "order|status|comment|notify".
  std::vector<std::string> Comentarios() {
    std::vector<std::string> r;
    for (const auto& c : plataforma.Chamadas("salesOrderAddComment"))
      r.push_back(Parte(c, "orderIncrementId") + "|" + Parte(c, "status") + "|" +
                  Parte(c, "comment") + "|" + Parte(c, "notify"));
    return r;
  }
  std::vector<std::string> FilaDeChaves() {
    return Linhas("select ID, VALOR_CHAVE from UP_LOJA_VIRTUAL order by ID");
  }
};

// With STATUS set (trimmed, upper-cased) each key goes out as a comment that does not notify
// the customer; an invoice without a key is skipped silently; a false answer keeps its queue
// row while the next invoice is still sent and acknowledged.
TEST_P(MagentoChaveAcesso7, EachKeyIsACommentWithTheOperationsStatus) {
  Parametro(2101, 21, "Status", " complete ");
  plataforma.Gerador("salesOrderAddComment", [](const TChamadaSoap& c) {
    return Booleano(Parte(c, "orderIncrementId") != "100000101");
  });

  const auto [codigo, saida] = Rodar(TAREFA_CHAVES);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Passos(TAREFA_CHAVES),
            (std::vector<std::string>{
                "N|0|O sistema não conseguiu informar a chave de acesso do pedido 100000101",
                "S|0|Chave de acesso [K203] enviada para o pedido [100000103] com sucesso.",
            }));
  EXPECT_EQ(Comentarios(), (std::vector<std::string>{
                               "100000101|COMPLETE|Chave de acesso: K201|0",
                               "100000103|COMPLETE|Chave de acesso: K203|0",
                           }));
  EXPECT_EQ(plataforma.Operacoes(),
            (std::vector<std::string>{"login", "salesOrderAddComment", "salesOrderAddComment",
                                      "endSession"}));
  // "false" would be read by the shop as true: the wire must carry the string "0".
  const auto chamadas = plataforma.Chamadas("salesOrderAddComment");
  ASSERT_EQ(chamadas.size(), 2u);
  EXPECT_NE(chamadas[1].Envelope.find(">0</notify>"), std::string::npos) << chamadas[1].Envelope;
  EXPECT_EQ(FilaDeChaves(), (std::vector<std::string>{"121|000201", "122|000202", "124|000204"}));
}

// Without STATUS each order keeps its current status, read from salesOrderInfo; an order the
// shop cannot give is logged and its invoice skipped, the next still sent.
TEST_P(MagentoChaveAcesso7, WithoutStatusTheOrdersCurrentStatusIsKept) {
  Parametro(2101, 21, "STATUS", "  ");
  plataforma.Gerador("salesOrderInfo", [](const TChamadaSoap& c) {
    if (Parte(c, "orderIncrementId") == "100000101")
      return TRespostaSoap::Fault("100", "Requested order not exists.");
    TSoapValor venda = TSoapValor::Estrutura("typens:salesOrderEntity");
    venda.Membro("increment_id", Texto(Parte(c, "orderIncrementId")))
        .Membro("status", Texto("processing"));
    return TRespostaSoap::Retorno(std::move(venda));
  });
  plataforma.Gerador("salesOrderAddComment", [](const TChamadaSoap&) { return Booleano(true); });

  const auto [codigo, saida] = Rodar(TAREFA_CHAVES);
  EXPECT_EQ(codigo, 0) << saida;
  const std::vector<std::string> passos = Passos(TAREFA_CHAVES);
  ASSERT_EQ(passos.size(), 2u);
  EXPECT_EQ(passos[0].rfind("N|0|Erro ao buscar dados da venda 100000101 no WebService: ", 0), 0u)
      << passos[0];
  EXPECT_NE(passos[0].find("Requested order not exists."), std::string::npos) << passos[0];
  EXPECT_EQ(passos[1], "S|0|Chave de acesso [K203] enviada para o pedido [100000103] com sucesso.");
  EXPECT_EQ(Comentarios(),
            (std::vector<std::string>{"100000103|processing|Chave de acesso: K203|0"}));
  EXPECT_EQ(FilaDeChaves(), (std::vector<std::string>{"121|000201", "122|000202", "124|000204"}));
}

// A fault of the comment call itself is no refusal: it ends the operation, and the later
// invoices wait in the queue.
TEST_P(MagentoChaveAcesso7, AFaultOfTheCommentEndsTheOperation) {
  Parametro(2101, 21, "STATUS", "complete");
  plataforma.Roteiro("salesOrderAddComment",
                     {TRespostaSoap::Fault("101", "Invalid data given."), Booleano(true)});

  Rodar(TAREFA_CHAVES);
  EXPECT_EQ(Comentarios(),
            (std::vector<std::string>{"100000101|COMPLETE|Chave de acesso: K201|0"}));
  const std::vector<std::string> passos = Passos(TAREFA_CHAVES);
  ASSERT_FALSE(passos.empty());
  EXPECT_NE(passos.back().find("Invalid data given."), std::string::npos) << passos.back();
  EXPECT_EQ(FilaDeChaves(),
            (std::vector<std::string>{"121|000201", "122|000202", "123|000203", "124|000204"}));
}

// The shop took the key but its queue row cannot be deleted (the ERP refuses it): the key's
// success stands, the failure names the order and the database's reason, the row stays, and
// the next invoice is still sent and acknowledged.
TEST_P(MagentoChaveAcesso7, AQueueRowThatCannotBeDeletedIsLoggedAfterTheShopsSuccess) {
  Parametro(2101, 21, "STATUS", "complete");
  plataforma.Gerador("salesOrderAddComment", [](const TChamadaSoap&) { return Booleano(true); });
  erp.Exec("create exception FILA_PRESA 'fila presa pela auditoria'");
  erp.Exec("create trigger UP_LOJA_VIRTUAL_BD for UP_LOJA_VIRTUAL before delete as begin "
           "if (old.VALOR_CHAVE = '000201') then exception FILA_PRESA; end");

  const auto [codigo, saida] = Rodar(TAREFA_CHAVES);
  EXPECT_EQ(codigo, 0) << saida;
  const std::vector<std::string> passos = Passos(TAREFA_CHAVES);
  ASSERT_EQ(passos.size(), 3u) << ::testing::PrintToString(passos);
  EXPECT_EQ(passos[0], "S|0|Chave de acesso [K201] enviada para o pedido [100000101] com sucesso.");
  const std::string falha =
      "N|0|O sistema conseguiu atualizar o webservice com a chave de acesso do pedido "
      "100000101, mas ao apagar da tabela UP_LOJA_VIRTUAL aconteceu um erro: \r";
  EXPECT_EQ(passos[1].rfind(falha, 0), 0u) << passos[1];
  EXPECT_NE(passos[1].find("fila presa pela auditoria", falha.size()), std::string::npos)
      << passos[1];
  EXPECT_EQ(passos[2], "S|0|Chave de acesso [K203] enviada para o pedido [100000103] com sucesso.");
  EXPECT_EQ(Comentarios(), (std::vector<std::string>{
                               "100000101|COMPLETE|Chave de acesso: K201|0",
                               "100000103|COMPLETE|Chave de acesso: K203|0",
                           }));
  EXPECT_EQ(FilaDeChaves(), (std::vector<std::string>{"121|000201", "122|000202", "124|000204"}));
}

// Two invoices of one displayed number (two series both numbered from 1), each with its
// order: the ERP queues their keys by that number, so each queue row is read with both. Each
// key goes once, and the rows of that number stay while one of them did not reach the shop.
TEST_P(MagentoChaveAcesso7, TwoInvoicesOfOneNumberKeepTheirRowsUntilBothReachedTheShop) {
  Parametro(2101, 21, "STATUS", "complete");
  erp.Exec("insert into PEDRES (PEDNUM, PEDDATA, CLICOD, B5_LOJAVIRTUAL_NUMERO, B5_AK_ID, "
           "SITUACAO, VENCOD) values (5, '2026-12-01', 20, '100000105', " +
           std::to_string(Loja) + ", 'F', 1)");
  erp.Exec("insert into NOTAFI (NOTANUM, NOTANUM_DISPLAY, PEDNUM, B_MOD, B_SERIE, NOTADATA, "
           "NOTATOT, CHNFE) values ('000901', '000201', 5, '55', '2', '2026-12-02', 10, 'K205')");
  Fila(125, "CHNFE", "000201", Loja);
  plataforma.Gerador("salesOrderAddComment", [](const TChamadaSoap& c) {
    return Booleano(Parte(c, "orderIncrementId") != "100000101");
  });

  const auto [codigo, saida] = Rodar(TAREFA_CHAVES);
  EXPECT_EQ(codigo, 0) << saida;
  std::vector<std::string> comentarios = Comentarios();
  std::sort(comentarios.begin(), comentarios.end());
  EXPECT_EQ(comentarios, (std::vector<std::string>{
                             "100000101|COMPLETE|Chave de acesso: K201|0",
                             "100000103|COMPLETE|Chave de acesso: K203|0",
                             "100000105|COMPLETE|Chave de acesso: K205|0",
                         }));
  EXPECT_EQ(FilaDeChaves(),
            (std::vector<std::string>{"121|000201", "122|000202", "124|000204", "125|000201"}));
}

// Nothing queued for the store: the success line, and no call beyond the session.
TEST_P(MagentoChaveAcesso7, AnEmptyListIsLoggedAsSuccess) {
  erp.Exec("delete from UP_LOJA_VIRTUAL where AN_AK_ID = " + std::to_string(Loja));

  const auto [codigo, saida] = Rodar(TAREFA_CHAVES);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Passos(TAREFA_CHAVES),
            (std::vector<std::string>{"S|0|Nenhuma chave de acesso para enviar"}));
  EXPECT_EQ(plataforma.Chamadas("salesOrderAddComment").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Loja7, MagentoChaveAcesso7, ::testing::Values(LOJAS_MAGENTO[2]),
                         NomeLojaMagento);

}  // namespace
