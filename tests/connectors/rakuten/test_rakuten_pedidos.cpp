// Store 8 (Rakuten): the order download, its conversion and the confirmation, in process
// against the order service stand-in on the fixture contract, with the ERP on the real
// Firebird test server; then a real run of operation 2 writing PEDRES rows.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/uPedido.h"
#include "uRakutenFixture.h"

namespace {

// Task id under which these tests register operation 2; Log, LogCompleto, Expostos and Rodar all
// find the task's rows by this id.
constexpr int TAREFA_PEDIDOS = 20;  // operation 2
// Card number put into every clsPedido that Pedido builds; SetUp registers it as a secret, so
// Expostos reports any log, trace or text that carries it.
constexpr const char* CARTAO = "4111222233334444";
// The security code is searched bare only in log columns 2 and 3; in traces and texts it is
// searched only as "CodigoSeguranca>" followed by the code, because three digits alone turn up too
// often there.
constexpr const char* CVV = "739";

// One Item of an order as the service sends it, every value a string. Brace lists fill the members
// in declaration order, and Peso defaults to "0.35". The five-value item {"2", "R2", "2", "10.00",
// "18.00"} therefore shows as "0.35/0.35" in Itens, while {"1", " PR1 ", "1", "4.50", "4.50", "1"}
// sets Peso to "1" and shows "1/1".
struct TItemRk {
  std::string ItemCodigo;
  std::string CodigoInterno;
  std::string Qtde, Valor, Final, Peso = "0.35";
};

using TMudancas = std::map<std::string, std::optional<std::string>>;  // nullopt: left out

// A clsPedido as the service sends it, members in the contract's order; pMudar replaces or
// (nullopt) leaves out members.
TSoapValor Pedido(int pCodigo, const std::vector<TItemRk>& pItens, const TMudancas& pMudar = {}) {
  // Members every order carries unless pMudar says otherwise. The padded values (" Ana", "Souza ",
  // " Centro ", " São José ") let the conversion test check which fields are trimmed and which are
  // kept as sent.
  const std::vector<std::pair<std::string, std::string>> base{
      {"PedidoCodigo", std::to_string(pCodigo)},
      {"Data", "2026-12-10T14:30:00"},
      {"Pessoa", "PessoaFísica"},
      {"Nome", " Ana"},
      {"Sobrenome", "Souza "},
      {"RazaoSocial", ""},
      {"CPF", "123.456.789-09"},
      {"CNPJ", ""},
      {"RG", "12.345"},
      {"IE", ""},
      {"Email", "ana@exemplo.com"},
      {"Telefone1", "48 3333-4444"},
      {"DataNascimento", "1990-05-20T00:00:00"},
      {"TipoLogradouro", "Rua"},
      {"Logradouro", "das Flores"},
      {"Numero", "100"},
      {"Complemento", "ap 2"},
      {"Bairro", " Centro "},
      {"Cidade", " São José "},
      {"Estado", "SC"},
      {"CEP", "88101-000"},
      {"NomeDestinatario", "Ana Souza"},
      {"ValorFreteCobrado", "12.50"},
      {"Desconto", "1.00"},
      {"ValorTotal", "50.00"},
      {"TipoFrete", "Cesta"},
      {"ServicoEntregaCodigo", "67"},
      {"FormaPgto", "1"},
      {"QtdeParcelas", "3"},
  };
  // Each base member is kept, replaced or dropped. A name missing from pMudar keeps its base
  // value, a name with a value is replaced by it, and a nullopt drops the member. Order 602, for
  // example, sends no Sobrenome element at all.
  TSoapValor p = TSoapValor::Estrutura("clsPedido");
  for (const auto& [nome, valor] : base) {
    const auto m = pMudar.find(nome);
    if (m == pMudar.end())
      p.Membro(nome, TSoapValor::Texto(valor));
    else if (m->second)
      p.Membro(nome, TSoapValor::Texto(*m->second));
  }
  // The card goes into every order whatever pMudar holds, so each ListarNovos answer built here
  // carries CARTAO and CVV for the masking checks.
  TSoapValor cartao = TSoapValor::Estrutura("clsCartao");
  cartao.Membro("NumeroCartao", TSoapValor::Texto(CARTAO))
      .Membro("NomeTitular", TSoapValor::Texto("ANA S"))
      .Membro("Validade", TSoapValor::Texto("12/30"))
      .Membro("CodigoSeguranca", TSoapValor::Texto(CVV));
  p.Membro("Cartao", std::move(cartao));
  // "Itens" is not among the base members, so the loop above never handles it. Any entry under
  // that key, even nullopt, leaves out the whole item array; order 605 uses this to send an order
  // that has no items.
  if (pMudar.count("Itens") == 0) {
    TSoapValor itens = TSoapValor::Estrutura("ArrayOfItem");
    for (const TItemRk& i : pItens) {
      TSoapValor item = TSoapValor::Estrutura("Item");
      item.Membro("ItemCodigo", TSoapValor::Texto(i.ItemCodigo))
          .Membro("CodigoInterno", TSoapValor::Texto(i.CodigoInterno))
          .Membro("ItemQtde", TSoapValor::Texto(i.Qtde))
          .Membro("ItemValor", TSoapValor::Texto(i.Valor))
          .Membro("ItemValorFinal", TSoapValor::Texto(i.Final))
          .Membro("ItemPeso", TSoapValor::Texto(i.Peso));
      // Every item is appended under the same name "Item", giving the repeated children of
      // ArrayOfItem.
      itens.Membro("Item", std::move(item));
    }
    p.Membro("Itens", std::move(itens));
  }
  return p;
}

// Builds a ListarNovos answer: Retorno(pCodigo, pDescricao) plus a Lista holding each order as
// clsPedido, moved out of the by-value vector. With Codigo 1 the description is logged as "S|0|…".
// With Codigo 0 it is logged as "N|0|…" and the download returns an empty list.
TRespostaSoap Novos(int pCodigo, const std::string& pDescricao, std::vector<TSoapValor> pPedidos) {
  TSoapValor r = Retorno(pCodigo, pDescricao);
  TSoapValor lista = TSoapValor::Estrutura("ArrayOfClsPedido");
  for (auto& p : pPedidos) lista.Membro("clsPedido", std::move(p));
  r.Membro("Lista", std::move(lista));
  return TRespostaSoap::Retorno(std::move(r));
}

// An order as one line of its header fields.
std::string Cabecalho(const TPedido& p) {
  // Joins the order and customer fields with "|" in a fixed order, so a single string comparison
  // checks the whole conversion. An unset birth date (Value 0) and an empty carrier print "-", so
  // a missing value still takes its own slot. Amounts use "0.###": 12.50 prints "12.5" and 50.00
  // prints "50".
  const TCliente& c = *p.Cliente;
  return std::to_string(p.B5_AK_ID) + "|" + FormatDateTime("yyyy-mm-dd", p.Data) + "|" +
         std::to_string(p.NumSite) + "|" + p.NumeroDoPedidoNaLoja + "|" + c.FisJur + "|" + c.Nome +
         "|" + c.NomeFantasia + "|" + c.CPF + "|" + c.CNPJ + "|" + c.RG + "|" + c.Endereco + "|" +
         c.NrEnd + "|" + c.Complemento + "|" + c.Bairro + "|" + c.Cidade + "|" + c.UF + "|" +
         c.Cep + "|" + c.EntEndereco + "|" + c.EntBairro + "|" + c.EntCidade + "|" +
         c.ContatoEntrega + "|" + c.Email + "|" + c.Telefone + "|" +
         (c.DataNascimento.Value == 0 ? "-" : FormatDateTime("yyyy-mm-dd", c.DataNascimento)) +
         "|" + FormatarNumeroSoap(p.ValorFrete, "0.###") + "|" +
         FormatarNumeroSoap(p.ValorDesconto, "0.###") + "|" +
         FormatarNumeroSoap(p.ValorTotal, "0.###") + "|" + p.FreteEscolhido + "|" +
         (p.Transportadora.empty() ? "-" : p.Transportadora) + "|" + p.Carteira + "|" +
         p.PrefixoLoja + "|" + p.FormaPagamento;
}
// Its items as "procod ref qtd x unit -desc +acresc peso".
std::vector<std::string> Itens(const TPedido& p) {
  std::vector<std::string> r;
  // Each line is ProCod, ProRef, quantity x unit price, discount and addition, then the net and
  // gross weights. In order 601, 2 units at 10.00 with a final value of 25.00 give "+5" (25 − 2 ×
  // 10), and 2 at 10.00 ending at 18.00 in order 602 give "-2".
  for (const auto& i : p.Itens->Items)
    r.push_back(std::to_string(i->Produto->ProCod) + " " + i->Produto->ProRef + " " +
                FormatarNumeroSoap(i->QTD, "0.###") + "x" +
                FormatarNumeroSoap(i->ValorUnitario, "0.###") + " -" +
                FormatarNumeroSoap(i->ValorDesconto, "0.###") + " +" +
                FormatarNumeroSoap(i->ValorAcrecimo, "0.###") + " " +
                FormatarNumeroSoap(i->Produto->Peso, "0.###") + "/" +
                FormatarNumeroSoap(i->Produto->PesoBruto, "0.###"));
  return r;
}

class RakutenPedidos : public TRakutenFixture {
protected:
  // Each test starts with task 20 as operation 2, orders listed with status 5 and items found by
  // reference, and two ERP products. Product 1 has reference R1 and store code '501' in the string
  // column. Product 2 has reference R2 and store code 502 in the numeric column.
  void SetUp() override {
    // The base setup must run first: it provides plataforma, erp and the task and parameter tables
    // used below.
    TRakutenFixture::SetUp();
    // The security code is too short to be told apart from other numbers of a trace: its
    // element is checked instead (SemCodigoDeSeguranca).
    plataforma.Segredo(CARTAO);
    Tarefa(TAREFA_PEDIDOS, 2);
    // Sent as StatusPedido=5 in every ListarNovos call; a value that is not an integer fails
    // before any call is made.
    Parametro(2001, 2, "STATUS_DOWNLOAD", "5");
    // "proref" makes the download look items up by CodigoInterno. R9 is in no table, so order 603
    // fails with the "SKU (PROREF)" message.
    Parametro(2002, 2, "PESQUISAR_POR", "proref");
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROORI, PROUNI, INATIVO, PROCUSTO) "
             "values (1, 'Caneta', 'R1', '789', 'UN', 'N', 4.25)");
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROORI, PROUNI, INATIVO, PROCUSTO) "
             "values (2, 'Lápis', 'R2', '790', 'UN', 'N', 1.5)");
    erp.Exec("insert into PRODUTO_LOJA (AQ_ID, AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING) "
             "values (81, 1, 8, '501')");
    // This store code lives in the numeric column, unlike product 1's string one; with
    // PESQUISAR_POR=ID both must be found.
    erp.Exec("insert into PRODUTO_LOJA (AQ_ID, AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO) values "
             "(82, 2, 8, 502)");
    // Maps the store reference 'PR1' to product 1 through its PRODUTO_LOJA row 81. The item " PR1
    // " in order 601 resolves to product 1 this way and prints as "1 R1".
    erp.Exec("insert into CADPRO_REF_LOJA (P7_ID, P7_PROCOD, P7_REF_LOJA_VIRTUAL, P7_AQ_ID) values "
             "(1, 1, 'PR1', 81)");
  }

  // getPedidos in this process; the failure's text when it raises.
  std::unique_ptr<TList<TPedido>> Baixar(std::string* pFalha = nullptr) {
    // Without pFalha the exception reaches the test and fails it. With pFalha the message is
    // stored and nullptr returned, which is how the listing cases tell a failure from an empty
    // list.
    try {
      return Conector()->getPedidos(TAREFA_PEDIDOS);
    } catch (const Exception& e) {
      if (!pFalha) throw;
      *pFalha = e.what();
      return nullptr;
    }
  }
  std::string Expostos(const std::string& pOutros = "") {
    // Starts from the base fixture's findings for the task, then adds the CVV checks. An empty
    // result means nothing leaked.
    std::string achados = TRakutenFixture::Expostos(TAREFA_PEDIDOS, pOutros);
    const std::string codigo = std::string("CodigoSeguranca>") + CVV;
    for (const auto& l : LogCompleto(TAREFA_PEDIDOS))
      if ((l[2] + l[3]).find(CVV) != std::string::npos) achados += "log mostra o CVV\n";
    if (Trace().find(codigo) != std::string::npos) achados += "trace mostra o CVV\n";
    if (pOutros.find(codigo) != std::string::npos) achados += "texto mostra o CVV\n";
    return achados;
  }
};

