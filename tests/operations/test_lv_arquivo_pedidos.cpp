// The file-fed store connector the order-import runs and the worker process are built on:
// orders from pedidos.json, calls journaled to diario.jsonl, faults from falhas.json; and
// the synthetic orders written for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uVariant.h"
#include "data/uDBCommand.h"
#include "model/uPedido.h"
#include "model/uVORNClienteContato.h"
#include "support/uLvArquivoPedidos.h"
#include "support/uPedidosSinteticos.h"
#include "tasks/uRegistrosTarefa.h"
#include "tasks/uTarefa.h"
#include "uOperacaoFixture.h"

namespace {

namespace fs = std::filesystem;

using TArgs = std::vector<std::string>;

// Fixture giving each test its own folder and a connector for store 5 on it. The folder name joins
// the process id and the test name, so concurrent processes and tests never share files.
class ArquivoPedidos : public ::testing::Test {
protected:
  void SetUp() override {
    pasta = fs::temp_directory_path() /
            ("lv_arquivo_pedidos_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing first removes whatever an interrupted earlier run of the same test left behind.
    // Otherwise old pedidos.json or diario.jsonl contents would leak into the new test.
    fs::remove_all(pasta);
    fs::create_directories(pasta);
    // The connector is opened only after the folder exists, so it always points at the fresh,
    // empty folder.
    Reabrir();
  }
  void TearDown() override { fs::remove_all(pasta); }

  // Truncates and writes the bytes exactly as given. Binary mode keeps newlines untranslated,
  // which the journal tests depend on.
  void Gravar(const char* pArquivo, const std::string& pConteudo) const {
    std::ofstream(pasta / pArquivo, std::ios::binary) << pConteudo;
  }
  // Appends without adding a newline, so a test can leave a line deliberately unfinished.
  void Acrescentar(const char* pArquivo, const std::string& pConteudo) const {
    std::ofstream(pasta / pArquivo, std::ios::binary | std::ios::app) << pConteudo;
  }
  std::string Conteudo(const char* pArquivo) const {
    std::ifstream in(pasta / pArquivo, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Reads the journal straight from the folder through the static reader, independently of the
  // fixture's connector.
  std::vector<TLinhaDiario> Diario() const { return TLvArquivoPedidos::LerDiario(pasta.string()); }

  // The NumSite of each order offered, in file order.
  std::vector<int64_t> Oferecidos() {
    // getPedidos is called afresh each time, so the result reflects the orders file and journal as
    // they stand now.
    std::vector<int64_t> nums;
    const auto pedidos = lv->getPedidos(1);
    for (const auto& p : *pedidos) nums.push_back(p->NumSite);
    return nums;
  }

  // The message a call raises; a call that does not raise fails the test.
  static std::string Erro(const std::function<void()>& pChamada) {
    try {
      pChamada();
    } catch (const Exception& e) {
      return e.Message();
    }
    ADD_FAILURE() << "nothing raised";
    return "";
  }

  // A new connector on the folder, as the next worker process makes.
  void Reabrir() { lv = std::make_unique<TLvArquivoPedidos>(5, pasta.string()); }

  fs::path pasta;
  std::unique_ptr<TLvArquivoPedidos> lv;
};

// The first order sets every supported key, nested lists included. The second has only a customer
// name and the third has nothing but NumSite, to show the defaults.
TEST_F(ArquivoPedidos, OrderFieldsArriveInTheEntities) {
  Gravar(TLvArquivoPedidos::ArquivoPedidos, R"([
    {"NumSite": 9000000001, "PedNum": 12, "NumeroDoPedidoNaLoja": "W-1", "PrefixoLoja": "@",
     "Data": "2024-03-15 10:30:00", "DataEnvio": "16/03/2024", "ValorFrete": 12.5,
     "PedidoDeBrinde": true, "TXT8": "último", "FormaPagamento": "boleto",
     "Cliente": {"Nome": "Ana Souza", "CPF": "111.222.333-44", "Cep": "88101-000",
                 "Email": "ana@loja.com", "UF": "SC", "CARCOD": 3, "A5_PROFISSIONAL": true,
                 "ListaDeContatos": [
                   {"X5_CONTATO": "Bia", "X5_TELEFONE": "4899", "X5_EMAIL": "bia@x.com"},
                   {"X5_CONTATO": "Caio"}]},
     "Itens": [
       {"ProCod": 77, "ProRef": "REF-77", "Peso": 0.25, "PREF": "P77", "QTD": 3,
        "ValorUnitario": 9.9, "ValorDesconto": 1.5, "B6_QTD_BONIFICADA": 1,
        "Lotes": [{"ProCod": 77, "Lote": "L1", "QTDE": 2, "Validade": "2025-12-31"},
                  {"Lote": "L2", "QTDE": 1, "Fabricacao": "01/06/2024"}]},
       {"ProCod": 78, "QTD": 1}],
     "Parcelas": [{"PARCELA": 1, "DIAS": 30, "PERCENT": 50},
                  {"PARCELA": 2, "DIAS": 60, "PERCENT": 50}],
     "ParcelasNaLoja": [{"FU_VALOR_PARCELA": 45.7, "FU_DT_VCTO": "2024-04-15"}]},
    {"NumSite": 2, "Cliente": {"Nome": "Sem Nada"}},
    {"NumSite": 3}
  ])");
  const auto pedidos = lv->getPedidos(1);
  ASSERT_EQ(pedidos->size(), 3u);

  const TPedido& p = *(*pedidos)[0];
  // 9000000001 is above the int32 maximum, so a 32-bit read would fail or wrap.
  EXPECT_EQ(p.NumSite, 9000000001) << "NumSite is 64-bit";
  EXPECT_EQ(p.PedNum, 12);
  EXPECT_EQ(p.NumeroDoPedidoNaLoja, "W-1");
  EXPECT_EQ(p.PrefixoLoja, "@");
  EXPECT_EQ(p.Data, EncodeDateTime({2024, 3, 15, 10, 30}));
  // DataEnvio is given as dd/mm/yyyy while Data uses ISO form; both formats are accepted.
  EXPECT_EQ(p.DataEnvio, EncodeDate(2024, 3, 16));
  EXPECT_DOUBLE_EQ(p.ValorFrete, 12.5);
  EXPECT_TRUE(p.PedidoDeBrinde);
  EXPECT_FALSE(p.PedidoDeAmostra);
  EXPECT_EQ(p.TXT8, "último");
  EXPECT_EQ(p.FormaPagamento, "boleto");

  ASSERT_NE(p.Cliente, nullptr);
  const TCliente& c = *p.Cliente;
  EXPECT_EQ(c.Nome, "ANA SOUZA") << "through the setter, which upper-cases";
  // Punctuation is stripped: "111.222.333-44" is stored as "11122233344", and "88101-000" as
  // "88101000".
  EXPECT_EQ(c.CPF, "11122233344");
  EXPECT_EQ(c.Cep, "88101000");
  EXPECT_EQ(c.Email, "ana@loja.com");
  EXPECT_EQ(c.UF, "SC");
  EXPECT_EQ(c.CARCOD, 3);
  EXPECT_TRUE(c.A5_PROFISSIONAL);
  ASSERT_EQ(c.ListaDeContatos->Count(), 2u);
  EXPECT_EQ((*c.ListaDeContatos)[0]->X5_CONTATO, "Bia");
  EXPECT_EQ((*c.ListaDeContatos)[0]->X5_TELEFONE, "4899");
  EXPECT_EQ((*c.ListaDeContatos)[0]->X5_EMAIL, "bia@x.com");
  EXPECT_EQ((*c.ListaDeContatos)[1]->X5_CONTATO, "Caio");
  // A contact without X5_EMAIL keeps the value a newly built contact starts with.
  EXPECT_EQ((*c.ListaDeContatos)[1]->X5_EMAIL, TVORNClienteContato().X5_EMAIL);

  ASSERT_EQ(p.Itens->Count(), 2u);
  const TItemPedido& item = *(*p.Itens)[0];
  EXPECT_EQ(item.Produto->ProCod, 77);
  EXPECT_EQ(item.Produto->ProRef, "REF-77");
  EXPECT_DOUBLE_EQ(item.Produto->Peso, 0.25);
  EXPECT_EQ(item.PREF, "P77");
  EXPECT_DOUBLE_EQ(item.QTD, 3);
  EXPECT_DOUBLE_EQ(item.ValorUnitario, 9.9);
  EXPECT_DOUBLE_EQ(item.ValorDesconto, 1.5);
  EXPECT_DOUBLE_EQ(item.B6_QTD_BONIFICADA, 1);
  ASSERT_EQ(item.Lotes->size(), 2u);
  EXPECT_EQ((*item.Lotes)[0].ProCod, 77);
  EXPECT_EQ((*item.Lotes)[0].Lote, "L1");
  EXPECT_DOUBLE_EQ((*item.Lotes)[0].QTDE, 2);
  EXPECT_EQ((*item.Lotes)[0].Validade, EncodeDate(2025, 12, 31));
  // A batch with no Fabricacao key leaves that date empty rather than zero-filled.
  EXPECT_TRUE((*item.Lotes)[0].Fabricacao.IsEmpty());
  EXPECT_EQ((*item.Lotes)[1].Fabricacao, EncodeDate(2024, 6, 1));
  EXPECT_EQ((*p.Itens)[1]->Produto->ProCod, 78);
  // An item with no Lotes key still gets an empty batch list, never a null one.
  EXPECT_TRUE((*p.Itens)[1]->Lotes->empty());

  ASSERT_EQ(p.Parcelas->Count(), 2u);
  EXPECT_EQ((*p.Parcelas)[1]->PARCELA, 2);
  EXPECT_EQ((*p.Parcelas)[1]->DIAS, 60);
  EXPECT_DOUBLE_EQ((*p.Parcelas)[1]->PERCENT, 50);
  ASSERT_EQ(p.ParcelasNaLoja->Count(), 1u);
  EXPECT_DOUBLE_EQ((*p.ParcelasNaLoja)[0]->FU_VALOR_PARCELA, 45.7);
  EXPECT_EQ((*p.ParcelasNaLoja)[0]->FU_DT_VCTO, EncodeDate(2024, 4, 15));

  // Absent keys leave what the entities start with.
  const TPedido& semCampos = *(*pedidos)[1];
  // Default-constructed entities are the reference for what absent keys must leave untouched.
  const TPedido novo;
  const TCliente novoCliente;
  EXPECT_EQ(semCampos.Email, novo.Email);
  EXPECT_TRUE(semCampos.Data.IsEmpty());
  EXPECT_EQ(semCampos.PedNum, 0);
  EXPECT_EQ(semCampos.NumeroDoPedidoNaLoja, "");
  EXPECT_TRUE(semCampos.Itens->Items.empty());
  EXPECT_TRUE(semCampos.Parcelas->Items.empty());
  ASSERT_NE(semCampos.Cliente, nullptr);
  EXPECT_EQ(semCampos.Cliente->Nome, "SEM NADA");
  EXPECT_EQ(semCampos.Cliente->Endereco, novoCliente.Endereco);
  EXPECT_EQ(semCampos.Cliente->UF, novoCliente.UF);
  EXPECT_EQ(semCampos.Cliente->CPF, novoCliente.CPF);
  EXPECT_EQ(semCampos.Cliente->ListaDeContatos->Count(), 0u);

  EXPECT_EQ((*pedidos)[2]->Cliente, nullptr) << "no Cliente key is an order without a customer";
}

TEST_F(ArquivoPedidos, AMissingOrderFileIsAnEmptyList) {
  // A missing file gives a non-null empty list, the same as an explicit "[]".
  const auto pedidos = lv->getPedidos(1);
  ASSERT_NE(pedidos, nullptr);
  EXPECT_TRUE(pedidos->empty());
  Gravar(TLvArquivoPedidos::ArquivoPedidos, "[]");
  EXPECT_TRUE(lv->getPedidos(1)->empty());
}

// Each message must carry the full file path and the fragments that locate the fault: the 1-based
// order index, the item index and the field name.
TEST_F(ArquivoPedidos, AnOrderFileThatDoesNotParseRaisesNamingTheFile) {
  struct TCaso {
    const char* Nome;
    const char* Conteudo;
    std::vector<std::string> Trechos;
  };
  const TCaso casos[] = {
      {"invalid JSON", R"([{"NumSite": 1,)", {"não é um JSON válido"}},
      {"empty file", "", {"não é um JSON válido"}},
      {"an object, not a list", R"({"NumSite": 1})", {"deve ser uma lista de pedidos"}},
      {"an entry not an object", R"([{"NumSite": 1}, 7])", {"pedido 2", "o pedido"}},
      {"a field of the wrong type", R"([{"NumSite": "um"}])", {"pedido 1", "campo NumSite"}},
      {"a date that is no date", R"([{"Data": "ontem"}])", {"pedido 1", "campo Data"}},
      {"an item field",
       R"([{"Itens": [{"QTD": 1}, {"QTD": "dois"}]}])",
       {"pedido 1", "item 2", "campo QTD"}},
      {"a list key that is no list",
       R"([{"Parcelas": {"PARCELA": 1}}])",
       {"campo Parcelas deve ser uma lista"}},
      {"a customer that is no object",
       R"([{"Cliente": "Ana"}])",
       {"Cliente: Cliente deve ser um objeto"}},
  };
  const std::string arquivo = (pasta / TLvArquivoPedidos::ArquivoPedidos).string();
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    Gravar(TLvArquivoPedidos::ArquivoPedidos, c.Conteudo);
    // The result is discarded; only the exception matters here.
    const std::string erro = Erro([&] { lv->getPedidos(1); });
    EXPECT_NE(erro.find(arquivo), std::string::npos) << erro;
    for (const std::string& t : c.Trechos) EXPECT_NE(erro.find(t), std::string::npos) << erro;
  }
}

TEST_F(ArquivoPedidos, CallsAreJournaledOneLineEachAndReadBackInOrder) {
  EXPECT_TRUE(Diario().empty()) << "no journal yet";
  // The comment contains a newline and quotes, yet it must still occupy one journal line. The
  // three calls therefore produce exactly three newline characters, and the text reads back
  // unchanged.
  lv->MudarSituacaoPedido(9000000001, "ERRO", "sem estoque\nlinha 2 \"entre aspas\"");
  lv->DeParaCliente(42, "C-9");
  lv->MudarSituacaoPedido(7003, "OK", "");

  const std::string texto = Conteudo(TLvArquivoPedidos::ArquivoDiario);
  // A count of 3 also shows that no call writes a blank or extra line.
  EXPECT_EQ(std::count(texto.begin(), texto.end(), '\n'), 3) << texto;
  EXPECT_EQ(texto.back(), '\n');

  // Read back as a test reads the journal of a worker process.
  const std::vector<TLinhaDiario> diario = Diario();
  ASSERT_EQ(diario.size(), 3u);
  EXPECT_EQ(diario[0].Metodo, "MudarSituacaoPedido");
  EXPECT_EQ(diario[0].Argumentos,
            (TArgs{"9000000001", "ERRO", "sem estoque\nlinha 2 \"entre aspas\""}));
  EXPECT_EQ(diario[1].Metodo, "DeParaCliente");
  EXPECT_EQ(diario[1].Argumentos, (TArgs{"42", "C-9"}));
  EXPECT_EQ(diario[2].Metodo, "MudarSituacaoPedido");
  EXPECT_EQ(diario[2].Argumentos, (TArgs{"7003", "OK", ""}));
}

// Only MudarSituacaoPedido removes an order from the offered list, whatever status it reports.
// Because the settlement is read back from the journal, it still holds after Reabrir.
TEST_F(ArquivoPedidos, AReportedOrderIsNotOfferedAgain) {
  Gravar(TLvArquivoPedidos::ArquivoPedidos,
         R"([{"NumSite": 7001}, {"NumSite": 7002}, {"NumSite": 7003}])");
  EXPECT_EQ(Oferecidos(), (std::vector<int64_t>{7001, 7002, 7003}));

  lv->MudarSituacaoPedido(7002, "ERRO", "");
  lv->DeParaCliente(7001, "7001");  // only a status report settles an order
  EXPECT_EQ(Oferecidos(), (std::vector<int64_t>{7001, 7003}));

  // A later run on the same folder.
  Reabrir();
  lv->MudarSituacaoPedido(7003, "OK", "");
  // 7002 was settled by the earlier connector and 7003 by the new one; only 7001 remains.
  EXPECT_EQ(Oferecidos(), (std::vector<int64_t>{7001}));
}

// Two torn tails are tried: one cut mid-key, and one whole JSON object that lacks its newline.
// Both count as unwritten, because a line is complete only with its newline.
TEST_F(ArquivoPedidos, ATornLastLineIsLeftOutAndABadLineElsewhereRaises) {
  // A process killed halfway through writing its line; a line is whole with its newline.
  const char* partidas[] = {
      R"({"metodo": "MudarSituacaoPedido", "pNumSite": 7002, "Nov)",
      R"({"metodo": "MudarSituacaoPedido", "pNumSite": 7002, "NovaSituacao": "OK", "Comentario": ""})",
  };
  Gravar(TLvArquivoPedidos::ArquivoPedidos, R"([{"NumSite": 7001}, {"NumSite": 7002}])");
  for (const char* partida : partidas) {
    SCOPED_TRACE(partida);
    // Each round starts with no journal, so the counts below cover this round only.
    fs::remove(pasta / TLvArquivoPedidos::ArquivoDiario);
    lv->MudarSituacaoPedido(7001, "OK", "");
    Acrescentar(TLvArquivoPedidos::ArquivoDiario, partida);
    // Only the 7001 report reads back; the appended tail is not a line.
    ASSERT_EQ(Diario().size(), 1u);
    EXPECT_EQ(Oferecidos(), (std::vector<int64_t>{7002})) << "the torn report did not happen";

    // The next call after the torn line is not lost with it.
    lv->DeParaCliente(8, "X8");
    // A call made after the torn text must read back as its own second line, with its arguments
    // intact.
    const std::vector<TLinhaDiario> diario = Diario();
    ASSERT_EQ(diario.size(), 2u);
    EXPECT_EQ(diario[1].Metodo, "DeParaCliente");
    EXPECT_EQ(diario[1].Argumentos, (TArgs{"8", "X8"}));
  }

