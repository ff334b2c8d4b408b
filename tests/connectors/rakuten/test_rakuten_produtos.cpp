// Store 8 (Rakuten): products over the product service and stock over the form posts, by
// real task runs (operations 9 and 1) against the stand-in on the fixture contract, on the
// real Firebird test server; the form answer and the numbers as tables in process.
#include <optional>
#include <string>
#include <vector>

#include "common/uHttpClient.h"
#include "common/uMascaraSegredos.h"
#include "model/uProduto.h"
#include "support/uTestHttpServer.h"
#include "support/uTestPki.h"
#include "uRakutenFixture.h"

namespace {

// Task ids: 90 is registered as operation 9 (products), 10 as operation 1 (stock).
constexpr int TAREFA_PRODUTOS = 90;  // operation 9
constexpr int TAREFA_ESTOQUE = 10;   // operation 1

// Every part of a Salvar call, "name=value" in the order sent.
std::vector<std::string> Partes(const TChamadaSoap& pChamada) {
  std::vector<std::string> r;
  for (const auto& [nome, valor] : pChamada.Argumentos.Filhos())
    r.push_back(nome + "=" + Plano(valor));
  return r;
}
// "(ausente)" marks a member missing from the call, so an absent one never compares equal to an
// empty value.
std::string Parte(const TChamadaSoap& pChamada, const char* pNome) {
  const TSoapValor* v = pChamada.Argumentos.Campo(pNome);
  return v ? Plano(*v) : "(ausente)";
}

class RakutenProdutos : public TRakutenFixture {
protected:
  // Base rows for both operations. Manufacturer 1 has store id 77, sent as
  // CodigoInternoFornecedor. The price table parameter is 1, so PROTAB1 is the price sent. Unless
  // a test scripts other answers, every Salvar call and every stock post is accepted.
  void SetUp() override {
    TRakutenFixture::SetUp();
    Tarefa(TAREFA_PRODUTOS, 9);
    Tarefa(TAREFA_ESTOQUE, 1);
    erp.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCGC, EMPCOD) values ('Empresa', 'N', "
             "'12.345.678/0001-90', 1)");
    erp.Exec("insert into CADFAB (FABCOD, FABNOME, C1_LOJA_ID) values (1, 'ACME', '77')");
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, B9_LOJA_ID, NOTVENDA, B9_GRUWEB) values (1, "
             "'PAPELARIA', 1, 'N', 1)");
    erp.Exec("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_LOJA_ID, F1_SUBWEB, "
             "UNQ_GRUCOD_SUBCOD) values (1, 1, 'Cadernos', 1, 1, '1_1')");
    Parametro(9001, 9, "TABELA", "1");
    plataforma.Gerador("Salvar", [](const TChamadaSoap&) {
      return TRespostaSoap::Retorno(Retorno(1, "Produto salvo"));
    });
    plataforma.Http().Rota("POST", "/estoque.asmx/Salvar", [](const TRequisicaoRecebida&) {
      return Formulario(1, "Estoque atualizado");
    });
  }

  // Brace initialisers follow this member order: {ProCod, Ref, Nome, Disp, Preco, Peso, PesoBruto,
  // Profissional}.
  struct TProdutoERP {
    int ProCod = 0;
    std::string Ref;
    std::string Nome;
    double Disp = 0;
    double Preco = 0;
    double Peso = 0;
    double PesoBruto = 0;
    bool Profissional = false;
  };
  // Inserts a product with fixed dimensions. Those go out with two decimals: 20.125 as 20.13 and
  // 31.999 as 32.00. PROORI is "789" plus the code, so product 1 sends EAN13=7891. Disp fills both
  // PRODISP and PROATU. Without pAqId the product has no store row.
  void Produto(const TProdutoERP& p, std::optional<int> pAqId) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText(
        "insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROORI, PROUNI, "
        "PRODISP, PROATU, PROTAB1, PROPESO, PROPESOBRU, PROFAB, PROGRU, PROSUB, BLOQVEN, "
        "B8_USO_PROFISSIONAL, B8_ALTURA_PRODUTO, B8_ALTURA_EMBALAGEM, B8_LARGURA_PRODUTO, "
        "B8_LARGURA_EMBALAGEM, B8_COMPRIMENTO_PRODUTO, B8_COMPRIMENTO_EMBALAGEM) values (:P, "
        ":NOME, 'N', 1, :REF, :ORI, 'UN', :DISP, :DISP, :PRECO, :PESO, :BRUTO, 1, 1, 1, 'N', "
        ":PROF, "
        "10.5, 11, 20.125, 21, 30, 31.999)");
    cmd->SetParam("P", p.ProCod);
    cmd->SetParam("NOME", p.Nome);
    cmd->SetParam("REF", p.Ref);
    cmd->SetParam("ORI", "789" + std::to_string(p.ProCod));
    cmd->SetParam("DISP", p.Disp);
    cmd->SetParam("PRECO", p.Preco);
    cmd->SetParam("PESO", p.Peso);
    cmd->SetParam("BRUTO", p.PesoBruto);
    cmd->SetParam("PROF", p.Profissional ? "S" : "N");
    cmd->ExecuteCommand();
    if (pAqId) NaLoja(p.ProCod, *pAqId);
  }
  void NaLoja(int pProCod, int pAqId) {
    ICommandPtr cmd = erpConn->CreateCommand();
    // With a store code: the stock send of this store takes no product without one.
    cmd->SetCommandText("insert into PRODUTO_LOJA (AQ_ID, AQ_PROCOD, AQ_AK_ID, AQ_PRODETALHE, "
                        "AQ_PRODESC_RAP, AQ_LOJAVIRTUAL_CODIGO_STRING) values (:ID, :P, 8, :D, "
                        ":R, 'L' || :P)");
    // The detail and the short description become DescricaoProduto and CaracteristicaProduto, as
    // "Detalhe 1" and "Rápida 1" for product 1.
    cmd->SetParam("ID", pAqId);
    cmd->SetParam("P", pProCod);
    cmd->SetParam("D", "Detalhe " + std::to_string(pProCod));
    cmd->SetParam("R", "Rápida " + std::to_string(pProCod));
    cmd->ExecuteCommand();
  }
  // An open purchase whose only text is pObs: the product's PrevisaoDeEntrega.
  void Previsao(int pProCod, const std::string& pObs) {
    // The purchase number equals the product code, and the product is its only item; "10 dias"
    // becomes EntregaProduto=10.
    erp.Exec("insert into ESTRES (COMNUM, SITUACAO, A6_DISP_MSG_PREVISAO_SITE, OBSERV) values (" +
             std::to_string(pProCod) + ", 'L', 'S', '" + pObs + "')");
    erp.Exec("insert into ESTPRO (CNUM, CPRO, CQTD) values (" + std::to_string(pProCod) + ", " +
             std::to_string(pProCod) + ", 5)");
  }
  void Referencia(int pId, int pProCod, const std::string& pRef, int pAqId) {
    // Written with user 'outro' and no timestamp, unlike the rows the send itself adds.
    erp.Exec("insert into CADPRO_REF_LOJA (P7_ID, P7_PROCOD, P7_REF_LOJA_VIRTUAL, P7_USUARIO, "
             "P7_AQ_ID) values (" +
             std::to_string(pId) + ", " + std::to_string(pProCod) + ", '" + pRef + "', 'outro', " +
             std::to_string(pAqId) + ")");
  }
  std::vector<std::string> Referencias() {
    // Each reference row as "product|reference|user|store row|com data or sem data", in id order.
    return Linhas("select P7_PROCOD, P7_REF_LOJA_VIRTUAL, P7_USUARIO, P7_AQ_ID, "
                  "iif(P7_DATA_HORA is null, 'sem data', 'com data') from CADPRO_REF_LOJA order "
                  "by P7_ID");
  }
  // The QtdEstoque of each stock post, as "ref=qtd".
  std::vector<std::string> Estoques() {
    std::vector<std::string> r;
    // Fields 1 and 3 of each posted form are CodigoProdutoInterno and QtdEstoque.
    for (const auto& campos : Posts("estoque.asmx/Salvar"))
      r.push_back(campos[1] + " " + campos[3]);
    return r;
  }
};

