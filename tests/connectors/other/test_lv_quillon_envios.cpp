// The Quillon connector's outside endpoints (store 2): product images on the real test FTP
// server and the app's users posted to the platform stand-in, through real task runs and
// in process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "common/uException.h"
#include "connectors/other/uLvQuillon.h"
#include "model/uProduto.h"
#include "model/uUsuario.h"
#include "support/uTarefaLojaFixture.h"
#include "uPlataformaSimulada.h"

namespace {

namespace fs = std::filesystem;

// What a query or a form must encode.
constexpr const char* TOKEN = "tok&en+1/x=9";
// The path that every user post must reach; the tests route it on the platform and check each
// request's path against it.
constexpr const char* CAMINHO = "/marvek/criaUser";
// The User-Agent header that every user post is expected to carry.
constexpr const char* AGENTE =
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";

// Returns the variable's value, or an empty string when it is unset, so callers test for emptiness
// instead of null.
std::string Env(const char* pNome) {
  const char* v = std::getenv(pNome);
  return v ? v : "";
}

// Value of one hex digit: digits map directly, and OR-ing with 0x20 folds upper-case letters to
// lower case, so both 'F' and 'f' give 15.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// The fields of a form body, decoded.
std::map<std::string, std::string> Formulario(const std::string& pCorpo) {
  // A later duplicate of a field name overwrites the earlier one, so each name appears once in the
  // result.
  std::map<std::string, std::string> campos;
  // Undoes form encoding: "%26" becomes '&' and '+' becomes a space, so "a+b%26c" decodes to "a
  // b&c"; a '%' without two characters after it is kept as is.
  const auto decodificar = [](const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '%' && i + 2 < s.size()) {
        r += static_cast<char>(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
        i += 2;
      } else {
        r += s[i] == '+' ? ' ' : s[i];
      }
    }
    return r;
  };
  // Splits on '&' and then on the first '='; "a=1&b" gives a→"1" and b→"", because a pair without
  // '=' keeps an empty value.
  size_t inicio = 0;
  // The <= lets the last pair be read, whether it follows the final '&' or there is no '&' at all,
  // before inicio moves past the end.
  while (inicio <= pCorpo.size()) {
    size_t fim = pCorpo.find('&', inicio);
    if (fim == std::string::npos) fim = pCorpo.size();
    const std::string par = pCorpo.substr(inicio, fim - inicio);
    const size_t igual = par.find('=');
    campos[decodificar(par.substr(0, igual))] =
        igual == std::string::npos ? "" : decodificar(par.substr(igual + 1));
    inicio = fim + 1;
  }
  return campos;
}

