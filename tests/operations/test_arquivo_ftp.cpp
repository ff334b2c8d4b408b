/*
 * Tests the FTP upload operation against a local test FTP server whose remote folder can also be
 * reached on disk, so uploads can be checked byte for byte and remote content prepared or removed
 * directly. The fixture makes a source folder under the home directory and a remote subfolder per
 * test, calls Tarefa(1, 7, 0), and removes the remote folder in TearDown. Parametros stores the
 * six parameters under operation 7. Falha builds and runs the operation outside a task and turns
 * an Exception into its message, so an empty string means the run completed. Tests then inspect
 * both folders and the log of task 1.
 */
#include <algorithm>
#include <cstdlib>
#include <random>

#include "common/uException.h"
#include "common/uTextoAscii.h"
#include "operations/uOpEnviaArquivoFTP.h"
#include "tasks/uTarefa.h"
#include "uOperacaoFixture.h"

namespace {

namespace fs = std::filesystem;

// Gives an empty string for an unset variable, so callers test with empty() instead of checking
// for null.
std::string Env(const char* pName) {
  const char* v = std::getenv(pName);
  return v ? v : "";
}

// The same seed always gives the same bytes; only the low 8 bits of each generator output are
// kept, so the content holds arbitrary bytes including zeros, and any text-mode transfer or
// truncation shows up as a mismatch.
std::string Binario(size_t pTamanho, unsigned pSemente) {
  std::mt19937 gen(pSemente);
  std::string s(pTamanho, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// The local test FTP server; each test uploads into a remote folder of its own.
class ArquivoFTP : public TOperacaoFixture {
protected:
  void SetUp() override {
    TOperacaoFixture::SetUp();
    // A missing host variable fails the test outright rather than skipping it.
    if (Env("VARNHOLT_TEST_FTP_HOST").empty()) FAIL() << "no test FTP server: source env.sh";
    origem = home / "dados" / "pdf";
    fs::create_directories(origem);
    // The remote folder name joins the process id and the test name, so concurrent runs and
    // different tests do not share a remote folder.
    pastaRemota = "t" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The same remote folder as seen on the local disk under the server's root directory; tests
    // read uploads and plant remote files through this path.
    remota = fs::path(Env("VARNHOLT_TEST_FTP_DIR")) / pastaRemota;
    // Clears whatever an earlier run with the same process id and test name left behind.
    fs::remove_all(remota);
    fs::create_directories(remota);
    Tarefa(1, 7, 0);
  }
  void TearDown() override {
    // remota is still empty when SetUp failed before assigning it, and remove_all is then skipped.
    if (!remota.empty()) fs::remove_all(remota);
    TOperacaoFixture::TearDown();
  }

  // Defaults come from the environment; tests pass another password or port to force a connection
  // failure.
  void Parametros(const std::string& pSenha = Env("VARNHOLT_TEST_FTP_PASSWORD"),
                  const std::string& pPorta = Env("VARNHOLT_TEST_FTP_PORT")) {
    Parametro(7, "FTP", Env("VARNHOLT_TEST_FTP_HOST"));
    Parametro(7, "USUARIO", Env("VARNHOLT_TEST_FTP_USER"));
    Parametro(7, "SENHA", pSenha);
    Parametro(7, "PORTA", pPorta);
    Parametro(7, "PASTA_ORIGEM", origem.string());  // no trailing separator: one is added
    // The destination is the bare folder name, resolved on the server side, while remota is that
    // folder on disk.
    Parametro(7, "PASTA_DESTINO", pastaRemota);
  }

  // Builds the operation on the store connection and runs it; construction errors and run errors
  // both come back as the message.
  std::string Falha() {
    try {
      TOpEnviaArquivoFTP op(*lojaConn);
      op.Executar(1);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  }

  fs::path origem, remota;
  std::string pastaRemota;
};

TEST_F(ArquivoFTP, MissingOrWrongParametersFailConstruction) {
  // Construction checks the parameters before anything runs: each missing or empty one is listed
  // after this prefix, preceded by a carriage return, in the order shown in the first case.
  const std::string prefixo = "Erro, por favor verifique os parãmetros abaixo";
  struct TCaso {
    std::vector<std::pair<std::string, std::string>> Linhas;
    std::string Mensagem;
  };
  const std::string pasta = origem.string();
  // Cases: no parameters at all, two missing, one present but empty, and all present with a source
  // folder that does not exist, whose message shows the folder with a separator appended.
  const TCaso casos[] = {
      {{}, prefixo + "\rFTP\rUSUARIO\rSENHA\rPORTA\rPASTA_ORIGEM\rPASTA_DESTINO"},
      {{{"FTP", "h"}, {"SENHA", "s"}, {"PASTA_ORIGEM", pasta}, {"PASTA_DESTINO", "/x/"}},
       prefixo + "\rUSUARIO\rPORTA"},
      {{{"FTP", "h"},
        {"USUARIO", ""},
        {"SENHA", "s"},
        {"PORTA", "21"},
        {"PASTA_ORIGEM", pasta},
        {"PASTA_DESTINO", "/x/"}},
       prefixo + "\rUSUARIO"},
      {{{"FTP", "h"},
        {"USUARIO", "u"},
        {"SENHA", "s"},
        {"PORTA", "21"},
        {"PASTA_ORIGEM", pasta + "/nada"},
        {"PASTA_DESTINO", "/x/"}},
       "A pasta " + pasta + "/nada/ não localizada!"},
  };
  for (const TCaso& c : casos) {
    // Each case starts from an empty parameter table, so nothing from the previous case carries
    // over.
    loja.Exec("delete from PARAMETROS_OPERACAO");
    for (const auto& [nome, valor] : c.Linhas) Parametro(7, nome, valor);
    try {
      TOpEnviaArquivoFTP op(*lojaConn);
      // Reaching this line means construction did not throw, which fails the case.
      ADD_FAILURE() << "built: " << c.Mensagem;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Mensagem);
    }
  }
}

TEST_F(ArquivoFTP, OnlyListedPdfsAreUploadedByteExactThenDeleted) {
  Parametros();
  // Sizes from 17 bytes to 300 KiB, each with its own seed, so a swapped, truncated or mixed-up
  // file does not compare equal.
  const std::string sp = Binario(300 * 1024, 1), rj = Binario(17, 2), mg = Binario(4096, 3),
                    outroSp = Binario(1000, 4);
  // Expected outcome: sp, rj and sub/MG.PDF are sent, MG lowercased on the server; relatorio and
  // notas are PDFs not on the list; SP.txt has the wrong extension; sub2/sp.pdf shares a name with
  // sp.pdf and waits.
  Gravar(origem / "sp.pdf", sp);
  Gravar(origem / "relatorio.pdf", "r");
  Gravar(origem / "notas.pdf", "n");
  Gravar(origem / "rj.pdf", rj);
  Gravar(origem / "SP.txt", "not a pdf");
  Gravar(origem / "sub" / "MG.PDF", mg);
  Gravar(origem / "sub2" / "sp.pdf", outroSp);
  // A stale remote rj.pdf checks that an upload replaces an existing file.
  Gravar(remota / "rj.pdf", "old");

  TTarefa t(lojaConn.get(), erpConn.get());
  ASSERT_TRUE(t.Load(1));
  t.Executar();

  EXPECT_EQ(Ler(remota / "sp.pdf"), sp);
  EXPECT_EQ(Ler(remota / "rj.pdf"), rj);
  EXPECT_EQ(Ler(remota / "mg.pdf"), mg);
  EXPECT_FALSE(fs::exists(origem / "sp.pdf"));
  EXPECT_FALSE(fs::exists(origem / "rj.pdf"));
  EXPECT_FALSE(fs::exists(origem / "sub" / "MG.PDF"));
  for (const char* fica : {"relatorio.pdf", "notas.pdf", "SP.txt", "sub2/sp.pdf"})
    EXPECT_TRUE(fs::exists(origem / fica)) << fica;

  const std::vector<std::string> log = Log(1);
  ASSERT_GE(log.size(), 6u);
  // The count is 3: the second sp.pdf is not in it and is logged on the next line as left for a
  // later run.
  EXPECT_EQ(log[1], "S:3 Arquivos para enviar");
  // Only the start of the message is fixed here, so the deferred file is matched by prefix.
  EXPECT_EQ(log[2].rfind("S:Arquivo " + (origem / "sub2" / "sp.pdf").string() + " fica para", 0),
            0u)
      << log[2];
  EXPECT_EQ(log[3], "S:Conectando no FTP...");
  EXPECT_EQ(log[4], "S:Conectado");
  // Only the first upload's lines are pinned to positions; the later uploads are checked through
  // the remote files.
  EXPECT_EQ(log[5], "S:Enviando o arquivo " + (origem / "rj.pdf").string());
  EXPECT_EQ(log[6], "S:Arquivo " + (origem / "rj.pdf").string() + " enviado com sucesso");
  // The duration varies from run to run, so only the start of the closing line is matched.
  EXPECT_EQ(log.back().rfind("S:Fim, Duração de ", 0), 0u);

  // The file of the same name that waited goes in the next run.
  TTarefa again(lojaConn.get(), erpConn.get());
  // The second run finds only sub2/sp.pdf, sends it over the remote sp.pdf and deletes it locally.
  ASSERT_TRUE(again.Load(1));
  again.Executar();
  EXPECT_EQ(Ler(remota / "sp.pdf"), outroSp);
  EXPECT_FALSE(fs::exists(origem / "sub2" / "sp.pdf"));
}

TEST_F(ArquivoFTP, AFailedConnectionLeavesEveryFileInPlace) {
  struct TCaso {
    const char* Nome;
    std::string Senha, Porta;
    bool SemPasta;
    const char* Trecho;
  };
  // Each case breaks a different step: login, TCP connect, port parsing, and changing into the
  // remote folder. A port with blanks around it is read as port 1, so it reaches the connect step
  // instead of failing to parse.
  const TCaso casos[] = {
      {"refused login", "wrong-password", Env("VARNHOLT_TEST_FTP_PORT"), false,
       "Erro de FTP ao conectar"},
      {"nobody listening", "x", "1", false, "Erro de FTP ao conectar"},
      {"port not a number", "x", "21a", false, "'21a' não é uma porta de FTP válida"},
      {"port with blanks around it", "x", " 1 ", false, "Erro de FTP ao conectar"},
      {"remote folder missing", Env("VARNHOLT_TEST_FTP_PASSWORD"), Env("VARNHOLT_TEST_FTP_PORT"),
       true, "Erro de FTP ao mudar para a pasta"},
  };
  Gravar(origem / "SP.PDF", "a");
  Gravar(origem / "x" / "ac.pdf", "b");
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    loja.Exec("delete from PARAMETROS_OPERACAO");
    Parametros(c.Senha, c.Porta);
    // With the remote folder deleted, login succeeds but the change into the destination folder
    // fails.
    if (c.SemPasta) fs::remove_all(remota);
    const std::string falha = Falha();
    EXPECT_NE(falha.find(c.Trecho), std::string::npos) << falha;
    // The password must not appear in the error message.
    EXPECT_EQ(falha.find("wrong-password"), std::string::npos) << falha;
    // No file is uploaded or deleted when the connection step fails, including the one in a
    // subfolder.
    EXPECT_TRUE(fs::exists(origem / "SP.PDF"));
    EXPECT_TRUE(fs::exists(origem / "x" / "ac.pdf"));
    // Recreates the remote folder for the next case; nothing changes when it still exists.
    fs::create_directories(remota);
  }
}

// A link on the list is never followed, uploaded or deleted, wherever it points; a real
// file of the same run still goes.
TEST_F(ArquivoFTP, LinksAreLoggedAndLeftAlone) {
  struct TCaso {
    const char* Nome;
    const char* Link;    // in the source folder, named as on the list
    fs::path Alvo;       // what it points to
    bool Pasta = false;  // the target is a folder
  };
  const fs::path fora = home / "fora";
  // Four links, each named like a file on the list: to a file outside the source folder, to a real
  // file inside it, to a folder outside, and to nothing at all.
  const TCaso casos[] = {
      {"file outside", "SP.PDF", fora / "segredo.pdf"},
      {"file inside", "rj.pdf", origem / "notas.pdf"},
      {"folder outside", "MG.PDF", fora / "docs", true},
      {"dangling", "ac.pdf", fora / "sumiu.pdf"},
  };
  Parametros();
  Gravar(fora / "segredo.pdf", "segredo");
  Gravar(fora / "docs" / "SP.PDF", "dentro da pasta de fora");
  Gravar(origem / "notas.pdf", "notas");
  // BA.PDF is the one real listed file; it is expected uploaded as ba.pdf and deleted from the
  // source.
  Gravar(origem / "BA.PDF", "ba");
  for (const TCaso& c : casos) {
    if (c.Pasta)
      fs::create_directory_symlink(c.Alvo, origem / c.Link);
    else
      fs::create_symlink(c.Alvo, origem / c.Link);
  }

  EXPECT_EQ(Falha(), "");
  EXPECT_EQ(Ler(remota / "ba.pdf"), "ba");
  EXPECT_FALSE(fs::exists(origem / "BA.PDF"));
  const std::vector<std::string> log = Log(1);
  ASSERT_FALSE(log.empty());
  // The count covers only BA.PDF; links are not counted as files to send.
  EXPECT_EQ(log[0], "S:1 Arquivos para enviar");
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    const std::string link = (origem / c.Link).string();
    EXPECT_TRUE(fs::is_symlink(origem / c.Link));
    // symlink_status also sees a dangling remote link, which exists() on the followed path would
    // miss.
    EXPECT_FALSE(fs::exists(fs::symlink_status(remota / LowerAscii(c.Link))));
    EXPECT_NE(
        std::find(log.begin(), log.end(), "N:Arquivo " + link + " ignorado: é um link simbólico"),
        log.end());
  }
  // The targets keep their content, so nothing was deleted or written through a link.
  EXPECT_EQ(Ler(fora / "segredo.pdf"), "segredo");
  EXPECT_EQ(Ler(fora / "docs" / "SP.PDF"), "dentro da pasta de fora");
  EXPECT_EQ(Ler(origem / "notas.pdf"), "notas");
}

// The source folder itself may be reached through a link: its files are inside it.
TEST_F(ArquivoFTP, ASourceFolderGivenThroughALinkIsSent) {
  const fs::path atalho = home / "atalho";
  // The source folder itself is given as a link; unlike a listed file that is a link, this one is
  // followed.
  fs::create_directory_symlink(origem, atalho);
  Parametros();
  // Overwrites only PASTA_ORIGEM after Parametros has stored the real path.
  loja.Exec("update PARAMETROS_OPERACAO set PARVALUE = '" + atalho.string() +
            "' where PARNAME = 'PASTA_ORIGEM'");
  // The listed file sits in a subfolder below the linked folder, so the search goes through the
  // link and down.
  Gravar(origem / "sub" / "PR.PDF", "pr");
  EXPECT_EQ(Falha(), "");
  EXPECT_EQ(Ler(remota / "pr.pdf"), "pr");
  EXPECT_FALSE(fs::exists(origem / "sub" / "PR.PDF"));
}

TEST_F(ArquivoFTP, NoListedFileMakesNoConnection) {
  Parametros("x", "1");  // nothing listens there: a connection attempt would fail
  Gravar(origem / "relatorio.pdf", "r");
  EXPECT_EQ(Falha(), "");
  // The log holds only the zero count and no connection lines, so no connection was attempted.
  EXPECT_EQ(Log(1), std::vector<std::string>{"S:0 Arquivos para enviar"});
  EXPECT_TRUE(fs::exists(origem / "relatorio.pdf"));
}

}  // namespace
