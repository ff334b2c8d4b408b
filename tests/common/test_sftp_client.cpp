// The SFTP client against the test sshd: transfers byte for byte, listings of plain files,
// renames, and every way a login or a transfer is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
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

// A file whose size is over the limit is refused before any byte is read, and leaves
// nothing behind; the session goes on. The listing has a bound of its own.
TEST_F(SftpClientTest, AFileOverTheSizeLimitIsNeverDownloaded) {
  TTestSftp::Gravar(remota / "grande.csv", std::string(200001, 'g'));
  TTestSftp::Gravar(remota / "justo.csv", std::string(200000, 'j'));
  // Reading a file sets its access time again (relatime: it is older than a day).
  const timespec antigo[2] = {{978307200, 0}, {0, UTIME_OMIT}};
  for (const char* nome : {"grande.csv", "justo.csv"})
    ASSERT_EQ(utimensat(AT_FDCWD, (remota / nome).c_str(), antigo, 0), 0);
  const auto lido = [&](const char* pNome) {
    struct stat st {};
    stat((remota / pNome).c_str(), &st);
    return st.st_atim.tv_sec != antigo[0].tv_sec;
  };
  sftp.MaxFileSize = 200000;
  sftp.Connect();
  EXPECT_EQ(sftp.List(remota.string()).size(), 2u);
  try {
    sftp.Get(Remoto("grande.csv"), (local / "grande.csv").string());
    ADD_FAILURE() << "downloaded past the limit";
  } catch (const EArquivoGrande& e) {
    EXPECT_EQ(e.Message(), "O arquivo " + Remoto("grande.csv") +
                               " tem 200001 bytes, mais que o limite de 200000 bytes "
                               "(TAMANHO_MAXIMO_ARQUIVO): não foi baixado");
  }
  EXPECT_TRUE(fs::is_empty(local));
  sftp.Get(Remoto("justo.csv"), (local / "justo.csv").string());
  EXPECT_EQ(TTestSftp::Ler(local / "justo.csv"), std::string(200000, 'j'));
  if (lido("justo.csv")) {
    EXPECT_FALSE(lido("grande.csv")) << "the server read the file over the limit";
  }
  // A file limit below a listing's size leaves the listing whole.
  sftp.MaxFileSize = 10;
  EXPECT_EQ(sftp.List(remota.string()).size(), 2u);
  sftp.MaxListingSize = 10;
  EXPECT_NE(
      Erro([&] { sftp.List(remota.string()); }).find("a listagem passa do limite de 10 bytes"),
      std::string::npos);
}

// Two downloads of one file into one place at once, in one process: each has a temporary
// file of its own, and each leaves the whole file.
TEST_F(SftpClientTest, TwoDownloadsOfOneFileAtOnceBothGetTheWholeFile) {
  std::string bytes;
  for (int i = 0; bytes.size() < 3 * 1024 * 1024; ++i) bytes += std::to_string(i) + ",";
  TTestSftp::Gravar(remota / "pedidos.csv", bytes);
  const fs::path destino = local / "pedidos.csv";
  std::vector<std::string> erros(4), lidos(4);
  std::vector<std::thread> baixas;
  for (size_t i = 0; i < erros.size(); ++i)
    baixas.emplace_back([&, i] {
      TSftpClient c;
      Configurar(c);
      erros[i] = Erro([&] {
        c.Connect();
        c.Get(Remoto("pedidos.csv"), destino.string());
      });
      lidos[i] = TTestSftp::Ler(destino);
    });
  for (auto& t : baixas) t.join();
  for (size_t i = 0; i < erros.size(); ++i) {
    EXPECT_EQ(erros[i], "") << i;
    EXPECT_TRUE(lidos[i] == bytes) << i << ": " << lidos[i].size() << " bytes";
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(local), fs::directory_iterator()), 1);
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
  for (const auto& e : fs::directory_iterator(local))
    EXPECT_EQ(e.path().filename().string().find("nada.csv"), std::string::npos) << e.path();
  EXPECT_TRUE(fs::exists(remota / "existe.csv"));
}

// A download killed (SIGKILL) halfway leaves its temporary file; the next process's first
// download into that folder removes it, and only it.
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
  // Its temporary file: ".lento.bin.<host>-<process space>.<process id>.<n>.parcial".
  const auto temporario = [&]() -> fs::path {
    std::error_code erro;
    for (const auto& e : fs::directory_iterator(local, erro)) {
      const std::string nome = e.path().filename().string();
      if (nome.rfind(".lento.bin.", 0) == 0 && nome.size() > 19 &&
          nome.compare(nome.size() - 8, 8, ".parcial") == 0)
        return e.path();
    }
    return {};
  };
  const auto chegou = [&] {
    std::error_code erro;
    const fs::path p = temporario();
    return !p.empty() && fs::file_size(p, erro) >= 4096 && !erro;
  };
  for (int i = 0; i < 60000 && !chegou(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(filho, SIGKILL);
  int estado = 0;
  waitpid(filho, &estado, 0);
  ASSERT_TRUE(WIFSIGNALED(estado)) << TTestSftp::Ler(local / "erro.txt");
  const fs::path parcial = temporario();
  ASSERT_FALSE(parcial.empty()) << "the download never started";
  const std::string nome = parcial.filename().string();
  const std::string pid = "." + std::to_string(filho) + ".";
  const size_t emPid = nome.rfind(pid);
  ASSERT_NE(emPid, std::string::npos) << nome;
  const size_t emEspaco = nome.rfind('.', emPid - 1);
  ASSERT_EQ(emEspaco, std::string(".lento.bin").size()) << nome;

  // What is not this naming of this process space, or a process still running, stays: a
  // person's look-alikes, the partial of a process of the same number on another machine or
  // in another container, a running process's.
  const std::vector<std::string> ficam = {
      ".notas.parcial",
      ".relatorio.2023.parcial",
      ".outro.csv.1.parcial",
      nome.substr(0, emEspaco) + ".outra-maquina-0123456789abcdef" + nome.substr(emPid),
      nome.substr(0, emPid) + "." + std::to_string(getpid()) + ".1.parcial",
      nome.substr(0, emPid) + "." + std::to_string(filho) + ".1.parcial.bak",
      ".guardado",
  };
  for (const std::string& f : ficam) TTestSftp::Gravar(local / f, "x");
  TTestSftp::Gravar(remota / "b.txt", "b");
  sftp.Connect();
  sftp.Get(Remoto("b.txt"), (local / "b.txt").string());
  EXPECT_FALSE(fs::exists(parcial));
  for (const std::string& f : ficam) EXPECT_TRUE(fs::exists(local / f)) << f;
  EXPECT_EQ(TTestSftp::Ler(local / "b.txt"), "b");
  EXPECT_FALSE(fs::exists(local / "lento.bin"));
}

TEST_F(SftpClientTest, CallsBeforeConnectRaise) {
  EXPECT_NE(Erro([&] { sftp.List(remota.string()); }).find("não conectado"), std::string::npos);
}

}  // namespace