// Reads the whole file in binary mode, so embedded NUL and CR LF bytes compare exactly; a missing
// file yields an empty string.
std::string Ler(const fs::path& pArquivo) {
  std::ifstream in(pArquivo, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates any missing parent folders first, then writes the bytes in binary mode, replacing an
// existing file.
void Gravar(const fs::path& pArquivo, const std::string& pBytes) {
  fs::create_directories(pArquivo.parent_path());
  std::ofstream(pArquivo, std::ios::binary) << pBytes;
}

// Fixture for store 2: each test gets the Quillon section written from the environment's FTP
// settings and the platform's address; afterwards, the image references it used are deleted from
// the shared FTP folder.
class QuillonEnvios : public TTarefaLojaFixture {
protected:
  QuillonEnvios() : TTarefaLojaFixture(2, "varnholt-quillon-") {}

  // Fails every test at once when the FTP host variable is unset, because the image tests need the
  // real server.
  void SetUp() override {
    TTarefaLojaFixture::SetUp();
    if (Env("VARNHOLT_TEST_FTP_HOST").empty()) FAIL() << "no test FTP server: source env.sh";
    // The app's database is not written here, but the connector opens it.
    const IConnectionParameterPtr p = firma.Params();
    ParametroLoja("SGBD", "FIREBIRD");
    ParametroLoja("HOST", p->GetHost());
    ParametroLoja("USERNAME", p->GetUser());
    ParametroLoja("PASSWORD", p->GetPassword());
    ParametroLoja("DATABASE", p->GetDataBase());
    // The token and the FTP password are registered with Segredo, so Expostos can later report any
    // place where they show up.
    plataforma.Segredo(TOKEN);
    plataforma.Segredo(Env("VARNHOLT_TEST_FTP_PASSWORD"));
    // Writes the full Quillon section with every default; tests call Configurar again to change
    // it.
    Configurar({});
    // The folder is the app's, shared by every test: each uses references of its own.
    pastaImagens = fs::path(Env("VARNHOLT_TEST_FTP_DIR")) / "www/marvek/images";
    // pastaImagens is where uploads land on the FTP server's disk, so tests read uploaded files
    // straight from it.
    fs::create_directories(pastaImagens);
    std::ofstream(home / "Debug.txt").close();
  }
  void TearDown() override {
    // Only the references this test made through Referencia are removed, which leaves other tests'
    // files in the shared folder alone.
    for (const auto& r : referencias) fs::remove(pastaImagens / (r + ".jpg"));
    TTarefaLojaFixture::TearDown();
  }

  // The section Quillon of Connection.INI, with pMudar replacing (or, empty, leaving out)
  // the settings it names.
  void Configurar(const std::map<std::string, std::string>& pMudar) {
    // std::map keeps its keys sorted, so the section lists the settings alphabetically, whatever
    // their order here.
    std::map<std::string, std::string> s = {
        {"FTP_HOST", Env("VARNHOLT_TEST_FTP_HOST")},
        {"FTP_PORT", Env("VARNHOLT_TEST_FTP_PORT")},
        {"FTP_USER", Env("VARNHOLT_TEST_FTP_USER")},
        {"FTP_PASSWORD", Env("VARNHOLT_TEST_FTP_PASSWORD")},
        {"URL", plataforma.Endereco().substr(0, plataforma.Endereco().size() - 1)},
        {"TOKEN", TOKEN}};
    // Overrides replace the defaults; an empty override removes its key, because empty values are
    // skipped below.
    for (const auto& [k, v] : pMudar) s[k] = v;
    IniExtra = "[Quillon]\n";
    for (const auto& [k, v] : s)
      if (!v.empty()) IniExtra += k + "=" + v + "\n";
    // Each call rewrites Connection.INI with the whole section, so changes from an earlier call do
    // not carry over.
    std::ofstream(home / "Connection.INI") << IniExtra;
  }

  // A reference of this test, so no other test's images mix with its own.
  std::string Referencia(const std::string& pSufixo) {
    // Uses the process id modulo 100000, so pid 1234567 with suffix "A" gives "Q34567A", and
    // records the reference for TearDown.
    referencias.push_back("Q" + std::to_string(getpid() % 100000) + pSufixo);
    return referencias.back();
  }

  // Joins what SegredosExpostos finds in task pTarefa's log and trace with what it finds in
  // pOutros; an empty result means no registered secret appeared anywhere.
  std::string Expostos(int pTarefa, const std::string& pOutros = "") {
    return SegredosNoLogENoTrace(pTarefa,
                                 [this](const std::string& pOnde, const std::string& pTexto) {
                                   return plataforma.SegredosExpostos(pOnde, pTexto);
                                 }) +
           plataforma.SegredosExpostos("texto", pOutros);
  }

  // Builds a fresh connector on each call, over the fixture's store and ERP connections, for tests
  // that drive it in process instead of through a task run.
  std::unique_ptr<TLvQuillon> Conector() {
    return std::make_unique<TLvQuillon>(*lojaConn, *erpConn);
  }

  TTestDatabase firma;
  TPlataformaSimulada plataforma;
  fs::path pastaImagens;
  std::vector<std::string> referencias;
};

// --- images -----------------------------------------------------------------------------------

TEST_F(QuillonEnvios, TwoPicturesOfAProductLeaveOneFileTheSecondAndAWrongPasswordLeavesThem) {
  // The product's PROREF is this test's reference, which is also the name of the image file that
  // gets uploaded.
  const std::string ref = Referencia("A");
  erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF) values (5, 'Caneta', '" + ref + "')");
  const fs::path pasta = home / "imagens";
  // The folder's own files come first, then its subfolders'.
  const std::string primeira = std::string("\xFF\xD8primeira\0\r\n", 13);
  const std::string segunda = std::string("\xFF\xD8segunda\r\n\0fim", 14);
  Gravar(pasta / (ref + ".jpg"), primeira);
  // Same file name, but in subfolder b: because the folder's own files go first, this one is sent
  // last and overwrites the first on the server.
  Gravar(pasta / "b" / (ref + ".jpg"), segunda);
  // Operation 4 reads its pictures from the folder that PATH names.
  Parametro(1, 4, "ORIGEM_IMG", "PATH");
  Parametro(2, 4, "PATH", pasta.string());
  Tarefa(30, 4);
  auto [codigo, saida] = Rodar(30);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Ler(pastaImagens / (ref + ".jpg")), segunda);
  const auto log = Log(30);
  // No line may start with "N|", the marker of failure lines in the log.
  for (const auto& l : log) EXPECT_EQ(l.rfind("N|", 0), std::string::npos) << l;
  EXPECT_FALSE(fs::exists(pasta / (ref + ".jpg")));  // the operation's own: sent

  // A wrong password: the run fails and the pictures wait for the next one.
  fs::remove(pastaImagens / (ref + ".jpg"));
  Gravar(pasta / (ref + ".jpg"), primeira);
  Configurar({{"FTP_PASSWORD", "senha-errada-77"}});
  // The wrong password is registered too, so it must not appear in the log, the trace or the
  // output either.
  plataforma.Segredo("senha-errada-77");
  Tarefa(31, 4);
  std::tie(codigo, saida) = Rodar(31);
  const auto falha = Log(31);
  EXPECT_NE(std::find(falha.begin(), falha.end(),
                      "N|0|Erro ao executar operação: \r\rErro ao conectar na FTP"),
            falha.end())
      << ::testing::PrintToString(falha);
  EXPECT_TRUE(fs::exists(pasta / (ref + ".jpg")));
  EXPECT_FALSE(fs::exists(pastaImagens / (ref + ".jpg")));
  // Checks both runs, with the second run's output as extra text to search.
  EXPECT_EQ(Expostos(30, saida) + Expostos(31, saida), "");
}

