// The Tray SOAP connector of store 5: the order download (getPedidos on a connector built in
// this process against the SOAP stand-in on our Tray contract, on the real Firebird test
// server), a real run of operation 2 that writes the orders into the ERP, and the date and
// text helpers.
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "connectors/tray/uLvTrayWebService.h"
#include "model/uCliente.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "uTraySoapFixture.h"

namespace {

// One address as the simulated Tray service returns it; every field is text, and the test data
// sends the state in lower case and the CEP with a dash, while the expected ERP values are upper
// case with digits only.
struct TEnderecoTray {
  std::string Tipo, Logradouro, Numero, Complemento, Bairro, Cidade, Uf, Cep;
};
// A customer as the service returns it; TipoPessoa defaults to "F", so only legal-entity customers
// set it, and the addresses keep their own Tipo, so their list order is not what decides which one
// becomes the main address.
struct TClienteTray {
  std::string Nome{}, Apelido{}, TipoPessoa = "F", Documento{}, IE{}, Email{}, Telefone{},
                                 Nascimento{};
  std::vector<TEnderecoTray> Enderecos{};
};
struct TItemTray {
  std::string Referencia, Nome, Quantidade, Preco;
};
// The defaults make a well-formed order, so each case in the table changes one field to make it
// bad; for example, the default Total "31.50" is expected back as 31.5.
struct TPedidoTray {
  std::string Id{}, Cliente{}, Data = "2023-11-07 10:22:00", Frete = "10.50", Imposto = "0.00",
                               Desconto = "1.25", Total = "31.50", NomeFrete = "SEDEX";
};

// Every member is sent as text, numbers included, so the importer has to parse values such as
// "10.50" or "grátis" itself.
TSoapValor Texto(const std::string& pTexto) { return TSoapValor::Texto(pTexto); }

// A Tray store's orders, customers and items, answered by id as the service does.
class TLojaTray {
public:
  // Map assignment: calling again with the same id replaces the earlier customer.
  void Cliente(const std::string& pId, TClienteTray pCliente) {
    FClientes[pId] = std::move(pCliente);
  }
  // Items are keyed by order id while orders are appended, so the list keeps insertion order; a
  // repeated id would add a second order but replace the first one's items.
  void Pedido(TPedidoTray pPedido, std::vector<TItemTray> pItens) {
    FItens[pPedido.Id] = std::move(pItens);
    FPedidos.push_back(std::move(pPedido));
  }
  // The three generators capture this and read the members when they are called, so the store must
  // outlive the platform's calls, and data changed after Servir is still seen.
  void Servir(TPlataformaSoapSimulada& pPlataforma) {
    // Ignores the call's arguments and returns every order in insertion order; the filter
    // arguments are checked from the recorded calls instead.
    pPlataforma.Gerador("fWSImportaPedidos", [this](const TChamadaSoap&) {
      TSoapValor lista = TSoapValor::Lista("typens:ArrayOfPedido", "typens:Pedido");
      for (const auto& p : FPedidos) {
        TSoapValor v = TSoapValor::Estrutura("typens:Pedido");
        v.Membro("id_pedido", Texto(p.Id))
            .Membro("id_cliente", Texto(p.Cliente))
            .Membro("data_pedido", Texto(p.Data))
            .Membro("valor_frete", Texto(p.Frete))
            .Membro("valor_imposto", Texto(p.Imposto))
            .Membro("desconto", Texto(p.Desconto))
            .Membro("total", Texto(p.Total))
            .Membro("frete", Texto(p.NomeFrete));
        lista.Item(std::move(v));
      }
      return TRespostaSoap::Retorno(std::move(lista));
    });
    pPlataforma.Gerador("fWSImportaClientePorIdAvancado", [this](const TChamadaSoap& c) {
      TSoapValor lista =
          TSoapValor::Lista("typens:ArrayOfClienteAvancado", "typens:ClienteAvancado");
      // An id with no customer yields an empty list rather than a fault.
      const auto it = FClientes.find(c.Argumentos.Campo("id_cliente")->AsString());
      if (it != FClientes.end()) {
        const TClienteTray& k = it->second;
        TSoapValor enderecos = TSoapValor::Lista("typens:ArrayOfEndereco", "typens:Endereco");
        for (const auto& e : k.Enderecos) {
          TSoapValor v = TSoapValor::Estrutura("typens:Endereco");
          v.Membro("tipo", Texto(e.Tipo))
              .Membro("logradouro", Texto(e.Logradouro))
              .Membro("numero", Texto(e.Numero))
              .Membro("complemento", Texto(e.Complemento))
              .Membro("bairro", Texto(e.Bairro))
              .Membro("cidade", Texto(e.Cidade))
              .Membro("uf", Texto(e.Uf))
              .Membro("cep", Texto(e.Cep));
          enderecos.Item(std::move(v));
        }
        TSoapValor v = TSoapValor::Estrutura("typens:ClienteAvancado");
        v.Membro("cliente", Texto(k.Nome))
            .Membro("apelido", Texto(k.Apelido))
            .Membro("tipo_pessoa", Texto(k.TipoPessoa))
            .Membro("cnpj_cpf", Texto(k.Documento))
            .Membro("ie_rg", Texto(k.IE))
            .Membro("email", Texto(k.Email))
            .Membro("telefone", Texto(k.Telefone))
            .Membro("data_nasc", Texto(k.Nascimento))
            .Membro("enderecos", std::move(enderecos));
        lista.Item(std::move(v));
      }
      return TRespostaSoap::Retorno(std::move(lista));
    });
    pPlataforma.Gerador("fWSImportaItensPedidoPorId", [this](const TChamadaSoap& c) {
      const std::string id = c.Argumentos.Campo("id_pedido")->AsString();
      // The fault text carries SENHA_TRAY, so the task step for order 1007 shows whether the
      // connector masks the password (expected as ***).
      if (id == FItensComFalha)
        return TRespostaSoap::Fault("Server",
                                    "Itens indisponíveis para " + std::string(SENHA_TRAY));
      TSoapValor lista = TSoapValor::Lista("typens:ArrayOfItem_pedido", "typens:Item_pedido");
      // operator[] inserts an empty vector for an id with no items, so such an order gets an empty
      // list.
      for (const auto& i : FItens[id]) {
        TSoapValor v = TSoapValor::Estrutura("typens:Item_pedido");
        v.Membro("referencia", Texto(i.Referencia))
            .Membro("nome_produto", Texto(i.Nome))
            .Membro("quantidade", Texto(i.Quantidade))
            .Membro("preco", Texto(i.Preco));
        lista.Item(std::move(v));
      }
      return TRespostaSoap::Retorno(std::move(lista));
    });
  }
  // Public so a test can choose, before Servir, which order's item call answers with a fault.
  std::string FItensComFalha;  // the order whose items call fails

private:
  std::vector<TPedidoTray> FPedidos;
  std::map<std::string, TClienteTray> FClientes;
  std::map<std::string, std::vector<TItemTray>> FItens;
};

// An empty date prints as "0", so missing or rejected dates read as 0 in expected strings;
// otherwise only the day is kept, so 2023-11-07 10:22 gives "2023-11-07".
std::string Data(TDateTime pData) {
  return pData.IsEmpty() ? "0" : FormatDateTime("yyyy-mm-dd", pData);
}
// "0.##" drops trailing zeros: 10.50 gives "10.5", 0.00 gives "0", 1.25 stays "1.25".
std::string Valor(double pValor) { return FormatarNumeroSoap(pValor, "0.##"); }

// Joins the order header into one "|" string, so a single EXPECT_EQ compares every field and a
// mismatch shows them all side by side.
std::string Cabecalho(const TPedido& p) {
  return std::to_string(p.NumSite) + "|" + p.NumeroDoPedidoNaLoja + "|" +
         std::to_string(p.B5_AK_ID) + "|" + Data(p.Data) + "|" + Valor(p.ValorFrete) + "|" +
         Valor(p.ValorImpostos) + "|" + Valor(p.ValorDesconto) + "|" + Valor(p.ValorTotal) + "|" +
         p.FormaPagamento + "|" + p.FreteEscolhido + "|" + p.PrefixoLoja + "|" + p.Email;
}
std::string Cliente(const TCliente& c) {
  return c.Nome + "|" + c.CPF + "|" + c.CNPJ + "|" + c.IE + "|" + c.FisJur + "|" + c.Email + "|" +
         c.NomeFantasia + "|" + c.Telefone + "|" + Data(c.DataNascimento);
}
// Main address, then " / ", then the delivery address, with fields separated by commas.
std::string Enderecos(const TCliente& c) {
  return c.Endereco + "," + c.NrEnd + "," + c.Complemento + "," + c.Bairro + "," + c.Cidade + "," +
         c.UF + "," + c.Cep + " / " + c.EntEndereco + "," + c.EntNR + "," + c.EntComplemento + "," +
         c.EntBairro + "," + c.EntCidade + "," + c.EntUF + "," + c.EntCep;
}
// Dereferences p.Itens and each item's Produto, so it needs an order whose items were linked to
// ERP products; product fields come from the ERP, while quantity, unit price and discount come
// from the order item.
std::vector<std::string> Itens(const TPedido& p) {
  std::vector<std::string> r;
  for (const auto& i : p.Itens->Items) {
    const TProduto& d = *i->Produto;
    // Example for R1 in order 1001: ProCod 1, code 501 at the store, abbreviation and cost from
    // SetUp, quantity 2 and price 10.5 give "1|R1|CANETA AZUL|501|CAN AZ|0|4.5|2|10.5|10.5|0".
    r.push_back(std::to_string(d.ProCod) + "|" + d.ProRef + "|" + d.ProNome + "|" +
                std::to_string(d.CodigoLojaVirtual) + "|" + d.ProAbrev + "|" + d.ProOri + "|" +
                Valor(d.ProCusto) + "|" + Valor(i->QTD) + "|" + Valor(i->ValorUnitario) + "|" +
                Valor(d.Preco) + "|" + Valor(i->ValorDesconto));
  }
  return r;
}

// Store 5 with ERP products R1 and R2 linked to it, and R9 linked only to another store.
class TraySoapPedidos : public TTraySoapFixture {
protected:
  // R2 is linked with no store code, which is why its item line shows 0 in that field; R9 is
  // linked to store 10 only, so order 1005 fails to find it. The update gives R1 the abbreviation,
  // origin and cost the item lines expect.
  void SetUp() override {
    TTraySoapFixture::SetUp();
    EmpresaERP(false);
    ProdutoERP({.ProCod = 1, .Nome = "Caneta azul", .Ref = "R1"});
    ProdutoNaLoja(1, Loja, 501, "501");
    ProdutoERP({.ProCod = 2, .Nome = "Lápis", .Ref = "R2"});
    ProdutoNaLoja(2, Loja, std::nullopt, "502");
    ProdutoERP({.ProCod = 9, .Nome = "Outra loja", .Ref = "R9"});
    ProdutoNaLoja(9, 10, 509, "509");
    erp.Exec("update CADPRO set PROABREV = 'can az', PROORI = '0', PROCUSTO = 4.5 where "
             "PROCOD = 1");
  }

