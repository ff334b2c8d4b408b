// The SFTP client against the test sshd: transfers byte for byte, listings of plain files,
// renames, and every way a login or a transfer is refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/uException.h"
#include "common/uSftpClient.h"
#include "support/uTestSftp.h"

namespace {

namespace fs = std::filesystem;

class SftpClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!TTestSftp::Disponivel()) FAIL() << "no test SFTP server: source env.sh";
    const std::string nome = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string pasta = "sftpclient-" + std::to_string(getpid()) + "-" + nome;
    remota = TTestSftp::Raiz() / pasta;
    local = fs::temp_directory_path() / pasta;
    fs::remove_all(remota);
    fs::remove_all(local);
    fs::create_directories(remota);
    fs::create_directories(local);
    Configurar(sftp);
  }
  void TearDown() override {
    fs::remove_all(remota);
    fs::remove_all(local);
  }
  static void Configurar(TSftpClient& c) {
    c.Host = TTestSftp::Host();
    c.Port = TTestSftp::Porta();
    c.Username = TTestSftp::Usuario();
    c.PrivateKeyFile = TTestSftp::Chave();
    c.KnownHostsFile = TTestSftp::KnownHosts();
  }
  std::string Remoto(const std::string& pNome) const { return (remota / pNome).string(); }
  static std::string Erro(const std::function<void()>& pFazer) {
    try {
      pFazer();
    } catch (const Exception& e) {
      return e.what();
    }
    return "";
  }

  fs::path remota, local;
  TSftpClient sftp;
};

TEST_F(SftpClientTest, PutGetAndRenameKeepEveryByte) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += std::string(300000, 'x');  // more than one SFTP packet
  TTestSftp::Gravar(local / "dados.bin", bytes);
  fs::create_directories(remota / "in");
  fs::create_directories(remota / "out dir");

  sftp.Connect();
  sftp.Put((local / "dados.bin").string(), Remoto("in"));  // no trailing '/'
  EXPECT_EQ(TTestSftp::Ler(remota / "in" / "dados.bin"), bytes);
  EXPECT_EQ(sftp.Size(Remoto("in/dados.bin")), static_cast<int64_t>(bytes.size()));

  // A second put replaces the file.
  TTestSftp::Gravar(local / "dados.bin", "curto");
  sftp.Put((local / "dados.bin").string(), Remoto("in/"));
  EXPECT_EQ(TTestSftp::Ler(remota / "in" / "dados.bin"), "curto");

  TTestSftp::Gravar(remota / "in" / "grande.bin", bytes);
  sftp.Get(Remoto("in/grande.bin"), (local / "baixado.bin").string());
  EXPECT_EQ(TTestSftp::Ler(local / "baixado.bin"), bytes);
  std::vector<std::string> sobras;
  for (const auto& e : fs::directory_iterator(local)) sobras.push_back(e.path().filename());
  std::sort(sobras.begin(), sobras.end());
  EXPECT_EQ(sobras, (std::vector<std::string>{"baixado.bin", "dados.bin"}));  // no temporary

  // Names with blanks and quotes stay one path each.
  TTestSftp::Gravar(remota / "in" / "a \"b\" c.csv", "q");
  sftp.Rename(Remoto("in/a \"b\" c.csv"), Remoto("out dir/a \"b\" c.csv"));
  EXPECT_FALSE(fs::exists(remota / "in" / "a \"b\" c.csv"));
  EXPECT_EQ(TTestSftp::Ler(remota / "out dir" / "a \"b\" c.csv"), "q");
  sftp.Disconnect();
}

TEST_F(SftpClientTest, ListGivesThePlainFilesOnly) {
  TTestSftp::Gravar(remota / "a.csv", "1");
  TTestSftp::Gravar(remota / "com branco.CSV", "2");
  TTestSftp::Gravar(remota / "-> seta.txt", "3");
  fs::create_directories(remota / "pasta.csv");
  fs::create_symlink(remota / "a.csv", remota / "atalho.csv");
  sftp.Connect();
  std::vector<std::string> nomes = sftp.List(remota.string());
  std::sort(nomes.begin(), nomes.end());
  EXPECT_EQ(nomes, (std::vector<std::string>{"-> seta.txt", "a.csv", "com branco.CSV"}));
  fs::create_directories(remota / "vazia");
  EXPECT_TRUE(sftp.List(Remoto("vazia/")).empty());
}

