/*
 * Tests how a task run (TTarefa::Executar) ends and what it leaves behind. Each test inserts a
 * task row into the integration database and swaps the operation and store-connector factories in
 * the registries for fakes, kept in place only while their guards live. It then runs the task and
 * checks the LOGTAREFA lines, the row's recorded columns, the fakes' call diaries and the lock
 * file. The fixture gives each test its own home directory through VARNHOLT_HOME, plus fresh
 * connections and a cleared operation diary. Further tests cover a lock held by a spawned
 * lock_worker process, the contents of both registries, background runs through TExecuteTask, a
 * task deleted mid-run and concurrent writers of the task row.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "common/uException.h"
#include "common/uMascaraSegredos.h"
#include "data/uDBCommand.h"
#include "model/uFuncoesERP.h"
#include "support/uLvGravador.h"
#include "support/uTestDatabase.h"
#include "tasks/uExecuteTask.h"
#include "tasks/uTarefa.h"
#include "uFakeOperacoes.h"

// posix_spawn takes this environment, so the lock worker inherits VARNHOLT_HOME and looks for lock
// files in the same home directory as the test.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using TLinha = std::pair<std::string, std::string>;  // OK, MENSAGEM
using TGuardas = std::vector<std::shared_ptr<void>>;

// The final log line is matched only by this prefix plus a length of exactly 8 more characters,
// because the duration it reports varies from run to run.
constexpr const char* Fim = "Fim, Duração de ";

// Moves the guard into a shared_ptr<void>. make_shared keeps the real type's deleter, so
// destroying a TGuardas vector runs every guard's destructor.
template <class TGuarda>
std::shared_ptr<void> Guardar(TGuarda&& pGuarda) {
  return std::make_shared<std::decay_t<TGuarda>>(std::move(pGuarda));
}

class Executar : public ::testing::Test {
protected:
  // Each test starts from an empty home and a cleared diary. DiarioOperacoes() is reached through
  // a function and outlives tests, so a leftover DuranteGetter hook or call list would leak into
  // the next test.
  void SetUp() override {
    // The path holds the process id and the test name, e.g. pid 4242 and EachWayARunEnds give
    // varnholt-run-4242-EachWayARunEnds, so concurrent test processes never share lock files.
    home = fs::temp_directory_path() /
           ("varnholt-run-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    fs::create_directories(home);
    // The last argument 1 overwrites any VARNHOLT_HOME inherited from the shell.
    setenv("VARNHOLT_HOME", home.c_str(), 1);
    erpConn = erp.Connect();
    lojaConn = loja.Connect();
    DiarioOperacoes().Chamadas.clear();
    DiarioOperacoes().DuranteGetter = nullptr;
    roteiro = std::make_shared<TRoteiroLoja>();
  }
  // The hook is cleared before the directory goes, so a hook that captured a finished test's
  // locals is never called again.
  void TearDown() override {
    DiarioOperacoes().DuranteGetter = nullptr;
    fs::remove_all(home);
  }

  // Inserts a task row with TIPOLOG 2, HORA 06:05:04 and UTLOK 'S'. The fixed HORA is what a run
  // without an interval is expected to leave unchanged.
  void Tarefa(int pId, int pOperacao, int pLoja, bool pAtiva = true, int pHH = 0, int pMM = 0) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText(
        "insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, INTERVALOHH, INTERVALOMM, "
        "TIPOLOG, HORA, UTLOK) values (:ID, :OP, :LOJA, :ATIVA, :HH, :MM, 2, '06:05:04', 'S')");
    cmd->SetParam("ID", pId);
    cmd->SetParam("OP", pOperacao);
    cmd->SetParam("LOJA", pLoja);
    cmd->SetParam("ATIVA", pAtiva ? "S" : "N");
    cmd->SetParam("HH", pHH);
    cmd->SetParam("MM", pMM);
    cmd->ExecuteCommand();
  }

  // Ordering by IDLOG returns the lines in the order the run wrote them.
  std::vector<TLinha> Log(int pId) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("select OK, MENSAGEM from LOGTAREFA where IDTAREFA = :ID order by IDLOG");
    cmd->SetParam("ID", pId);
    std::vector<TLinha> linhas;
    for (const auto& row : cmd->ExecuteReader().Rows)
      linhas.emplace_back(row[0].AsString(), row[1].AsString());
    return linhas;
  }

  // ASSERT_TRUE only returns from this helper, so a failed Load skips the run but the calling test
  // goes on.
  void Run(int pId) {
    TTarefa t(lojaConn.get(), erpConn.get());
    ASSERT_TRUE(t.Load(pId));
    t.Executar();
  }

  // EXPECT_TRUE is used because gtest's ASSERT macros cannot appear in a function that returns a
  // value.
  std::unique_ptr<TTarefa> Reload(int pId) {
    auto t = std::make_unique<TTarefa>(lojaConn.get(), erpConn.get());
    EXPECT_TRUE(t->Load(pId));
    return t;
  }

  // A statement on the integration database (tasks and their log).
  void Exec(const std::string& pSQL) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText(pSQL);
    cmd->ExecuteCommand();
  }

  // For task 3 this is home/Tarefa_3.txt.
  fs::path LockFile(int pId) const { return home / ("Tarefa_" + std::to_string(pId) + ".txt"); }

  fs::path home;
  // Two separate test databases, one with the ERP schema and one with the integration schema,
  // which holds TAREFA and LOGTAREFA.
  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
  std::unique_ptr<TDBConnection> erpConn, lojaConn;
  // Script read by the recording connector from CriaGravador: failures to raise, list results and
  // the calls it saw. Tests replace it per case so no case sees another's calls.
  std::shared_ptr<TRoteiroLoja> roteiro;
};

// Lines are compared whole, but "Fim, Duração de " only by its start (the duration varies).
void ExpectLog(const std::vector<TLinha>& pLog, const std::vector<TLinha>& pEsperado) {
  // On a size mismatch the whole log is printed and no line-by-line comparison is attempted.
  ASSERT_EQ(pLog.size(), pEsperado.size()) << ::testing::PrintToString(pLog);
  for (size_t i = 0; i < pLog.size(); ++i) {
    EXPECT_EQ(pLog[i].first, pEsperado[i].first) << i << ": " << pLog[i].second;
    if (pEsperado[i].second == Fim) {
      // rfind with position 0 is the starts-with idiom: it only succeeds when Fim begins the line.
      EXPECT_EQ(pLog[i].second.rfind(Fim, 0), 0u) << pLog[i].second;
      EXPECT_EQ(pLog[i].second.size(), std::string(Fim).size() + 8) << pLog[i].second;
    } else {
      EXPECT_EQ(pLog[i].second, pEsperado[i].second);
    }
  }
}

// Registers pCria for operation pId under the class name "Fake". The guard Substituir returns is
// type-erased so it can sit in a TGuardas.
std::shared_ptr<void> Operacao(int pId, TCriaOperacao pCria) {
  return Guardar(RegistroOperacoes().Substituir(pId, "Fake", std::move(pCria)));
}
// The same as Operacao, for the store connector registry.
std::shared_ptr<void> Loja(int pId, TCriaLojaVirtual pCria) {
  return Guardar(RegistroLojasVirtuais().Substituir(pId, "Fake", std::move(pCria)));
}
// A factory that ignores both connections and builds the base connector, whose behaviour the
// LvAbstrata test pins down.
TCriaLojaVirtual LojaAbstrata() {
  return [](TDBConnection&, TDBConnection&) -> ILojaVirtualPtr {
    return std::make_shared<TLvAbstrata>();
  };
}

// One way a run can end. Preparar may be null; when set, the guards it returns stay alive for the
// run. Sucesso is the expected ULtimaOK, and OperacoesEsperadas is the expected diary.
struct TCasoSaida {
  const char* Nome;
  int IDOperacao, IDLoja;
  bool Ativa;
  std::function<TGuardas(TRoteiroLoja&)> Preparar;
  std::vector<TLinha> LogEsperado;
  bool Sucesso;
  std::vector<std::string> OperacoesEsperadas;
};

TEST_F(Executar, EachWayARunEnds) {
  // CR comes from the included headers. Execution errors are logged behind this prefix followed by
  // two CR characters.
  const std::string erroExecutar = std::string("Erro ao executar operação: ") + CR + CR;
  const std::string erroCriarLoja =
      std::string("Erro ao criar Loja virtual com a messagem: ") + CR + CR;
  const TCasoSaida casos[] = {
      {"inactive", 30, 0, false, nullptr, {{"S", "Inicio"}, {"N", "Tarefa inativa"}}, false, {}},
      {"no operation for the id", 30, 0, true, nullptr, {{"S", "Inicio"}, {"S", Fim}}, true, {}},
      {"no connector for store 0",
       10,
       0,
       true,
       [](TRoteiroLoja&) { return TGuardas{Operacao(10, CriaComDuas<FakeEnviaClientes>())}; },
       {{"S", "Inicio"}, {"N", erroExecutar + "Não há loja virtual para a loja 0"}},
       false,
       {}},
      {"file upload needs no connector",
       7,
       0,
       true,
       [](TRoteiroLoja&) {
         // Operation 7 is built from the integration connection alone, so store 0 having no
         // connector does not stop it.
         return TGuardas{Operacao(7, CriaComIntegracao<FakeEnviaArquivoFTP>())};
       },
       {{"S", "Inicio"}, {"S", Fim}},
       true,
       {"Executar 1"}},
      {"connector constructor throws",
       15,
       5,
       true,
       [this](TRoteiroLoja& r) {
         // The recording connector's factory throws with this text. The log shows it after the
         // store-creation prefix and without a Fim line.
         r.FalhaAoCriar = "Login recusado pela loja";
         return TGuardas{Operacao(15, CriaComERP<FakeEnviaSituacao>()),
                         Loja(5, CriaGravador(roteiro, 5))};
       },
       {{"S", "Inicio"}, {"N", erroCriarLoja + "Login recusado pela loja"}},
       false,
       {}},
      {"connector not in this build",
       15,
       5,
       true,
       [](TRoteiroLoja&) {
         // A registry entry with a null factory stands for a connector that is listed but cannot
         // be built. The message names both the id and the class.
         return TGuardas{Operacao(15, CriaComERP<FakeEnviaSituacao>()),
                         Guardar(RegistroLojasVirtuais().Substituir(5, "TLvSelvane", nullptr))};
       },
       {{"S", "Inicio"},
        {"N",
         erroCriarLoja + "A loja virtual 5 (TLvSelvane) ainda não está disponível nesta versão"}},
       false,
       {}},
      {"operation constructor throws",
       13,
       0,
       true,
       [](TRoteiroLoja&) {
         // A throwing operation factory logs the bare message, with no prefix, and still writes
         // Fim. Yet the run counts as failed.
         return TGuardas{Operacao(13, [](TDBConnection&, TDBConnection&) -> IOperacaoPtr {
           throw Exception("Parâmetro TABELA_PRECO não informado");
         })};
       },
       {{"S", "Inicio"}, {"N", "Parâmetro TABELA_PRECO não informado"}, {"S", Fim}},
       false,
       {}},
      {"operation not in this build",
       10,
       0,
       true,
       [](TRoteiroLoja&) {
         // A null operation factory behaves like a throwing one: a message naming the id and
         // class, then Fim, with the run failed.
         return TGuardas{Guardar(RegistroOperacoes().Substituir(10, "TOpEnivaClientes", nullptr))};
       },
       {{"S", "Inicio"},
        {"N", "A operação 10 (TOpEnivaClientes) ainda não está disponível nesta versão"},
        {"S", Fim}},
       false,
       {}},
      {"store gives no order list",
       2,
       5,
       true,
       [this](TRoteiroLoja& r) {
         // Nenhuma (no list at all) is an error, whereas Vazia in the next case is a success that
         // records "Receber 0 1".
         r.Pedidos = TResultadoLista::Nenhuma;
         return TGuardas{Operacao(2, CriaComDuas<FakeRecebePedido>()),
                         Loja(5, CriaGravador(roteiro, 5))};
       },
       {{"S", "Inicio"}, {"N", erroExecutar + "A loja virtual não devolveu a lista de pedidos"}},
       false,
       {}},
      {"store gives an empty order list",
       2,
       5,
       true,
       [this](TRoteiroLoja& r) {
         r.Pedidos = TResultadoLista::Vazia;
         return TGuardas{Operacao(2, CriaComDuas<FakeRecebePedido>()),
                         Loja(5, CriaGravador(roteiro, 5))};
       },
       {{"S", "Inicio"}, {"S", Fim}},
       true,
       {"Receber 0 1"}},
      {"base connector has no inventories",
       22,
       5,
       true,
       [](TRoteiroLoja&) {
         // The base connector's getInventarios throws "Função não implementada", so receiving
         // inventories through it fails.
         return TGuardas{Operacao(22, CriaComDuas<FakeRecebeInventario>()),
                         Loja(5, LojaAbstrata())};
       },
       {{"S", "Inicio"}, {"N", erroExecutar + "Função não implementada"}},
       false,
       {}},
      {"base connector ignores statuses",
       15,
       5,
       true,
       [](TRoteiroLoja&) {
         // The base connector accepts status updates and does nothing, so this run succeeds with
         // the getter recorded.
         return TGuardas{Operacao(15, CriaComERP<FakeEnviaSituacao>()), Loja(5, LojaAbstrata())};
       },
       {{"S", "Inicio"}, {"S", Fim}},
       true,
       {"GetSituacoes"}},
      {"send throws",
       9,
       5,
       true,
       [this](TRoteiroLoja& r) {
         // Falhas is keyed by connector method name. The getter already ran, which is why
         // GetProdutosAlterados is still in the diary.
         r.Falhas["AtualizarProdutos"] = "HTTP 500 da loja";
         return TGuardas{Operacao(9, CriaComDuas<FakeEnviaProdutos>()),
                         Loja(5, CriaGravador(roteiro, 5))};
       },
       {{"S", "Inicio"}, {"N", erroExecutar + "HTTP 500 da loja"}},
       false,
       {"GetProdutosAlterados"}},
  };
  // The tables, diary and script are shared across cases and are reset first, so each case sees
  // only its own log and calls.
  for (const TCasoSaida& c : casos) {
    SCOPED_TRACE(c.Nome);
    Exec("delete from TAREFA");
    Exec("delete from LOGTAREFA");
    DiarioOperacoes().Chamadas.clear();
    roteiro = std::make_shared<TRoteiroLoja>();
    Tarefa(1, c.IDOperacao, c.IDLoja, c.Ativa);
    {
      // The guards live only inside this block, so the registry replacements are undone before the
      // checks and before the next case registers its own.
      TGuardas guardas = c.Preparar ? c.Preparar(*roteiro) : TGuardas{};
      Run(1);
    }
    ExpectLog(Log(1), c.LogEsperado);
    EXPECT_EQ(DiarioOperacoes().Copia(), c.OperacoesEsperadas);
    const auto t = Reload(1);
    // UltimaExecucao is set whatever the outcome, while UTLEXECUCAO_OK is filled only on success.
    EXPECT_EQ(t->ULtimaOK, c.Sucesso);
    EXPECT_FALSE(t->UltimaExecucao.IsEmpty());
    EXPECT_EQ(t->UTLEXECUCAO_OK.IsEmpty(), !c.Sucesso);
    // No lock file is left in home, whatever way the run ended.
    EXPECT_FALSE(fs::exists(LockFile(1)));
    // No lock is left behind in this process either.
    EXPECT_NO_THROW({
      BlockTask(1);
      FreeTask(1);
    });
  }
}

// A lock_worker process that holds the task's lock until its standard input closes.
class TDonoDoBloqueio {
public:
  // The in pipe feeds the worker's stdin and the out pipe takes its stdout. The worker is told to
  // hold task pTarefa until stdin closes.
  explicit TDonoDoBloqueio(int pTarefa) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the child's copies are rearranged. Closing the parent-side ends in the child matters:
    // if the child kept in[1] open, closing it in the parent would never give the worker
    // end-of-file.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string id = std::to_string(pTarefa);
    char* argv[] = {const_cast<char*>(VARNHOLT_LOCK_WORKER), const_cast<char*>(id.c_str()),
                    const_cast<char*>("stdin"), nullptr};
    if (posix_spawn(&FPid, VARNHOLT_LOCK_WORKER, &actions, nullptr, argv, environ) != 0)
      throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    // With its own copies of the child's ends closed, the parent's read on out[0] ends at
    // end-of-file if the worker exits without writing.
    close(in[0]);
    close(out[1]);
    FStdin = in[1];
    char buf[64] = {};
    // A single read blocks until the worker answers, so the constructor returns only once the lock
    // is held or refused. Anything up to 63 bytes is kept.
    const ssize_t n = read(out[0], buf, sizeof buf - 1);
    close(out[0]);
    // A failed read or immediate end-of-file leaves the answer empty, which the test's ASSERT_EQ
    // then reports.
    FResposta = n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  }
  // Closing stdin makes the worker let go and exit. waitpid reaps it, so the lock is gone before
  // the next test starts.
  ~TDonoDoBloqueio() {
    close(FStdin);
    int status = 0;
    waitpid(FPid, &status, 0);
  }
  const std::string& Resposta() const { return FResposta; }

private:
  pid_t FPid = 0;
  int FStdin = -1;
  std::string FResposta;
};

// Reads in binary, so "\r\n" line endings stay as written for exact comparison.
std::string Conteudo(const fs::path& pFile) {
  std::ifstream in(pFile, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A store whose password is 2 characters: each run says once that it cannot be masked
// everywhere (naming no value), and the log keeps the order numbers and amounts that hold
// the same characters while the credential itself stays masked.
TEST_F(Executar, AShortStoreSecretIsToldOncePerRunAndTheLogStaysReadable) {
  // The store factory runs on every run and registers both secrets each time. That is why the
  // warning is expected once per run, not once in all.
  const auto guardas = TGuardas{Operacao(7, CriaComIntegracao<FakeEnviaArquivoFTP>()),
                                Loja(5, [](TDBConnection&, TDBConnection&) -> ILojaVirtualPtr {
                                  RegistrarSegredo("12");
                                  RegistrarSegredo("loja5:12");
                                  return std::make_shared<TLvAbstrata>();
                                })};
  Tarefa(1, 7, 5);
  Run(1);
  Run(1);
  const std::string aviso =
      "O segredo da loja (senha, chave ou token) é curto demais para ser mascarado em todo o "
      "log: só é mascarado onde aparece como valor de uma credencial";
  ExpectLog(Log(1),
            {{"S", "Inicio"}, {"S", aviso}, {"S", Fim}, {"S", "Inicio"}, {"S", aviso}, {"S", Fim}});
  Exec("delete from LOGTAREFA");
  // After the log is emptied, one line is written directly to check masking: standalone "12" in
  // numbers and amounts must stay as it is.
  GravaLog(*lojaConn, false, 1,
           "Pedido 12 importado; total 12,00 em 12 itens; recusado: "
           "{\"usuario\":\"loja5\",\"senha\":\"12\"} <PASSWORD>&#49;2</PASSWORD> "
           "https://loja5:12@loja/12");
  // Only credential positions are masked: the JSON "senha" value, the PASSWORD element's content
  // even when written with a character reference, and the user:password part of the URL.
  ExpectLog(Log(1), {{"N", "Pedido 12 importado; total 12,00 em 12 itens; recusado: "
                           "{\"usuario\":\"loja5\",\"senha\":\"***\"} "
                           "<PASSWORD>***</PASSWORD> https://***@loja/12"}});
}

TEST_F(Executar, ATaskLockedByAnotherProcessIsRefusedAndItsLockLeftAlone) {
  Tarefa(3, 30, 0);
  // Task 3 is locked by another process for the whole test. The worker's "LOCKED\n" answer
  // confirms the lock before the run starts.
  TDonoDoBloqueio dono(3);
  ASSERT_EQ(dono.Resposta(), "LOCKED\n");
  const std::string linhaDoDono = Conteudo(LockFile(3));
  const auto mtime = fs::last_write_time(LockFile(3));

  Run(3);

  ExpectLog(Log(3), {{"S", "Inicio"},
                     {"N", "Tarefa em uso -> " + linhaDoDono.substr(0, linhaDoDono.size() - 2)}});
  // Unchanged content and modification time show the refused run neither rewrote nor removed
  // another process's lock.
  EXPECT_EQ(Conteudo(LockFile(3)), linhaDoDono);
  EXPECT_EQ(fs::last_write_time(LockFile(3)), mtime);
  EXPECT_FALSE(Reload(3)->ULtimaOK);
}

// One operation id with its fake. Operacao is the expected diary, and Loja is the single connector
// method expected, or null when none may be called.
struct TCasoDespacho {
  int IDOperacao;
  TCriaOperacao Cria;
  std::vector<std::string> Operacao;  // what the operation did
  const char* Loja;                   // the connector call
};

TEST_F(Executar, EachOperationClassFeedsItsConnectorMethod) {
  const TCasoDespacho casos[] = {
      {0, CriaComDuas<FakeEnviaProdutos>(), {"GetProdutosAlterados"}, "AtualizarProdutos"},
      {9, CriaComDuas<FakeEnviaProdutos>(), {"GetProdutosAlterados"}, "AtualizarProdutos"},
      {1, CriaComDuas<FakeEnviaEstoque>(), {"GetEstoqueMovimentado"}, "AtualizarEstoque"},
      {2, CriaComDuas<FakeRecebePedido>(), {"Receber 2 4"}, "getPedidos"},
      {3, CriaComERP<FakeEnviaUsuario>(), {"getUsuarios"}, "AtualizarUsuario"},
      {4, CriaComDuas<FakeEnviaImagens>(), {"GetImagensProduto"}, "AtualziarImagens"},
      {5, CriaComERP<FakeEnviaGrupos>(), {"getGrupos"}, "AtualizarGrupos"},
      {6, CriaComERP<FakeEnviaSubGrupos>(), {"GetSubGrups"}, "AtualizarSubGrupos"},
      {7, CriaComIntegracao<FakeEnviaArquivoFTP>(), {"Executar 4"}, nullptr},
      {8, CriaComERP<FakeEnviaFabricantes>(), {"GetFabricantes"}, "AtualizarFabricantes"},
      {10, CriaComDuas<FakeEnviaClientes>(), {"GetClientes"}, "AtualizarClientes"},
      {11, CriaComDuas<FakeEnviaPedido>(), {"GetPedidos"}, "AtualizarPedidos"},
      {12, CriaComERP<FakeEnviaCarteira>(), {"GetCarteiras"}, "AtualizarCarteiras"},
      {13, CriaComDuas<FakeEnviaCondicaoPgto>(), {"GetCondicoesPgto"}, "AtualizarCondicaoPgto"},
      {14, CriaComDuas<FakeEnviaVendedor>(), {"GetVendedores"}, "AutalizarVendedores"},
      {15, CriaComERP<FakeEnviaSituacao>(), {"GetSituacoes"}, "AtualizarSituacoes"},
      {16, CriaComERP<FakeEnviaPedSTLog>(), {"GetLogs"}, "AtualizarLogsPedido"},
      {17, CriaComDuas<FakeEnviaNotas>(), {"GetNotas"}, "AtualizarNotas"},
      {18, CriaComDuas<FakeEnviaDupRec>(), {"GetDupRec"}, "AtualizarContasAReceber"},
      {19,
       CriaComDuas<FakeContaReceberPorCliente>(),
       {"GetClientes"},
       "AtualizarContrasARceber_Por_Cliente"},
      {20, CriaComDuas<FakeConfereNotas>(), {"GetNotas"}, "ConferirNotasFiscais"},
      {21, CriaComDuas<FakeEnviaChaveNFe>(), {"GetChaves"}, "AtualizarChaveAcesso"},
      {22, CriaComDuas<FakeRecebeInventario>(), {"Receber 2 4"}, "getInventarios"},
  };
  for (const TCasoDespacho& c : casos) {
    SCOPED_TRACE(c.IDOperacao);
    Exec("delete from TAREFA");
    DiarioOperacoes().Chamadas.clear();
    roteiro = std::make_shared<TRoteiroLoja>();
    // Both receiving lists return two entries, so the receiving operations have items to pass
    // along.
    roteiro->Pedidos = roteiro->Inventarios = TResultadoLista::Lista;
    roteiro->ListaPedidos = [] { return DuasEntradas<TPedido>(); };
    roteiro->ListaInventarios = [] { return DuasEntradas<TInventario>(); };
    Tarefa(4, c.IDOperacao, 12);
    {
      TGuardas guardas{Operacao(c.IDOperacao, c.Cria), Loja(12, CriaGravador(roteiro, 12))};
      Run(4);
    }
    EXPECT_EQ(DiarioOperacoes().Copia(), c.Operacao);
    // Every operation, including 7, has its connector built exactly once, for store 12.
    EXPECT_EQ(roteiro->LojasCriadas, std::vector<int>{12});
    const auto chamadas = roteiro->Copia();
    if (!c.Loja) {
      EXPECT_TRUE(chamadas.empty());
    } else {
      ASSERT_EQ(chamadas.size(), 1u);
      EXPECT_EQ(chamadas[0].Metodo, c.Loja);
      EXPECT_EQ(chamadas[0].IDTarefa, 4);
      // Only send methods, not the "get" receivers, are checked for carrying the two keys.
      if (chamadas[0].Metodo.rfind("get", 0) != 0) {
        EXPECT_EQ(chamadas[0].Chaves.size(), 2u);
      }
    }
    EXPECT_TRUE(Reload(4)->ULtimaOK);
  }
  // No process marker is left in the ERP after any of the 23 runs.
  EXPECT_EQ(ScalarOf(*erpConn, "select count(*) from UP_LOJA_VIRTUAL_PROCESSO").AsInteger(), 0);
}

TEST_F(Executar, TheConnectorGetsTheListsKeysAndQueueRows) {
  Tarefa(4, 9, 12);
  TGuardas guardas{Operacao(9, CriaComDuas<FakeEnviaProdutos>()),
                   Loja(12, CriaGravador(roteiro, 12))};
  Run(4);
  const auto chamadas = roteiro->Copia();
  ASSERT_EQ(chamadas.size(), 1u);
  EXPECT_EQ(chamadas[0].Chaves, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(chamadas[0].UpLojaIds, (std::vector<int64_t>{101, 102}));
}

// Runs two operations whose send is made to fail. The markers must be visible from another
// attachment while the getter runs, and gone afterwards.
TEST_F(Executar, ProcessMarkersAreSetDuringTheSendAndClearedWhenItThrows) {
  auto outra = erp.Connect();  // another attachment sees only what was committed
  for (const auto& [op, marca, metodo, cria] :
       {std::tuple{1, "ESTOQUE", "AtualizarEstoque", CriaComDuas<FakeEnviaEstoque>()},
        std::tuple{19, "DUPREC_CLICOD", "AtualizarContrasARceber_Por_Cliente",
                   CriaComDuas<FakeContaReceberPorCliente>()}}) {
    SCOPED_TRACE(marca);
    Exec("delete from TAREFA");
    Exec("delete from LOGTAREFA");
    roteiro = std::make_shared<TRoteiroLoja>();
    roteiro->Falhas[metodo] = "Tempo esgotado";
    std::string vista;
    // The hook fires while the operation's getter runs, so the marker is read mid-run through the
    // other attachment, which sees only committed rows.
    DiarioOperacoes().DuranteGetter = [&] {
      vista = ScalarOf(*outra, "select list(TABELA) from UP_LOJA_VIRTUAL_PROCESSO").AsString();
    };
    Tarefa(6, op, 12);
    {
      TGuardas guardas{Operacao(op, cria), Loja(12, CriaGravador(roteiro, 12))};
      Run(6);
    }
    DiarioOperacoes().DuranteGetter = nullptr;
    // list(TABELA) over a single marker row yields just that table name, e.g. "ESTOQUE" for
    // operation 1.
    EXPECT_EQ(vista, marca);
    EXPECT_EQ(ScalarOf(*erpConn, "select count(*) from UP_LOJA_VIRTUAL_PROCESSO").AsInteger(), 0);
    ExpectLog(Log(6),
              {{"S", "Inicio"},
               {"N", std::string("Erro ao executar operação: ") + CR + CR + "Tempo esgotado"}});
  }
}

// A failed send whose marker then cannot be cleared either: both errors are logged, the
// send's first.
TEST_F(Executar, AFailedMarkerClearIsLoggedAfterTheSendsOwnError) {
  // The trigger makes every delete on the marker table raise MARCADOR_PRESO, so clearing the
  // marker after the failed send must fail too.
  erp.Exec("create exception MARCADOR_PRESO 'marcador preso'");
  erp.Exec("create trigger NAO_DESBLOQUEIA for UP_LOJA_VIRTUAL_PROCESSO before delete as begin "
           "exception MARCADOR_PRESO; end");
  roteiro->Falhas["AtualizarEstoque"] = "Tempo esgotado";
  Tarefa(6, 1, 12);
  {
    TGuardas guardas{Operacao(1, CriaComDuas<FakeEnviaEstoque>()),
                     Loja(12, CriaGravador(roteiro, 12))};
    Run(6);
  }
  const std::string prefixo = std::string("Erro ao executar operação: ") + CR + CR;
  const auto log = Log(6);
  // Three lines: Inicio, the send's error, then the failed clear carrying the trigger's message.
  ASSERT_EQ(log.size(), 3u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[1], TLinha("N", prefixo + "Tempo esgotado"));
  EXPECT_EQ(log[2].first, "N");
  EXPECT_EQ(log[2].second.rfind(prefixo, 0), 0u) << log[2].second;
  EXPECT_NE(log[2].second.find("marcador preso"), std::string::npos) << log[2].second;
  EXPECT_FALSE(Reload(6)->ULtimaOK);
}

// What a connector logs through the short form during a run marks the queue row on the
// run's ERP connection (no data module here).
TEST_F(Executar, TheShortLogFormOfARunMarksOnTheRunsERPConnection) {
  // Queue row 15 belongs to store 12, the store the task runs against.
  erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, VALOR_CHAVE, AN_AK_ID) values (15, 'ESTOQUE', "
           "'1', 12)");
  DiarioOperacoes().DuranteGetter = [&] {
    // The short form is called mid-run with queue id 15, and the marker must land in the ERP the
    // run uses.
    GravaLog(*lojaConn, false, 6, "item recusado", nullptr, 15);
  };
  Tarefa(6, 1, 12);
  {
    TGuardas guardas{Operacao(1, CriaComDuas<FakeEnviaEstoque>()),
                     Loja(12, CriaGravador(roteiro, 12))};
    Run(6);
  }
  DiarioOperacoes().DuranteGetter = nullptr;
  EXPECT_EQ(ScalarOf(*erpConn, "select COM_ERRO from UP_LOJA_VIRTUAL where ID = 15").AsString(),
            "S");
  EXPECT_TRUE(Reload(6)->ULtimaOK);
}

// Task 8 has a 1h30 interval and task 9 none.
TEST_F(Executar, TheNextRunTimeFollowsTheInterval) {
  Tarefa(8, 30, 0, true, 1, 30);
  Tarefa(9, 30, 0, true, 0, 0);
  Run(8);
  Run(9);
  const auto comIntervalo = Reload(8);
  const TDateTimeParts ultima = DecodeDateTime(comIntervalo->UltimaExecucao);
  const TDateTimeParts hora = DecodeDateTime(comIntervalo->Hora);
  // The next time is the last run plus 90 minutes, wrapped at midnight and with seconds zero, e.g.
  // a last run at 23:50:17 gives 01:20:00.
  EXPECT_EQ((hora.Hour * 60 + hora.Minute), (ultima.Hour * 60 + ultima.Minute + 90) % (24 * 60));
  EXPECT_EQ(hora.Second, 0);
  // Without an interval HORA keeps the 06:05:04 that Tarefa inserted.
  EXPECT_EQ(Reload(9)->Hora, EncodeTime(6, 5, 4));
}

// Ids -1, 23 and 30 must have no entry. Every other id must map to exactly the class name listed,
// spelled as registered.
TEST(Fabricas, OperationIdsAndTheirClasses) {
  const std::map<int, std::string> esperado = {
      {0, "TOpEnviaProdutos"},     {1, "TOpEnviaEstoque"},
      {2, "TOpRecebePedido"},      {3, "TOpEnviaUsuario"},
      {4, "TOPEnviaImagens"},      {5, "TOPEnviaGrupos"},
      {6, "TOPEnviaSubGrupos"},    {7, "TOpEnviaArquivoFTP"},
      {8, "TOpEnviaFabricnates"},  {9, "TOpEnviaProdutos"},
      {10, "TOpEnivaClientes"},    {11, "TOpEnviaPedido"},
      {12, "TOpEnviaCarteira"},    {13, "TOpEnviaCondicaoPgto"},
      {14, "TOpEnviaVendedor"},    {15, "TOpEnviaSituacao"},
      {16, "TOpEnviaPedSTLog"},    {17, "TOpEnviaNotas"},
      {18, "TOpEnviaDupRec"},      {19, "TOpContaReceberPorCliente"},
      {20, "TOpConfereNotas"},     {21, "TOpEnviaChaveNFe"},
      {22, "TOpRecebeInventario"},
  };
  for (int id : {-1, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 30}) {
    SCOPED_TRACE(id);
    const auto entrada = RegistroOperacoes().Buscar(id);
    const auto it = esperado.find(id);
    ASSERT_EQ(entrada.has_value(), it != esperado.end());
    if (entrada) {
      EXPECT_EQ(entrada->Classe, it->second);
    }
  }
}

TEST(Fabricas, StoreIdsAndTheirConnectors) {
  const char* esperado[] = {
      "TLvTessaro",    "TLvQuillon",   "TLvMagento", "TLvMagento19",     "TLvTrayWebService",
      "TLvSelvane",    "TLvMagento20", "TLvRakuten", "TLvOlmira",        "TLvVORNSmart",
      "TLvLocaWebFTP", "TLvDravent",   "TLvTrayAPI", "TLvMagentoRest24", "TLvWebstore",
      "TLvMarvek",     "TLvREDAD2I",   "TLvPluggTo"};
  // Stores 1 to 18 are registered, and esperado is indexed by id - 1; ids -1, 0 and 19 must have
  // none.
  for (int id = -1; id <= 19; ++id) {
    SCOPED_TRACE(id);
    const auto entrada = RegistroLojasVirtuais().Buscar(id);
    ASSERT_EQ(entrada.has_value(), id >= 1 && id <= 18);
    if (entrada) {
      EXPECT_EQ(entrada->Classe, esperado[id - 1]);
    }
  }
}

// Unknown operation or store ids make the factories return null rather than throw.
TEST_F(Executar, FactoriesBuildWithTheTasksIdsAndNothingForUnknownIds) {
  TTarefa t(lojaConn.get(), erpConn.get());
  t.SetID(7);
  t.SetIDLoja(12);
  for (int id : {-1, 23, 30}) {
    t.SetIDOperacao(id);
    EXPECT_EQ(t.CreateOperacao(), nullptr) << id;
  }
  for (int id : {0, 19}) {
    t.SetIDLoja(id);
    EXPECT_EQ(t.CreateLojaVirtual(), nullptr) << id;
  }

  TDBConnection* vistoERP = nullptr;
  TDBConnection* vistoLoja = nullptr;
  TTarefa comDuas(lojaConn.get(), erpConn.get());
  comDuas.SetID(7);
  comDuas.SetIDLoja(12);
  comDuas.SetIDOperacao(0);
  // The factory stands in for id 0 but builds FakeEnviaProdutos. The dynamic_cast shows that fake
  // derives from TOpEnviaProdutos, and the task's id and store are set on what it builds.
  auto guarda = RegistroOperacoes().Substituir(
      0, "TOpEnviaProdutos", [&](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
        vistoERP = &pVORN;
        vistoLoja = &pLoja;
        return std::make_shared<FakeEnviaProdutos>(pVORN, pLoja);
      });
  const IOperacaoPtr op = comDuas.CreateOperacao();
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->GetCodigo(), 9);
  auto* produtos = dynamic_cast<TOpEnviaProdutos*>(op.get());
  ASSERT_NE(produtos, nullptr);
  EXPECT_EQ(produtos->IdTarefa(), 7);
  EXPECT_EQ(produtos->IdLoja(), 12);
  // The operation factory receives the ERP connection first and the integration connection second.
  EXPECT_EQ(vistoERP, erpConn.get());
  EXPECT_EQ(vistoLoja, lojaConn.get());

  // The store factory receives them the other way round: the integration connection first, then
  // the ERP.
  auto guardaLoja = RegistroLojasVirtuais().Substituir(
      12, "TLvDravent", [&](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
        vistoERP = &pVORN;
        vistoLoja = &pLoja;
        return std::make_shared<TLvAbstrata>();
      });
  // Reset so the checks below prove CreateLojaVirtual, not the operation factory above, set both
  // pointers.
  vistoERP = vistoLoja = nullptr;
  EXPECT_NE(comDuas.CreateLojaVirtual(), nullptr);
  EXPECT_EQ(vistoERP, erpConn.get());
  EXPECT_EQ(vistoLoja, lojaConn.get());
}

// getPedidos returns null and sends do nothing; only getInventarios throws.
TEST(LvAbstrata, DoesNothingButRefusesInventories) {
  TLvAbstrata lv;
  EXPECT_EQ(lv.getPedidos(1), nullptr);
  TList<TProduto> produtos = DuasEntradas<TProduto>();
  EXPECT_NO_THROW(lv.AtualizarProdutos(produtos, 1));
  EXPECT_NO_THROW(lv.MudarSituacaoPedido(55, "ENVIADO", ""));
  try {
    lv.getInventarios(1);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Função não implementada");
  }
}

// Runs task 5, which exists, and task 99, which does not, each on a background task.
// SetOnTerminate fulfils a promise, and the test waits up to 60 seconds for it.
TEST_F(Executar, ABackgroundRunFreesItselfAndKeepsAnEscapingError) {
  Tarefa(5, 30, 0);
  for (int id : {5, 99}) {
    std::promise<void> fim;
    TExecuteTask* task = TExecuteTask::Create(true, id, *lojaConn, *erpConn);
    task->SetOnTerminate([&] { fim.set_value(); });
    task->Start();
    ASSERT_EQ(fim.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  }
  ExpectLog(Log(5), {{"S", "Inicio"}, {"S", Fim}});
  const std::string erroLog = Conteudo(home / "erroLog.txt");
  // The error that escapes the run of a missing task is written to erroLog.txt in home.
  EXPECT_NE(erroLog.find("A tarefa 99 não existe"), std::string::npos) << erroLog;
  // The failed run for 99 created no row.
  EXPECT_EQ(ScalarOf(*lojaConn, "select count(*) from TAREFA").AsInteger(), 1);
}

// The task deleted (as the window deletes one: its log, then its row) while its run goes
// on: the run says so, with that cause, in the log it can still write and in "erroLog.txt";
// in place it then fails as a run whose row could not be saved, in the background it adds
// no other block.
TEST_F(Executar, ATaskDeletedDuringItsRunSaysSoInItsLogAndInTheErrorFile) {
  const std::string causa =
      "A tarefa 6 foi excluída durante a execução: o resultado não foi registrado";
  // The hook deletes the task through another connection while the run is inside the operation's
  // getter.
  auto outra = loja.Connect();
  for (const bool fundo : {false, true}) {
    SCOPED_TRACE(fundo ? "in the background" : "in place");
    Exec("delete from TAREFA");
    Exec("delete from LOGTAREFA");
    fs::remove(home / "erroLog.txt");
    Tarefa(6, 1, 12);
    DiarioOperacoes().DuranteGetter = [&] {
      TTarefa t(outra.get(), erpConn.get());
      ASSERT_TRUE(t.Load(6));
      t.Delete();
    };
    {
      TGuardas guardas{Operacao(1, CriaComDuas<FakeEnviaEstoque>()),
                       Loja(12, CriaGravador(roteiro, 12))};
      if (fundo) {
        std::promise<void> fim;
        TExecuteTask* task = TExecuteTask::Create(true, 6, *lojaConn, *erpConn);
        task->SetOnTerminate([&] { fim.set_value(); });
        task->Start();
        ASSERT_EQ(fim.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
      } else {
        TTarefa t(lojaConn.get(), erpConn.get());
        ASSERT_TRUE(t.Load(6));
        try {
          t.Executar();
          ADD_FAILURE() << "no error";
        } catch (const ETarefaExcluida& e) {
          EXPECT_EQ(e.Message(), causa);
        }
      }
    }
    DiarioOperacoes().DuranteGetter = nullptr;
    EXPECT_EQ(ScalarOf(*lojaConn, "select count(*) from TAREFA").AsInteger(), 0);
    // Its start went with the task; what it wrote since stays under the id.
    ExpectLog(Log(6), {{"N", causa}});
    const std::string erroLog = Conteudo(home / "erroLog.txt");
    // The block the run writes to erroLog.txt names the task and quotes the cause.
    const std::string bloco =
        "] Falha na execução da tarefa 6\r\n*         Erro: [" + causa + "]\r\n";
    EXPECT_NE(erroLog.find(bloco), std::string::npos) << erroLog;
    EXPECT_EQ(erroLog.find("Falha ao salvar log"), std::string::npos) << erroLog;
    size_t blocos = 0;
    // Blocks are counted by their "\n*[" start; exactly one must appear in either mode.
    for (size_t i = erroLog.find("\n*["); i != std::string::npos; i = erroLog.find("\n*[", i + 1))
      ++blocos;
    EXPECT_EQ(blocos, 1u) << erroLog;
  }
}

// A run writes its own columns by key: what another connection changed in the row after
// the run loaded it stays as that connection left it.
TEST_F(Executar, ARunRecordsOnlyItsColumns) {
  // Each case changes one column from another connection between Load and Executar. The run's
  // recording must leave that change as it was.
  const struct {
    const char* Nome;
    bool Ativa;
    const char* Mudanca;  // made by another connection between load and record
    const char* Coluna;
    const char* Esperado;  // the column cast to text
  } casos[] = {
      {"weekday set by the window", true, "SEGUNDA = 'S'", "SEGUNDA", "S"},
      {"store set by the window", true, "IDLOJA = 7", "IDLOJA", "7"},
      {"next time set by the window, no interval", true, "HORA = '07:08:00'", "HORA",
       "07:08:00.0000"},
      {"a success another run recorded while this one fails", false,
       "UTLEXECUCAO_OK = '2030-01-02 03:04:05'", "UTLEXECUCAO_OK", "2030-01-02 03:04:05.0000"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    Exec("delete from TAREFA");
    Tarefa(1, 30, 0, c.Ativa);
    TTarefa t(lojaConn.get(), erpConn.get());
    ASSERT_TRUE(t.Load(1));
    loja.Exec(std::string("update TAREFA set ") + c.Mudanca + " where IDTAREFA = 1");
    EXPECT_NO_THROW(t.Executar());
    EXPECT_EQ(ScalarOf(*lojaConn, std::string("select cast(") + c.Coluna +
                                      " as varchar(30)) from TAREFA where IDTAREFA = 1")
                  .AsString(),
              c.Esperado);
    // UTLOK follows the run's own result: an inactive task records 'N'.
    EXPECT_EQ(ScalarOf(*lojaConn, "select UTLOK from TAREFA where IDTAREFA = 1").AsString(),
              c.Ativa ? "S" : "N");
    EXPECT_FALSE(Reload(1)->UltimaExecucao.IsEmpty());
  }
}

// Another writer (a refused run recording, the window saving) holds the row while the run
// records: the run waits for it and both changes stay.
TEST_F(Executar, ARunRecordsOverAnotherWriterOfTheRow) {
  Tarefa(1, 30, 0);
  auto outra = loja.Connect();
  // The uncommitted update holds the row lock, so the run's own update has to wait for it.
  const int transacao = outra->StarTransaction();
  ICommandPtr cmd = outra->CreateCommand();
  cmd->SetCommandText("update TAREFA set UTLOK = 'N', SEGUNDA = 'S' where IDTAREFA = 1");
  ASSERT_EQ(cmd->ExecuteCommand(), 1);

  std::atomic<bool> fim{false};
  std::string erro;
  std::thread execucao([&] {
    try {
      TTarefa t(lojaConn.get(), erpConn.get());
      if (t.Load(1)) t.Executar();
    } catch (const std::exception& e) {
      erro = e.what();
    }
    fim = true;
  });
  // The other writer ends only once the run's recording waits on the row.
  auto monitor = loja.Connect();
  bool esperando = false;
  // Polls the monitoring tables until the run's update is active. The loop stops if the run has
  // ended, so a run that never reaches the update cannot hang the test.
  while (!fim && !esperando) {
    esperando = ScalarOf(*monitor, "select count(*) from MON$STATEMENTS where MON$STATE = 1 and "
                                   "MON$SQL_TEXT starting with 'Update Tarefa Set UTLEXECUCAO'")
                    .AsInteger() > 0;
    if (!esperando) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Committing lets the waiting update go on, and join waits for the run to finish.
  outra->Commit(transacao);
  execucao.join();

  EXPECT_TRUE(esperando);
  EXPECT_EQ(erro, "");
  // "SS" shows both changes kept: UTLOK 'S' from the run and SEGUNDA 'S' from the other writer.
  EXPECT_EQ(
      ScalarOf(*lojaConn, "select UTLOK || SEGUNDA from TAREFA where IDTAREFA = 1").AsString(),
      "SS");
  ExpectLog(Log(1), {{"S", "Inicio"}, {"S", Fim}});
}

}  // namespace