  // gtest builds a new fixture for each test, so each test starts with an empty store.
  TLojaTray loja_;
};

const TEnderecoTray ENTREGA_SP{"ENTREGA", "Rua das Flores", "10", "apto 2",
                               "Centro",  "São Paulo",      "sp", "01001-000"};
const TEnderecoTray COBRANCA_SP{"COBRANCA",   "Av. Paulista", "1000a", "",
                                "Bela Vista", "São Paulo",    "SP",    "01310-100"};

// The table of orders: each order's data, customer, addresses and items as the importer gets
// them; each bad order fails alone with its step's text, the password masked.
TEST_F(TraySoapPedidos, EachOrderBecomesAStoreOrderAndEachBadOneFailsAlone) {
  // "JOSÉ" encoded twice: the UTF-8 of "JOSÃ\u0089".
  loja_.Cliente("7", {.Nome = "JOS\xC3\x83\xC2\x89 da Silva",
                      .Apelido = "Z\xC3\x83\xC2\xA9",
                      .Documento = "123.456.789-09",
                      .IE = "12.345.678-9",
                      .Email = "Jose@Exemplo.com",
                      .Telefone = "11 5555-0101",
                      .Nascimento = "1990-07-21",
                      .Enderecos = {ENTREGA_SP, COBRANCA_SP}});
  // Texts sent once only stay as they came: "ção" is no double encoding, "€" is no Latin-1.
  loja_.Cliente("8", {.Nome = "Ação Comercial",
                      .Apelido = "Loja € Ação",
                      .TipoPessoa = "J",
                      .Documento = "12.345.678/0001-90",
                      .IE = "123.456",
                      .Email = "compras@acao.com.br",
                      .Enderecos = {{"ENTREGA", "rua das flores", "10b", "fundos", "centro",
                                     "campinas", "sp", "13010-000"}}});
  loja_.Cliente("9", {.Nome = "Doze", .Documento = "123456789012", .Nascimento = "nascido"});
  // Order 1001 survives an item price of "abc": that item comes through with unit price 0, unlike
  // the non-numeric freight of order 1008, which rejects the whole order.
  loja_.Pedido({.Id = "1001", .Cliente = "7", .NomeFrete = "SEDEX 10 \xC3\x83\xC2\xA0 vista"},
               {{"R1", "Caneta azul", "2", "10.50"}, {"R2", "L\xC3\x83\xC2\xA1pis", "1", "abc"}});
  loja_.Pedido({.Id = "1002", .Cliente = "8", .Total = "4"}, {{"R2", "Lápis", "1", "4"}});
  // Quantity "1.5" is kept fractional, as the item line of p3 expects.
  loja_.Pedido({.Id = "1003", .Cliente = "9"}, {{"R1", "Caneta", "1.5", "3"}});
  // A customer id that is not an integer fails when the customer is fetched, as the task step for
  // 1004 shows.
  loja_.Pedido({.Id = "1004", .Cliente = "abc"}, {{"R1", "Caneta", "1", "1"}});
  loja_.Pedido({.Id = "1005", .Cliente = "7"},
               {{"R1", "Caneta", "1", "1"}, {"R9", "Outra", "1", "1"}});
  // A day/month/year date is rejected; only yyyy-mm-dd by position is read.
  loja_.Pedido({.Id = "1006", .Cliente = "7", .Data = "07/11/2023"}, {{"R1", "Caneta", "1", "1"}});
  // Order 1007 has no items of its own, but FItensComFalha makes its items call fault, so it fails
  // at that step.
  loja_.Pedido({.Id = "1007", .Cliente = "7"}, {});
  loja_.Pedido({.Id = "1008", .Cliente = "7", .Frete = "grátis"}, {});
  loja_.FItensComFalha = "1007";
  loja_.Servir(plataforma);

  // Of the eight orders offered, only 1001, 1002 and 1003 come back; the other five are logged as
  // task steps instead.
  const std::unique_ptr<TList<TPedido>> pedidos = Conector()->getPedidos(TAREFA_PEDIDOS);
  ASSERT_EQ(pedidos->size(), 3u);
  // The returned list keeps the order in which the service listed the orders.
  const TPedido& p1 = *(*pedidos)[0];
  const TPedido& p2 = *(*pedidos)[1];
  const TPedido& p3 = *(*pedidos)[2];

  EXPECT_EQ(
      Cabecalho(p1),
      "1001|1001|5|2023-11-07|10.5|0|1.25|31.5|A VISTA|SEDEX 10 à vista|TRY|Jose@Exemplo.com");
  // The name is repaired and upper-cased, the CPF keeps digits only, and a person of type F gets
  // ISENTO even though an IE was sent; customer 8, type J, keeps its IE "123.456".
  EXPECT_EQ(Cliente(*p1.Cliente), "JOSÉ DA SILVA|12345678909||ISENTO|F|Jose@Exemplo.com|ZÉ|"
                                  "11 5555-0101|1990-07-21");
  // The COBRANCA address becomes the main one although it is listed second; the ENTREGA one
  // becomes the delivery address.
  EXPECT_EQ(Enderecos(*p1.Cliente), "AV. PAULISTA,1000A,,BELA VISTA,SÃO PAULO,SP,01310100 / "
                                    "RUA DAS FLORES,10,APTO 2,CENTRO,SÃO PAULO,SP,01001000");
  EXPECT_EQ(Itens(p1), (std::vector<std::string>{"1|R1|CANETA AZUL|501|CAN AZ|0|4.5|2|10.5|10.5|0",
                                                 "2|R2|LÁPIS|0|||0|1|0|0|0"}));

  EXPECT_EQ(Cliente(*p2.Cliente), "AÇÃO COMERCIAL||12345678000190|123.456|J|compras@acao.com.br|"
                                  "LOJA € AÇÃO||0");
  // Only a delivery address: the same, in upper case, as the main one.
  EXPECT_EQ(Enderecos(*p2.Cliente), "RUA DAS FLORES,10B,FUNDOS,CENTRO,CAMPINAS,SP,13010000 / "
                                    "RUA DAS FLORES,10B,FUNDOS,CENTRO,CAMPINAS,SP,13010000");
  // Twelve digits are neither a CPF nor a CNPJ; a birth date that is no date stays 0.
  EXPECT_EQ(Cliente(*p3.Cliente), "DOZE|||ISENTO|F||||0");
  EXPECT_EQ(Itens(p3), std::vector<std::string>{"1|R1|CANETA|501|CAN AZ|0|4.5|1.5|3|3|0"});

  // One "N|0|" step per failing order, in the order they were offered, with the password shown as
  // *** both in the call echo and in the fault text.
  EXPECT_EQ(
      Passos(TAREFA_PEDIDOS),
      (std::vector<std::string>{
          "N|0|Erro no pedido da loja número [1004]: Erro ao chamar o metodo "
          "fWSImportaClientePorIdAvancado\r FWebService.fWSImportaClientePorIdAvancado(98765, "
          "loja.tray, ***, abc)\rErro retornado -> 'abc' não é um valor inteiro válido",
          "N|0|Erro no pedido da loja número [1005]: Erro no loop dos Itens ->Item da loja "
          "Referência = R9 não localizado no sistema VORN-Corp, item no pedido 1005",
          "N|0|Erro no pedido da loja número [1006]: Erro ao popular o pedido ->Data do pedido "
          "inválida: 07/11/2023",
          "N|0|Erro no pedido da loja número [1007]: Erro ao chamar o metodo "
          "fWSImportaItensPedidoPorId\r FWebService.fWSImportaItensPedidoPorId(98765, "
          "loja.tray, ***, 1007)\rErro retornado -> Itens indisponíveis para ***",
          "N|0|Erro no pedido da loja número [1008]: Erro ao popular o pedido ->'grátis' não é "
          "um valor numérico válido"}));

  const auto lista = plataforma.Chamadas("fWSImportaPedidos");
  ASSERT_EQ(lista.size(), 1u);
  // A single list call with empty date and time filters, asking only for orders whose status is "A
  // ENVIAR".
  EXPECT_EQ(Argumentos(lista[0]),
            "data_inicial= data_final= hora_inicial= hora_final= status_atual=A ENVIAR");
  EXPECT_EQ(Expostos(TAREFA_PEDIDOS), "");
}

TEST_F(TraySoapPedidos, AFailingOrderListFailsTheDownload) {
  // One scripted fault on the order list aborts the whole download with an exception, rather than
  // returning an empty list as a failing single order would.
  plataforma.Roteiro("fWSImportaPedidos", {TRespostaSoap::Fault("Server", "Serviço fora do ar")});
  try {
    Conector()->getPedidos(TAREFA_PEDIDOS);
    // Reached only if no exception was thrown, which fails the test.
    ADD_FAILURE() << "did not fail";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Erro na função fWSImportaPedidos do webservice: Serviço fora do ar");
  }
}

// A run of operation 2: the importer writes the orders and sets their status at the store.
TEST_F(TraySoapPedidos, AnOrderTaskImportsTheOrdersAndSetsTheirStatus) {
  erp.Exec("update CADEMP set EMPUF = 'SP'");
  erp.Exec("insert into PARAMETRO values (316, '2')");
  erp.Exec("insert into CADCID values (1, 'SÃO PAULO', 3550308, 'SP', '01000000', '05999999')");
  erp.Exec("insert into CADVEN (VENCOD, VENNOME, VENTIPO) values (7, 'Vendedor Web', 'I')");
  erp.Exec("insert into CADTRA values (2, 'TRANSPORTES SUL')");
  erp.Exec("insert into CADCAR (CARCOD, CARTIPO) values (3, 'BOLETO')");
  erp.Exec("insert into CADCND (CNDCOD, CNDDESC) values (1, 'A VISTA')");
  erp.Exec("insert into NATOPE values ('5102', 'N', 'S', 'S', 'N', 'S', null)");
  // The `padrao + 1` skips the leading "(", so the first pass runs "insert into CONFIG_FIELDS
  // values ('CADCLI', 'CLIRAM', '5')".
  for (const char* padrao : {"('CLIRAM', '5')", "('VENCOD', '7')", "('BANCOD', '001')",
                             "('CARCOD', '3')", "('TRACOD', '2')"})
    erp.Exec(std::string("insert into CONFIG_FIELDS values ('CADCLI', ") + (padrao + 1));
  // Sets the status code 3 that both status calls below are expected to send.
  Parametro(91, 2, "STATUS_UPDATE", "3");
  loja_.Cliente("7", {.Nome = "Ana Souza",
                      .Documento = "123.456.789-09",
                      .Email = "ana@exemplo.com",
                      .Enderecos = {ENTREGA_SP, COBRANCA_SP}});
  loja_.Cliente("8", {.Nome = "Loja Sul",
                      .TipoPessoa = "J",
                      .Documento = "12.345.678/0001-90",
                      .Enderecos = {ENTREGA_SP}});
  loja_.Pedido({.Id = "2001", .Cliente = "7", .Frete = "0", .Desconto = "0", .Total = "25.00"},
               {{"R1", "Caneta azul", "2", "10.50"}, {"R2", "Lápis", "1", "4"}});
  loja_.Pedido({.Id = "2002", .Cliente = "8", .Frete = "0", .Desconto = "0", .Total = "4.00"},
               {{"R2", "Lápis", "1", "4"}});
  loja_.Servir(plataforma);
  // Answers OK to every status update, so both orders can be marked at the store.
  plataforma.Gerador("fWSAtualizaStatusPedidos", [](const TChamadaSoap&) { return Status("OK"); });
  Tarefa(70, 2);

  // Runs task 70, set to operation 2 above; on a nonzero code the output is printed to help
  // diagnose.
  auto [codigo, saida] = Rodar(70);
  EXPECT_EQ(codigo, 0) << saida;
  // The task log is printed if the imported orders differ.
  EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO, B5_AK_ID from PEDRES order by PEDNUM"),
            (std::vector<std::string>{"2001|5", "2002|5"}))
      << ::testing::PrintToString(Log(70));
  // PQTD is cast to integer so the quantities compare as "2" and "1" whatever their stored scale.
  EXPECT_EQ(Linhas("select r.B5_LOJAVIRTUAL_NUMERO, p.PPRO, cast(p.PQTD as integer) from PEDPRO p "
                   "join PEDRES r on r.PEDNUM = p.PNUM order by r.PEDNUM, p.PPRO"),
            (std::vector<std::string>{"2001|1|2", "2001|2|1", "2002|2|1"}));
  // CLICGC holds the CPF or CNPJ with digits only, in the order the orders were numbered.
  EXPECT_EQ(Linhas("select c.CLICGC from PEDRES r join CADCLI c on c.CLICOD = r.CLICOD order by "
                   "r.PEDNUM"),
            (std::vector<std::string>{"12345678909", "12345678000190"}));
  std::vector<std::string> situacoes;
  // Each order gets its own status call with a single pair, not one batched call.
  for (const auto& c : plataforma.Chamadas("fWSAtualizaStatusPedidos"))
    situacoes.push_back(Argumentos(c));
  EXPECT_EQ(situacoes, (std::vector<std::string>{"lista_status={{pedido=2001 id_status=3}}",
                                                 "lista_status={{pedido=2002 id_status=3}}"}));

