// The Selvane XML connector (store 6) on the real Firebird test server and the REST stand-in
// answering XML: the price and stock document and what its answer acknowledges, the paid
// orders as small XML answers, the status document, refused documents, and operations 9, 1
// and 2 through real task runs.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "connectors/other/uLvSelvane.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "model/uVORNCliente.h"
#include "model/uVORNFabricante.h"
#include "support/uTarefaLojaFixture.h"
#include "uPlataformaSimulada.h"

namespace {

// Exercises the XML connector of store 6 against a simulated HTTP platform and the fixture's
// Firebird databases. Each test scripts the platform's answers with Roteiro or Rota, then calls
// TLvSelvane directly or runs a task through Rodar. It then checks the recorded requests, the task
// log lines from Log and the queue rows left by FilaRestante. SetUp must run first: it registers
// the password with the platform so leaks can be searched for, stores the connection parameters
// and seeds products 1, 2, 3 and 9. Helpers build expected product items, answer documents and
// paid orders from replaceable parts, so each case changes one element and compares exact strings.
constexpr const char* SENHA = "S3nh@-Selvane!";
// Every request, GET or POST, must carry exactly this header value; ConferePost and the orders
// test compare against it.
constexpr const char* AUTORIZACAO = "Basic bG9qYTY6UzNuaEAtU2VsdmFuZSE=";  // loja6 and SENHA
constexpr const char* PRODUTOS = "/products_api/product_update/";
// The leading double slash is kept as is: the orders test compares the request target with this
// exact text.
constexpr const char* PAGOS = "//orders_api/orders_paid/";
constexpr const char* STATUS = "/orders_api/status_update/";
// Prefixed to the product, order and status documents built here; a product answer without it is
// refused, while an orders answer may lack it.
constexpr const char* DECLARACAO = R"(<?xml version="1.0" encoding="utf-8"?>)";

// Wraps a body as a text/xml answer; a status other than 200 makes the connector raise "Erro HTTP"
// with that code, as the 500 and 503 cases show.
TRespostaPlataforma Xml(const std::string& pCorpo, int pStatus = 200) {
  TRespostaPlataforma r;
  r.Status = pStatus;
  r.Corpo = pCorpo;
  r.TipoConteudo = "text/xml";
  return r;
}

// An answer of the product send: one group of items {mensagem, referencia}.
std::string Respostas(const std::vector<std::pair<std::string, std::string>>& pItens) {
  // Each pair is bound as reference first and message second, so callers write {"R1", text}. Texts
  // are pasted unescaped, so a reference holding & or < must be passed already escaped, as
  // R1&amp;A&lt; is.
  std::string s = std::string(DECLARACAO) + "<retorno><itens>";
  for (const auto& [ref, mensagem] : pItens)
    s += "<item><mensagem>" + mensagem + "</mensagem><referencia>" + ref + "</referencia></item>";
  return s + "</itens></retorno>";
}

// Builds a product as the connector receives it; pUpLoja is the queue row id it was read from, so
// a success for its reference deletes that row.
std::unique_ptr<TProduto> Produto(int pCod, const std::string& pRef, double pPreco, double pDisp,
                                  int pUpLoja) {
  auto p = std::make_unique<TProduto>();
  p->ProCod = pCod;
  p->ProRef = pRef;
  p->Preco = pPreco;
  p->ProDisp = pDisp;
  p->uploja_id = pUpLoja;
  return p;
}

// The expected item for one product: the price string fills both preco and preco_antigo, and
// flag_estoque is always N. Both numbers are passed already formatted as the connector prints
// them, e.g. price 3.456 as 3.46 and stock 2.5 as 2.5.
std::string Item(const std::string& pRef, const std::string& pPreco, const std::string& pEstoque) {
  return "<item><referencia>" + pRef + "</referencia><preco>" + pPreco + "</preco><preco_antigo>" +
         pPreco + "</preco_antigo><estoque>" + pEstoque +
         "</estoque><flag_estoque>N</flag_estoque></item>";
}

// The parts of a paid order, each replaceable by a test case.
struct TPedidoXml {
  // Each member is a whole element or group, and setting it to "" drops that element, which is how
  // cases test a missing key. The defaults describe customer 31 paying by boleto for two items, R1
  // and R2, which match ERP products 1 and 2.
  std::string Numero = "<numero>9001</numero>";
  std::string Criado = "<criado>05/03/2024</criado>";
  std::string Valores = "<subtotal>150.50</subtotal><desconto>2.5</desconto>";
  std::string Email = "<email>Compras@Sul.com.br</email>";
  std::string Entrega =
      "<endereco_entrega><cidade>são josé</cidade><endereco>rua das flores, 10</endereco>"
      "<cep>88.101-000</cep><bairro>centro</bairro><fone>4833334444</fone>"
      "<referencia>perto da praça</referencia><destinatario>joão</destinatario><uf>sc</uf>"
      "</endereco_entrega>";
  std::string Pagamento = "<pagamento><forma_id>1</forma_id><forma>boleto</forma></pagamento>";
  // A person with both a CPF and an empty cnpj: the converted order keeps the CPF digits only,
  // 12345678909.
  std::string Cliente =
      "<cliente><id>31</id><tipo>Pessoa Física</tipo><nome>joão</nome><sobrenome>da silva"
      "</sobrenome><razao_social></razao_social><email>joao@x.com.br</email><nome_fantasia>"
      "</nome_fantasia><cpf>123.456.789-09</cpf><cnpj></cnpj></cliente>";
  std::string Frete = "<frete><tipo_frete>Sedex</tipo_frete><transportadora>Correios"
                      "</transportadora><valor>12.30</valor></frete>";
  std::string Cobranca = "<endereco_cobranca><cidade>florianópolis</cidade><endereco>av. "
                         "beira-mar</endereco><cep>88015-000</cep><bairro>agronômica</bairro>"
                         "<uf>sc</uf></endereco_cobranca>";
  // The second item has a fractional qty of 1.5 and empty atributos; accented names come back
  // upper-cased.
  std::string Produtos = "<produtos><produto><referencia>R1</referencia><name>caneta ação</name>"
                         "<qty>2</qty><pid>501</pid><atributos>Cor: azul</atributos>"
                         "<valor>10.5</valor></produto><produto><referencia>R2</referencia>"
                         "<name>lápis</name><qty>1.5</qty><pid>502</pid><atributos></atributos>"
                         "<valor>4</valor></produto></produtos>";

