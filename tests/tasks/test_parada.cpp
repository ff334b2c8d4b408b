// A headless product send of 2,000 items (`varnholt TAREFA id`, a real process) stopped by
// a signal at points along the send, against the real Firebird test server and the
// platform stand-in; then run again to its end.
#include <signal.h>

#include <atomic>
#include <map>
#include <set>

#include "support/uProcessoTeste.h"
#include "uVORNSmartFixture.h"

namespace {

constexpr int Produtos = 2000;
constexpr int IdTarefa = 50;  // the fixture's product task (operation 9, store 10)
constexpr const char* CaminhoProduto = "/api/v2/produto/createorupdate";

std::string NomeSinal(int pSinal) {
  return pSinal == SIGTERM ? "SIGTERM" : pSinal == SIGINT ? "SIGINT" : "SIGHUP";
}

// Rows 1..Produtos from cross-joined digit tables, without one statement per row.
std::string Numeros() {
  return "(select a.n * 1000 + b.n * 100 + c.n * 10 + d.n + 1 as n from DIGITOS a, DIGITOS b, "
         "DIGITOS c, DIGITOS d) s where s.n <= " +
         std::to_string(Produtos);
}

class Parada : public TVORNSmartFixture {
protected:
  void SetUp() override {
    TVORNSmartFixture::SetUp();
    {
      std::ofstream ini(home / "Connection.INI");
      WriteConnectionSections(ini, erp, loja);
    }
    erp.Exec("create table DIGITOS (N integer)");
    for (int i = 0; i < 10; ++i) erp.Exec("insert into DIGITOS values (" + std::to_string(i) + ")");
    erp.Exec("insert into CADFAB (FABCOD, FABNOME, C1_LOJA_ID) values (1, 'ACME', 'F-1')");
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, B9_LOJA_ID_STRING, NOTVENDA, B9_GRUWEB) "
             "values (1, 'G', 'G-1', 'N', 1)");
    erp.Exec("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_SUBWEB) values (1, 1, 'S', 1)");
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROUNI, PRODISP, "
             "PROATU, PROTAB1, PROFAB, PROGRU, PROSUB, BLOQVEN, B8_QTD_AGUARDA) select n, "
             "'Produto ' || n, 'N', 1, 'R' || n, 'UN', 10, 10, 1.5, 1, 1, 1, 'N', 0 from " +
             Numeros());
    erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) select n, "
             "'CADPRO', 'A', n, 10 from " +
             Numeros());
    erp.Exec("create index UP_LOJA_TABELA on UP_LOJA_VIRTUAL (TABELA, AN_AK_ID)");
    erp.Exec("create index UP_LOJA_CHAVE on UP_LOJA_VIRTUAL (VALOR_CHAVE)");
    Parametro(1, 9, "TABELA", "1");
  }

  // The product codes the platform received, with how many times each.
  std::map<int, int> Recebidos() {
    std::map<int, int> vezes;
    for (const auto& r : plataforma.Requisicoes("POST", CaminhoProduto))
      ++vezes[std::stoi(Json(r.Corpo)["erpCodigo"].get<std::string>())];
    return vezes;
  }
  std::set<int> NaFila() {
    std::set<int> ids;
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("select ID from UP_LOJA_VIRTUAL");
    for (const auto& row : cmd->ExecuteReader().Rows) ids.insert(row[0].AsInteger());
    return ids;
  }
  std::string Coluna(const char* pColuna) {
    return ScalarOf(*lojaConn, std::string("select ") + pColuna +
                                   " from TAREFA where IDTAREFA = " + std::to_string(IdTarefa))
        .AsString();
  }
};

