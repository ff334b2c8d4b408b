// Store 9's file sends of products, price tables and brands, and its SFTP transfers,
// against the test sshd and Firebird; the sends run as `varnholt TAREFA id`.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/uException.h"
#include "model/uProduto.h"
#include "model/uVORNFabricante.h"
#include "uOlmiraFixture.h"

namespace {

namespace fs = std::filesystem;

const std::string BOM = "\xEF\xBB\xBF";

class OlmiraProdutos : public TOlmiraFixture {
protected:
  void SetUp() override {
    TOlmiraFixture::SetUp();
    erp.Exec("insert into CADFAB (FABCOD, FABNOME, C1_LOJA_ID) values (3, 'ACME', 'F-3')");
    erp.Exec("insert into CADFAB (FABCOD, FABNOME, C1_LOJA_ID) values (7, 'Zeta|Ltda', 'F-7')");
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values (1, 'G', 'N', 1)");
    // Stock 0 and free; blocked with stock; 1.5; 1.1234567 (six decimals at most).
    Produto(1, "R1", "'Caneta'", "'N', 1", "0", "'N'", 7);
    Produto(2, "R2", "'Lápis|A' || ascii_char(13) || ascii_char(10) || 'B'", "'N', 1", "5", "'S'",
            3);
    Produto(3, "R3", "'Bloco'", "'N', 0", "1.5", "'N'", 3);  // off the web: status 2
    Produto(4, "R4", "'Régua'", "'N', 1", "1.1234567", "'N'", 7);
    Parametro(1, 9, "TABELA", "2");
    Fila(11, "CADPRO", "1");
    Fila(12, "CADPRO", "2");
    Fila(13, "CADPRO", "3");
    Fila(14, "CADPRO", "4");
    Fila(15, "CADPRO", "3");  // queued twice: one record all the same
    Fila(21, "CADFAB", "3");
    Fila(22, "CADFAB", "7");
    Tarefa(90, 9);
    Tarefa(80, 8);
  }
  void Produto(int pCod, const std::string& pRef, const std::string& pNomeSql,
               const std::string& pInativoWeb, const std::string& pAtu, const std::string& pBloq,
               int pFab) {
    erp.Exec(
        "insert into CADPRO (PROCOD, PROREF, PRONOME, INATIVO, B8_PROWEB, PROUNI, PRODISP, "
        "PROATU, PROPEND, PROTAB2, PROTAB6, PROFAB, PROGRU, BLOQVEN, B8_QTD_AGUARDA) values (" +
        std::to_string(pCod) + ", '" + pRef + "', " + pNomeSql + ", " + pInativoWeb +
        ", 'UN', 0, " + pAtu + ", 0, " + std::to_string(pCod * 10.25) + ", " +
        std::to_string(pCod * 1.5) + ", " + std::to_string(pFab) + ", 1, " + pBloq + ", 0)");
  }

public:
  const fs::path& Home() const { return home; }
  using TOlmiraFixture::remota;
  using TOlmiraFixture::TrocarParametro;

protected:
  // Signs in with the key ARQUIVO_PPK names and moves a.csv (made once) there and back:
  // "entrou", or why that failed.
  std::string Entrar() {
    if (!fs::exists(remota / "a.csv") && !fs::exists(remota / "b.csv"))
      TTestSftp::Gravar(remota / "a.csv", "x");
    try {
      Lv()->MoveFileFTP(Lv()->Remoto("/a.csv"), Lv()->Remoto("/b.csv"));
      Lv()->MoveFileFTP(Lv()->Remoto("/b.csv"), Lv()->Remoto("/a.csv"));
      return "entrou";
    } catch (const Exception& e) {
      return e.what();
    }
  }
  std::vector<std::string> Remotos() {
    std::vector<std::string> r;
    for (const char* p : {"importer/products", "importer/table_prices", "importer/brands"})
      for (const std::string& n : Nomes(remota / p)) r.push_back(std::string(p) + "/" + n);
    return r;
  }
};

const std::string kProdutos = BOM + "id_remoto_produto|nome_do_produto|status|quantidade|"
                                    "disponibilidade|\r\n"
                                    "R1|Caneta|1|0|2|\r\n"
                                    "R2|Lápis A  B|1|5|2|\r\n"
                                    "R3|Bloco|2|1,5|1|\r\n"
                                    "R4|Régua|1|1,123457|1|\r\n";
const std::string kPrecos = BOM + "id_remoto_tabela|nome_da_tabela|id_remoto_produto|valor|"
                                  "valor_desconto|\r\n"
                                  "2|PROTAB2|R1|10,25|0|\r\n6|PROTAB6|R1|1,5|0|\r\n"
                                  "2|PROTAB2|R2|20,5|0|\r\n6|PROTAB6|R2|3|0|\r\n"
                                  "2|PROTAB2|R3|30,75|0|\r\n6|PROTAB6|R3|4,5|0|\r\n"
                                  "2|PROTAB2|R4|41|0|\r\n6|PROTAB6|R4|6|0|\r\n";

TEST_F(OlmiraProdutos, TheProductTaskPutsTheThreeFilesOnTheServerByteForByte) {
  const auto [codigo, saida] = Rodar(90);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(UtlOk(90), "S");
  EXPECT_EQ(Remoto("importer/products/products.csv"), kProdutos);
  EXPECT_EQ(Remoto("importer/table_prices/table_prices.csv"), kPrecos);
  // The products' manufacturers, each once, in order of first appearance.
  EXPECT_EQ(Remoto("importer/brands/brands.csv"),
            BOM + "brand_id|description\r\n7|Zeta Ltda\r\n3|ACME\r\n");
  EXPECT_EQ(CsvLocais(), std::vector<std::string>{});
  // Nothing is acknowledged.
  EXPECT_EQ(FilaRestante().size(), 7u);

  const auto log = Log(90);
  const std::string raiz = remota.string();
  const std::string servidor = "sftp://" + TTestSftp::Usuario() + "@" + TTestSftp::Host() + ":" +
                               std::to_string(TTestSftp::Porta());
  for (const auto& [arquivo, pasta] :
       std::vector<std::pair<std::string, std::string>>{{"products.csv", "products"},
                                                        {"table_prices.csv", "table_prices"},
                                                        {"brands.csv", "brands"}}) {
    SCOPED_TRACE(arquivo);
    const std::string local = (home / arquivo).string();
    const std::string remoto = raiz + "/importer/" + pasta + "/";
    EXPECT_TRUE(Contem(log, "S|0|" + servidor + remoto)) << ::testing::PrintToString(log);
    EXPECT_TRUE(Contem(log, "S|0|Transferência concluída: " + local + " -> " + remoto + arquivo));
    EXPECT_TRUE(Contem(log, "S|0|Arquivo local " + local + " apagado com sucesso!"));
  }
  EXPECT_FALSE(Contem(log, "N|"));
  // The key's text is nowhere.
  const std::string chave = TTestSftp::Ler(TTestSftp::Chave());
  const std::string corpo = chave.substr(chave.find('\n') + 1, 40);
  EXPECT_EQ(SegredosNoLogENoTrace(90,
                                  [&](const std::string& onde, const std::string& texto) {
                                    return texto.find(corpo) != std::string::npos ? onde : "";
                                  }),
            "");
}

TEST_F(OlmiraProdutos, TheManufacturerTaskPutsBrandsCsv) {
  const auto [codigo, saida] = Rodar(80);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(UtlOk(80), "S");
  EXPECT_EQ(Remoto("importer/brands/brands.csv"),
            BOM + "brand_id|description\r\n3|ACME\r\n7|Zeta Ltda\r\n");
  EXPECT_EQ(Remotos(), std::vector<std::string>{"importer/brands/brands.csv"});
  EXPECT_EQ(CsvLocais(), std::vector<std::string>{});
}

// Each way a transfer fails, one row per run: the log lines (in this order, others may
// come between), the run's outcome, what the server got; no local file stays behind.
struct TFalha {
  const char* Nome;
  int Tarefa;
  std::function<void(OlmiraProdutos&)> Preparar;
  std::function<std::vector<std::string>(OlmiraProdutos&)> Linhas;
  std::string UtlOk;
  std::vector<std::string> Remotos;
};

std::string SemChave(OlmiraProdutos& f) { return (f.Home() / "nao_existe.key").string(); }
std::string ChaveFaltando(OlmiraProdutos& f) {
  return "Arquivo contendo a chave privada não localizado " + SemChave(f);
}
std::string Ppk(OlmiraProdutos& f) { return (f.Home() / "chave.ppk").string(); }

const TFalha kFalhas[] = {
    {"KeyFileMissingProducts",
     90,
     [](OlmiraProdutos& f) { f.TrocarParametro("ARQUIVO_PPK", SemChave(f)); },
     [](OlmiraProdutos& f) -> std::vector<std::string> {
       return {"N|0|Erro ao enviar arquivo de produtos ara SFTP \r" + ChaveFaltando(f),
               "N|0|Erro ao enviar arquivo de tabela de preços ara SFTP \r" + ChaveFaltando(f),
               ChaveFaltando(f)};
     },
     "N",
     {}},
    {"KeyFileMissingBrands",
     80,
     [](OlmiraProdutos& f) { f.TrocarParametro("ARQUIVO_PPK", SemChave(f)); },
     [](OlmiraProdutos& f) -> std::vector<std::string> { return {ChaveFaltando(f)}; },
     "N",
     {}},
    {"KnownHostsWithAnotherKey",
     90,
     [](OlmiraProdutos& f) {
       TTestSftp::Gravar(f.Home() / "known_hosts", TTestSftp::LinhaComOutraChave(f.Home()));
       f.TrocarParametro("ARQUIVO_KNOWN_HOSTS", (f.Home() / "known_hosts").string());
     },
     [](OlmiraProdutos& f) -> std::vector<std::string> {
       const std::string servidor = TTestSftp::Host() + ":" + std::to_string(TTestSftp::Porta());
       const std::string linha =
           "N|0|ERRO: Erro de SFTP ao conectar (" + servidor + "): a chave do servidor " +
           servidor + " não confere com a do arquivo " + (f.Home() / "known_hosts").string();
       return {linha, linha, linha};
     },
     "S",
     {}},
    {"UserKeyNotAuthorised",
     80,
     [](OlmiraProdutos& f) {
       TTestSftp::NovaChave(f.Home() / "outra_chave");
       f.TrocarParametro("ARQUIVO_PPK", (f.Home() / "outra_chave").string());
     },
     [](OlmiraProdutos&) -> std::vector<std::string> {
       return {"N|0|ERRO: Erro de SFTP ao conectar (" + TTestSftp::Host() + ":" +
               std::to_string(TTestSftp::Porta()) + "): Authentication failure"};
     },
     "S",
     {}},
    {"RemoteFolderMissing",
     90,
     [](OlmiraProdutos& f) { fs::remove_all(f.remota / "importer/table_prices"); },
     [](OlmiraProdutos& f) -> std::vector<std::string> {
       return {"S|0|Transferência concluída: " + (f.Home() / "products.csv").string(),
               "N|0|ERRO: Erro de SFTP ao enviar o arquivo " + f.remota.string() +
                   "/importer/table_prices/table_prices.csv",
               "S|0|Transferência concluída: " + (f.Home() / "brands.csv").string()};
     },
     "S",
     {"importer/products/products.csv", "importer/brands/brands.csv"}},
    // A PuTTY key that puttygen cannot read (a good one is converted: see below).
    {"BrokenPuttyKey",
     80,
     [](OlmiraProdutos& f) {
       TTestSftp::Gravar(Ppk(f), "PuTTY-User-Key-File-3: ssh-ed25519\r\nEncryption: none\r\n");
       f.TrocarParametro("ARQUIVO_PPK", Ppk(f));
     },
     [](OlmiraProdutos& f) -> std::vector<std::string> {
       return {"N|0|ERRO: Não foi possível converter a chave PuTTY " + Ppk(f) +
               " para o formato OpenSSH: "};
     },
     "S",
     {}},
};

void PrintTo(const TFalha& pFalha, std::ostream* pOut) { *pOut << pFalha.Nome; }

class OlmiraFalhas : public OlmiraProdutos, public ::testing::WithParamInterface<TFalha> {};

TEST_P(OlmiraFalhas, AreLoggedAndLeaveNothingBehind) {
  const TFalha& caso = GetParam();
  caso.Preparar(*this);
  const auto [codigo, saida] = Rodar(caso.Tarefa);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(UtlOk(caso.Tarefa), caso.UtlOk);
  const auto log = Log(caso.Tarefa);
  size_t desde = 0;
  for (const std::string& linha : caso.Linhas(*this)) {
    size_t i = desde;
    while (i < log.size() && log[i].find(linha) == std::string::npos) ++i;
    EXPECT_LT(i, log.size()) << "missing, in order: " << linha << "\n"
                             << ::testing::PrintToString(log);
    desde = i + 1;
  }
  const std::string sucesso =
      caso.Remotos.empty() ? "apagado com sucesso" : "table_prices.csv apagado";
  EXPECT_FALSE(Contem(log, sucesso)) << "a failed file counts as sent";
  EXPECT_EQ(Remotos(), caso.Remotos);
  EXPECT_EQ(CsvLocais(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Olmira, OlmiraFalhas, ::testing::ValuesIn(kFalhas),
                         [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

// ARQUIVO_PPK holding a PuTTY key, as a WinSCP installation has it: converted once into a
// private OpenSSH key file of the program folder, the sends go through, and no key text
// shows in the log or the trace.
TEST_F(OlmiraProdutos, APuttyKeyIsConvertedOnceAndSignsIn) {
  const std::string saidaPuttygen =
      GetDosOutput({"puttygen", TTestSftp::Chave(), "-O", "private", "-o", Ppk(*this),
                    "--new-passphrase", "/dev/null"},
                   "");
  ASSERT_TRUE(fs::exists(Ppk(*this))) << saidaPuttygen;
  ASSERT_EQ(TTestSftp::Ler(Ppk(*this)).rfind("PuTTY-User-Key-File-", 0), 0u);
  TrocarParametro("ARQUIVO_PPK", Ppk(*this));

  const auto [codigo, saida] = Rodar(80);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(UtlOk(80), "S") << ::testing::PrintToString(Log(80));
  EXPECT_EQ(Remotos(), std::vector<std::string>{"importer/brands/brands.csv"});

  const fs::path pasta = home / "ChavesConvertidas";
  const std::vector<std::string> chaves = Nomes(pasta);
  ASSERT_EQ(chaves.size(), 1u) << ::testing::PrintToString(chaves);
  const fs::path convertida = pasta / chaves[0];
  EXPECT_EQ(fs::status(pasta).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(convertida).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const std::string texto = TTestSftp::Ler(convertida);
  EXPECT_EQ(texto.rfind("-----BEGIN OPENSSH PRIVATE KEY-----", 0), 0u);

  // A second run uses the converted file as it is.
  const auto antes = fs::last_write_time(convertida);
  const auto [codigo2, saida2] = Rodar(80);
  EXPECT_EQ(codigo2, 0) << saida2;
  EXPECT_EQ(Nomes(pasta), chaves);
  EXPECT_EQ(fs::last_write_time(convertida), antes);

  // No line of either key's text, in the log or the trace.
  std::vector<std::string> linhas;
  for (const std::string& k : {texto, TTestSftp::Ler(Ppk(*this))}) {
    std::istringstream in(k);
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (l.size() >= 20 && l.find("-----") == std::string::npos &&
          l.find(':') == std::string::npos)
        linhas.push_back(l);
    }
  }
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(SegredosNoLogENoTrace(80,
                                  [&](const std::string& onde, const std::string& t) {
                                    for (const auto& l : linhas)
                                      if (t.find(l) != std::string::npos) return onde;
                                    return std::string();
                                  }),
            "");
}

// A PuTTY key file named with a leading '-' (relative to the working folder) reaches
// puttygen as a file; a key replaced by another, older-dated one is converted again and the
// former converted copy goes, so a revoked key is never used after its replacement.
TEST_F(OlmiraProdutos, AReplacedOrDashNamedPuttyKeyIsConvertedAgain) {
  const auto ppk = [](const fs::path& pOpenSsh, const fs::path& pPpk) {
    const std::string saida = GetDosOutput({"puttygen", pOpenSsh.string(), "-O", "private", "-o",
                                            pPpk.string(), "--new-passphrase", "/dev/null"},
                                           "");
    ASSERT_EQ(TTestSftp::Ler(pPpk).rfind("PuTTY-User-Key-File-", 0), 0u) << saida;
  };
  const fs::path errada = home / "errada";
  TTestSftp::NovaChave(errada);
  const fs::path arquivo = home / "-chave.ppk";
  const fs::path pasta = home / "ChavesConvertidas";
  struct TPastaDeTrabalho {
    fs::path Antes = fs::current_path();
    ~TPastaDeTrabalho() { fs::current_path(Antes); }
  } pastaDeTrabalho;
  fs::current_path(home);
  TrocarParametro("ARQUIVO_PPK", "-chave.ppk");

  ppk(TTestSftp::Chave(), arquivo);
  EXPECT_EQ(Entrar(), "entrou");
  const std::vector<std::string> primeira = Nomes(pasta);
  ASSERT_EQ(primeira.size(), 1u);

  // Replaced by a key the server does not know, dated a day earlier.
  const auto data = fs::last_write_time(arquivo);
  ppk(errada, arquivo);
  fs::last_write_time(arquivo, data - std::chrono::hours(24));
  EXPECT_NE(Entrar(), "entrou");
  const std::vector<std::string> segunda = Nomes(pasta);
  ASSERT_EQ(segunda.size(), 1u);
  EXPECT_NE(segunda, primeira);

  // And back, older still: the first key again, converted anew.
  ppk(TTestSftp::Chave(), arquivo);
  fs::last_write_time(arquivo, data - std::chrono::hours(48));
  EXPECT_EQ(Entrar(), "entrou");
  ASSERT_EQ(Nomes(pasta).size(), 1u);
  EXPECT_NE(Nomes(pasta), segunda);
}

// The cleanup of converted keys removes only this program's former copies (named by a
// digest): a person's own key kept in ChavesConvertidas stays, and so does the .ppk that
// ARQUIVO_PPK names there under a ".openssh" name, also once it is replaced.
TEST_F(OlmiraProdutos, TheKeyCleanupRemovesOnlyItsOwnConvertedCopies) {
  const fs::path pasta = home / "ChavesConvertidas";
  fs::create_directories(pasta);
  const fs::path pessoal = pasta / "minha.openssh";
  const fs::path ppk = pasta / "loja.openssh";
  const fs::path antiga = pasta / (std::string(64, 'a') + ".openssh");
  const fs::path quase = pasta / (std::string(63, 'b') + ".openssh");
  TTestSftp::Gravar(pessoal, "-----BEGIN OPENSSH PRIVATE KEY-----\nde uma pessoa\n");
  TTestSftp::Gravar(antiga, "uma conversão de uma chave anterior");
  TTestSftp::Gravar(quase, "parecida");
  const auto converter = [&](const fs::path& pChave) {
    const std::string saida = GetDosOutput({"puttygen", pChave.string(), "-O", "private", "-o",
                                            ppk.string(), "--new-passphrase", "/dev/null"},
                                           "");
    ASSERT_EQ(TTestSftp::Ler(ppk).rfind("PuTTY-User-Key-File-", 0), 0u) << saida;
  };
  TrocarParametro("ARQUIVO_PPK", ppk.string());
  const auto convertidas = [&] {
    std::vector<std::string> r;
    for (const std::string& n : Nomes(pasta))
      if (n.size() == 72 && n.find_first_not_of("0123456789abcdef") == 64) r.push_back(n);
    return r;
  };

  converter(TTestSftp::Chave());
  const std::string textoPpk = TTestSftp::Ler(ppk);
  EXPECT_EQ(Entrar(), "entrou");
  const std::vector<std::string> primeira = convertidas();
  ASSERT_EQ(primeira.size(), 1u) << ::testing::PrintToString(Nomes(pasta));
  EXPECT_NE(primeira[0], antiga.filename().string()) << "the former copy went";
  EXPECT_EQ(TTestSftp::Ler(ppk), textoPpk);
  EXPECT_EQ(TTestSftp::Ler(pessoal), "-----BEGIN OPENSSH PRIVATE KEY-----\nde uma pessoa\n");
  EXPECT_TRUE(fs::exists(quase));

  // Replaced by a key the server does not know: converted again, the .ppk kept.
  const fs::path errada = home / "errada";
  TTestSftp::NovaChave(errada);
  converter(errada);
  EXPECT_NE(Entrar(), "entrou");
  EXPECT_NE(convertidas(), primeira);
  EXPECT_EQ(convertidas().size(), 1u);
  EXPECT_EQ(TTestSftp::Ler(ppk).rfind("PuTTY-User-Key-File-", 0), 0u);
  EXPECT_TRUE(fs::exists(pessoal));
  EXPECT_TRUE(fs::exists(quase));
}

// Copies of the former naming ("<stem of the .ppk>-<16 hex>.openssh", as puttygen wrote
// them: mode 0600, a private key in the clear) go too; what only looks like one stays.
TEST_F(OlmiraProdutos, TheKeyCleanupRemovesTheFormerNamingOfItsCopies) {
  const fs::path pasta = home / "ChavesConvertidas";
  fs::create_directories(pasta);
  const std::string chave = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n";
  const std::string rsa = "-----BEGIN RSA PRIVATE KEY-----\r\nMIIEowIBAAKCAQEA\r\n";
  const fs::perms so600 = fs::perms::owner_read | fs::perms::owner_write;
  const fs::perms so644 = so600 | fs::perms::group_read | fs::perms::others_read;
  const struct {
    const char* Caso;
    std::string Nome, Texto;
    fs::perms Modo;
    bool Fica;
  } casos[] = {
      {"former copy", "loja-0123456789abcdef.openssh", chave, so600, false},
      {"former copy, stem with dashes and dots", "minha-chave.v2-fedcba9876543210.openssh", rsa,
       so600, false},
      {"upper-case hex", "loja-0123456789ABCDEF.openssh", chave, so600, true},
      {"15 hex digits", "loja-0123456789abcde.openssh", chave, so600, true},
      {"no stem", "-0123456789abcdef.openssh", chave, so600, true},
      {"no dash", "loja0123456789abcdef.openssh", chave, so600, true},
      {"another ending", "loja-0123456789abcdef.openssh.bak", chave, so600, true},
      {"not a key", "notas-0123456789abcdef.openssh", "lembrar de trocar a chave\n", so600, true},
      {"a public key", "publica-0123456789abcdef.openssh", "ssh-ed25519 AAAAC3Nz loja\n", so600,
       true},
      {"readable by others", "pessoa-0123456789abcdef.openssh", chave, so644, true},
      {"encrypted", "cifrada-0123456789abcdef.openssh",
       "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIFHzBJBgkq\n", so600, true},
  };
  for (const auto& c : casos) {
    TTestSftp::Gravar(pasta / c.Nome, c.Texto);
    fs::permissions(pasta / c.Nome, c.Modo, fs::perm_options::replace);
  }
  fs::create_directories(pasta / "pasta-0123456789abcdef.openssh");
  fs::create_symlink(pasta / casos[0].Nome, pasta / "atalho-0123456789abcdef.openssh");
  const fs::path ppk = home / "loja.ppk";
  const std::string saida = GetDosOutput({"puttygen", TTestSftp::Chave(), "-O", "private", "-o",
                                          ppk.string(), "--new-passphrase", "/dev/null"},
                                         "");
  ASSERT_EQ(TTestSftp::Ler(ppk).rfind("PuTTY-User-Key-File-", 0), 0u) << saida;
  TrocarParametro("ARQUIVO_PPK", ppk.string());

  EXPECT_EQ(Entrar(), "entrou");
  std::string tabela;
  for (const auto& c : casos)
    if (fs::exists(fs::symlink_status(pasta / c.Nome)) != c.Fica)
      tabela += std::string(c.Caso) + ": " + (c.Fica ? "removed" : "left") + "\n";
  EXPECT_EQ(tabela, "");
  EXPECT_TRUE(fs::is_directory(pasta / "pasta-0123456789abcdef.openssh"));
  EXPECT_TRUE(fs::is_symlink(pasta / "atalho-0123456789abcdef.openssh"));
}

TEST_F(OlmiraProdutos, EmptyListsSendAndLogNothing) {
  auto lv = Lv();
  TList<TProduto> produtos;
  TList<TVORNFabricante> fabricantes;
  lv->AtualizarProdutos(produtos, 90);
  lv->AtualizarFabricantes(fabricantes, 80);
  EXPECT_TRUE(Log(90).empty());
  EXPECT_TRUE(Log(80).empty());
  EXPECT_TRUE(Remotos().empty());
}

class OlmiraTransferencias : public TOlmiraFixture {};

TEST_F(OlmiraTransferencias, ParametersAndRemotePaths) {
  TrocarParametro("VENDEDOR_SECUNDARIO", "SIM");
  struct {
    const char* Raiz;
    const char* Esperado;
  } casos[] = {{"/srv/olmira", "/srv/olmira/importer/products/"},
               {"/srv/olmira/", "/srv/olmira/importer/products/"},
               {"", "/importer/products/"},
               {"olmira", "/~/olmira/importer/products/"}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Raiz);
    TrocarParametro("RAIZ_FTP", caso.Raiz);
    auto lv = Lv();
    EXPECT_EQ(lv->Remoto("/importer/products/"), caso.Esperado);
    EXPECT_EQ(lv->Vendedor_Secundario(), "SIM");
    EXPECT_EQ(lv->ArquivoPPK(), TTestSftp::Chave());
  }
}

TEST_F(OlmiraTransferencias, DownloadFetchesTheCsvFilesAndRefusesUnsafeNames) {
  const fs::path pedidos = remota / "exporter/orders";
  TTestSftp::Gravar(pedidos / "1001-1.csv", "um\r\n");
  TTestSftp::Gravar(pedidos / "1002-1.CSV", "dois\r\n");
  TTestSftp::Gravar(pedidos / "leia.txt", "x");
  TTestSftp::Gravar(pedidos / "a\\b.csv", "x");
  fs::create_directories(pedidos / "pasta.csv");
  const fs::path baixados = home / "PedidosBaixados";
  fs::create_directories(baixados);

  Tarefa(5, 2);
  Tarefa(6, 2);
  auto lv = Lv();
  lv->DownLoad(lv->Remoto("/exporter/orders/"), (baixados / "x").string(), 5);
  EXPECT_EQ(Nomes(baixados), (std::vector<std::string>{"1001-1.csv", "1002-1.CSV"}));
  EXPECT_EQ(TTestSftp::Ler(baixados / "1002-1.CSV"), "dois\r\n");
  const auto log = Log(5);
  ASSERT_EQ(log.size(), 3u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[0], "S|0|sftp://" + TTestSftp::Usuario() + "@" + TTestSftp::Host() + ":" +
                        std::to_string(TTestSftp::Porta()) + remota.string() + "/exporter/orders/");
  EXPECT_EQ(log[1], "N|0|ERRO: nome de arquivo remoto recusado: a\\b.csv");
  EXPECT_TRUE(log[2].find("S|0|Transferência concluída: " + remota.string() +
                          "/exporter/orders/ -> " + baixados.string() + "/: ") == 0)
      << log[2];
  EXPECT_TRUE(Contem(log, "1001-1.csv") && Contem(log, "1002-1.CSV"));
  // The remote files stay until their outcome is reported.
  EXPECT_TRUE(fs::exists(pedidos / "1001-1.csv"));

  // A folder that is not there is a logged failure, not an error.
  lv->DownLoad(lv->Remoto("/nada/"), (baixados / "x").string(), 6);
  EXPECT_TRUE(Contem(Log(6), "N|0|ERRO: Erro de SFTP ao listar a pasta"));
}

TEST_F(OlmiraTransferencias, MoveRenamesOnTheServerAndRaisesTheTransportsMessage) {
  TTestSftp::Gravar(remota / "exporter/orders/7-1.csv", "x");
  auto lv = Lv();
  lv->MoveFileFTP(lv->Remoto("/exporter/orders/7-1.csv"),
                  lv->Remoto("/exported/orders/errors/7-1.csv"));
  EXPECT_EQ(Nomes(remota / "exported/orders/errors"), std::vector<std::string>{"7-1.csv"});
  try {
    lv->MoveFileFTP(lv->Remoto("/exporter/orders/7-1.csv"), lv->Remoto("/exported/orders/7-1.csv"));
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Erro de SFTP ao mover"), std::string::npos) << e.what();
  }
  TrocarParametro("ARQUIVO_PPK", "/nao/existe");
  Tarefa(1, 2);
  try {
    Lv()->MoveFileFTP("/a", "/b");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Arquivo contendo a chave privada não localizado /nao/existe");
  }
  EXPECT_TRUE(Log(1).empty());
}

}  // namespace