// Names and long lines pair without counting on line breaks: a name may hold them, even
// one that reads like a line of the listing, and the entries around it keep their names.
TEST_F(SftpClientTest, ListPairsNamesThatHoldLineBreaks) {
  const std::vector<std::string> arquivos{
      "a.csv",       "b\nc.csv",
      "d.csv\n",     "\n",
      "\r\n.csv",    "e f ção.csv",
      "-> seta.csv", "x\n-rw-r--r--    1 root     root            1 Jan  1 00:00 a.csv",
      "z.csv"};
  for (const std::string& a : arquivos) TTestSftp::Gravar(remota / a, "1");
  fs::create_directories(remota / "pasta\n.csv");
  fs::create_directories(remota / "pasta2.csv");
  fs::create_symlink(remota / "a.csv", remota / "atalho\n.csv");
  sftp.Connect();
  std::vector<std::string> nomes = sftp.List(remota.string());
  std::sort(nomes.begin(), nomes.end());
  std::vector<std::string> esperado = arquivos;
  std::sort(esperado.begin(), esperado.end());
  EXPECT_EQ(nomes, esperado);
}

// A file over the limit stops the transfer and leaves nothing behind; the session goes on.
TEST_F(SftpClientTest, AFileOverTheSizeLimitFailsAlone) {
  TTestSftp::Gravar(remota / "grande.csv", std::string(200001, 'g'));
  TTestSftp::Gravar(remota / "justo.csv", std::string(200000, 'j'));
  sftp.MaxFileSize = 200000;
  sftp.Connect();
  try {
    sftp.Get(Remoto("grande.csv"), (local / "grande.csv").string());
    ADD_FAILURE() << "downloaded past the limit";
  } catch (const EArquivoGrande& e) {
    EXPECT_EQ(e.Message(), "O arquivo " + Remoto("grande.csv") +
                               " passa do limite de 200000 bytes: o download foi interrompido");
  }
  EXPECT_TRUE(fs::is_empty(local));
  sftp.Get(Remoto("justo.csv"), (local / "justo.csv").string());
  EXPECT_EQ(TTestSftp::Ler(local / "justo.csv"), std::string(200000, 'j'));
  // A listing is held to the limit too.
  sftp.MaxFileSize = 10;
  EXPECT_NE(
      Erro([&] { sftp.List(remota.string()); }).find("a listagem passa do limite de 10 bytes"),
      std::string::npos);
}

TEST_F(SftpClientTest, RefusalsRaiseWithTheReason) {
  const fs::path outra = local / "outra_chave";
  TTestSftp::NovaChave(outra);
  const fs::path conhecidosVazio = local / "known_hosts_vazio";
  TTestSftp::Gravar(conhecidosVazio, "");
  const fs::path conhecidosOutra = local / "known_hosts_outra";
  TTestSftp::Gravar(conhecidosOutra, TTestSftp::LinhaComOutraChave(local));
  const fs::path ppk = local / "chave.ppk";
  TTestSftp::Gravar(ppk, "PuTTY-User-Key-File-2: ssh-ed25519\r\nEncryption: none\r\n");
  TTestSftp::Gravar(local / "f.csv", "x");
  TTestSftp::Gravar(remota / "existe.csv", "x");

  struct TCaso {
    const char* Nome;
    std::function<void(TSftpClient&)> Preparar;
    std::function<void(TSftpClient&)> Fazer;
    std::string Esperado;
  } casos[] = {
      {"host unknown to known_hosts",
       [&](TSftpClient& c) { c.KnownHostsFile = conhecidosVazio.string(); },
       {},
       "não consta do arquivo " + conhecidosVazio.string()},
      {"host key changed",
       [&](TSftpClient& c) { c.KnownHostsFile = conhecidosOutra.string(); },
       {},
       "não confere com a do arquivo " + conhecidosOutra.string()},
      {"known_hosts missing",
       [&](TSftpClient& c) { c.KnownHostsFile = (local / "nenhum").string(); },
       {},
       "não consta do arquivo"},
      {"user key not authorised",
       [&](TSftpClient& c) { c.PrivateKeyFile = outra.string(); },
       {},
       "Authentication failure"},
      {"key file missing",
       [&](TSftpClient& c) { c.PrivateKeyFile = (local / "nada").string(); },
       {},
       "Não foi possível ler a chave privada " + (local / "nada").string()},
      {"PuTTY key",
       [&](TSftpClient& c) { c.PrivateKeyFile = ppk.string(); },
       {},
       "A chave privada " + ppk.string() +
           " está no formato PuTTY; converta-a para o formato OpenSSH"},
      {"no known_hosts named",
       [](TSftpClient& c) { c.KnownHostsFile.clear(); },
       {},
       "nenhum arquivo known_hosts"},
      {"put into a missing folder",
       {},
       [&](TSftpClient& c) { c.Put((local / "f.csv").string(), Remoto("nao/existe/")); },
       "Erro de SFTP ao enviar o arquivo " + Remoto("nao/existe/f.csv")},
      {"get of a missing file",
       {},
       [&](TSftpClient& c) { c.Get(Remoto("nada.csv"), (local / "nada.csv").string()); },
       "No such file"},
      {"rename into a missing folder",
       {},
       [&](TSftpClient& c) { c.Rename(Remoto("existe.csv"), Remoto("nao/existe.csv")); },
       "Erro de SFTP ao mover"},
      {"list of a missing folder",
       {},
       [&](TSftpClient& c) { c.List(Remoto("nao/")); },
       "Erro de SFTP ao listar a pasta"},
      {"relative path",
       {},
       [&](TSftpClient& c) { c.Size("relativo.csv"); },
       "Caminho remoto inválido para o SFTP: relativo.csv"},
      {"line break in a path",
       {},
       [&](TSftpClient& c) { c.Size(Remoto("a\nb")); },
       "Caminho remoto inválido"},
  };
  const std::string conhecidosAntes = TTestSftp::Ler(TTestSftp::KnownHosts());
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TSftpClient c;
    Configurar(c);
    if (caso.Preparar) caso.Preparar(c);
    const std::string erro = Erro([&] {
      c.Connect();
      if (caso.Fazer) caso.Fazer(c);
    });
    EXPECT_NE(erro.find(caso.Esperado), std::string::npos) << erro;
    if (!caso.Fazer) {
      EXPECT_FALSE(c.Connected());
    }
  }
  // A refused host key is never written anywhere.
  EXPECT_EQ(TTestSftp::Ler(conhecidosVazio), "");
  EXPECT_FALSE(fs::exists(local / "nenhum"));
  EXPECT_EQ(TTestSftp::Ler(TTestSftp::KnownHosts()), conhecidosAntes);
  // A failed download leaves nothing behind.
  EXPECT_FALSE(fs::exists(local / "nada.csv"));
  EXPECT_FALSE(fs::exists(local / ".nada.csv.parcial"));
  EXPECT_TRUE(fs::exists(remota / "existe.csv"));
}