// The secret table's row of the Rakuten store (tests/tasks/test_segredos_lojas.cpp).
TEST_F(RakutenProdutos, NoCredentialShowsInAnySpelling) {
  // A product task of its own, so its log holds only the echo lines.
  Tarefa(77, 9);
  const auto conector = Conector();
  // Returns how many lines it wrote, so the log must hold exactly that many, each with the key
  // masked as [***].
  const size_t linhas = EcoarSegredos(77, {CHAVE_A1, CHAVE_A2});
  const auto log = Log(77);
  ASSERT_EQ(log.size(), linhas);
  for (const auto& l : log) EXPECT_EQ(l, "N|0|Recusado: [***] credencial inválida");
  EXPECT_EQ(Expostos(77), "");
}

TEST_F(RakutenProdutos, ProductsAndTheProfessionalTwinAreSavedWithTheFiftyParametersInOrder) {
  // Product 1 is professional, with 7.4 available and a delivery forecast. Product 2 is a regular
  // one.
  Produto({1, "R1", "CANETA azul", 7.4, 19.9, 0, 0.004, true}, 81);
  Previsao(1, "10 dias");
  Produto({2, "R2", "LÁPIS & cia", 3.6, 2.345, 1.234, 1.5, false}, 82);
  Fila(101, "CADPRO", "1");
  Fila(102, "CADPRO", "2");
  // Stock rows are not read by the product send, so the run must leave them in the queue.
  Fila(100, "ESTOQUE", "1");  // stock rows: not read by the product send, they stay
  Fila(103, "ESTOQUE", "1");
  // The 3 is a store number other than 8, so the row must stay.
  Fila(104, "CADPRO", "1", 3);  // another store's row

  Rodou(TAREFA_PRODUTOS);

  // The twin PR1 is saved after the two products. The stock of all three is then posted, each with
  // its own log line.
  EXPECT_EQ(Passos(TAREFA_PRODUTOS),
            (std::vector<std::string>{"S|0|Produto salvo R1", "S|0|Produto salvo R2",
                                      "S|0|Produto salvo PR1", "S|0|R1 Estoque atualizado",
                                      "S|0|R2 Estoque atualizado", "S|0|PR1 Estoque atualizado"}));
  const auto salvos = plataforma.Chamadas("Salvar");
  ASSERT_EQ(salvos.size(), 3u);
  std::vector<std::string> esperado{"LojaCodigo=4321",
                                    "CodigoInternoProduto=R1",
                                    "CodigoInternoFornecedor=77",
                                    "NomeProduto=CANETA azul",
                                    "TituloProduto=",
                                    "SubTituloProduto=",
                                    "DescricaoProduto=Detalhe 1",
                                    "CaracteristicaProduto=Rápida 1"};
  for (int i = 1; i <= 10; ++i) esperado.push_back("Texto" + std::to_string(i) + "Produto=");
  // The ten numeric fields go as 0.00, in XS form.
  for (int i = 1; i <= 10; ++i) esperado.push_back("Numero" + std::to_string(i) + "Produto=0.00");
  const std::vector<std::string> resto{"CodigoInternoEnquadramento=",
                                       "ModeloProduto=",
                                       "PesoProduto=0.01",
                                       "PesoEmbalagemProduto=0.01",  // 0.004 is 0 at two places
                                       "AlturaProduto=10.50",
                                       "AlturaEmbalagemProduto=11.00",
                                       "LarguraProduto=20.13",
                                       "LarguraEmbalagemProduto=21.00",
                                       "ProfundidadeProduto=30.00",
                                       "ProfundidadeEmbalagemProduto=32.00",
                                       "EntregaProduto=10",
                                       "QuantidadeMaximaPorVenda=999",
                                       "StatusProduto=1",
                                       "TipoProduto=1",
                                       "Presente=2",
                                       "PrecoCheioProduto=19.90",
                                       "PrecoPor=19.90",
                                       "PersonalizacaoExtra=2",
                                       "PersonalizacaoLabel=1",
                                       "ISBN=",
                                       "EAN13=7891",
                                       "YouTubeCode="};
  esperado.insert(esperado.end(), resto.begin(), resto.end());
  // The service takes exactly fifty parameters; a miscounted list fails here before the
  // comparison.
  ASSERT_EQ(esperado.size(), 50u);
  EXPECT_EQ(Partes(salvos[0]), esperado);
  EXPECT_EQ(Parte(salvos[1], "CodigoInternoProduto"), "R2");
  // 1.234 goes as 1.23 and price 2.345 as 2.35; with no open purchase the delivery is 0.
  EXPECT_EQ(Parte(salvos[1], "PesoProduto"), "1.23");
  EXPECT_EQ(Parte(salvos[1], "PrecoPor"), "2.35");
  EXPECT_EQ(Parte(salvos[1], "EntregaProduto"), "0");
  // The twin is the product under "P" + its reference, weights as corrected.
  EXPECT_EQ(Parte(salvos[2], "CodigoInternoProduto"), "PR1");
  EXPECT_EQ(Parte(salvos[2], "PesoProduto"), "0.01");
  EXPECT_EQ(Parte(salvos[2], "EntregaProduto"), "10");
  EXPECT_EQ(Parte(salvos[2], "NomeProduto"), "CANETA azul");

  // Its own reference offers no stock: the twin holds it, rounded to a whole number.
  EXPECT_EQ(Estoques(), (std::vector<std::string>{"CodigoProdutoInterno=R1 QtdEstoque=0",
                                                  "CodigoProdutoInterno=R2 QtdEstoque=4",
                                                  "CodigoProdutoInterno=PR1 QtdEstoque=7"}));
  EXPECT_EQ(Posts("estoque.asmx/Salvar")[0],
            (std::vector<std::string>{"LojaCodigo=4321", "CodigoProdutoInterno=R1", "PartNumber=",
                                      "QtdEstoque=0", "QtdMinima=0", "TipoAlteracao=3"}));
  // The twin's reference row is written by the run under user 'integra', with a timestamp and
  // product 1's store row 81.
  EXPECT_EQ(Referencias(), (std::vector<std::string>{"1|PR1|integra|81|com data"}));
  // The acknowledged CADPRO rows 101 and 102 are gone. Only the stock rows and the other store's
  // row remain.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"100:-", "103:-", "104:-"}));
  // The envelopes are traced, so the secret check above looked at the header.
  EXPECT_NE(Trace().find("clsSoapHeader"), std::string::npos);

  // Again: the reference row is found, none is added.
  Fila(105, "CADPRO", "1");
  // R1 and PR1 are saved again, taking the Salvar count from 3 to 5, while the existing reference
  // row is reused.
  Rodou(TAREFA_PRODUTOS);
  EXPECT_EQ(Referencias(), (std::vector<std::string>{"1|PR1|integra|81|com data"}));
  EXPECT_EQ(plataforma.Chamadas("Salvar").size(), 5u);
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"100:-", "103:-", "104:-"}));
}