  // Joins the parts in this fixed order inside <pedido>; an emptied part leaves no tag behind.
  std::string Texto() const {
    return "<pedido>" + Numero + Criado + Valores + Email + Entrega + Pagamento + Cliente + Frete +
           Cobranca + Produtos + "</pedido>";
  }
};

// Puts the orders one level below a group under the root, the depth at which the connector reads
// them.
std::string Pagos(const std::vector<std::string>& pPedidos) {
  std::string s = std::string(DECLARACAO) + "<pedidos><lista>";
  for (const auto& p : pPedidos) s += p;
  return s + "</lista></pedidos>";
}

class Selvane : public TTarefaLojaFixture {
protected:
  Selvane() : TTarefaLojaFixture(6, "varnholt-selvane-") {}

  void SetUp() override {
    // Runs before anything here writes to the databases or the platform.
    TTarefaLojaFixture::SetUp();
    // Registers the password with the platform so SegredosExpostos can later look for it in logs,
    // traces and output.
    plataforma.Segredo(SENHA);
    // Keys are stored in mixed case (USER, password, Url); the first test shows the connector
    // still finds them.
    ParametroLoja("USER", "loja6");
    ParametroLoja("password", SENHA);
    ParametroLoja("Url", plataforma.Endereco());
    ParametroLoja("PREFIXO", "SEL");
    // Task 50 is the id passed to the direct connector calls, so their log lines are read back
    // with Log(50).
    Tarefa(50, 1);
    std::ofstream(home / "Debug.txt").close();
    // Products 1 and 2 carry an origin code and a cost, which a converted order item copies
    // (ProOri 789, ProCusto 4.25); products 3 and 9 carry neither.
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROORI, PROUNI, INATIVO, PROCUSTO) "
             "values (1, 'Caneta', 'R1', '789', 'UN', 'N', 4.25)");
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROORI, PROUNI, INATIVO, PROCUSTO) "
             "values (2, 'Lápis', 'R2', '790', 'UN', 'N', 1.5)");
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROUNI, INATIVO) values (3, "
             "'Borracha', 'R3', 'UN', 'N')");
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROUNI, INATIVO) values (9, "
             "'Régua', 'R9', 'UN', 'N')");
    // Links products 1, 2 and 9 to store 6 but not product 3, so an order item with reference R3
    // is not found.
    for (int p : {1, 2, 9}) {
      erp.Exec(
          "insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING) values "
          "(" +
          std::to_string(p) + ", 6, 'S" + std::to_string(p) + "')");
    }
  }

  // Gives a fresh connector on each call over the fixture's store and ERP connections; tests that
  // call it twice use two instances.
  std::unique_ptr<TLvSelvane> Conector() {
    return std::make_unique<TLvSelvane>(*lojaConn, *erpConn);
  }

  // The authentication and the headers of a post.
  static void ConferePost(const TRequisicaoRecebida& r) {
    EXPECT_EQ(r.Metodo, "POST");
    EXPECT_EQ(r.Cabecalho("Authorization"), AUTORIZACAO);
    EXPECT_EQ(r.Cabecalho("Content-Type"), "application/xml");
    EXPECT_EQ(r.Cabecalho("Content-Encoding"), "utf-8");
    EXPECT_EQ(r.Cabecalho("Accept"), "utf-8");
    EXPECT_EQ(r.Cabecalho("User-Agent"), "Apache-HttpClient/4.1.1 (java 1.5)");
    EXPECT_EQ(r.Cabecalho("Connection"), "Keep-Alive");
  }

  // Empty when the password registered in SetUp appears in neither the log nor the trace of task
  // pId; otherwise it is the text the platform's check returns.
  std::string SegredosNoLogENoTrace(int pId) {
    return TTarefaLojaFixture::SegredosNoLogENoTrace(
        pId, [this](const std::string& pOnde, const std::string& pTexto) {
          return plataforma.SegredosExpostos(pOnde, pTexto);
        });
  }

  // Records every request and serves the scripted answers; its address is the Url parameter.
  TPlataformaSimulada plataforma;
};

// --- settings and the operations the store lacks -------------------------------------------

TEST_F(Selvane, SettingsAreReadInAnyCaseAndTheMissingOperationsSaySo) {
  // The settings were stored under keys in different cases in SetUp, yet the URL and the prefix
  // come back.
  auto c = Conector();
  EXPECT_EQ(c->URL(), plataforma.Endereco());
  EXPECT_EQ(c->Prefixo(), "SEL");
  TList<TVORNCliente> clientes;
  TList<TVORNFabricante> fabricantes;
  // Each missing operation raises Exception with its own message; the inner catch checks the text
  // and rethrows so EXPECT_THROW still sees the type.
  EXPECT_THROW(
      {
        try {
          c->AtualizarClientes(clientes, 50);
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), "Não implementado");
          throw;
        }
      },
      Exception);
  EXPECT_THROW(
      {
        try {
          c->AtualizarFabricantes(fabricantes, 50);
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), "Função não implementada para esta loja");
          throw;
        }
      },
      Exception);
  // An empty product list sends no request and writes no log line, not even the count.
  TList<TProduto> vazia;
  c->AtualizarProdutos(vazia, 50);
  EXPECT_TRUE(plataforma.Requisicoes().empty());
  EXPECT_TRUE(Log(50).empty());
}

// --- products and stock ------------------------------------------------------------------------