// One case runs per answer shape. Each case sets its own status, clears the log and scripts at
// most one answer. A non-numeric status scripts nothing, and the call count shows that no
// ListarNovos call was made.
TEST_F(RakutenPedidos, AFailedOrEmptyListingEndsAsThePartSays) {
  struct TCaso {
    const char* Nome;
    const char* Status;
    std::optional<TRespostaSoap> Resposta;
    const char* Falha;                // "" when the download returns
    std::vector<std::string> Linhas;  // the log lines
  };
  TCaso casos[] = {
      {"none found, any case",
       "5",
       TRespostaSoap::Fault("Server", "Erro: nenhum PEDIDO foi Encontrado para a loja"),
       "",
       {}},
      {"non-numeric status",
       "cinco",
       std::nullopt,
       "Erro ao consutlar webservice: \rSTATUS_DOWNLOAD: 'cinco' não é um valor inteiro válido",
       {}},
      {"another fault",
       "5",
       TRespostaSoap::Fault("Server", "Banco fora do ar"),
       "Erro ao consutlar webservice: \rBanco fora do ar",
       {}},
      {"not SOAP",
       "5",
       TRespostaSoap::Bruta("<html>Manutenção</html>", 200, "text/html"),
       "Erro ao consutlar webservice: \rListarNovos: a resposta não é um documento SOAP",
       {}},
      {"Codigo 0", "5", Novos(0, "Loja bloqueada", {}), "", {"N|0|Loja bloqueada"}},
  };
  for (TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    Parametro(2001, 2, "STATUS_DOWNLOAD", c.Status);
    // Clearing LOGTAREFA lets each case compare only its own log lines.
    loja.Exec("delete from LOGTAREFA");
    if (c.Resposta) plataforma.Roteiro("ListarNovos", {*c.Resposta});
    // Taken before the download so the check below can require exactly one new call for a scripted
    // case and none otherwise.
    const size_t antes = plataforma.Chamadas("ListarNovos").size();
    std::string falha;
    const auto pedidos = Baixar(&falha);
    // An empty Falha means the download must succeed with an empty list. The "nenhum PEDIDO" fault
    // counts as such a success and writes no log line.
    if (std::string(c.Falha).empty()) {
      ASSERT_TRUE(pedidos) << falha;
      EXPECT_TRUE(pedidos->empty());
    } else {
      EXPECT_FALSE(pedidos);
      // rfind(x, 0) == 0 is a prefix test, so the expected text need not match any detail that
      // follows it.
      EXPECT_EQ(falha.rfind(c.Falha, 0), 0u) << falha;
    }
    EXPECT_EQ(Log(TAREFA_PEDIDOS), c.Linhas);
    EXPECT_EQ(plataforma.Chamadas("ListarNovos").size(), antes + (c.Resposta ? 1 : 0));
  }
  // The first recorded call, from the first case, shows the arguments sent: store number 4321, the
  // status parameter and the fixed PENDENTE.
  const auto chamada = plataforma.Chamadas("ListarNovos").front();
  EXPECT_EQ(Plano(chamada.Argumentos),
            "{LojaCodigo=4321,StatusPedido=5,StatusInternoPedido=PENDENTE}");
}

