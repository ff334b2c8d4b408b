/*
 * Checks the operation that sends product pictures to a store. Its constructor validates operation
 * 4's ORIGEM_IMG and PATH parameters and throws a message when they are wrong. GetImagensProduto
 * scans the image folder for pictures named after a product reference and files unmatched ones in
 * ERRO at once; ConcluirEnvio then moves the matched ones to OK. Symbolic links are logged and
 * left in place, and a task whose store call fails leaves its pictures for the next run.
 */
#include <algorithm>

#include "common/uException.h"
#include "operations/uOpEnviaImagens.h"
#include "support/uLvGravador.h"
#include "tasks/uTarefa.h"
#include "uOperacaoFixture.h"

namespace {

namespace fs = std::filesystem;

class Imagens : public TOperacaoFixture {
protected:
  // Product 2's reference has 16 characters and product 3's has 17, so the picture tests can show
  // that only the first is matched by file name.
  void SetUp() override {
    TOperacaoFixture::SetUp();
    erp.Exec("insert into CADPRO (PROCOD, PROREF, PRONOME, PROABREV) values (1, '12345', 'Caneta "
             "azul', 'CAN AZ')");
    erp.Exec("insert into CADPRO (PROCOD, PROREF, PRONOME, PROABREV) values (2, "
             "'1234567890ABCDEF', 'Papel A4', 'PAP')");
    erp.Exec("insert into CADPRO (PROCOD, PROREF, PRONOME, PROABREV) values (3, "
             "'1234567890ABCDEFG', 'Longo demais', 'LD')");
    erp.Exec(
        "insert into CADPRO (PROCOD, PROREF, PRONOME, PROABREV) values (4, '777', 'Cola', 'CL')");
    // Image folder under the fixture's home; the tests put its path into the PATH parameter.
    pasta = home / "dados" / "fotos";
    fs::create_directories(pasta);
  }

