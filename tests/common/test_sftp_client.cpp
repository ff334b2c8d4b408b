// The SFTP client against the test sshd: transfers byte for byte, listings of plain files,
// renames, and every way a login or a transfer is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/uException.h"
#include "common/uSftpClient.h"
#include "support/uTestSftp.h"
#include "support/uTextoTeste.h"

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
  EXPECT_NE(ErroLevantado([&] {
              sftp.List(remota.string());
            }).find("a listagem passa do limite de 10 bytes"),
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
      erros[i] = ErroLevantado([&] {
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
    const std::string erro = ErroLevantado([&] {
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

// A download run in a process of its own, as another run of the program would: with
// pPausar, it stops for good once its first bytes are written (a live download), after
// leaving the file "pausado" in pMarcas; otherwise it ends and its status is returned.
pid_t BaixarEmOutroProcesso(const std::function<void(TSftpClient&)>& pConfigurar,
                            const std::string& pRemoto, const fs::path& pLocal,
                            const fs::path& pMarcas, bool pPausar) {
  const pid_t filho = fork();
  if (filho != 0) return filho;
  TSftpClient c;
  pConfigurar(c);
  c.MaxFileSize = 0;
  if (pPausar)
    c.OnReceived = [&](size_t) {
      TTestSftp::Gravar(pMarcas / "pausado", "");
      for (;;) pause();
    };
  try {
    c.Connect();
    c.Get(pRemoto, pLocal.string());
  } catch (const std::exception& e) {
    TTestSftp::Gravar(pMarcas / "erro.txt", e.what());
    _exit(1);
  }
  _exit(0);
}

std::string Hex16(uint64_t pValor) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(pValor));
  return hex;
}

// The cleanup a run's first download into a folder makes, case by case: what this program
// left there whose writer is gone goes, in each naming it has had; a person's look-alike, a
// live download of another process and the partial of another machine stay. The download
// that leaves the partial has a name of 255 bytes, so its partial's name is shortened.
TEST_F(SftpClientTest, TheCleanupRemovesItsOwnDeadPartialsInEveryNamingAndNothingElse) {
  // A 255-byte name of two-byte characters after "p": the shortened name cuts none.
  std::string longo = "p";
  while (longo.size() + 2 <= 251) longo += "ç";
  longo += std::string(251 - longo.size(), 'x') + ".csv";
  ASSERT_EQ(longo.size(), 255u);
  {  // sparse: no disk used on the server
    std::ofstream grande(remota / longo, std::ios::binary);
    grande.seekp(std::streamoff{1} << 32);
    grande.put('x');
  }
  const fs::path marcas = fs::temp_directory_path() / (local.filename().string() + "-marcas");
  fs::create_directories(marcas);
  struct TApagar {
    fs::path P;
    ~TApagar() { fs::remove_all(P); }
  } apagarMarcas{marcas};
  const pid_t vivo = BaixarEmOutroProcesso(Configurar, Remoto(longo), local / longo, marcas, true);
  ASSERT_GT(vivo, 0);
  for (int i = 0; i < 60000 && !fs::exists(marcas / "pausado") && !fs::exists(marcas / "erro.txt");
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(fs::exists(marcas / "pausado")) << TTestSftp::Ler(marcas / "erro.txt");
  struct TMatar {
    pid_t Pid;
    ~TMatar() {
      if (Pid > 0) {
        kill(Pid, SIGKILL);
        waitpid(Pid, nullptr, 0);
      }
    }
  } matarVivo{vivo};

  // Its partial: ".<start of the name>~<digest>.<host>.<boot>-<pid namespace>.<pid>.<n>.parcial",
  // within the file system's 255 bytes.
  std::vector<fs::path> parciais;
  for (const auto& e : fs::directory_iterator(local)) parciais.push_back(e.path());
  ASSERT_EQ(parciais.size(), 1u);
  const std::string parcial = parciais[0].filename().string();
  EXPECT_LE(parcial.size(), 255u);
  std::string_view resto = parcial;
  ASSERT_TRUE(resto.substr(resto.size() - 8) == ".parcial") << parcial;
  resto.remove_suffix(8);
  const auto campo = [&] {
    const size_t ponto = resto.rfind('.');
    const std::string c(resto.substr(ponto + 1));
    resto = resto.substr(0, ponto);
    return c;
  };
  const std::string n = campo(), pid = campo(), espaco = campo(), host = campo();
  EXPECT_EQ(pid, std::to_string(vivo)) << parcial;
  ASSERT_EQ(espaco.size() > 17 ? espaco[16] : ' ', '-') << parcial;
  const std::string boot = espaco.substr(0, 16), ns = espaco.substr(17);
  const size_t til = resto.rfind('~');
  ASSERT_NE(til, std::string_view::npos) << parcial;
  const std::string inicio(resto.substr(1, til - 1));
  EXPECT_EQ(longo.compare(0, inicio.size(), inicio), 0) << parcial;
  EXPECT_EQ(inicio.size() % 2, 1u) << "a character was cut: " << parcial;

  // This machine as its tests see it, and the earlier naming's digest of boot and namespace.
  std::string bootId;
  std::ifstream("/proc/sys/kernel/random/boot_id") >> bootId;
  ASSERT_EQ(bootId.substr(0, 8) + bootId.substr(9, 4) + bootId.substr(14, 4), boot);
  uint64_t fnv = 14695981039346656037ull;
  for (const unsigned char c : bootId + ":" + ns) fnv = (fnv ^ c) * 1099511628211ull;
  const std::string anterior = host + "-" + Hex16(fnv);
  time_t inicioDaMaquina = 0;
  {
    std::ifstream stat("/proc/stat");
    for (std::string chave; stat >> chave;)
      if (chave == "btime") stat >> inicioDaMaquina;
  }
  ASSERT_GT(inicioDaMaquina, 0);
  // A process id no process has: a child that ended.
  const pid_t morto = fork();
  if (morto == 0) _exit(0);
  waitpid(morto, nullptr, 0);
  const std::string pm = std::to_string(morto), pv = std::to_string(getpid());
  const std::string outroBoot = "0123456789abcdef";

  enum TData { AGORA, ANTES_DO_BOOT, HA_DOIS_DIAS };
  const struct {
    const char* Caso;
    std::string Nome;
    TData Data;
    bool Fica;
  } casos[] = {
      {"current, killed run of this process space",
       ".a.csv." + host + "." + boot + "-" + ns + "." + pm + ".3.parcial", AGORA, false},
      {"current, a pid namespace that is gone",
       ".b.csv." + host + "." + boot + "-4026599999." + pv + ".1.parcial", AGORA, false},
      {"current, a container of this machine that is gone",
       ".c.csv.outro-container." + boot + "-4026599998.7.1.parcial", AGORA, false},
      {"current, this host before the machine started",
       ".d.csv." + host + "." + outroBoot + "-" + ns + "." + pv + ".2.parcial", ANTES_DO_BOOT,
       false},
      {"current, live download of another process (locked)",
       ".e.csv." + host + "." + boot + "-4026599997.12.1.parcial", AGORA, true},
      {"current, another machine of this host name, written now",
       ".f.csv." + host + "." + outroBoot + "-" + ns + "." + pm + ".1.parcial", AGORA, true},
      {"current, another machine",
       ".g.csv.outra-maquina." + outroBoot + "-" + ns + "." + pm + ".1.parcial", ANTES_DO_BOOT,
       true},
      {"earlier, killed run of this process space", ".h.csv." + anterior + "." + pm + ".1.parcial",
       AGORA, false},
      {"earlier, running process of this process space",
       ".i.csv." + anterior + "." + pv + ".1.parcial", HA_DOIS_DIAS, true},
      {"earlier, this host before the machine started",
       ".j.csv." + host + "-" + outroBoot + "." + pv + ".1.parcial", ANTES_DO_BOOT, false},
      {"earlier, this host, a namespace gone a day ago",
       ".k.csv." + host + "-" + outroBoot + "." + pv + ".1.parcial", HA_DOIS_DIAS, false},
      {"earlier, this host, another namespace, written now",
       ".l.csv." + host + "-" + outroBoot + "." + pv + ".1.parcial", AGORA, true},
      {"earlier, another machine", ".m.csv.outra-maquina-" + outroBoot + "." + pm + ".1.parcial",
       HA_DOIS_DIAS, true},
      {"first, process gone, unwritten for a day", ".n.csv." + pm + ".parcial", HA_DOIS_DIAS,
       false},
      {"first, upper-case extension", ".o.CSV." + pm + ".parcial", HA_DOIS_DIAS, false},
      {"first, written now (another machine's?)", ".p.csv." + pm + ".parcial", AGORA, true},
      {"first, its process running", ".q.csv." + pv + ".parcial", HA_DOIS_DIAS, true},
      {"look-alike: no process id", ".notas.parcial", HA_DOIS_DIAS, true},
      {"look-alike: not an order file", ".relatorio.2023.parcial", HA_DOIS_DIAS, true},
      {"look-alike: a leading zero", ".r.csv.0" + pm + ".parcial", HA_DOIS_DIAS, true},
      {"look-alike: another ending",
       ".s.csv." + host + "." + boot + "-" + ns + "." + pm + ".1.parcial.bak", HA_DOIS_DIAS, true},
      {"look-alike: not hidden", "t.csv." + pm + ".parcial", HA_DOIS_DIAS, true},
      {"look-alike: a short boot",
       ".u.csv." + host + ".0123456789abcde-" + ns + "." + pm + ".1.parcial", ANTES_DO_BOOT, true},
  };
  const auto quando = [&](TData pData) -> time_t {
    switch (pData) {
      case ANTES_DO_BOOT: return inicioDaMaquina - 600;
      case HA_DOIS_DIAS: return std::time(nullptr) - 2 * 24 * 3600;
      default: return std::time(nullptr);
    }
  };
  int travado = -1;
  for (const auto& c : casos) {
    TTestSftp::Gravar(local / c.Nome, "x");
    const timespec t[2] = {{quando(c.Data), 0}, {quando(c.Data), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (local / c.Nome).c_str(), t, 0), 0) << c.Nome;
    if (c.Nome.rfind(".e.csv.", 0) == 0) {
      travado = open((local / c.Nome).c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_EQ(flock(travado, LOCK_EX), 0);
    }
  }
  // Neither a folder nor a link of such a name is removed.
  const std::string pasta = ".v.csv." + host + "." + boot + "-" + ns + "." + pm + ".1.parcial";
  const std::string link = ".w.csv." + host + "." + boot + "-" + ns + "." + pm + ".1.parcial";
  fs::create_directories(local / pasta);
  fs::create_symlink(local / casos[0].Nome, local / link);

  // Another run's first download into the folder.
  TTestSftp::Gravar(remota / "b.txt", "b");
  const auto outraExecucao = [&] {
    int estado = 0;
    waitpid(BaixarEmOutroProcesso(Configurar, Remoto("b.txt"), local / "b.txt", marcas, false),
            &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0)
        << TTestSftp::Ler(marcas / "erro.txt");
  };
  outraExecucao();
  std::string tabela;
  for (const auto& c : casos)
    if (fs::exists(fs::symlink_status(local / c.Nome)) != c.Fica)
      tabela += std::string(c.Caso) + ": " + (c.Fica ? "removed" : "left") + "\n";
  EXPECT_EQ(tabela, "");
  EXPECT_TRUE(fs::exists(parciais[0])) << "a live download's partial went";
  EXPECT_TRUE(fs::is_directory(local / pasta));
  EXPECT_TRUE(fs::is_symlink(local / link));
  EXPECT_EQ(TTestSftp::Ler(local / "b.txt"), "b");
  close(travado);

  // Killed, the long-named download's partial goes at the next run's first download.
  kill(vivo, SIGKILL);
  waitpid(vivo, nullptr, 0);
  matarVivo.Pid = 0;
  outraExecucao();
  EXPECT_FALSE(fs::exists(parciais[0]));
  EXPECT_FALSE(fs::exists(local / longo));
  EXPECT_FALSE(fs::exists(local / casos[4].Nome)) << "its lock is free now";
}

// Names of up to the file system's 255 bytes download whole, with no partial left behind.
TEST_F(SftpClientTest, NamesUpToTheFileSystemLimitDownload) {
  sftp.Connect();
  for (const size_t tamanho : {200u, 240u, 255u}) {
    std::string nome = "pedido-ç";
    nome += std::string(tamanho - nome.size() - 4, 'n') + ".csv";
    ASSERT_EQ(nome.size(), tamanho);
    TTestSftp::Gravar(remota / nome, "conteudo " + std::to_string(tamanho));
    EXPECT_EQ(ErroLevantado([&] { sftp.Get(Remoto(nome), (local / nome).string()); }), "")
        << tamanho;
    EXPECT_EQ(TTestSftp::Ler(local / nome), "conteudo " + std::to_string(tamanho));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(local), fs::directory_iterator()), 3);
}

// A file that grows while it is fetched (a writer still at it) is not kept: the download
// fails and says so, and leaves nothing; the next one, with the file whole, gets all of it.
TEST_F(SftpClientTest, AFileThatGrowsDuringTheTransferIsNotKept) {
  const std::string inicio(100000, 'a');
  TTestSftp::Gravar(remota / "crescendo.csv", inicio);
  bool cresceu = false;
  sftp.OnReceived = [&](size_t) {
    if (cresceu) return;
    cresceu = true;
    std::ofstream(remota / "crescendo.csv", std::ios::binary | std::ios::app)
        << std::string(50000, 'b');
  };
  sftp.Connect();
  const std::string erro =
      ErroLevantado([&] { sftp.Get(Remoto("crescendo.csv"), (local / "crescendo.csv").string()); });
  EXPECT_EQ(erro, "O arquivo " + Remoto("crescendo.csv") +
                      " mudou de tamanho durante o download (100000 bytes no início, 100000 "
                      "recebidos, 150000 no fim): o download foi descartado e o arquivo será "
                      "baixado de novo na próxima execução");
  EXPECT_TRUE(fs::is_empty(local));
  sftp.OnReceived = nullptr;
  sftp.Get(Remoto("crescendo.csv"), (local / "crescendo.csv").string());
  EXPECT_EQ(TTestSftp::Ler(local / "crescendo.csv"), inicio + std::string(50000, 'b'));
}

TEST_F(SftpClientTest, CallsBeforeConnectRaise) {
  EXPECT_NE(ErroLevantado([&] { sftp.List(remota.string()); }).find("não conectado"),
            std::string::npos);
}

}  // namespace