// Each way a stop can meet the send: which signal, and at which product request it is
// sent, from inside the platform's answer (the item is in flight) or from the test once
// that request was seen (anywhere after it). 0 is the unit request, before any product.
TEST_F(Parada, AStoppedSendEndsCleanlyAndLosesNoQueueRow) {
  struct TCaso {
    int Sinal;
    int Pedido;
    bool DentroDaResposta;
  } casos[] = {
      {SIGTERM, 0, true},   {SIGTERM, 1, true},        {SIGTERM, 137, true},  {SIGTERM, 400, false},
      {SIGINT, 999, true},  {SIGHUP, 1200, false},     {SIGTERM, 1500, true}, {SIGINT, 1777, false},
      {SIGHUP, 1999, true}, {SIGTERM, Produtos, true},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(NomeSinal(c.Sinal) + " at request " + std::to_string(c.Pedido) +
                 (c.DentroDaResposta ? " (in flight)" : ""));
    // Each round starts from the whole queue and a clean task.
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) select n, "
             "'CADPRO', 'A', n, 10 from " +
             Numeros());
    loja.Exec("delete from LOGTAREFA");
    loja.Exec("update TAREFA set UTLOK = null, UTLEXECUCAO = null where IDTAREFA = " +
              std::to_string(IdTarefa));
    plataforma.LimparRequisicoes();

    std::atomic<pid_t> pid{0};
    std::atomic<int> pedidos{0};
    std::atomic<bool> enviado{false};
    const auto talvezSinalizar = [&](int pPedido) {
      if (pPedido == c.Pedido && pid > 0 && !enviado.exchange(true)) kill(pid, c.Sinal);
    };
    plataforma.Rota("POST", "/api/v2/unidade/createorupdatelist",
                    [&](const TRequisicaoRecebida& r) {
                      if (c.DentroDaResposta) talvezSinalizar(0);
                      TJSONValue retorno = TJSONValue::array();
                      for (const auto& u : TJSONValue::parse(r.Corpo))
                        retorno.push_back({{"Id", "U-" + u["ERPCodigo"].get<std::string>()},
                                           {"ERPCodigo", u["ERPCodigo"]}});
                      return TRespostaPlataforma::Json(Envelope(true, "ok", retorno));
                    });
    plataforma.Rota("POST", CaminhoProduto, [&](const TRequisicaoRecebida& r) {
      const int n = ++pedidos;
      if (c.DentroDaResposta) talvezSinalizar(n);
      const TJSONValue p = TJSONValue::parse(r.Corpo);
      return TRespostaPlataforma::Json(Envelope(true, "ok",
                                                {{"Id", "P-" + p["erpCodigo"].get<std::string>()},
                                                 {"Referencia", p["referencia"]},
                                                 {"Descricao", p["descricao"]}}));
    });

    TProcessoTeste processo(VARNHOLT_EXE, {"TAREFA", std::to_string(IdTarefa)},
                            {"VARNHOLT_HOME=" + home.string()});
    ASSERT_TRUE(processo.AguardarSinaisBloqueados());
    pid = processo.Pid();
    if (!c.DentroDaResposta) {
      // Waits for the request to be seen (or for the run to end without it).
      while (plataforma.Requisicoes("POST", CaminhoProduto).size() < size_t(c.Pedido) &&
             processo.Vivo())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      talvezSinalizar(c.Pedido);
    }
    const TProcessoTeste::TFim fim = processo.Aguardar();
    ASSERT_TRUE(enviado) << "the run ended before the signal\n" << fim.Saida;

    // It ended by itself, saying why, with 128 + the signal's number.
    ASSERT_FALSE(fim.PorSinal) << "signal " << fim.Sinal << (fim.Core ? " (core)" : "") << "\n"
                               << fim.Saida;
    EXPECT_EQ(fim.Codigo, 128 + c.Sinal) << fim.Saida;
    const std::string parada = "Execução interrompida pelo sinal " + NomeSinal(c.Sinal);
    EXPECT_NE(fim.Saida.find(parada), std::string::npos) << fim.Saida;
    EXPECT_FALSE(std::filesystem::exists(home / ("Tarefa_" + std::to_string(IdTarefa) + ".txt")))
        << "the lock is released";

    // No queue row lost: every row gone was received; no product went twice.
    const std::map<int, int> recebidos = Recebidos();
    const std::set<int> fila = NaFila();
    EXPECT_EQ(recebidos.size() + fila.size(), size_t(Produtos));
    for (const auto& [produto, vezes] : recebidos) {
      EXPECT_EQ(vezes, 1) << produto;
      EXPECT_EQ(fila.count(produto), 0u) << "received and not acknowledged: " << produto;
    }
    EXPECT_GE(recebidos.size(), size_t(c.Pedido));

    // The background log drained: one line per product sent, then the failure. The row
    // records the run, failed exactly when items were left.
    const std::vector<std::string> log = Log(IdTarefa);
    size_t sucessos = 0;
    for (const std::string& l : log)
      sucessos += l.find("] Atualizado com sucesso") != std::string::npos;
    EXPECT_EQ(sucessos, recebidos.size());
    EXPECT_FALSE(Coluna("UTLEXECUCAO").empty());
    EXPECT_EQ(Coluna("UTLOK"), fila.empty() ? "S" : "N");
    if (!fila.empty()) {
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.back(), "N|0|Erro ao executar operação: \r\r" + parada);
    }

    // The next run sends what was left, and only that.
    plataforma.LimparRequisicoes();
    pid = 0;
    TProcessoTeste outra(VARNHOLT_EXE, {"TAREFA", std::to_string(IdTarefa)},
                         {"VARNHOLT_HOME=" + home.string()});
    const TProcessoTeste::TFim fimOutra = outra.Aguardar();
    EXPECT_FALSE(fimOutra.PorSinal);
    EXPECT_EQ(fimOutra.Codigo, 0) << fimOutra.Saida;
    EXPECT_TRUE(NaFila().empty());
    std::map<int, int> segunda = Recebidos();
    EXPECT_EQ(segunda.size(), fila.size());
    for (const auto& [produto, vezes] : segunda) {
      EXPECT_EQ(vezes, 1) << produto;
      EXPECT_EQ(recebidos.count(produto), 0u) << "sent twice: " << produto;
    }
    EXPECT_EQ(Coluna("UTLOK"), "S");
  }
}

}  // namespace