TEST_F(Selvane, OneDocumentCarriesEveryProductAndOnlySentSuccessesAreAcknowledged) {
  // Product 1's row 105 was queued after the list was read; product 9 was not sent.
  for (const auto& [id, procod] :
       std::vector<std::pair<int, int>>{{101, 1}, {102, 2}, {103, 3}, {105, 1}, {109, 9}})
    Fila(id, "CADPRO", std::to_string(procod));
  // The answer acknowledges R1 and R2 with differently cased messages, both logged as successes.
  // It refuses R3 and adds R9, which this send did not carry.
  plataforma.Roteiro("POST", PRODUTOS,
                     {Xml(Respostas({{"R1", "Produto atualizado com sucesso"},
                                     {"R2", "ATUALIZADO COM SUCESSO"},
                                     {"R3", "erro de estoque"},
                                     {"R9", "Produto atualizado com sucesso"}}))});
  // These products were read from rows 101, 102 and 103; rows 105 and 109 are not in the list.
  TList<TProduto> l;
  l.push_back(Produto(1, "R1", 10.5, 15, 101));
  l.push_back(Produto(2, "R2", 3.456, 2.5, 102));
  l.push_back(Produto(3, "R3", 0, 0, 103));
  Conector()->AtualizarProdutos(l, 50);

  const auto pedidos = plataforma.Requisicoes();
  ASSERT_EQ(pedidos.size(), 1u);
  ConferePost(pedidos[0]);
  EXPECT_EQ(pedidos[0].Caminho, PRODUTOS);
  // One POST holds all three items: 10.5 prints as 10.50, 3.456 rounds to 3.46 and 0 prints as
  // 0.00, while stock keeps its shortest form, 15 and 2.5.
  EXPECT_EQ(pedidos[0].Corpo, std::string(DECLARACAO) + "<xml><produtos>" +
                                  Item("R1", "10.50", "15") + Item("R2", "3.46", "2.5") +
                                  Item("R3", "0.00", "0") + "</produtos></xml>");
  // Log lines follow the answer's order, one per sent item, S for a success and N for a failure.
  // One line then counts the single foreign item R9, and the last gives the count of products
  // sent, 3, not of successes.
  EXPECT_EQ(Log(50), (std::vector<std::string>{
                         "S|0|Produto atualizado com sucesso", "S|0|ATUALIZADO COM SUCESSO",
                         "N|0|erro de estoque",
                         "S|0|1 itens da resposta não faziam parte deste envio e não foram "
                         "registrados",
                         "S|0|3 produtos atualizados com sucesso"}));
  // Only rows 101 and 102 are deleted: 103 failed, 105 is a later row of product 1 that was not
  // read, and 109 belongs to product 9, which was not sent.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"103:-", "105:-", "109:-"}));
  EXPECT_EQ(SegredosNoLogENoTrace(50), "");
}

TEST_F(Selvane, TheCountIsLoggedEvenWhenEveryItemFailsAndTheStockSendIsTheSameRequest) {
  Fila(101, "CADPRO", "1");
  // The answer's reference is escaped XML; once parsed it reads R1&A<, product 1's reference, so
  // that item gets its own failure line.
  const std::string falhas =
      Respostas({{"R1&amp;A&lt;", "erro"}, {"R2", "sem estoque"}, {"R3", "referência inválida"}});
  // Two scripted answers: one for the product send and one for the stock send that follows.
  plataforma.Roteiro("POST", PRODUTOS, {Xml(falhas), Xml(falhas)});
  TList<TProduto> l;
  l.push_back(Produto(1, "R1&A<", 1, 1, 0));
  l.push_back(Produto(2, "R2", 2, 2, 0));
  l.push_back(Produto(3, "R3", 3, 3, 0));
  auto c = Conector();
  c->AtualizarProdutos(l, 50);
  // The stock call posts to the same path; the checks below compare body and headers with the
  // first post, leaving out only REMOTE_PORT.
  c->AtualizarEstoque(l, 50);
  const auto pedidos = plataforma.Requisicoes();
  ASSERT_EQ(pedidos.size(), 2u);
  ConferePost(pedidos[1]);
  EXPECT_EQ(pedidos[1].Caminho, pedidos[0].Caminho);
  EXPECT_EQ(pedidos[1].Corpo, pedidos[0].Corpo);
  const auto semPorta = [](std::vector<std::pair<std::string, std::string>> pCabecalhos) {
    std::erase_if(pCabecalhos, [](const auto& h) { return h.first == "REMOTE_PORT"; });
    return pCabecalhos;
  };
  EXPECT_EQ(semPorta(pedidos[1].Cabecalhos), semPorta(pedidos[0].Cabecalhos));
  // The reference R1&A< is sent escaped inside the document.
  EXPECT_NE(pedidos[0].Corpo.find("<referencia>R1&amp;A&lt;</referencia>"), std::string::npos);
  const auto log = Log(50);
  // Each send logs its count of 3 sent products although none succeeded, plus three N lines, six
  // in all.
  EXPECT_EQ(std::count(log.begin(), log.end(), "S|0|3 produtos atualizados com sucesso"), 2);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& pLinha) { return pLinha.rfind("N|0|", 0) == 0; }),
            6);
  // Row 101 stays because product 1's item failed in both sends.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-"}));
}

// The service may answer with every item it holds: only the items this send carried get a
// log line (and may be acknowledged); the others are counted in one line.
TEST_F(Selvane, AnAnswerListingManyItemsLogsOnlyTheSentOnes) {
  Fila(101, "CADPRO", "1");
  Fila(102, "CADPRO", "2");
  std::vector<std::pair<std::string, std::string>> itens;
  // 10000 foreign items alternate between failure and success; R2 is inserted at index 5000 and R1
  // goes last, making 10002 items in all.
  for (int i = 0; i < 10000; ++i)
    itens.emplace_back("OUTRA-" + std::to_string(i),
                       i % 2 ? "Produto atualizado com sucesso" : "erro de estoque");
  itens.insert(itens.begin() + 5000, {"R2", "sem estoque"});
  itens.emplace_back("R1", "Produto atualizado com sucesso");
  plataforma.Roteiro("POST", PRODUTOS, {Xml(Respostas(itens))});
  TList<TProduto> l;
  l.push_back(Produto(1, "R1", 1, 1, 101));
  l.push_back(Produto(2, "R2", 2, 2, 102));
  Conector()->AtualizarProdutos(l, 50);
  // R2's failure comes first because the log follows the answer's order; the 10000 foreign items,
  // successes and failures alike, make one counting line.
  EXPECT_EQ(Log(50), (std::vector<std::string>{
                         "N|0|sem estoque", "S|0|Produto atualizado com sucesso",
                         "S|0|10000 itens da resposta não faziam parte deste envio e não foram "
                         "registrados",
                         "S|0|2 produtos atualizados com sucesso"}));
  // R1's success deletes row 101; R2's failure keeps row 102.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"102:-"}));
}