  // Builds the operation only to run its constructor's checks. Returns the exception message, or
  // an empty string when the parameters are accepted.
  std::string Falha() {
    try {
      TOPEnviaImagens op(*erpConn, *lojaConn);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  }

  fs::path pasta;
};

TEST_F(Imagens, ParametersAreChecked) {
  struct TCaso {
    std::vector<std::pair<std::string, std::string>> Linhas;
    std::string Mensagem;
  };
  const std::string p = pasta.string();
  // The folder must exist. A missing or empty PATH, or a missing ORIGEM_IMG, is refused; with FTP
  // no PATH is asked for.
  const TCaso casos[] = {
      {{{"ORIGEM_IMG", "PATH"}, {"PATH", p}}, ""},
      {{{"ORIGEM_IMG", "PATH"}, {"PATH", p + "/nada"}}, "A pasta " + p + "/nada/ não localizada!"},
      {{{"ORIGEM_IMG", "PATH"}, {"PATH", ""}}, "Preencha o parametro PATH nos parametros"},
      {{{"ORIGEM_IMG", "PATH"}}, "Preencha o parametro PATH nos parametros"},
      {{{"PATH", p}}, "Preencha o parametro Origem_img nos parametros"},
      {{{"ORIGEM_IMG", "FTP"}}, ""},
  };
  for (const TCaso& c : casos) {
    // Cleared in each case so rows from the previous case do not leak in.
    loja.Exec("delete from PARAMETROS_OPERACAO");
    for (const auto& [nome, valor] : c.Linhas) Parametro(4, nome, valor);
    EXPECT_EQ(Falha(), c.Mensagem);
  }
  // The last case's FTP parameters are still in place here.
  TOPEnviaImagens op(*erpConn, *lojaConn);
  EXPECT_EQ(op.GetCodigo(), 4);
}

TEST_F(Imagens, PicturesAreMatchedByReferenceAndFiledAfterTheSend) {
  Parametro(4, "ORIGEM_IMG", "PATH");
  Parametro(4, "PATH", pasta.string());
  // The files cover a match, an upper-case extension, a 17-character name, no product, a
  // non-picture, a match in a subfolder, and OK and ERRO contents that must not be scanned again.
  Gravar(pasta / "12345.jpg", "foto 12345");
  Gravar(pasta / "1234567890ABCDEF.JPG", "16");
  Gravar(pasta / "1234567890ABCDEFG.jpg", "17");
  Gravar(pasta / "semproduto.jpg", "?");
  Gravar(pasta / "leia.txt", "not a picture");
  Gravar(pasta / "sub" / "777.Jpg", "cola");
  Gravar(pasta / "OK" / "12345.jpg", "older");
  Gravar(pasta / "OK" / "777.jpg", "handled before");
  Gravar(pasta / "ERRO" / "999.jpg", "failed before");

  TOPEnviaImagens op(*erpConn, *lojaConn);
  const TList<TProduto> lista = op.GetImagensProduto();
  // Three products with one picture each. 1234567890ABCDEFG lands in ERRO even though product 3
  // has that reference.
  ASSERT_EQ(lista.size(), 3u);
  std::vector<std::string> refs;
  for (const auto& p : lista) {
    refs.push_back(p->ProRef);
    ASSERT_EQ(p->Imagens.size(), 1u);
  }
  EXPECT_EQ(refs, (std::vector<std::string>{"12345", "1234567890ABCDEF", "777"}));
  EXPECT_EQ(lista[0]->ProCod, 1);
  EXPECT_EQ(lista[0]->ProNome, "Caneta azul");
  EXPECT_EQ(lista[0]->ProAbrev, "CAN AZ");
  EXPECT_EQ(std::string(lista[0]->Imagens[0].Bytes.begin(), lista[0]->Imagens[0].Bytes.end()),
            "foto 12345");

  // Unmatched pictures are filed at once; matched ones wait for the send.
  EXPECT_EQ(Ler(pasta / "ERRO" / "1234567890ABCDEFG.jpg"), "17");
  EXPECT_EQ(Ler(pasta / "ERRO" / "semproduto.jpg"), "?");
  EXPECT_TRUE(fs::exists(pasta / "12345.jpg"));
  EXPECT_TRUE(fs::exists(pasta / "sub" / "777.Jpg"));
  // A picture already in ERRO is neither taken again nor moved.
  EXPECT_TRUE(fs::exists(pasta / "ERRO" / "999.jpg"));
  EXPECT_TRUE(fs::exists(pasta / "leia.txt"));

  // The matched pictures are filed only now. The older OK/12345.jpg is replaced, OK/777.jpg stays
  // beside the new 777.Jpg because the names differ in case, and the subfolder picture lands
  // directly in OK.
  op.ConcluirEnvio();
  EXPECT_EQ(Ler(pasta / "OK" / "12345.jpg"), "foto 12345");
  EXPECT_EQ(Ler(pasta / "OK" / "1234567890ABCDEF.JPG"), "16");
  EXPECT_EQ(Ler(pasta / "OK" / "777.Jpg"), "cola");
  EXPECT_EQ(Ler(pasta / "OK" / "777.jpg"), "handled before");
  EXPECT_FALSE(fs::exists(pasta / "12345.jpg"));
  EXPECT_FALSE(fs::exists(pasta / "sub" / "777.Jpg"));

  // What was filed is never taken again.
  EXPECT_TRUE(op.GetImagensProduto().empty());
}

TEST_F(Imagens, OtherSourcesGiveNothingAndMoveNothing) {
  // With a source other than PATH the folder is not read, even though PATH points at it.
  Parametro(4, "ORIGEM_IMG", "FTP");
  Parametro(4, "PATH", pasta.string());
  Gravar(pasta / "12345.jpg", "x");
  TOPEnviaImagens op(*erpConn, *lojaConn);
  EXPECT_TRUE(op.GetImagensProduto().empty());
  op.ConcluirEnvio();
  EXPECT_TRUE(fs::exists(pasta / "12345.jpg"));
}

// A link is never opened, moved or filed, wherever it points; a real picture of the same
// folder is still taken.
TEST_F(Imagens, LinksAreLoggedAndLeftAlone) {
  struct TCaso {
    const char* Nome;
    const char* Link;    // in the image folder, named after a product where it matters
    fs::path Alvo;       // what it points to
    bool Pasta = false;  // the target is a folder
  };
  // fora lies outside the image folder and holds the targets the links point to.
  const fs::path fora = home / "fora";
  const TCaso casos[] = {
      {"file outside", "12345.jpg", fora / "12345.jpg"},
      {"file inside", "777.jpg", pasta / "guardado.txt"},
      {"folder outside", "pasta.jpg", fora / "fotos", true},
      {"dangling", "semproduto.jpg", fora / "sumiu.jpg"},
  };
  Parametro(4, "ORIGEM_IMG", "PATH");
  Parametro(4, "PATH", pasta.string());
  // Task 1 exists so that the operation, given its id through SetIdTarefa, writes its notes into
  // that task's log.
  Tarefa(1, 4, 12);
  Gravar(fora / "12345.jpg", "segredo");
  Gravar(fora / "fotos" / "777.jpg", "de fora");
  Gravar(pasta / "guardado.txt", "guardado");
  Gravar(pasta / "1234567890ABCDEF.JPG", "16");
  // Folder targets need create_directory_symlink and the rest create_symlink. The dangling link's
  // target is never written.
  for (const TCaso& c : casos) {
    if (c.Pasta)
      fs::create_directory_symlink(c.Alvo, pasta / c.Link);
    else
      fs::create_symlink(c.Alvo, pasta / c.Link);
  }

  TOPEnviaImagens op(*erpConn, *lojaConn);
  op.SetIdTarefa(1);
  const TList<TProduto> lista = op.GetImagensProduto();
  op.ConcluirEnvio();
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0]->ProRef, "1234567890ABCDEF");
  EXPECT_EQ(Ler(pasta / "OK" / "1234567890ABCDEF.JPG"), "16");
  const std::vector<std::string> log = Log(1);
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    // The link itself stays in the image folder.
    EXPECT_TRUE(fs::is_symlink(pasta / c.Link));
    for (const char* sub : {"OK", "ERRO"})
      EXPECT_FALSE(fs::exists(fs::symlink_status(pasta / sub / c.Link))) << sub;
    EXPECT_NE(
        std::find(log.begin(), log.end(),
                  "N:Arquivo " + (pasta / c.Link).string() + " ignorado: é um link simbólico"),
        log.end());
  }
  // The targets keep their contents: nothing was read through the links or moved onto them.
  EXPECT_EQ(Ler(fora / "12345.jpg"), "segredo");
  EXPECT_EQ(Ler(fora / "fotos" / "777.jpg"), "de fora");
  EXPECT_EQ(Ler(pasta / "guardado.txt"), "guardado");
}

