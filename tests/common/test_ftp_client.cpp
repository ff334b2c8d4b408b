// The FTP client against the test FTP server: long names, a file that changes while it is
// fetched, and the commands one download costs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "common/uException.h"
#include "support/uTextoTeste.h"
#include "common/uFtpClient.h"

namespace {

namespace fs = std::filesystem;

std::string Env(const char* pNome) {
  const char* v = std::getenv(pNome);
  return v ? v : "";
}

// Stands between the client and the server's control connection and keeps what the client
// sent; the data connections go to the server straight (its passive answers name it).
class TEscutaComandos {
public:
  explicit TEscutaComandos(int pPortaServidor) : FPortaServidor(pPortaServidor) {
    FEscuta = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FEscuta, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(FEscuta, 1);
    socklen_t n = sizeof a;
    getsockname(FEscuta, reinterpret_cast<sockaddr*>(&a), &n);
    Porta = ntohs(a.sin_port);
    FLinha = std::thread([this] { Repassar(); });
  }
  ~TEscutaComandos() {
    FFim = true;
    shutdown(FEscuta, SHUT_RDWR);
    FLinha.join();
    close(FEscuta);
  }
  int Porta = 0;
  std::string Enviados() {
    std::lock_guard l(FMutex);
    return FEnviados;
  }

private:
  void Repassar() {
    const int cliente = accept(FEscuta, nullptr, nullptr);
    if (cliente < 0) return;
    const int servidor = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(FPortaServidor));
    if (connect(servidor, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      pollfd fds[2] = {{cliente, POLLIN, 0}, {servidor, POLLIN, 0}};
      char buf[4096];
      while (!FFim && poll(fds, 2, 100) >= 0) {
        bool fim = false;
        for (int i = 0; i < 2; ++i) {
          if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
          const ssize_t n = read(fds[i].fd, buf, sizeof buf);
          if (n <= 0) {
            fim = true;
            break;
          }
          if (i == 0) {
            std::lock_guard l(FMutex);
            FEnviados.append(buf, static_cast<size_t>(n));
          }
          if (write(fds[1 - i].fd, buf, static_cast<size_t>(n)) != n) fim = true;
        }
        if (fim) break;
      }
    }
    close(servidor);
    close(cliente);
  }

  int FPortaServidor;
  int FEscuta = -1;
  std::atomic<bool> FFim{false};
  std::mutex FMutex;
  std::string FEnviados;
  std::thread FLinha;
};

class FtpClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (Env("VARNHOLT_TEST_FTP_HOST").empty()) FAIL() << "no test FTP server: source env.sh";
    pasta = "ftpclient-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    remota = fs::path(Env("VARNHOLT_TEST_FTP_DIR")) / pasta;
    fs::remove_all(remota);
    fs::create_directories(remota);
    ftp.Host = Env("VARNHOLT_TEST_FTP_HOST");
    ftp.Port = std::stoi(Env("VARNHOLT_TEST_FTP_PORT"));
    ftp.Username = Env("VARNHOLT_TEST_FTP_USER");
    ftp.Password = Env("VARNHOLT_TEST_FTP_PASSWORD");
  }
  void TearDown() override {
    ftp.Disconnect();
    fs::remove_all(remota);
  }
  void Entrar() {
    ftp.Connect();
    ftp.ChangeDir(pasta);
  }
  static size_t Contar(const std::string& pTexto, const std::string& pParte) {
    size_t n = 0;
    for (size_t p = pTexto.find(pParte); p != std::string::npos; p = pTexto.find(pParte, p + 1))
      ++n;
    return n;
  }

  std::string pasta;
  fs::path remota;
  TFtpClient ftp;
};

// Names of up to the file system's 255 bytes download whole.
TEST_F(FtpClientTest, NamesUpToTheFileSystemLimitDownload) {
  Entrar();
  for (const size_t tamanho : {200u, 240u, 255u}) {
    std::string nome = "pedido-ç";
    nome += std::string(tamanho - nome.size() - 4, 'n') + ".txt";
    ASSERT_EQ(nome.size(), tamanho);
    std::ofstream(remota / nome, std::ios::binary) << "conteudo " << tamanho;
    std::string bytes;
    EXPECT_EQ(ErroLevantado([&] { bytes = ftp.Get(nome); }), "") << tamanho;
    EXPECT_EQ(bytes, "conteudo " + std::to_string(tamanho));
  }
}

// One download asks the file's size once: the server is asked SIZE once and RETR once.
TEST_F(FtpClientTest, ADownloadAsksTheSizeOnce) {
  std::ofstream(remota / "um.txt", std::ios::binary) << "um";
  std::ofstream(remota / "dois.txt", std::ios::binary) << "dois";
  TEscutaComandos escuta(ftp.Port);
  ftp.Port = escuta.Porta;
  Entrar();
  EXPECT_EQ(ftp.Get("um.txt"), "um");
  EXPECT_EQ(ftp.Get("dois.txt"), "dois");
  ftp.Disconnect();
  const std::string enviados = escuta.Enviados();
  EXPECT_EQ(Contar(enviados, "SIZE um.txt\r\n"), 1u) << enviados;
  EXPECT_EQ(Contar(enviados, "SIZE dois.txt\r\n"), 1u) << enviados;
  EXPECT_EQ(Contar(enviados, "RETR um.txt\r\n"), 1u) << enviados;
  EXPECT_EQ(Contar(enviados, "SIZE "), 2u) << enviados;
}

// A file that grows while it is fetched (a writer still at it) is not returned: the
// download fails and says so; the next one, with the file whole, gets all of it. The file
// is larger than the socket buffers between server and client can hold, so the server is
// still reading it when it grows (the transfer waits while the client's callback runs).
TEST_F(FtpClientTest, AFileThatGrowsDuringTheTransferIsNotReturned) {
  const size_t inicio = size_t{64} << 20;
  {
    std::ofstream f(remota / "crescendo.txt", std::ios::binary);
    f.seekp(static_cast<std::streamoff>(inicio - 1));
    f.put('a');
  }
  bool cresceu = false;
  ftp.MaxFileSize = 0;
  ftp.OnReceived = [&](size_t) {
    if (cresceu) return;
    cresceu = true;
    std::ofstream(remota / "crescendo.txt", std::ios::binary | std::ios::app)
        << std::string(50000, 'b');
  };
  Entrar();
  const std::string erro = ErroLevantado([&] { ftp.Get("crescendo.txt"); });
  EXPECT_EQ(erro, "O arquivo crescendo.txt mudou de tamanho durante o download (" +
                      std::to_string(inicio) + " bytes no início, " +
                      std::to_string(inicio + 50000) +
                      " recebidos): o download foi descartado e o arquivo será baixado de "
                      "novo na próxima execução");
  ftp.OnReceived = nullptr;
  const std::string inteiro = ftp.Get("crescendo.txt");
  EXPECT_EQ(inteiro.size(), inicio + 50000);
  EXPECT_EQ(inteiro.substr(inicio - 1), "a" + std::string(50000, 'b'));
}

}  // namespace