TEST_F(Selvane, AnAnswerThatIsNoSafeDocumentFailsTheSendAndAcknowledgesNothing) {
  // One success item inside one group, so each case differs only in what surrounds it.
  const std::string sucesso = "<i><item><mensagem>atualizado com sucesso</mensagem><referencia>"
                              "R1</referencia></item></i>";
  const struct {
    // Cases: text before the declaration is skipped and the document read, while a missing
    // declaration or a missing root is refused. A DOCTYPE, even without entities, is refused, and
    // so is a declared entity, before it is used. A malformed body reports the parser's message
    // after a fixed prefix, and an HTTP 500 raises its code.
    const char* Caso;
    TRespostaPlataforma Resposta;
    std::string Falha;  // "" for a success
  } casos[] = {
      {"text before the declaration",
       Xml("HTTP/1.1 lixo\n" + std::string(DECLARACAO) + "<r>" + sucesso + "</r>"), ""},
      {"no declaration", Xml("<r>" + sucesso + "</r>"),
       "A resposta do serviço Selvane não contém um documento XML"},
      {"no root element", Xml(DECLARACAO),
       "A resposta do serviço Selvane não contém um documento XML"},
      {"a DOCTYPE",
       Xml(std::string(DECLARACAO) + "<!DOCTYPE r [<!ELEMENT r ANY>]><r>" + sucesso + "</r>"),
       "O documento XML do serviço Selvane traz uma declaração DOCTYPE, não aceita"},
      {"an entity declared and used",
       Xml(std::string(DECLARACAO) + "<!DOCTYPE r [<!ENTITY e \"atualizado com sucesso\">]><r><i>"
                                     "<item><mensagem>&e;</mensagem><referencia>R1</referencia>"
                                     "</item></i></r>"),
       "O documento XML do serviço Selvane usa uma entidade não aceita"},
      {"malformed", Xml(std::string(DECLARACAO) + "<r><i>"),
       "O documento XML do serviço Selvane é inválido: Start-end tags mismatch"},
      {"a request error", Xml("falhou", 500), "Erro HTTP 500"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Each case starts from an empty log and queue, so its checks see only its own run.
    loja.Exec("delete from LOGTAREFA");
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    Fila(101, "CADPRO", "1");
    plataforma.Roteiro("POST", PRODUTOS, {c.Resposta});
    TList<TProduto> l;
    l.push_back(Produto(1, "R1", 1, 1, 101));  // read from row 101: what a success deletes
    std::string falha;
    // Failures are caught as text, so a success and each failure go through the same checks.
    try {
      Conector()->AtualizarProdutos(l, 50);
    } catch (const Exception& e) {
      falha = e.what();
    }
    if (c.Falha.empty()) {
      EXPECT_EQ(falha, "");
      EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
      continue;
    }
    // Only the prefix is compared, since a message may continue after the expected text.
    EXPECT_EQ(falha.substr(0, c.Falha.size()), c.Falha);
    // A refused answer deletes no queue row and writes no log line: the failure is raised, not
    // logged.
    EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-"}));
    EXPECT_TRUE(Log(50).empty());
  }
}

// --- orders ------------------------------------------------------------------------------------

// What varies between converted orders.
std::string Resumo(const TPedido& p) {
  const TCliente& c = *p.Cliente;
  std::string itens;
  for (const auto& i : *p.Itens)
    itens += " " + i->Produto->ProRef + "#" + std::to_string(i->Produto->ProCod) + ":" +
             i->Produto->ProNome + "x" + FloatToStrDot(i->QTD) + "@" +
             FloatToStrDot(i->ValorUnitario);
  return p.NumeroDoPedidoNaLoja + "|" + p.FormaPagamento + "|" + p.Carteira + "|" + c.FisJur + "|" +
         c.Nome + "|" + c.CPF + "|" + c.CNPJ + "|" + FloatToStrDot(p.ValorFrete) + "|" +
         p.FreteEscolhido + "|" + itens;
}

TEST_F(Selvane, EachPaidOrderIsConvertedOrDroppedWithItsLogLine) {
  // Builds an order from the defaults with one part changed by the given lambda.
  const auto com = [](auto&& pMuda) {
    TPedidoXml p;
    pMuda(p);
    return p.Texto();
  };
  // The default order's items once converted: names upper-cased, ERP codes 1 and 2 found by
  // reference, and the quantity 1.5 kept.
  const std::string base = " R1#1:CANETA AÇÃOx2@10.5 R2#2:LÁPISx1.5@4";
  const struct {
    // A converted case has a summary and no log line; a dropped case has no summary and exactly
    // one N line giving the reason.
    const char* Caso;
    std::string Pedido;
    std::string Resumo;  // "" when the order is dropped
    std::string Log;
  } casos[] = {
      {"a person paying cash", com([](TPedidoXml&) {}),
       "9001|A VISTA|BOLETO|F|JOÃO DA SILVA|12345678909||12.3|Sedex|" + base, ""},
      {"a card in one instalment", com([](TPedidoXml& p) {
         // forma_id 3 with one instalment gives "1 PARCELA" and the upper-cased card brand as
         // wallet, whereas the default forma_id 1 gives "A VISTA" and the upper-cased forma.
         p.Pagamento = "<pagamento><forma_id>3</forma_id><forma>Cartão</forma><cartao_parcelas>1"
                       "</cartao_parcelas><cartao_bandeira>visa</cartao_bandeira></pagamento>";
       }),
       "9001|1 PARCELA|VISA|F|JOÃO DA SILVA|12345678909||12.3|Sedex|" + base, ""},
      {"a card in six", com([](TPedidoXml& p) {
         // Six instalments take the plural, and no forma element is needed for a card.
         p.Pagamento = "<pagamento><forma_id>3</forma_id><cartao_parcelas>6</cartao_parcelas>"
                       "<cartao_bandeira>master</cartao_bandeira></pagamento>";
       }),
       "9001|6 PARCELAS|MASTER|F|JOÃO DA SILVA|12345678909||12.3|Sedex|" + base, ""},
      {"a firm with a CNPJ keeps no CPF", com([](TPedidoXml& p) {
         // A firm keeps the CNPJ digits and drops the CPF; its name is the razão social,
         // upper-cased.
         p.Cliente = "<cliente><tipo>PESSOA JURÍDICA</tipo><razao_social>papelaria são "
                     "joão</razao_social><cpf>123.456.789-09</cpf><cnpj>12.345.678/0001-90</cnpj>"
                     "</cliente>";
       }),
       "9001|A VISTA|BOLETO|J|PAPELARIA SÃO JOÃO||12345678000190|12.3|Sedex|" + base, ""},
      {"\"pessoa física\" in lower case", com([](TPedidoXml& p) {
         // The person type is matched without regard to case; the CNPJ is dropped and nome and
         // sobrenome are joined with a space.
         p.Cliente = "<cliente><tipo>pessoa física</tipo><nome>ana</nome><sobrenome>lima"
                     "</sobrenome><cnpj>12.345.678/0001-90</cnpj><cpf>111.444.777-35</cpf>"
                     "</cliente>";
       }),
       "9001|A VISTA|BOLETO|F|ANA LIMA|11144477735||12.3|Sedex|" + base, ""},
      {"no payment, customer or freight: the constructor's values",
       com([](TPedidoXml& p) { p.Pagamento = p.Cliente = p.Frete = ""; }),
       "9001|||@|@|||0||" + base, ""},
      {"an empty freight value", com([](TPedidoXml& p) {
         // An empty valor reads as freight 0.
         p.Frete = "<frete><tipo_frete>Retira</tipo_frete><valor></valor></frete>";
       }),
       "9001|A VISTA|BOLETO|F|JOÃO DA SILVA|12345678909||0|Retira|" + base, ""},
      {"an unmatched item", com([](TPedidoXml& p) {
         // R3 exists in the ERP but is not linked to store 6, so the whole order is dropped.
         p.Produtos = "<produtos><p><referencia>R1</referencia><qty>1</qty><valor>1</valor></p>"
                      "<p><referencia>R3</referencia><qty>1</qty><valor>1</valor></p></produtos>";
       }),
       "", "N|0|Item referência = R3 não localizado no sistema VORN-Corp, item no pedido 9001"},
      // The ERP has a product of the store without a reference: it is not the item's.
      {"an item with an empty reference", com([](TPedidoXml& p) {
         // A blank reference is not looked up, so product 8's empty reference, inserted below,
         // never matches it.
         p.Produtos = "<produtos><p><referencia>R1</referencia><qty>1</qty><valor>1</valor></p>"
                      "<p><referencia> </referencia><name>brinde</name><qty>1</qty><valor>1"
                      "</valor></p></produtos>";
       }),
       "",
       "N|0|Pedido 9001: O item 2 (brinde) do pedido está sem referência; um produto não é "
       "procurado por referência vazia"},
      {"no produtos", com([](TPedidoXml& p) { p.Produtos = ""; }), "",
       "N|0|Não existe a chave produtos dentro do xml"},
      {"no email", com([](TPedidoXml& p) { p.Email = ""; }), "",
       "N|0|Não existe a chave email dentro do xml"},
      {"a delivery address without its city", com([](TPedidoXml& p) {
         // Keys are looked for inside their group, so an address without cidade drops the order.
         p.Entrega = "<endereco_entrega><endereco>x</endereco></endereco_entrega>";
       }),
       "", "N|0|Não existe a chave cidade dentro do xml"},
      {"a qty of 2,5", com([](TPedidoXml& p) {
         // Numbers need a dot: the comma form fails conversion.
         p.Produtos = "<produtos><p><referencia>R1</referencia><qty>2,5</qty><valor>1</valor>"
                      "</p></produtos>";
       }),
       "", "N|0|'2,5' não é um valor numérico válido"},
      {"a number that is no number", com([](TPedidoXml& p) { p.Numero = "<numero>A-1</numero>"; }),
       "", "N|0|'A-1' não é um valor inteiro válido"},
  };
  // Product 8 of store 6 with an empty reference, used by the blank-reference case.
  erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROUNI, INATIVO) values (8, 'Sem "
           "referência', '', 'UN', 'N')");
  erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING) values "
           "(8, 6, 'S8')");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    loja.Exec("delete from LOGTAREFA");
    // Each case gets its own GET answer holding only its order.
    plataforma.Roteiro("GET", PAGOS, {Xml(Pagos({c.Pedido}))});
    const auto pedidos = Conector()->getPedidos(50);
    std::vector<std::string> resumos;
    for (const auto& p : *pedidos) resumos.push_back(Resumo(*p));
    // Both lists are compared whole, so a case that converted its order must also log nothing.
    EXPECT_EQ(resumos,
              c.Resumo.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Resumo});
    EXPECT_EQ(Log(50),
              c.Log.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Log});
  }
}