TEST_F(RakutenProdutos, ATwinThatCannotBeRecordedStopsTheSendBeforeAnyCall) {
  struct TCaso {
    const char* Nome;
    bool ProdutoNaLoja;
    bool ReferenciaDeOutro;
    const char* Mensagem;
  };
  // In the first case PR1 already belongs to product 2. In the second, product 1 has no store row
  // to attach the reference to. Either way no call is made.
  const TCaso casos[] = {
      {"ref of another product", true, true,
       "Erro ao atualizar tabela de referências no site, Referência do Produto [R1] -> Já existe "
       "a referência [PR1] no produto Código Interno [2]"},
      {"product not on the store", false, false,
       "Erro ao atualizar tabela de referências no site, Referência do Produto [R1] -> A "
       "referência [PR1] de Código Interno [1] não esta habilitada para a loja 8-Rakuten"},
  };
  // Each case runs under a new task id, 200 then 201, so its log and queue row stand apart.
  int tarefa = 200;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    // The tables are emptied, so each case starts with only the rows it creates.
    erp.Exec("delete from CADPRO");
    erp.Exec("delete from PRODUTO_LOJA");
    erp.Exec("delete from CADPRO_REF_LOJA");
    Produto({1, "R1", "CANETA", 7, 1, 1, 1, true},
            c.ProdutoNaLoja ? std::optional<int>(81) : std::nullopt);
    Produto({2, "R2", "LAPIS", 1, 1, 1, 1, false}, 82);
    if (c.ReferenciaDeOutro) Referencia(9, 2, "PR1", 82);
    Fila(tarefa, "CADPRO", "1");
    Tarefa(tarefa, 9);
    Rodar(tarefa);
    const std::vector<std::string> log = Passos(tarefa);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), std::string("N|0|") + FALHA_OPERACAO + c.Mensagem);
    EXPECT_EQ(plataforma.Chamadas("Salvar").size(), 0u);
    EXPECT_EQ(Posts("estoque.asmx/Salvar").size(), 0u);
    EXPECT_EQ(Linhas("select count(*) from CADPRO_REF_LOJA"),
              std::vector<std::string>{c.ReferenciaDeOutro ? "1" : "0"});
    // The case's own queue row stays, since nothing was acknowledged.
    EXPECT_EQ(Linhas("select count(*) from UP_LOJA_VIRTUAL where ID = " + std::to_string(tarefa)),
              std::vector<std::string>{"1"});
    ++tarefa;
  }
}