// Five orders arrive, two convert, and 603 to 605 each fail alone, each with its own log line,
// without stopping the others.
TEST_F(RakutenPedidos, EachOrderIsConvertedFieldByFieldAndABadOneFailsAlone) {
  plataforma.Roteiro(
      "ListarNovos",
      {Novos(1, "5 pedidos encontrados",
             {// Instalments, e-Sedex; an addition, and a "P" reference found through
              // CADPRO_REF_LOJA.
              Pedido(601,
                     {{"1", "R1", "2", "10.00", "25.00"}, {"1", " PR1 ", "1", "4.50", "4.50", "1"}},
                     {{"ServicoEntregaCodigo", "68"}}),
              // A company without Nome, a boleto, an unknown delivery service, a discount.
              Pedido(602, {{"2", "R2", "2", "10.00", "18.00"}},
                     {{"Nome", ""},
                      {"Sobrenome", std::nullopt},
                      {"RazaoSocial", " Papelaria Ltda "},
                      {"Pessoa", "PessoaJurídica"},
                      {"CNPJ", "12.345.678/0001-90"},
                      {"DataNascimento", ""},
                      {"FormaPgto", "2"},
                      {"ServicoEntregaCodigo", "70"},
                      {"TipoFrete", "Item"}}),
              Pedido(603, {{"9", "R9", "1", "1", "1"}}),
              Pedido(604, {{"1", "R1", "1", "1", "1"}}, {{"Data", "ontem"}}),
              Pedido(605, {}, {{"Itens", std::nullopt}})})});
  const auto pedidos = Baixar();
  // Only 601 and 602 come back; the failed orders are absent from the list.
  ASSERT_EQ(pedidos->size(), 2u);
  // Names trimmed (the setter upper-cases them); the delivery district is taken as sent.
  EXPECT_EQ(Cabecalho(*(*pedidos)[0]),
            "8|2026-12-10|601|601|F|ANA SOUZA|ANA|12345678909||12.345|Rua das Flores|100|ap "
            "2|Centro|São José|SC|88101000|RUA DAS FLORES| Centro |São José|Ana "
            "Souza|ana@exemplo.com|48 3333-4444|1990-05-20|12.5|1|50|Cesta|e-Sedex|RAKUTEN|RK|"
            "LOJA VIRTUAL 3X");
  EXPECT_EQ(Itens(*(*pedidos)[0]),
            (std::vector<std::string>{"1 R1 2x10 -0 +5 0.35/0.35", "1 R1 1x4.5 -0 +0 1/1"}));
  const std::string segundo = Cabecalho(*(*pedidos)[1]);
  // A company order puts the trimmed, upper-cased RazaoSocial in both name fields, with "J" as its
  // type.
  EXPECT_NE(segundo.find("|602|602|J|PAPELARIA LTDA|PAPELARIA LTDA|"), std::string::npos)
      << segundo;
  // Service code 70 is unknown and gives "-" as carrier; FormaPgto 2 gives "LOJA VIRTUAL BOLETO";
  // the freight type "Item" is kept as sent.
  EXPECT_NE(segundo.find("|Item|-|RAKUTEN|RK|LOJA VIRTUAL BOLETO"), std::string::npos) << segundo;
  // The empty DataNascimento of 602 shows as "-" right after the phone.
  EXPECT_NE(segundo.find("|48 3333-4444|-|"), std::string::npos) << segundo;
  EXPECT_EQ(Itens(*(*pedidos)[1]), std::vector<std::string>{"2 R2 2x10 -2 +0 0.35/0.35"});

  const std::vector<std::string> log = Log(TAREFA_PEDIDOS);
  // One success line for the listing, then one line for each order that failed.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "S|0|5 pedidos encontrados");
  EXPECT_EQ(log[1],
            "N|0|Erro ao baixar Pedido 603: SKU (PROREF) = R9 Não existe na base de dados!");
  // Only the prefix is fixed, up to the bad date as quoted, for 604 and for 605 below.
  EXPECT_EQ(log[2].rfind("N|0|Erro ao baixar Pedido 604: Data 'ontem'", 0), 0u) << log[2];
  EXPECT_EQ(log[3].rfind("N|0|Erro ao baixar Pedido 605: ", 0), 0u) << log[3];
  // The download writes nothing to the ERP; the card never shows.
  EXPECT_EQ(Linhas("select count(*) from CADCLI"), std::vector<std::string>{"0"});
  EXPECT_EQ(Expostos(), "");
  // The answer is traced, its card masked.
  EXPECT_NE(Trace().find("<Cartao>***</Cartao>"), std::string::npos);
}

