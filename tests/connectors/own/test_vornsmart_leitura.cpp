// The product and stock tasks of store 10 run in this process against the real Firebird
// test server and the platform stand-in, while a second connection queues an item (with its
// batches) at the moment between the send's side reads and its queue read.

#include <functional>
#include <string>
#include <vector>

#include "operations/uLeituraProdutos.h"
#include "tasks/uTarefa.h"
#include "uVORNSmartFixture.h"

namespace {

constexpr const char* CaminhoProduto = "/api/v2/produto/createorupdate";
constexpr const char* CaminhoEstoque = "/api/v2/produto/atualizarestoque2";

// Sets the between-reads hook for one scope.
class TGancho {
public:
  explicit TGancho(std::function<void()> pGancho) {
    DefinirGanchoEntreLeituras(std::move(pGancho));
  }
  ~TGancho() { DefinirGanchoEntreLeituras({}); }
  TGancho(const TGancho&) = delete;
  TGancho& operator=(const TGancho&) = delete;
};

// Product 1 queued with its batches; product 2 known to the ERP and the store, not queued.
class VORNSmartLeitura : public TVORNSmartFixture {
protected:
  void SetUp() override {
    TVORNSmartFixture::SetUp();
    erp.Exec("insert into CADFAB (FABCOD, FABNOME, C1_LOJA_ID) values (1, 'ACME', 'F-1')");
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, B9_LOJA_ID_STRING, NOTVENDA, B9_GRUWEB) "
             "values (1, 'Papelaria', 'G-71', 'N', 1)");
    erp.Exec("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_SUBWEB) values (1, 3, 'Canetas', 1)");
    for (int p = 1; p <= 2; ++p) {
      const std::string c = std::to_string(p);
      erp.Exec("insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROUNI, "
               "PRODISP, PROATU, PROTAB1, PROFAB, PROGRU, PROSUB, BLOQVEN, B8_QTD_AGUARDA) "
               "values (" +
               c + ", 'Produto " + c + "', 'N', 1, 'R" + c +
               "', 'UN', 1, 1, 2.5, 1, 1, 3, 'N', 0)");
      erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING) "
               "values (" +
               c + ", 10, 'P-" + c + "')");
    }
    Lote("VW_PROLOTE_FILIAL", 1, "A", 5);
    Lote("PROLOTE", 1, "A", 5);
    Lote("PROLOTE", 1, "B", 2);
    Parametro(1, 9, "TABELA", "1");
    Tarefa(61, 1);
  }

  void Lote(const char* pTabela, int pProduto, const char* pLote, double pQtde) {
    erp.Exec(std::string("insert into ") + pTabela +
             " (PROCOD, LOTE, QTDE, DTVALID, QTDVOL, LOTEBLOQ) values (" +
             std::to_string(pProduto) + ", '" + pLote + "', " + std::to_string(pQtde) +
             ", '2027-03-09', 1, 'N')");
  }

  // What the ERP's own writer does when product 2 changes: its batches and its queue row in
  // one transaction of another connection, committed.
  void FilaProduto2(const char* pTabelaLotes, const char* pFila, int pId) {
    auto outra = erp.Connect();
    RunInTransaction(*outra, [&] {
      for (const auto& [lote, qtde] : {std::pair{"C", 4}, std::pair{"D", 3}}) {
        ICommandPtr cmd = outra->CreateCommand();
        cmd->SetCommandText(std::string("insert into ") + pTabelaLotes +
                            " (PROCOD, LOTE, QTDE, DTVALID, QTDVOL, LOTEBLOQ) values (2, :L, :Q, "
                            "'2027-05-01', 1, 'N')");
        cmd->SetParam("L", lote);
        cmd->SetParam("Q", qtde);
        cmd->ExecuteCommand();
      }
      ICommandPtr fila = outra->CreateCommand();
      fila->SetCommandText("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) "
                           "values (:ID, :T, 'A', '2', 10)");
      fila->SetParam("ID", pId);
      fila->SetParam("T", pFila);
      fila->ExecuteCommand();
    });
  }

  bool RodarAqui(int pTarefa) {
    TTarefa tarefa(lojaConn.get(), erpConn.get());
    EXPECT_TRUE(tarefa.Load(pTarefa));
    tarefa.Executar();
    return tarefa.ULtimaOK;
  }

  // The bodies the platform received for product pProCod on pCaminho.
  std::vector<TJSONValue> Enviados(const char* pCaminho, int pProCod) {
    std::vector<TJSONValue> corpos;
    for (const auto& r : plataforma.Requisicoes("POST", pCaminho)) {
      TJSONValue j = Json(r.Corpo);
      const std::string codigo = j.contains("erpCodigo") ? j["erpCodigo"].get<std::string>()
                                                         : j["ERPCodigo"].get<std::string>();
      if (codigo == std::to_string(pProCod)) corpos.push_back(std::move(j));
    }
    return corpos;
  }
};