TEST_F(Selvane, APaidOrderCarriesEveryFieldOfTheTable) {
  // Two orders sit in different groups under the root, with a stray <aviso> beside the first; both
  // orders are read and the aviso is skipped.
  TPedidoXml outro;
  outro.Numero = "<numero>9002</numero>";
  outro.Criado = "<criado>05/03/24</criado>";  // a two-digit year is no date of the format
  // A second group, and a child that is not an order.
  plataforma.Roteiro("GET", PAGOS,
                     {Xml(std::string(DECLARACAO) + "<pedidos><a>" + TPedidoXml().Texto() +
                          "<aviso>x</aviso></a><b>" + outro.Texto() + "</b></pedidos>")});
  // Taken before reading, to bound the date given to the second order.
  const TDateTime antes = Now();
  const auto pedidos = Conector()->getPedidos(50);
  ASSERT_EQ(pedidos->size(), 2u);
  const TPedido& p = *(*pedidos)[0];
  EXPECT_EQ(p.NumSite, 9001);
  EXPECT_EQ(p.NumeroDoPedidoNaLoja, "9001");
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", p.Data), "05/03/2024");
  // The total is the subtotal, 150.50, as is.
  EXPECT_DOUBLE_EQ(p.ValorTotal, 150.5);
  EXPECT_DOUBLE_EQ(p.ValorDesconto, 2.5);
  // The order's email keeps its case; the customer's own email below is separate.
  EXPECT_EQ(p.Email, "Compras@Sul.com.br");
  EXPECT_EQ(p.Transportadora, "Correios");
  // The store id and the prefix come from the fixture, not from the document.
  EXPECT_EQ(p.B5_AK_ID, 6);
  EXPECT_EQ(p.PrefixoLoja, "SEL");
  const TCliente& c = *p.Cliente;
  EXPECT_EQ(c.ID, 31);
  EXPECT_EQ(c.Email, "joao@x.com.br");
  // Address texts are upper-cased and CEPs reduced to digits, e.g. 88.101-000 becomes 88101000.
  EXPECT_EQ(c.EntCidade + "|" + c.EntEndereco + "|" + c.EntCep + "|" + c.EntBairro + "|" +
                c.Telefone + "|" + c.CLIREFENT + "|" + c.ContatoEntrega + "|" + c.EntUF,
            "SÃO JOSÉ|RUA DAS FLORES, 10|88101000|CENTRO|4833334444|PERTO DA PRAÇA|JOÃO|SC");
  EXPECT_EQ(c.Cidade + "|" + c.Endereco + "|" + c.Cep + "|" + c.Bairro + "|" + c.UF,
            "FLORIANÓPOLIS|AV. BEIRA-MAR|88015000|AGRONÔMICA|SC");
  const TItemPedido& i = *(*p.Itens)[0];
  // The item takes pid as its store code and atributos as ProAbrev, while origin and cost come
  // from ERP product 1.
  EXPECT_EQ(i.Produto->CodigoLojaVirtual, 501);
  EXPECT_EQ(i.Produto->ProAbrev, "Cor: azul");
  EXPECT_EQ(i.Produto->ProOri, "789");
  EXPECT_DOUBLE_EQ(i.Produto->ProCusto, 4.25);
  EXPECT_DOUBLE_EQ(i.ValorDesconto, 0);
  // An unreadable date is the moment of reading.
  EXPECT_GE((*pedidos)[1]->Data.Value, antes.Value);
  EXPECT_LE((*pedidos)[1]->Data.Value, Now().Value);

  const auto r = plataforma.Requisicoes();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].Metodo, "GET");
  // The target is compared whole, double slash included.
  EXPECT_EQ(r[0].Alvo, PAGOS);
  EXPECT_EQ(r[0].Cabecalho("Authorization"), AUTORIZACAO);
  EXPECT_EQ(r[0].Cabecalho("Accept"), "text/xml");
  EXPECT_EQ(r[0].Cabecalho("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r[0].Cabecalho("Content-Encoding"), "utf-8");
}

TEST_F(Selvane, AnOrdersDocumentNeedsNoDeclarationButARoot) {
  // The first answer has no declaration yet yields its order; the second is blank and raises.
  plataforma.Roteiro("GET", PAGOS,
                     {Xml("<pedidos><l>" + TPedidoXml().Texto() + "</l></pedidos>"), Xml("   ")});
  EXPECT_EQ(Conector()->getPedidos(50)->size(), 1u);
  EXPECT_THROW(Conector()->getPedidos(50), Exception);
}

TEST_F(Selvane, AnOrdersDocumentWithAnEntityIsRefusedUnexpanded) {
  // An external entity declared in a DOCTYPE, then an entity used without any declaration, then an
  // HTTP 503: each call must raise.
  plataforma.Roteiro(
      "GET", PAGOS,
      {Xml(std::string(DECLARACAO) +
           "<!DOCTYPE p [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><p><l><pedido><numero>&x;"
           "</numero></pedido></l></p>"),
       Xml(std::string(DECLARACAO) + "<p><l><pedido><numero>&x;</numero></pedido></l></p>"),
       Xml("falhou", 503)});
  // The messages are checked in the same order as the scripted answers.
  for (const char* falha :
       {"O documento XML do serviço Selvane usa uma entidade não aceita",
        "O documento XML do serviço Selvane usa uma entidade não aceita", "Erro HTTP 503"}) {
    try {
      Conector()->getPedidos(50);
      // Reached only when the call returned instead of raising.
      ADD_FAILURE() << falha;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, std::string(falha).size()), falha);
    }
  }
  // Refused order documents raise and write no log line.
  EXPECT_TRUE(Log(50).empty());
}