TEST_F(RakutenPedidos, ItemsAreFoundByStoreIdInEitherColumnUnlessByReference) {
  // Switches lookup to the store's item id. 501 matches product 1's string column and 502 product
  // 2's numeric column. Order 702's 777 fails even though its CodigoInterno R1 exists, since the
  // reference is not consulted in this mode.
  Parametro(2002, 2, "PESQUISAR_POR", "ID");
  plataforma.Roteiro(
      "ListarNovos",
      {Novos(1, "ok",
             {Pedido(701, {{"501", "x", "1", "1", "1"}, {"502", "y", "1", "1", "1"}}),
              Pedido(702, {{"777", "R1", "1", "1", "1"}})})});
  const auto pedidos = Baixar();
  ASSERT_EQ(pedidos->size(), 1u);
  EXPECT_EQ(Itens(*(*pedidos)[0]),
            (std::vector<std::string>{"1 R1 1x1 -0 +0 0.35/0.35", "2 R2 1x1 -0 +0 0.35/0.35"}));
  EXPECT_EQ(Log(TAREFA_PEDIDOS),
            (std::vector<std::string>{
                "S|0|ok",
                "N|0|Erro ao baixar Pedido 702: Product_ID = 777 Nao existe na base de dados!"}));
}

TEST_F(RakutenPedidos, CardDataInAFailingAnswerNeverReachesTheErrorText) {
  // A truncated answer: its start is quoted in the error, the card masked there.
  const std::string corpo =
      "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/"
      "envelope/\"><soap:Body><ListarNovosResponse><ListarNovosResult><Lista><clsPedido><Cartao>"
      "<NumeroCartao>" +
      std::string(CARTAO) + "</NumeroCartao><CodigoSeguranca>" + CVV + "</CodigoSeguranca>";
  plataforma.Roteiro("ListarNovos", {TRespostaSoap::Bruta(corpo)});
  std::string falha;
  EXPECT_FALSE(Baixar(&falha));
  EXPECT_EQ(falha.rfind("Erro ao consutlar webservice: ", 0), 0u) << falha;
  EXPECT_EQ(Expostos(falha), "");
  // The masking rules, pair by pair. The content between a Cartao element's start tag and its end
  // tag becomes ***, and a prefix and attributes are kept. A self-closing <Cartao/> and a
  // NumeroCartao element are left alone. An unclosed element is masked to the end of the text,
  // even when its start tag lacks '>'.
  const std::pair<const char*, const char*> mascaras[] = {
      {"a<Cartao><N>1</N></Cartao>b", "a<Cartao>***</Cartao>b"},
      {"<x:Cartao a=\"1\"><N>1</N></x:Cartao><Cartao/>",
       "<x:Cartao a=\"1\">***</x:Cartao><Cartao/>"},
      {"<NumeroCartao>1</NumeroCartao>", "<NumeroCartao>1</NumeroCartao>"},
      {"<Cartao><N>1", "<Cartao>***"},
      {"fim <Cartao", "fim <Cartao***"},
  };
  for (const auto& [texto, mascarado] : mascaras)
    EXPECT_EQ(TLvRakuten::MascararCartao(texto), mascarado);
}