  const std::string arquivo = (pasta / TLvArquivoPedidos::ArquivoDiario).string();
  Acrescentar(TLvArquivoPedidos::ArquivoDiario, "isto não é JSON\n");
  lv->MudarSituacaoPedido(7002, "OK", "");
  const std::string erro = Erro([&] { Diario(); });
  EXPECT_NE(erro.find(arquivo), std::string::npos) << erro;
  EXPECT_NE(erro.find("linha 3"), std::string::npos) << erro;
  // getPedidos fails on the same journal instead of skipping it. This stops it from offering
  // settled orders again.
  EXPECT_NE(Erro([&] { lv->getPedidos(1); }).find(arquivo), std::string::npos)
      << "an unreadable journal must not offer orders again";
}

// falhas.json maps a method name to a message. The scripted method throws that message verbatim
// and writes no journal line, while the other methods keep working.
TEST_F(ArquivoPedidos, AScriptedMethodThrowsItsMessageAndJournalsNothing) {
  struct TCaso {
    const char* Metodo;
    std::function<void(TLvArquivoPedidos&)> Chamada;
  };
  const TCaso casos[] = {
      {"getPedidos", [](TLvArquivoPedidos& l) { l.getPedidos(1); }},
      {"MudarSituacaoPedido",
       [](TLvArquivoPedidos& l) { l.MudarSituacaoPedido(7001, "ERRO", "falhou"); }},
      {"DeParaCliente", [](TLvArquivoPedidos& l) { l.DeParaCliente(3, "C3"); }},
  };
  Gravar(TLvArquivoPedidos::ArquivoPedidos, R"([{"NumSite": 7001}])");
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Metodo);
    fs::remove(pasta / TLvArquivoPedidos::ArquivoDiario);
    // The faults file is rewritten for each case, so only one method is scripted at a time.
    Gravar(TLvArquivoPedidos::ArquivoFalhas,
           std::string(R"({")") + c.Metodo + R"(": "A loja recusou: tempo esgotado"})");
    EXPECT_EQ(Erro([&] { c.Chamada(*lv); }), "A loja recusou: tempo esgotado");
    // The failed call left no journal; the journal was deleted at the start of the case.
    EXPECT_FALSE(fs::exists(pasta / TLvArquivoPedidos::ArquivoDiario));
    // The methods not scripted go on as usual.
    for (const TCaso& outro : casos)
      if (&outro != &c) {
        EXPECT_NO_THROW(outro.Chamada(*lv)) << outro.Metodo;
      }
    // At least one of the unscripted calls is a journaling one in every case, so the journal now
    // exists.
    EXPECT_FALSE(Diario().empty());
  }
}