// --- the status ------------------------------------------------------------------------------

TEST_F(Selvane, TheStatusDocumentIsPostedAndARequestErrorRaises) {
  // The first answer's body is ignored; the second answer's status 500 raises.
  plataforma.Roteiro("POST", STATUS, {Xml("qualquer coisa"), Xml("erro", 500)});
  auto c = Conector();
  // The & in the status is escaped in the document, and the third argument does not appear in it.
  c->MudarSituacaoPedido(9001, "Em separação & envio", "não usado");
  EXPECT_THROW(c->MudarSituacaoPedido(9002, "X", ""), Exception);
  const auto r = plataforma.Requisicoes();
  ASSERT_EQ(r.size(), 2u);
  ConferePost(r[0]);
  EXPECT_EQ(r[0].Caminho, STATUS);
  EXPECT_EQ(r[0].Corpo, std::string(DECLARACAO) +
                            "<xml><pedidos><item><numero_pedido>9001</numero_pedido><status>Em "
                            "separação &amp; envio</status></item></pedidos></xml>");
}

// --- through real task runs --------------------------------------------------------------------

// The products on sale with their prices and stock (product n: price n * 1.25, stock n * 4).
class SelvaneTarefa : public Selvane {
protected:
  void SetUp() override {
    Selvane::SetUp();
    // Manufacturer 4 and a group flagged for the web, which Precos gives to every product.
    erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (4, 'ACME')");
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values (6, 'Papelaria', "
             "'N', 1)");
    Precos();
    Parametro(20, 9, "TABELA", "1");
  }
  // Updates only the CADPRO rows present, so a product inserted later needs a second call. For
  // example, product 2 gets price 2.50 and stock 8, and product 9 gets 11.25 and 36.
  void Precos() {
    erp.Exec("update CADPRO set PROTAB1 = PROCOD * 1.25, PRODISP = PROCOD * 4, PROFAB = 4, "
             "PROGRU = 6, B8_PROWEB = 1");
  }

  // The store's answer to a product document: every reference it carried "atualizado com
  // sucesso".
  static TRespostaPlataforma TudoAtualizado(const TRequisicaoRecebida& r) {
    // Parses the posted document and answers success for each item it carried, in the same order.
    pugi::xml_document doc;
    doc.load_string(r.Corpo.c_str());
    std::vector<std::pair<std::string, std::string>> itens;
    for (const auto& item : doc.child("xml").child("produtos").children("item"))
      itens.emplace_back(item.child_value("referencia"), "Atualizado com sucesso");
    return Xml(Respostas(itens));
  }
  // The store takes every document, and the first one's post queues pLinhas meanwhile.
  std::shared_ptr<std::atomic<bool>> EnfileirarDuranteOEnvio(std::vector<TLinhaFila> pLinhas) {
    // Shared with the route; the tests read it after the run to check that the rows were queued
    // during the post.
    auto feito = std::make_shared<std::atomic<bool>>(false);
    plataforma.Rota("POST", PRODUTOS,
                    EnfileirarDurante(
                        std::move(pLinhas), [](const TRequisicaoRecebida&) { return true; },
                        TudoAtualizado, feito));
    return feito;
  }
  // The references of each product document the store received.
  std::vector<std::string> ReferenciasEnviadas() {
    std::vector<std::string> r;
    for (const auto& p : plataforma.Requisicoes("POST", PRODUTOS)) {
      pugi::xml_document doc;
      doc.load_string(p.Corpo.c_str());
      std::string refs;
      for (const auto& item : doc.child("xml").child("produtos").children("item"))
        refs += std::string(refs.empty() ? "" : " ") + item.child_value("referencia") + "@" +
                item.child_value("preco");
      r.push_back(refs);
    }
    return r;
  }
};