TEST_F(RakutenPedidos, TheConfirmationSendsValidarAndRaisesForARefusal) {
  // The first Validar answer accepts order 601 and the second refuses 602, so the second call must
  // raise with the service's description.
  plataforma.Roteiro("Validar", {TRespostaSoap::Retorno(Retorno(1, "Pedido validado")),
                                 TRespostaSoap::Retorno(Retorno(0, "Pedido já validado"))});
  const auto c = Conector();
  c->MudarSituacaoPedido(601, "INTEGRADO", "Pedido Número 601 Encaminhado para o Distribuidor");
  try {
    c->MudarSituacaoPedido(602, "INTEGRADO", "7001");
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Erro ao mudar situação do pedido no site: \rPedido já validado");
  }
  try {
    // 1 << 32 is 4294967296, one past the unsigned 32-bit range. The call raises before anything
    // is sent, which is why only two Validar calls are recorded.
    c->MudarSituacaoPedido(int64_t{1} << 32, "INTEGRADO", "x");
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_STREQ(
        e.what(),
        "O pedido 4294967296 não cabe no código de pedido do serviço (inteiro de 32 bits)");
  }
  const auto chamadas = plataforma.Chamadas("Validar");
  ASSERT_EQ(chamadas.size(), 2u);
  EXPECT_EQ(Plano(chamadas[0].Argumentos),
            "{LojaCodigo=4321,CodigoPedido=601,CodigoInternoPedido=Pedido Número 601 Encaminhado "
            "para o Distribuidor}");
  EXPECT_EQ(Plano(chamadas[1].Argumentos),
            "{LojaCodigo=4321,CodigoPedido=602,CodigoInternoPedido=7001}");
  // The header went with each call, and its keys nowhere else.
  EXPECT_NE(chamadas[0].Envelope.find("clsSoapHeader"), std::string::npos);
  EXPECT_EQ(Expostos(), "");
}