TEST_F(RakutenProdutos, TheSaveAnswerDecidesTheLineAndTheAcknowledgement) {
  // Codigo 0 is a refusal; only 1 acknowledges; another code is a success kept queued.
  Produto({1, "R1", "A", 1, 1, 1, 1, false}, 81);
  Produto({2, "R2", "B", 1, 1, 1, 1, false}, 82);
  Produto({3, "R3", "C", 1, 1, 1, 1, false}, 83);
  for (int p = 1; p <= 3; ++p) Fila(100 + p, "CADPRO", std::to_string(p));
  plataforma.Roteiro("Salvar", {TRespostaSoap::Retorno(Retorno(0, "Produto recusado")),
                                TRespostaSoap::Retorno(Retorno(1, "Produto salvo")),
                                TRespostaSoap::Retorno(Retorno(2, "Produto em análise"))});
  Rodou(TAREFA_PRODUTOS);
  const std::vector<std::string> log = Passos(TAREFA_PRODUTOS);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3),
            (std::vector<std::string>{"N|0|Produto recusado R1", "S|0|Produto salvo R2",
                                      "S|0|Produto em análise R3"}));
  // Only 102, answered with Codigo 1, leaves the queue. Refused 101 and code-2 103 stay queued.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-", "103:-"}));
}

