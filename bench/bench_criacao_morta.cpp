// How many products a killed run makes twice on a store: ten new products queued for store 13
// (Tray REST), the run killed (SIGKILL) as the store answers its fifth creation, then one clean
// run; the stand-in keeps what it made and answers the listing by reference from it. Prints,
// per trial, the products the store holds more than once, and their mean per kill.
//
//   bench_criacao_morta [--programa PATH] [--tentativas N]
// PATH is the program to run (this tree's unless given: another build measures the same).
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/uJsonUtil.h"
#include "support/uCatalogoSimulado.h"
#include "support/uProcessoTeste.h"
#include "support/uTestDatabase.h"
#include "uBenchTarefa.h"
#include "uPlataformaSimulada.h"

namespace {

// Ten products are queued, so a kill at the fifth answered creation stops the first run partway
// through the list and leaves the rest to the clean run.
constexpr int PRODUTOS = 10;
// Compared with respostas, which counts creations the store has answered, so at least five
// creations have been answered when the kill fires.
constexpr int MORTE_NA_RESPOSTA = 5;

void PrepararLoja(TTestDatabase& pLoja, const std::string& pUrl) {
  pLoja.Exec("insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG) values "
             "(1, 9, 13, 'S', 2)");
  int id = 0;
  for (const auto& [nome, valor] : {std::pair<const char*, std::string>{"url", pUrl},
                                    {"consumer_key", "bench-key"},
                                    {"consumer_secret", "bench-secret"},
                                    {"code", "bench-code"}})
    pLoja.Exec("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) values (" +
               std::to_string(++id) + ", 13, '" + nome + "', '" + valor + "')");
  // TABELA and CONTEUDO_ENVIADO_PRODUTO go to operation 9, the task's own operation, and
  // CONTEUDO_ENVIADO goes to operation 1.
  pLoja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
             "(1, 'TABELA', '1', 9)");
  pLoja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
             "(2, 'CONTEUDO_ENVIADO', '1', 1)");
  pLoja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
             "(3, 'CONTEUDO_ENVIADO_PRODUTO', '1', 9)");
}

}  // namespace

int main(int argc, char** argv) {
  std::string programa = VARNHOLT_EXE;
  int tentativas = 10;
  // Flags are read in pairs. A last argument with no value is ignored, an unknown flag is skipped
  // along with its value, and std::stoi throws on a non-number after --tentativas.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--programa") programa = argv[i + 1];
    if (a == "--tentativas") tentativas = std::stoi(argv[i + 1]);
  }
  std::printf("%10s %12s %12s\n", "tentativa", "criações", "duplicados");
  int64_t total = 0;
  for (int t = 1; t <= tentativas; ++t) {
    TPlataformaSimulada plataforma;
    plataforma.SetCompressao(false);
    TCatalogoSimulado catalogo{5001};
    // Shared by the creation route and the kill condition, and raised only after the catalogue has
    // recorded the product, so when the count reaches 5 five creations are already stored.
    std::atomic<int> respostas{0};
    plataforma.Rota("POST", "/auth", [](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(R"({"code":200,"access_token":"bench-token"})");
    });
    // Each POST records a product under its reference, even a reference already held, and answers
    // 201 with the new id. A missing reference is recorded as the empty string.
    plataforma.Rota("POST", "/products/", [&](const TRequisicaoRecebida& r) {
      const TJSONValue corpo = TJSONValue::parse(r.Corpo, nullptr, false);
      const int64_t id = catalogo.Criar(corpo["Product"].value("reference", ""));
      auto resposta = TRespostaPlataforma::Json(
          R"({"code":201,"id":")" + std::to_string(id) + R"("})", 201);
      ++respostas;
      return resposta;
    });
    // PUT routes cover ids 5001 through 5030 (three times PRODUTOS), so updates to created
    // products get an answer as long as their ids fall in that range.
    for (int id = 5001; id < 5001 + 3 * PRODUTOS; ++id)
      plataforma.Rota("PUT", "/products/" + std::to_string(id), [id](const TRequisicaoRecebida&) {
        return TRespostaPlataforma::Json(R"({"code":200,"id":")" + std::to_string(id) + R"("})");
      });
    // Lists every id the catalogue holds for the requested reference, which lets the clean run see
    // what the killed run made. With no reference the list is empty.
    plataforma.Rota("GET", "/products/", [&](const TRequisicaoRecebida& r) {
      const auto it = r.Parametros.find("reference");
      TJSONValue lista = TJSONValue::array();
      if (it != r.Parametros.end())
        for (const int64_t id : catalogo.Ids(it->second))
          lista.push_back({{"Product", {{"id", std::to_string(id)}, {"reference", it->second}}}});
      return TRespostaPlataforma::Json(TJsonUtil::ToText(TJSONValue{{"Products", lista}}));
    });
    TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
    PrepararProdutos(erp, PRODUTOS, 13);
    PrepararLoja(loja, plataforma.Endereco());

    // A folder per process id holds the Connection.INI that both runs read through VARNHOLT_HOME.
    // It is cleared first in case an earlier run left it behind.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("bench-criacao-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    {
      std::ofstream ini(home / "Connection.INI");
      WriteConnectionSections(ini, erp, loja);
    }
    const std::vector<std::string> ambiente{"VARNHOLT_HOME=" + home.string()};
    {
      TProcessoTeste morta(programa, {"TAREFA", "1"}, ambiente);
      MatarQuando(morta, [&] { return respostas >= MORTE_NA_RESPOSTA; });
    }
    TProcessoTeste limpa(programa, {"TAREFA", "1"}, ambiente);
    const TProcessoTeste::TFim fim = limpa.Aguardar();
    std::filesystem::remove_all(home);
    const int restantes =
        ScalarOf(*erp.Connect(), "select count(*) from UP_LOJA_VIRTUAL").AsInteger();
    // A clean run that fails or leaves queue rows is only reported, and its trial still counts
    // toward the mean.
    if (fim.Codigo != 0 || restantes != 0)
      std::fprintf(stderr, "clean run: exit %d, %d queue rows left\n", fim.Codigo, restantes);
    total += catalogo.Duplicados();
    std::printf("%10d %12lld %12lld\n", t, static_cast<long long>(catalogo.Criacoes()),
                static_cast<long long>(catalogo.Duplicados()));
    std::fflush(stdout);
  }
  // For example, 1, 0 and 2 duplicates over three trials print 1.00.
  std::printf("duplicados por morte: %.2f\n", static_cast<double>(total) / tentativas);
  return 0;
}