// --- Synthetic orders ------------------------------------------------------------------------

using PedidosSinteticosTest = TOperacaoFixture;

// The benchmark and the crash test judge a run by the description, so it must be what a
// clean import of the file leaves: batches and CPFs the master data really holds, and
// counts the connector reads from the keys as written.
TEST_F(PedidosSinteticosTest, AnImportLeavesWhatTheDescriptionSays) {
  // A fixed seed makes the generated orders, and so the expected rows, the same on every run.
  TOpcoesPedidosSinteticos opcoes;
  opcoes.Pedidos = 30;
  opcoes.ItensMinimo = 1;
  opcoes.ItensMaximo = 5;
  opcoes.Semente = 7;
  const TPedidosSinteticos d = GerarPedidosSinteticos(erp, loja, home, opcoes);
  // A buyer's city not found by name would be looked up here, never on the public service.
  Gravar(home / "Connection.INI",
         "[CEP]\nENDERECO_HTTP=http://127.0.0.1:9/\nENDERECO_HTTPS=http://127.0.0.1:9/\n");
  // These preconditions make the data exercise both reuse of existing customers and creation of
  // new ones. Without them the final customer count would not test both paths.
  ASSERT_FALSE(d.CPFsJaCadastrados.empty());
  ASSERT_LT(d.CPFsJaCadastrados.size(), d.CPFs.size());
  ASSERT_LT(d.CPFs.size(), d.Pedidos.size()) << "some buyer should order twice";

  {
    // The guard restores the registry entry when the block ends. The block also destroys the task
    // before the database is queried.
    auto guarda = RegistroLojasVirtuais().Substituir(
        opcoes.IDLoja, "TLvArquivoPedidos", CriaArquivoPedidos(opcoes.IDLoja, home.string()));
    TTarefa tarefa(lojaConn.get(), erpConn.get());
    ASSERT_TRUE(tarefa.Load(d.IDTarefa));
    tarefa.Executar();
  }
  const std::vector<std::string> log = Log(d.IDTarefa);
  // One "S:Pedido numero " log line per order imported; all 30 must succeed.
  ASSERT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("S:Pedido numero ", 0) == 0; }),
            30)
      << ::testing::PrintToString(log);

  std::vector<std::string> pedidos, lotes;
  for (const TPedidoSintetico& p : d.Pedidos) {
    // One row per order, in description order. The query orders by PEDNUM, so this assumes orders
    // are imported in file order and numbered ascending.
    pedidos.push_back(p.NumeroDoPedidoNaLoja + "|" + p.CPF + "|" + std::to_string(p.Itens) + "|" +
                      std::to_string(p.Parcelas) + "|" + std::to_string(p.ParcelasNaLoja));
    for (const TLoteSintetico& l : p.Lotes)
      lotes.push_back(p.NumeroDoPedidoNaLoja + "|" + std::to_string(l.ProCod) + "|" + l.Lote + "|" +
                      Variant(l.Qtde).AsString());
  }
  // Batches are sorted here because the query orders them by store number, product and batch name.
  std::sort(lotes.begin(), lotes.end());
  EXPECT_EQ(Linhas("select r.B5_LOJAVIRTUAL_NUMERO, c.CLICGC, "
                   "(select count(*) from PEDPRO where PNUM = r.PEDNUM), "
                   "(select count(*) from CND90 where PEDNUM = r.PEDNUM), "
                   "(select count(*) from CNDLOJA where FU_PEDNUM = r.PEDNUM) "
                   "from PEDRES r join CADCLI c on c.CLICOD = r.CLICOD order by r.PEDNUM"),
            pedidos);
  EXPECT_EQ(Linhas("select r.B5_LOJAVIRTUAL_NUMERO, l.PPRO, l.LOTE, l.QTD from PEDPROLOTE l "
                   "join PEDRES r on r.PEDNUM = l.PNUM order by 1, 2, 3"),
            lotes);

  std::vector<std::string> contadores, saldos;
  // Products the description never touched count as 0 for both PROSAI and PROPEND.
  auto de = [](const std::map<int32_t, double>& m, int32_t k) {
    const auto it = m.find(k);
    return Variant(it == m.end() ? 0.0 : it->second).AsString();
  };
  // The synthetic products are codes 101 to 100+ProdutosSinteticos, and every one is checked,
  // including those left at zero.
  for (int n = 1; n <= ProdutosSinteticos; ++n)
    contadores.push_back(std::to_string(100 + n) + "|" + de(d.ProSai, 100 + n) + "|" +
                         de(d.ProPend, 100 + n));
  EXPECT_EQ(Linhas("select PROCOD, PROSAI, PROPEND from CADPRO order by PROCOD"), contadores);
  // A batch name the master data does not hold would lower nothing and raise nothing.
  for (const auto& [lote, tomado] : d.TomadoPorLote)
    saldos.push_back(std::to_string(lote.first) + "|" + lote.second + "|" +
                     Variant(d.QtdeInicialLote - tomado).AsString());
  EXPECT_EQ(Linhas("select PROCOD, LOTE, QTDE from PROLOTE where QTDE <> " +
                   Variant(d.QtdeInicialLote).AsString() + " order by PROCOD, LOTE"),
            saldos);
  // Customers grow only by the CPFs not already registered; a buyer who orders twice is created
  // once.
  EXPECT_EQ(Linhas("select count(*) from CADCLI"),
            std::vector<std::string>{
                std::to_string(d.ClientesAntes + int(d.CPFs.size() - d.CPFsJaCadastrados.size()))});
}

}  // namespace