TEST_F(RakutenProdutos, AFailingSaveEndsTheSendNamingTheProduct) {
  Produto({1, "R1", "A", 1, 1, 1, 1, false}, 81);
  Produto({2, "R2", "B", 1, 1, 1, 1, false}, 82);
  Fila(101, "CADPRO", "1");
  Fila(102, "CADPRO", "2");
  // Only one answer is scripted: a fault for the first save.
  plataforma.Roteiro("Salvar", {TRespostaSoap::Fault("Server", "Servidor indisponível")});
  Rodar(TAREFA_PRODUTOS);
  const std::vector<std::string> log = Passos(TAREFA_PRODUTOS);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(
      log.back().rfind(std::string("N|0|") + FALHA_OPERACAO + "Referência Produto [R1] -> ", 0), 0u)
      << log.back();
  EXPECT_NE(log.back().find("Servidor indisponível"), std::string::npos) << log.back();
  // The fault ends the send after the first call, so R2 is never sent and both queue rows stay.
  EXPECT_EQ(plataforma.Chamadas("Salvar").size(), 1u);
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-", "102:-"}));
  EXPECT_EQ(Expostos(TAREFA_PRODUTOS), "");
}

TEST_F(RakutenProdutos, WrongKeysAreRefusedByTheServiceAndNeverShown) {
  // The stand-in takes only the configured header; the keys the store sent are checked.
  plataforma.Cabecalho({{"A1", "outra-chave-a1-que-nao-esta-configurada"}, {"A2", CHAVE_A2}});
  Produto({1, "R1", "A", 1, 1, 1, 1, false}, 81);
  Fila(101, "CADPRO", "1");
  Rodar(TAREFA_PRODUTOS);
  const std::vector<std::string> log = Passos(TAREFA_PRODUTOS);
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("Acesso negado"), std::string::npos) << log.back();
  EXPECT_EQ(Expostos(TAREFA_PRODUTOS), "");
}

// --- stock (operation 1) -------------------------------------------------------------------