TEST_F(QuillonEnvios, AReferenceThatIsNoFileNameFailsBeforeItsImages) {
  // Each bad reference comes after the good one, so the good image is sent before the error is
  // thrown.
  const std::string boa = Referencia("B");
  for (const std::string& ruim :
       std::vector<std::string>{"../" + boa + "X", "a/b", "a\\b", ".", "..", "a\x01z"}) {
    SCOPED_TRACE(ruim);
    // Removing the good file each round makes the check below prove that this round uploaded it.
    fs::remove(pastaImagens / (boa + ".jpg"));
    TList<TProduto> produtos;
    for (const std::string& ref : {boa, ruim}) {
      auto p = std::make_unique<TProduto>();
      p->ProRef = ref;
      // The stream holds the bytes 'J', 'P', 'G', so the uploaded file's content is "JPG".
      p->Imagens.push_back(TMemoryStream{{'J', 'P', 'G'}});
      produtos.push_back(std::move(p));
    }
    std::string erro;
    try {
      Conector()->AtualziarImagens(produtos, 50);
    } catch (const Exception& e) {
      erro = e.Message();
    }
    EXPECT_EQ(erro, "Referência " + ruim + " não pode ser usada como nome de arquivo");
    EXPECT_EQ(Ler(pastaImagens / (boa + ".jpg")), "JPG");  // the product before it went
  }
  // Nothing from the "../" case landed one level above the images folder.
  EXPECT_FALSE(fs::exists(pastaImagens.parent_path() / (boa + "X.jpg")));
}

// --- users ------------------------------------------------------------------------------------

