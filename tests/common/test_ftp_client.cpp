// The FTP client against the test FTP server: long names, a file that changes while it is
// fetched, and the commands one download costs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/uException.h"
#include "common/uFtpClient.h"
#include "support/uEscutaFtp.h"
#include "support/uTextoTeste.h"

namespace {

namespace fs = std::filesystem;

std::string Env(const char* pNome) {
  const char* v = std::getenv(pNome);
  return v ? v : "";
}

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
  TEscutaFtp escuta(ftp.Port);
  ftp.Port = escuta.Porta;
  Entrar();
  EXPECT_EQ(ftp.Get("um.txt"), "um");
  EXPECT_EQ(ftp.Get("dois.txt"), "dois");
  ftp.Disconnect();
  const std::string enviados = escuta.Enviados();
  EXPECT_EQ(VezesNoTexto(enviados, "SIZE um.txt\r\n"), 1u) << enviados;
  EXPECT_EQ(VezesNoTexto(enviados, "SIZE dois.txt\r\n"), 1u) << enviados;
  EXPECT_EQ(VezesNoTexto(enviados, "RETR um.txt\r\n"), 1u) << enviados;
  EXPECT_EQ(VezesNoTexto(enviados, "SIZE "), 2u) << enviados;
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