  // Offered again, the orders are not imported twice.
  std::tie(codigo, saida) = Rodar(70);
  // The second run, with the same orders still offered, must succeed and leave PEDRES with two
  // rows.
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Linhas("select count(*) from PEDRES"), std::vector<std::string>{"2"});
  EXPECT_EQ(Expostos(70, saida), "");
}

// A time part, whether after a space or a "T", is dropped; 2024-02-29 is a valid leap day, while
// an impossible day, day/month/year order, empty text or a one-digit month all give an empty date,
// shown as "0".
TEST(TraySoapTextos, TheOrderDateIsReadByPositionInEveryLocale) {
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"2023-11-07", "2023-11-07"},
      {"2023-11-07 10:22:00", "2023-11-07"},
      {"2024-02-29T00:00:00", "2024-02-29"},
      {"2023-02-30", "0"},
      {"07/11/2023", "0"},
      {"", "0"},
      {"2023-1-07", "0"},
  };
  for (const auto& [texto, esperado] : casos)
    EXPECT_EQ(Data(TLvTrayWebService::StrJapanToDateBrazil(texto)), esperado) << texto;
}

// Only text whose bytes decode as UTF-8 into characters that all fit in one byte is repaired; text
// already right, text beyond Latin-1, bytes that are not UTF-8, and empty text come back
// unchanged.
TEST(TraySoapTextos, DoublyEncodedTextsAreRepairedAndOthersKept) {
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"JOS\xC3\x83\xC2\x89", "JOSÉ"},
      {"S\xC3\x83\xC2\xA3o Paulo", "São Paulo"},
      {"ASCII puro", "ASCII puro"},
      {"JOSÉ", "JOSÉ"},                // sent once: its bytes are no UTF-8
      {"Loja € Ação", "Loja € Ação"},  // beyond Latin-1
      {"Ol\xE1", "Ol\xE1"},            // no UTF-8 at all
      {"", ""},
  };
  for (const auto& [texto, esperado] : casos)
    EXPECT_EQ(TLvTrayWebService::RepararTexto(texto), esperado) << texto;
}

}  // namespace