TEST_F(QuillonEnvios, EachUserIsPostedAndOnlyThoseTheAppTookAreAcknowledged) {
  // Each client's code is registered as a secret because it becomes the posted password.
  for (int c : {7001, 7002, 7003}) {
    const std::string n = std::to_string(c);
    // n.substr(3) is the last digit, so client 7002 gets the name "Cliente 2" and the CLICGC
    // "a&b=c+2 ção", which holds '&', '=', '+', a space and non-ASCII letters for the form
    // encoding to handle.
    erp.Exec("insert into CADCLI (CLICOD, CLINOME, CLICGC, CLIUF, CLISIT, A5_CLIWEB) values (" + n +
             ", 'Cliente " + n.substr(3) + "', 'a&b=c+" + n.substr(3) + " ção', 'SC', 'A', 1)");
    Fila(c, "CADCLI", n);
    plataforma.Segredo(n);
  }
  // The counter is shared through a shared_ptr, so every copy of the route lambda sees the same
  // count; the second post gets HTTP 500 and the others get "ok".
  auto vez = std::make_shared<int>(0);
  plataforma.Rota("POST", CAMINHO, [vez](const TRequisicaoRecebida&) {
    return ++*vez == 2 ? TRespostaPlataforma::Erro500() : TRespostaPlataforma::Json("ok");
  });
  Tarefa(40, 3);
  const auto [codigo, saida] = Rodar(40);
  EXPECT_EQ(codigo, 0) << saida;

  const auto pedidos = plataforma.Requisicoes();
  // One post per client, the refused one included.
  ASSERT_EQ(pedidos.size(), 3u);
  std::map<std::string, std::string> nomePorSenha;
  std::string recusada;
  for (size_t i = 0; i < pedidos.size(); ++i) {
    const auto& r = pedidos[i];
    EXPECT_EQ(r.Metodo, "POST");
    EXPECT_EQ(r.Caminho, CAMINHO);
    // The token must arrive exactly once, as a query parameter, and decode back to TOKEN.
    const auto token = r.Parametros.equal_range("token");
    ASSERT_EQ(std::distance(token.first, token.second), 1);
    EXPECT_EQ(token.first->second, TOKEN);
    EXPECT_EQ(r.Cabecalho("User-Agent"), AGENTE);
    EXPECT_EQ(r.Cabecalho("Content-Type"), "application/x-www-form-urlencoded");
    // Exactly three fields: username taken from CLICGC, password equal to the client code, and uf.
    const auto campos = Formulario(r.Corpo);
    ASSERT_EQ(campos.size(), 3u) << r.Corpo;
    const std::string senha = campos.at("password");
    EXPECT_EQ(campos.at("username"), "a&b=c+" + senha.substr(3) + " ção");
    EXPECT_EQ(campos.at("uf"), "SC");
    // The second request is the one answered with 500, so its password is the refused client's
    // code.
    if (i == 1) recusada = senha;
  }
  ASSERT_FALSE(recusada.empty());
  const auto log = Log(40);
  int sucessos = 0;
  for (int c : {7001, 7002, 7003}) {
    const std::string n = std::to_string(c);
    const std::string nome = "Cliente " + n.substr(3);
    // The refused client gets a failure line that starts with this text followed by the HTTP 500
    // error; every other client gets the success line.
    if (n == recusada) {
      const std::string inicio =
          "N|0|Usuário " + nome + " não pode ser atualizado porque retornou o seguinte erro: ";
      EXPECT_NE(std::find_if(log.begin(), log.end(),
                             [&](const std::string& l) {
                               return l.rfind(inicio + "Erro HTTP 500", 0) == 0;
                             }),
                log.end())
          << ::testing::PrintToString(log);
    } else {
      ++sucessos;
      EXPECT_NE(
          std::find(log.begin(), log.end(), "S|0|Usuário " + nome + " atualizado com sucesso!"),
          log.end())
          << ::testing::PrintToString(log);
    }
  }
  EXPECT_EQ(sucessos, 2);
  // Only the refused client's queue row is left, shown as its id followed by "-".
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{recusada + ":-"}));
  // coalesce turns a null flag into 'N', so only the two accepted clients read 'S'.
  EXPECT_EQ(Linhas("select CLICOD, coalesce(a5_usuario_loja_enviado, 'N') from CADCLI order by 1"),
            (std::vector<std::string>{"7001|" + std::string(recusada == "7001" ? "N" : "S"),
                                      "7002|" + std::string(recusada == "7002" ? "N" : "S"),
                                      "7003|" + std::string(recusada == "7003" ? "N" : "S")}));
  EXPECT_EQ(Expostos(40, saida), "");
}