TEST_F(RakutenProdutos, StockRefusalsAreLoggedAndTheirQueueRowsStay) {
  // The reference mixes '&', '+', 'Ç' and a space to exercise form encoding. Product 3 is
  // professional, so a twin PR3 is posted after it.
  Produto({1, "A&B+Ç 1", "A", 2, 1, 1, 1, false}, 81);
  Produto({2, "R2", "B", 5, 1, 1, 1, false}, 82);
  Produto({3, "R3", "C", 6, 1, 1, 1, true}, 83);
  Fila(101, "ESTOQUE", "1");
  Fila(102, "ESTOQUE", "2");
  Fila(103, "ESTOQUE", "3");
  // Four answers in post order: a refusal for the first product, then acceptances for R2, R3 and
  // PR3.
  plataforma.Http().Roteiro("POST", "/estoque.asmx/Salvar",
                            {Formulario(0, "Produto inexistente"),
                             // No Acao: Codigo is the second child now, read by its name.
                             Formulario(1, "Estoque atualizado", false),
                             Formulario(1, "Estoque atualizado"), Formulario(1, "Ok")});
  Rodou(TAREFA_ESTOQUE);
  const auto linhas = LogCompleto(TAREFA_ESTOQUE);
  std::vector<std::string> passos;
  // Drops the run's start and end lines. Lines whose attachment begins with "<?xml" are tagged "
  // +resposta".
  for (const auto& l : linhas)
    if (l[2] != "Inicio" && l[2].rfind("Fim, Duração de ", 0) != 0)
      passos.push_back(l[0] + "|" + l[2] + (l[3].find("<?xml") == 0 ? " +resposta" : ""));
  EXPECT_EQ(passos,
            (std::vector<std::string>{"N|A&B+Ç 1 Produto inexistente +resposta",
                                      "S|R2 Estoque atualizado +resposta",
                                      "S|R3 Estoque atualizado +resposta", "S|PR3 Ok +resposta"}));
  // Only the refused row 101 stays queued.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-"}));
  const auto posts = plataforma.Http().Requisicoes("POST", "/estoque.asmx/Salvar");
  ASSERT_EQ(posts.size(), 4u);
  // Form-encoded UTF-8, with the Part's headers.
  EXPECT_EQ(posts[0].Corpo,
            "LojaCodigo=4321&CodigoProdutoInterno=A%26B%2B%C3%87%201&PartNumber=&QtdEstoque=2&"
            "QtdMinima=0&TipoAlteracao=3");
  EXPECT_EQ(posts[0].Cabecalho("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(posts[0].Cabecalho("Content-Encoding"), "utf-8");
  EXPECT_EQ(posts[0].Cabecalho("Accept"), "utf-8");
  EXPECT_EQ(posts[0].Cabecalho("Connection"), "Keep-Alive");
  // R3 is professional, so it posts 0 and its twin PR3 posts the 6 available.
  EXPECT_EQ(CamposDoFormulario(posts[2].Corpo)[3], "QtdEstoque=0");
  EXPECT_EQ(CamposDoFormulario(posts[3].Corpo)[3], "QtdEstoque=6");
  EXPECT_EQ(Linhas("select P7_REF_LOJA_VIRTUAL from CADPRO_REF_LOJA"),
            std::vector<std::string>{"PR3"});
}

// A stock answer of 30 MiB is cut before the connector masks it: the item's line and its
// attachment keep a bounded first part, neither key (repeated across the cut) shows in the log
// or the trace, and no card element's content in the log.
TEST_F(RakutenProdutos, AHugeStockAnswerIsCutBeforeItIsMasked) {
  Produto({1, "R1", "A", 2, 1, 1, 1, false}, 81);
  Fila(101, "ESTOQUE", "1");
  // Key A1 comes before the cut and is padded with 'x' up to 4096 bytes short of the limit. Copies
  // of key A2 and a card element are then repeated to 4096 bytes past it, so some copies straddle
  // the cut. 'y' fills the rest up to 30 MiB.
  std::string descricao = "Recusado " + std::string(CHAVE_A1) + " ";
  descricao.resize(TEXTO_LIMITE_BYTES - 4096, 'x');
  while (descricao.size() < TEXTO_LIMITE_BYTES + 4096)
    descricao += std::string(CHAVE_A2) + "<Cartao>4111111111111111</Cartao>|";
  descricao.resize(30 * 1024 * 1024, 'y');
  plataforma.Http().Roteiro("POST", "/estoque.asmx/Salvar", {Formulario(0, descricao)});
  Rodou(TAREFA_ESTOQUE);
  bool achou = false;
  for (const auto& l : LogCompleto(TAREFA_ESTOQUE)) {
    // Column 2 may hold at most 16000 bytes, and column 3 at most the text limit; neither may
    // carry the card digits.
    EXPECT_LE(l[2].size(), 4u * 4000);
    EXPECT_LE(l[3].size(), TEXTO_LIMITE_BYTES);
    EXPECT_EQ(l[2].find("4111111111111111"), std::string::npos);
    EXPECT_EQ(l[3].find("4111111111111111"), std::string::npos);
    // The refused line starts with the masked key A1 and then the padding, so the mask was applied
    // to the cut text.
    if (l[0] == "N" && l[2].rfind("R1 Recusado *** xxx", 0) == 0) {
      achou = true;
      EXPECT_EQ(l[3].rfind("<?xml", 0), 0u);
    }
  }
  EXPECT_TRUE(achou);
  EXPECT_LE(Trace().size(), 8 * TEXTO_LIMITE_BYTES);
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-"}));
}

TEST_F(RakutenProdutos, AStockAnswerThatIsNoXmlEndsTheSendNamingTheProduct) {
  struct TCaso {
    const char* Nome;
    TRespostaPlataforma Resposta;
    const char* Motivo;
  };
  TRespostaPlataforma html;
  html.Corpo = "<html><body>Erro</body></html>";
  html.TipoConteudo = "text/html";
  TRespostaPlataforma quebrado;
  quebrado.Corpo = "<?xml version=\"1.0\"?><clsRetorno><Codigo>1</Cod";
  // Three failing answers: HTML, XML that breaks off, and status 500. Each must end the send after
  // its first post.
  const TCaso casos[] = {
      {"no <?xml", html, "não contém um documento XML"},
      {"broken XML", quebrado, "não é um XML válido"},
      {"status 500", TRespostaPlataforma::Erro500(), "500"},
  };
  // R1's 2.5 must appear unrounded in the error text as "qtd [2.5]".
  Produto({1, "R1", "A", 2.5, 1, 1, 1, false}, 81);
  Produto({2, "R2", "B", 1, 1, 1, 1, false}, 82);
  int tarefa = 300;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    // Row tarefa + 50 queues R2, which must never be posted once R1 fails.
    Fila(tarefa, "ESTOQUE", "1");
    Fila(tarefa + 50, "ESTOQUE", "2");
    Tarefa(tarefa, 1);
    plataforma.Http().LimparRequisicoes();
    plataforma.Http().Roteiro("POST", "/estoque.asmx/Salvar", {c.Resposta});
    Rodar(tarefa);
    const std::vector<std::string> log = Passos(tarefa);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(
        log.back().rfind(std::string("N|0|") + FALHA_OPERACAO +
                             "Erro ao enviar estoque, Referência de produto [R1] qtd [2.5] -> ",
                         0),
        0u)
        << log.back();
    EXPECT_NE(log.back().find(c.Motivo), std::string::npos) << log.back();
    EXPECT_EQ(plataforma.Http().Requisicoes("POST", "/estoque.asmx/Salvar").size(), 1u);
    // Clears the queue, so the next case's task finds only its own rows.
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    ++tarefa;
  }
}

// --- in process ----------------------------------------------------------------------------

class RakutenConector : public TRakutenFixture {};

TEST_F(RakutenConector, TheFormAnswerIsReadByNameAndByPositionOnlyWithoutNames) {
  struct TCaso {
    const char* Nome;
    std::string Resposta;
    bool OK;
    const char* Mensagem;
  };
  // Text before "<?xml" is skipped. Codigo 1 is OK, while 0 and 2 are not. Without an Acao
  // element, Codigo is still found by name. With no known names, the third child's trimmed " 1 "
  // is the code and the fourth child the message.
  const TCaso casos[] = {
      {"success", "HTTP lixo antes " + RespostaFormulario(1, "Salvo"), true, "Salvo"},
      {"refusal", RespostaFormulario(0, "Recusado"), false, "Recusado"},
      {"refusal without Acao", RespostaFormulario(0, "Sem acao"), false, "Sem acao"},
      {"success without Acao", RespostaFormulario(1, "Sem acao", false), true, "Sem acao"},
      {"code 2", RespostaFormulario(2, "Outro"), false, "Outro"},
      {"no names", "<?xml version=\"1.0\"?><r><a>x</a><b>y</b><c> 1 </c><d>Por posição</d></r>",
       true, "Por posição"},
      {"accents in UTF-8", RespostaFormulario(1, "Operação concluída"), true, "Operação concluída"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    const TLvRakuten::TResposta r = TLvRakuten::TrataResposta(c.Resposta);
    EXPECT_EQ(r.OK, c.OK);
    EXPECT_EQ(r.Mensagem, c.Mensagem);
  }
  // Each of these throws: an empty text, text without XML, mismatched tags, a DOCTYPE with an
  // entity, and too few children for the positional read.
  for (const char* ruim : {"", "sem xml", "<?xml version=\"1.0\"?><r><Codigo>1</r>",
                           "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>",
                           "<?xml version=\"1.0\"?><r><x/></r>"}) {
    SCOPED_TRACE(ruim);
    EXPECT_THROW(TLvRakuten::TrataResposta(ruim), Exception);
  }
}

TEST_F(RakutenConector, DeliveryForecastAndDecimalsAsTheServiceTakesThem) {
  // The digits of the text form the number: "Previsao 05/03/2026" gives 05032026, that is 5032026.
  // A text without digits gives 0.
  const std::pair<const char*, int> entregas[] = {
      {"10 dias", 10}, {"", 0}, {"sem previsão", 0}, {"Previsao 05/03/2026", 5032026}};
  for (const auto& [texto, dias] : entregas) EXPECT_EQ(TLvRakuten::EntregaProduto(texto), dias);
  // Eleven nines exceed the int range, so the conversion throws rather than wrapping.
  EXPECT_THROW(TLvRakuten::EntregaProduto("99999999999 dias"), Exception);
  const std::pair<double, const char*> decimais[] = {
      {0, "0.00"}, {2.345, "2.35"}, {1234.5, "1234.50"}, {-0.004, "0.00"}, {0.01, "0.01"}};
  for (const auto& [valor, texto] : decimais) EXPECT_EQ(TLvRakuten::DoubleToXS(valor), texto);
}

TEST_F(RakutenConector, TheParametersAreReadAndABadStoreNumberFailsTheConstruction) {
  const auto c = Conector();
  // The address comes from the store's wsdl parameter, and 4321 from Numero_Loja.
  EXPECT_EQ(c->WSDL(), plataforma.Endereco());
  EXPECT_EQ(c->NumeroLoja(), 4321);

  ICommandPtr cmd = lojaConn->CreateCommand();
  // A store number that is not an integer makes Conector() throw while building the connector.
  cmd->SetCommandText("update PARAMETROS_LOJAS set PARVALUE = 'x' where PARNAME = 'Numero_Loja'");
  cmd->ExecuteCommand();
  try {
    Conector();
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Parâmetro NUMERO_LOJA da loja 8-Rakuten: 'x' não é um valor inteiro "
                           "válido");
  }
}

TEST_F(RakutenConector, AnHttpsAddressPostsTheStockOverHttps) {
  // The client must trust the test CA to reach the TLS server; the empty path set afterwards
  // clears it for later tests.
  THttpClient::SetDefaultCAFile(TTestPki::Get().CAFile);
  TTestHttpServer tls(TTestPki::Get().ServerCertFile, TTestPki::Get().ServerKeyFile);
  tls.Script("POST", "/loja/estoque.asmx/Salvar",
             TScriptedAnswer(200, RespostaFormulario(1, "Ok"), "text/xml"));
  ICommandPtr cmd = lojaConn->CreateCommand();
  cmd->SetCommandText("update PARAMETROS_LOJAS set PARVALUE = :W where PARNAME = 'wsdl'");
  // The stock post path is appended to this base, as "/loja/estoque.asmx/Salvar".
  cmd->SetParam("W", tls.BaseUrl() + "/loja/");
  cmd->ExecuteCommand();
  const auto c = Conector();
  Tarefa(10, 1);
  TList<TProduto> lista;
  lista.push_back(std::make_unique<TProduto>());
  lista[0]->SetProRef("R1");
  lista[0]->SetProDisp(3);
  // One product, R1 with 3 available, posted through the connector under task 10.
  c->AtualizarEstoque(lista, 10);
  THttpClient::SetDefaultCAFile("");
  const auto recebidas = tls.Requests();
  ASSERT_EQ(recebidas.size(), 1u);
  EXPECT_EQ(recebidas[0].Path, "/loja/estoque.asmx/Salvar");
  EXPECT_EQ(Log(10), std::vector<std::string>{"S|0|R1 Ok"});
}

}  // namespace