TEST_F(SelvaneTarefa, ProductAndStockTasksSendTheSameDocument) {
  // Two product rows for task 61 and two stock rows for task 62, for the same products.
  Fila(101, "CADPRO", "1");
  Fila(102, "CADPRO", "2");
  Fila(201, "ESTOQUE", "1");
  Fila(202, "ESTOQUE", "2");
  plataforma.Rota("POST", PRODUTOS, [](const TRequisicaoRecebida&) {
    return Xml(Respostas({{"R1", "Atualizado com sucesso"}, {"R2", "Atualizado com sucesso"}}));
  });
  // Kind 9 is the product task and kind 1 the stock task.
  Tarefa(61, 9);
  Tarefa(62, 1);
  std::vector<std::string> saidas;
  for (int t : {61, 62}) {
    const auto [codigo, saida] = Rodar(t);
    EXPECT_EQ(codigo, 0) << saida;
    saidas.push_back(saida);
  }
  const auto r = plataforma.Requisicoes();
  ASSERT_EQ(r.size(), 2u) << ::testing::PrintToString(Log(61)) << ::testing::PrintToString(Log(62));
  for (const auto& x : r) ConferePost(x);
  // Prices and stocks set by Precos: 1.25 and 4 for product 1, 2.50 and 8 for product 2.
  const std::string corpo = std::string(DECLARACAO) + "<xml><produtos>" + Item("R1", "1.25", "4") +
                            Item("R2", "2.50", "8") + "</produtos></xml>";
  EXPECT_EQ(r[0].Corpo, corpo);
  EXPECT_EQ(r[1].Corpo, corpo);
  for (int t : {61, 62}) {
    const auto log = Log(t);
    EXPECT_NE(std::find(log.begin(), log.end(), "S|0|2 produtos atualizados com sucesso"),
              log.end())
        << ::testing::PrintToString(log);
    // saidas[t - 61] picks that task's output: index 0 for task 61 and 1 for task 62.
    EXPECT_EQ(SegredosNoLogENoTrace(t) + plataforma.SegredosExpostos("saída", saidas[t - 61]), "");
  }
  // Each acknowledges the rows it read: the product rows, then the stock rows.
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
}

// The stock task takes the stock rows of each product the store took, so the next stock run
// posts only what changed since; a product the store refused keeps its rows.
TEST_F(SelvaneTarefa, EachStockRunPostsOnlyTheProductsChangedSinceTheLast) {
  Fila(201, "ESTOQUE", "1");
  Fila(202, "ESTOQUE", "2");
  Fila(203, "ESTOQUE", "9");
  // Refuses R9 in every POST and takes the others, so only R9's queue rows survive a run.
  plataforma.Rota("POST", PRODUTOS, [](const TRequisicaoRecebida& r) {
    // R9 is refused each time; the others are taken.
    pugi::xml_document doc;
    doc.load_string(r.Corpo.c_str());
    std::vector<std::pair<std::string, std::string>> itens;
    for (const auto& item : doc.child("xml").child("produtos").children("item")) {
      const std::string ref = item.child_value("referencia");
      itens.emplace_back(ref, ref == "R9" ? "sem estoque" : "Atualizado com sucesso");
    }
    return Xml(Respostas(itens));
  });
  Tarefa(62, 1);
  // The first run sends R1, R2 and R9 and keeps only row 203, R9's.
  RodarComSucesso(62);
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{"203:-"});
  // A new change of product 2 only.
  Fila(204, "ESTOQUE", "2");
  RodarComSucesso(62);
  // The second run sends R9 again from its kept row 203 and R2 from row 204, in queue order; R1
  // has no row left and is not sent.
  EXPECT_EQ(ReferenciasEnviadas(),
            (std::vector<std::string>{"R1@1.25 R2@2.50 R9@11.25", "R9@11.25 R2@2.50"}));
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{"203:-"});
}

// A product whose acknowledgement fails (the ERP refuses the queue row's delete) has that
// failure as its one line, in either send; the send's count follows.
TEST_F(SelvaneTarefa, AProductWhoseAcknowledgementFailsHasItsFailureLineOnly) {
  plataforma.Rota("POST", PRODUTOS, TudoAtualizado);
  // Makes deleting a queue row fail, so a success cannot be acknowledged.
  RecusarExclusaoDaFila();
  Tarefa(61, 9);
  Tarefa(62, 1);
  Fila(101, "CADPRO", "1");
  const auto produto = RodarComSucesso(61);
  ASSERT_EQ(produto.size(), 4u) << ::testing::PrintToString(produto);
  // The second of the four log lines must be only the acknowledgement failure for row 101.
  EXPECT_EQ(SoFalhasDeConfirmacao({produto[1]}, {"N|101|CADPRO 1"}), "");
  Fila(201, "ESTOQUE", "1");
  const auto estoque = RodarComSucesso(62);
  ASSERT_EQ(estoque.size(), 4u) << ::testing::PrintToString(estoque);
  EXPECT_EQ(SoFalhasDeConfirmacao({estoque[1]}, {"N|201|ESTOQUE 1"}), "");
  // The count of sent products still follows the failure line.
  EXPECT_EQ(estoque[2], "S|0|1 produtos atualizados com sucesso");
  // Both rows remain, marked S in the listing rather than -.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:S", "201:S"}));
}

// Queue ids are drawn when the ERP queues a change, not when it commits: a change of product
// 1 committed while the document is in flight, under a lower id than the rows the run read,
// stays unflagged, and the next run sends product 1 again and acknowledges it.
TEST_F(SelvaneTarefa, ALowerIdRowCommittedWhileTheDocumentIsSentStaysForTheNextRun) {
  Fila(101, "CADPRO", "1");
  Fila(102, "CADPRO", "2");
  // Row 50 for product 1 is queued during the first POST, under an id below 101 and 102.
  const auto feito = EnfileirarDuranteOEnvio({{50, "CADPRO", "1"}});
  Tarefa(61, 9);
  const auto primeira = RodarComSucesso(61);
  ASSERT_TRUE(*feito) << ::testing::PrintToString(primeira);
  // The first run deleted rows 101 and 102 only; row 50, committed after the read, stays
  // unflagged.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"50:-"}))
      << ::testing::PrintToString(primeira);

  const auto segunda = RodarComSucesso(61);
  // The second run sends product 1 alone and deletes row 50.
  EXPECT_EQ(ReferenciasEnviadas(), (std::vector<std::string>{"R1@1.25 R2@2.50", "R1@1.25"}));
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
  EXPECT_EQ(std::count(segunda.begin(), segunda.end(), "S|0|Atualizado com sucesso"), 1)
      << ::testing::PrintToString(segunda);
  EXPECT_EQ(std::count(segunda.begin(), segunda.end(), "S|0|1 produtos atualizados com sucesso"),
            1);
}