TEST_F(QuillonEnvios, AFormValueReachesTheAppIntact) {
  plataforma.Rota("POST", CAMINHO,
                  [](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json("ok"); });
  TList<TUsuario> usuarios;
  auto u = std::make_unique<TUsuario>();
  u->ID = 9;
  u->Nome = "Ana";
  // The login, password and UF carry '&', '=', '+', "%20", a space and non-ASCII letters; decoding
  // the body must give them back byte for byte, and the literal "%20" surviving shows the '%'
  // itself was encoded.
  u->Login = "ana+1@x.com&y=z";
  u->Senha = "s&e=n+há %20";
  u->UF = "SÃ";
  usuarios.push_back(std::move(u));
  Conector()->AtualizarUsuario(usuarios, 50);
  const auto pedidos = plataforma.Requisicoes();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(Formulario(pedidos[0].Corpo),
            (std::map<std::string, std::string>{
                {"username", "ana+1@x.com&y=z"}, {"password", "s&e=n+há %20"}, {"uf", "SÃ"}}));
}

TEST_F(QuillonEnvios, AnEmptyListSendsNothingAndAMissingSettingSaysWhichOne) {
  plataforma.Rota("POST", CAMINHO,
                  [](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json("ok"); });
  // The expected message when setting pChave is missing, for example "TOKEN".
  const auto ausente = [](const char* pChave) {
    return std::string("Configuração ") + pChave +
           " da loja Quillon ausente (Connection.INI, seção Quillon)";
  };
  const auto usuarios = [](int pQuantos) {
    TList<TUsuario> l;
    for (int i = 0; i < pQuantos; ++i) {
      l.push_back(std::make_unique<TUsuario>());
      l.back()->Nome = "U";
      l.back()->Senha = "1";
    }
    return l;
  };
  // Builds products that have a reference but no images.
  const auto imagens = [](int pQuantos) {
    TList<TProduto> l;
    for (int i = 0; i < pQuantos; ++i) {
      l.push_back(std::make_unique<TProduto>());
      l.back()->ProRef = "Nenhum";
    }
    return l;
  };
  // An empty list whose settings are missing must neither fail nor send; a non-empty one must fail
  // with a message naming the missing setting.
  const struct {
    const char* Caso;
    std::map<std::string, std::string> Mudar;
    std::function<void(TLvQuillon&)> Envio;
    std::string Erro;
  } casos[] = {
      {"no users, no settings",
       {{"URL", ""}, {"TOKEN", ""}},
       [&](TLvQuillon& q) {
         auto l = usuarios(0);
         q.AtualizarUsuario(l, 50);
       },
       ""},
      {"no images, no settings",
       {{"FTP_HOST", ""}, {"FTP_USER", ""}, {"FTP_PASSWORD", ""}},
       [&](TLvQuillon& q) {
         auto l = imagens(0);
         q.AtualziarImagens(l, 50);
       },
       ""},
      {"no token",
       {{"TOKEN", ""}},
       [&](TLvQuillon& q) {
         // With two users and no token, the error still names TOKEN alone.
         auto l = usuarios(2);
         q.AtualizarUsuario(l, 50);
       },
       ausente("TOKEN")},
      {"no address",
       {{"URL", ""}},
       [&](TLvQuillon& q) {
         auto l = usuarios(1);
         q.AtualizarUsuario(l, 50);
       },
       ausente("URL")},
      {"no FTP host",
       {{"FTP_HOST", ""}},
       [&](TLvQuillon& q) {
         auto l = imagens(1);
         q.AtualziarImagens(l, 50);
       },
       ausente("FTP_HOST")},
      {"no FTP password",
       {{"FTP_PASSWORD", ""}},
       [&](TLvQuillon& q) {
         auto l = imagens(1);
         q.AtualziarImagens(l, 50);
       },
       ausente("FTP_PASSWORD")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Configurar rewrites the whole section, so only this case's settings are missing.
    Configurar(c.Mudar);
    std::string erro;
    try {
      auto q = Conector();  // built all the same: the database sends need no endpoint
      c.Envio(*q);
    } catch (const Exception& e) {
      erro = e.Message();
    }
    EXPECT_EQ(erro, c.Erro);
  }
  // No case sent a request: neither the empty lists nor the ones stopped by a missing setting.
  EXPECT_TRUE(plataforma.Requisicoes().empty());
}

}  // namespace