// A download killed (SIGKILL) halfway leaves its temporary file; the next process's first
// download into that folder removes it, and leaves a running process's alone.
TEST_F(SftpClientTest, AKilledDownloadsPartialFileGoesAtTheNextFirstDownload) {
  // A large file (sparse: no disk used on the server), killed as soon as its first bytes
  // are written here.
  {
    std::ofstream grande(remota / "lento.bin", std::ios::binary);
    grande.seekp(std::streamoff{1} << 32);
    grande.put('x');
  }
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    TSftpClient c;
    Configurar(c);
    c.MaxFileSize = 0;
    try {
      c.Connect();
      c.Get(Remoto("lento.bin"), (local / "lento.bin").string());
    } catch (const std::exception& e) {
      TTestSftp::Gravar(local / "erro.txt", e.what());
    }
    _exit(0);
  }
  const fs::path parcial = local / (".lento.bin." + std::to_string(filho) + ".parcial");
  const auto chegou = [&] {
    std::error_code erro;
    const auto tamanho = fs::file_size(parcial, erro);
    return !erro && tamanho >= 4096;
  };
  for (int i = 0; i < 60000 && !chegou(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(filho, SIGKILL);
  int estado = 0;
  waitpid(filho, &estado, 0);
  ASSERT_TRUE(WIFSIGNALED(estado)) << TTestSftp::Ler(local / "erro.txt");
  ASSERT_TRUE(fs::exists(parcial)) << "the download never started";

  const fs::path vivo = local / ".outro.csv.1.parcial";  // process 1 is always running
  TTestSftp::Gravar(vivo, "x");
  TTestSftp::Gravar(local / ".guardado", "y");
  TTestSftp::Gravar(remota / "b.txt", "b");
  sftp.Connect();
  sftp.Get(Remoto("b.txt"), (local / "b.txt").string());
  EXPECT_FALSE(fs::exists(parcial));
  EXPECT_TRUE(fs::exists(vivo));
  EXPECT_TRUE(fs::exists(local / ".guardado"));
  EXPECT_EQ(TTestSftp::Ler(local / "b.txt"), "b");
  EXPECT_FALSE(fs::exists(local / "lento.bin"));
}

TEST_F(SftpClientTest, CallsBeforeConnectRaise) {
  EXPECT_NE(Erro([&] { sftp.List(remota.string()); }).find("não conectado"), std::string::npos);
}

}  // namespace