// The store answers by reference, and two ERP products may share one: only the product sent
// under it leaves the queue. Product 8 (sent, the higher code) and product 1 (not queued when
// the run read, its changes committed meanwhile) both carry R1.
TEST_F(SelvaneTarefa, ASuccessForASharedReferenceAcknowledgesOnlyTheProductSent) {
  // Product 8 shares R1 with product 1; Precos must run again to give it price 10.00 and stock 32.
  erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROUNI, INATIVO) values (8, "
           "'Caneta nova', 'R1', 'UN', 'N')");
  erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING) values "
           "(8, 6, 'S8')");
  Precos();
  Fila(104, "CADPRO", "8");
  Fila(108, "CADPRO", "8");
  Fila(110, "CADPRO", "2");
  // Product 1's rows arrive only while the document is in flight.
  const auto feito = EnfileirarDuranteOEnvio({{103, "CADPRO", "1"}, {109, "CADPRO", "1"}});
  Tarefa(61, 9);
  const auto log = RodarComSucesso(61);
  ASSERT_TRUE(*feito) << ::testing::PrintToString(log);
  const auto enviados = ReferenciasEnviadas();
  ASSERT_EQ(enviados.size(), 1u) << ::testing::PrintToString(log);
  // Only product 8's R1 is sent, at 8 × 1.25 = 10.00.
  EXPECT_NE(enviados[0].find("R1@10.00"), std::string::npos) << enviados[0];
  EXPECT_EQ(enviados[0].find("R1@1.25"), std::string::npos) << enviados[0];
  // The successes delete rows 104, 108 and 110 but leave product 1's rows 103 and 109.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"103:-", "109:-"}))
      << ::testing::PrintToString(log);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("N|", 0) == 0; }),
            0)
      << ::testing::PrintToString(log);
}

TEST_F(Selvane, AnOrderTaskImportsThePaidOrdersOnceAndPostsEachOnesStatus) {
  // Seeds the ERP with a company, a unit, cities whose CEP ranges hold 88101000 and 88015000,
  // carriers, wallet 3, condition 1, operation 5102 and salesman 7.
  erp.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCGC, EMPCOD, EMPUF) values "
           "('Comércio Várnholt', 'S', '12.345.678/0001-90', 1, 'SC')");
  erp.Exec("insert into CADUND (UNDCOD, UNDNOME, CASADEC, D1_ID) values ('UN', 'Unidade', 0, 1)");
  erp.Exec("insert into PARAMETRO values (316, '2')");
  erp.Exec("insert into CADCID values (1, 'SÃO JOSÉ', 4216602, 'SC', '88100000', '88122999')");
  erp.Exec("insert into CADCID values (2, 'FLORIANÓPOLIS', 4205407, 'SC', '88000000', '88099999')");
  erp.Exec("insert into CADTRA values (2, 'TRANSPORTES SUL')");
  erp.Exec("insert into CADTRA values (4, 'Correios')");
  erp.Exec("insert into CADCAR (CARCOD, CARTIPO) values (3, 'BOLETO')");
  erp.Exec("insert into CADCND (CNDCOD, CNDDESC) values (1, 'A VISTA')");
  erp.Exec("insert into NATOPE values ('5102', 'N', 'S', 'S', 'N', 'S', null)");
  // padrao + 1 skips each literal's opening parenthesis, so ('CLIRAM', '5') gives insert into
  // CONFIG_FIELDS values ('CADCLI', 'CLIRAM', '5').
  for (const char* padrao : {"('CLIRAM', '5')", "('VENCOD', '7')", "('BANCOD', '001')",
                             "('CARCOD', '3')", "('TRACOD', '2')"})
    erp.Exec(std::string("insert into CONFIG_FIELDS values ('CADCLI', ") + (padrao + 1));
  erp.Exec("insert into CADVEN (VENCOD, VENNOME, VENTIPO) values (7, 'Vendedor Web', 'I')");
  // The status text posted for each imported order.
  Parametro(91, 2, "STATUS_UPDATE", "integrado");
  TPedidoXml segundo;
  segundo.Numero = "<numero>9002</numero>";
  segundo.Cliente =
      "<cliente><tipo>Pessoa Jurídica</tipo><razao_social>papelaria sul</razao_social>"
      "<cnpj>12.345.678/0001-90</cnpj></cliente>";
  // Every GET answers with both orders, the second being a firm with a CNPJ.
  plataforma.Rota("GET", PAGOS, [segundo](const TRequisicaoRecebida&) {
    return Xml(Pagos({TPedidoXml().Texto(), segundo.Texto()}));
  });
  plataforma.Rota("POST", STATUS, [](const TRequisicaoRecebida&) { return Xml("ok"); });
  Tarefa(63, 2);

  auto [codigo, saida] = Rodar(63);
  EXPECT_EQ(codigo, 0) << saida;
  // One PEDRES row per order, all for store 6: the person with CPF digits and F, the firm with
  // CNPJ digits and J.
  EXPECT_EQ(Linhas("select r.B5_LOJAVIRTUAL_NUMERO, r.B5_AK_ID, c.CLICGC, c.CLIFISJUR from PEDRES "
                   "r join CADCLI c on c.CLICOD = r.CLICOD order by r.PEDNUM"),
            (std::vector<std::string>{"9001|6|12345678909|F", "9002|6|12345678000190|J"}))
      << ::testing::PrintToString(Log(63));
  std::vector<std::string> status;
  for (const auto& r : plataforma.Requisicoes("POST", STATUS)) {
    ConferePost(r);
    status.push_back(r.Corpo);
  }
  const auto relato = [](const char* pNumero) {
    return std::string(DECLARACAO) + "<xml><pedidos><item><numero_pedido>" + pNumero +
           "</numero_pedido><status>integrado</status></item></pedidos></xml>";
  };
  // One status POST per order, in import order.
  EXPECT_EQ(status, (std::vector<std::string>{relato("9001"), relato("9002")}));

  // Every run reads every paid order again; the importer keeps them from coming in twice.
  plataforma.LimparRequisicoes();
  // A second run over the same answer.
  std::tie(codigo, saida) = Rodar(63);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Linhas("select count(*) from PEDRES"), (std::vector<std::string>{"2"}));
  EXPECT_TRUE(plataforma.Requisicoes("POST", STATUS).empty());
  const auto log = Log(63);
  // Each order is reported as already downloaded, its number after the SEL prefix.
  for (const char* numero : {"9001", "9002"})
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [&](const std::string& l) {
                             return l.find(std::string("O pedido SEL") + numero +
                                           " do site ja foi baixado") != std::string::npos;
                           }),
              log.end())
        << ::testing::PrintToString(log);
  EXPECT_EQ(SegredosNoLogENoTrace(63) + plataforma.SegredosExpostos("saída", saida), "");
}

}  // namespace