// --- operation 2 ---------------------------------------------------------------------------

TEST_F(RakutenPedidos, AnOrderTaskImportsTheOrdersAndValidatesEachWithTheImportersComment) {
  // What the importer needs of the ERP for new customers in São José.
  erp.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCGC, EMPCOD, EMPUF) values ('Comércio', "
           "'N', '12.345.678/0001-90', 1, 'SC')");
  // Seller 7 is the CADCLI default for VENCOD, set below.
  erp.Exec("insert into CADVEN (VENCOD, VENNOME, VENTIPO) values (7, 'Vendedor Web', 'I')");
  erp.Exec("insert into PARAMETRO values (316, '2')");
  // The CEP range 88100000–88122999 covers the orders' CEP 88101000, so new customers land in this
  // city.
  erp.Exec("insert into CADCID values (1, 'SÃO JOSÉ', 4216602, 'SC', '88100000', '88122999')");
  erp.Exec("insert into CADTRA values (2, 'TRANSPORTES SUL')");
  erp.Exec("insert into CADTRA values (4, 'Sedex')");
  erp.Exec("insert into CADCAR (CARCOD, CARTIPO) values (3, 'BOLETO')");
  // "RAKUTEN" is the carteira named in the converted header, and "LOJA VIRTUAL 3X" below is the
  // condition the three instalments map to.
  erp.Exec("insert into CADCAR (CARCOD, CARTIPO) values (4, 'RAKUTEN')");
  erp.Exec("insert into CADCND (CNDCOD, CNDDESC) values (1, 'CRÉDITO')");
  erp.Exec("insert into CADCND (CNDCOD, CNDDESC) values (2, 'LOJA VIRTUAL 3X')");
  erp.Exec("insert into NATOPE values ('5102', 'N', 'S', 'S', 'N', 'S', null)");
  // Defaults for new CADCLI rows. padrao + 1 skips each literal's leading "(", because the prefix
  // already opens the values list: "('CLIRAM', '5')" gives "values ('CADCLI', 'CLIRAM', '5')".
  for (const char* padrao : {"('CLIRAM', '5')", "('VENCOD', '7')", "('BANCOD', '001')",
                             "('CARCOD', '3')", "('TRACOD', '2')"})
    erp.Exec(std::string("insert into CONFIG_FIELDS values ('CADCLI', ") + (padrao + 1));
  // Status sent to Validar for each imported order.
  Parametro(2003, 2, "STATUS_UPDATE", "INTEGRADO");
  // Two orders from different CPFs. Order 602's only item is PR1, which CADPRO_REF_LOJA resolves
  // to product 1, so both PEDPRO rows hold R1.
  plataforma.Roteiro("ListarNovos",
                     {Novos(1, "2 pedidos",
                            {Pedido(601, {{"1", "R1", "2", "10.00", "20.00"}}),
                             Pedido(602, {{"2", "PR1", "1", "5.00", "5.00"}},
                                    {{"CPF", "987.654.321-00"}, {"Nome", "Bruno"}})})});
  // Every Validar call is accepted, however many the run makes.
  plataforma.Gerador("Validar", [](const TChamadaSoap&) {
    return TRespostaSoap::Retorno(Retorno(1, "Pedido validado"));
  });
  // An ERP order that names store order 602 as its customer's reference.
  erp.Exec("insert into PEDRES (PEDNUM, PEDCLI) values (9000, 'RK602')");

  // Runs the task as a separate process; codigo is its exit status and saida its output, which
  // Expostos also scans at the end.
  const auto [codigo, saida] = Rodar(TAREFA_PEDIDOS);
  EXPECT_EQ(codigo, 0) << saida;
  const auto log = Log(TAREFA_PEDIDOS);
  // Each row reads "store order|store|PEDNUM". substr(0, 6) checks the first two fields, and
  // substr(6) is the new ERP order number. PEDNUM 9000 is left out, as it was inserted above.
  const std::vector<std::string> pedidos =
      Linhas("select B5_LOJAVIRTUAL_NUMERO, B5_AK_ID, PEDNUM from PEDRES where PEDNUM <> 9000 "
             "order by PEDNUM");
  ASSERT_EQ(pedidos.size(), 2u) << ::testing::PrintToString(log);
  EXPECT_EQ(pedidos[0].substr(0, 6), "601|8|");
  EXPECT_EQ(pedidos[1].substr(0, 6), "602|8|");
  // Each item row must belong to the PEDRES row just read, matched through its PEDNUM.
  EXPECT_EQ(
      Linhas("select p.PNUM, p.PREF, p.PQTD from PEDPRO p order by p.PNUM"),
      (std::vector<std::string>{pedidos[0].substr(6) + "|R1|2", pedidos[1].substr(6) + "|R1|1"}));

  std::vector<std::string> validados;
  // Validar calls in the order they were made, written flat, for comparison with the expected
  // sequence.
  for (const auto& c : plataforma.Chamadas("Validar")) validados.push_back(Plano(c.Argumentos));
  std::vector<std::string> esperados;
  for (const char* numero : {"601", "602"})
    esperados.push_back(std::string("{LojaCodigo=4321,CodigoPedido=") + numero +
                        ",CodigoInternoPedido=Pedido Número " + numero +
                        " Encaminhado para o Distribuidor}");
  // The second report of 602, found by its reference: the new ERP order's number.
  esperados.push_back(
      "{LojaCodigo=4321,CodigoPedido=602,CodigoInternoPedido=" + pedidos[1].substr(6) + "}");
  EXPECT_EQ(validados, esperados) << ::testing::PrintToString(log);
  EXPECT_EQ(Expostos(saida), "");
}

}  // namespace