// Through a task run: a store call that fails keeps the pictures for the next run.
TEST_F(Imagens, AFailedSendOffersThePicturesAgain) {
  Parametro(4, "ORIGEM_IMG", "PATH");
  Parametro(4, "PATH", pasta.string());
  Gravar(pasta / "12345.jpg", "foto");
  // Task 2 of operation 4 for store 12; the recording connector is registered for that store.
  Tarefa(2, 4, 12);
  auto roteiro = std::make_shared<TRoteiroLoja>();
  auto guarda = RegistroLojasVirtuais().Substituir(12, "TLvGravador", CriaGravador(roteiro, 12));

  // The key is the method name exactly as the store interface spells it.
  roteiro->Falhas["AtualziarImagens"] = "Loja fora do ar";
  // Each run uses a fresh TTarefa loaded from the same task row.
  TTarefa falha(lojaConn.get(), erpConn.get());
  ASSERT_TRUE(falha.Load(2));
  falha.Executar();
  // After the failure the picture is still in the folder and nothing has reached OK.
  EXPECT_TRUE(fs::exists(pasta / "12345.jpg"));
  EXPECT_FALSE(fs::exists(pasta / "OK" / "12345.jpg"));

  roteiro->Falhas.clear();
  TTarefa ok(lojaConn.get(), erpConn.get());
  ASSERT_TRUE(ok.Load(2));
  ok.Executar();
  EXPECT_FALSE(fs::exists(pasta / "12345.jpg"));
  EXPECT_TRUE(fs::exists(pasta / "OK" / "12345.jpg"));
  // Both runs reached the store. The second call carries key 1, the PROCOD of product 12345.
  const auto chamadas = roteiro->Copia();
  ASSERT_EQ(chamadas.size(), 2u);
  EXPECT_EQ(chamadas[1].Metodo, "AtualziarImagens");
  EXPECT_EQ(chamadas[1].Chaves, std::vector<std::string>{"1"});
  EXPECT_TRUE(ok.ULtimaOK);
}

}  // namespace