// Batch source 2: the product's stock is the sum of its batches. Product 2, queued between
// the reads with batches of 7, is left queued by that run and sent whole by the next.
TEST_F(VORNSmartLeitura, AProductQueuedBetweenTheReadsIsSentWholeOrLeftQueued) {
  Parametro(2, 1, "ORIGEM_LOTE", "2");
  Fila(11, "CADPRO", "1");
  {
    const TGancho gancho([&] { FilaProduto2("VW_PROLOTE_FILIAL", "CADPRO", 12); });
    EXPECT_TRUE(RodarAqui(50));
  }
  const auto produto1 = Enviados(CaminhoProduto, 1);
  ASSERT_EQ(produto1.size(), 1u);
  EXPECT_EQ(produto1[0]["saldoEmEstoque"], "5.000000");
  EXPECT_TRUE(Enviados(CaminhoProduto, 2).empty()) << "sent from an incomplete read";
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"12:-"}));

  plataforma.LimparRequisicoes();
  EXPECT_TRUE(RodarAqui(50));
  const auto produto2 = Enviados(CaminhoProduto, 2);
  ASSERT_EQ(produto2.size(), 1u);
  EXPECT_EQ(produto2[0]["saldoEmEstoque"], "7.000000");
  EXPECT_TRUE(FilaRestante().empty());
}

// Batch source 1: product 2's stock row and its two batches, queued between the reads, go
// out together in the next run, never without "lotes".
TEST_F(VORNSmartLeitura, AStockItemQueuedBetweenTheReadsIsSentWithItsBatchesOrLeftQueued) {
  Fila(13, "ESTOQUE", "1");
  {
    const TGancho gancho([&] { FilaProduto2("PROLOTE", "ESTOQUE", 14); });
    EXPECT_TRUE(RodarAqui(61));
  }
  const auto produto1 = Enviados(CaminhoEstoque, 1);
  ASSERT_EQ(produto1.size(), 1u);
  EXPECT_EQ(produto1[0]["lotes"].size(), 2u);
  EXPECT_TRUE(Enviados(CaminhoEstoque, 2).empty()) << "sent from an incomplete read";
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"14:-"}));

  plataforma.LimparRequisicoes();
  EXPECT_TRUE(RodarAqui(61));
  const auto produto2 = Enviados(CaminhoEstoque, 2);
  ASSERT_EQ(produto2.size(), 1u);
  ASSERT_TRUE(produto2[0].contains("lotes"));
  std::vector<std::string> lotes;
  for (const auto& l : produto2[0]["lotes"])
    lotes.push_back(l["lote"].get<std::string>() + ":" + l["Quantidade"].get<std::string>());
  EXPECT_EQ(lotes, (std::vector<std::string>{"C:4", "D:3"}));
  EXPECT_TRUE(FilaRestante().empty());
}

// The product send reads only the batch columns it uses: an ERP whose batch view has
// nothing but PROCOD, LOTE and QTDE still sends, its stock from the batches.
TEST_F(VORNSmartLeitura, TheProductSendNeedsOnlyTheBatchColumnsItUses) {
  erp.Exec("drop table VW_PROLOTE_FILIAL");
  erp.Exec("create table VW_PROLOTE_FILIAL (PROCOD integer, LOTE varchar(30), QTDE double "
           "precision)");
  erp.Exec("insert into VW_PROLOTE_FILIAL values (1, 'A', 2.5)");
  erp.Exec("insert into VW_PROLOTE_FILIAL values (1, 'B', 1)");
  Parametro(2, 1, "ORIGEM_LOTE", "2");
  Fila(11, "CADPRO", "1");
  EXPECT_TRUE(RodarAqui(50));
  const auto produto1 = Enviados(CaminhoProduto, 1);
  ASSERT_EQ(produto1.size(), 1u);
  EXPECT_EQ(produto1[0]["saldoEmEstoque"], "3.500000");
  EXPECT_TRUE(FilaRestante().empty());
}

}  // namespace
