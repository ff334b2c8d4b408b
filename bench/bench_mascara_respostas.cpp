// The CPU time the program spends on one huge platform answer, 1 KB and 30 MiB, on the two
// paths that masked a whole answer before cutting it: a Rakuten stock post whose answer the
// connector logs as the item's attachment (success lines too), through the real connector
// against the stand-in; and a SOAP fault whose detail the SOAP client hands back, through the
// real client. Beside each, what the whole answer masked first (as those paths did) adds: the
// same mask over the whole text, timed on its own. CPU of the calling thread only (curl runs
// in it; the stand-in's threads are left out). The answers hold a key in their kept part and
// copies across the 64 KiB cut. Median of N runs each.
//   bench_mascara_respostas [N]   (test servers running, env.sh sourced; default N = 5)
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/uFuncoesUteis.h"
#include "common/uMascaraSegredos.h"
#include "common/uSoapClient.h"
#include "connectors/rakuten/uLvRakuten.h"
#include "data/uDBCommand.h"
#include "model/uProduto.h"
#include "support/uTestDatabase.h"
#include "uPlataformaSimulada.h"

namespace {

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Mediana(int pN, const std::function<void()>& pFazer) {
  std::vector<double> ms;
  for (int i = 0; i < pN; ++i) {
    const double t0 = CpuMs();
    pFazer();
    ms.push_back(CpuMs() - t0);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// pInicio, then filler with copies of pChave across the 64 KiB cut, up to pBytes, then pFim.
std::string Resposta(size_t pBytes, const std::string& pInicio, const std::string& pChave,
                     const std::string& pFim) {
  std::string r = pInicio + " " + pChave + " ";
  if (pBytes > TEXTO_LIMITE_BYTES) {
    r.resize(TEXTO_LIMITE_BYTES - 512, 'x');
    while (r.size() < TEXTO_LIMITE_BYTES + 512) r += pChave + "|";
  }
  r.resize(std::max(r.size(), pBytes - pFim.size()), 'y');
  return r + pFim;
}

const std::string CHAVE_A1 = "a1-chave-da-loja-0123456789";
const std::string CHAVE_A2 = "a2-chave-da-loja-9876543210";

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::stoi(argv[1]) : 5;
  const std::filesystem::path home = std::filesystem::temp_directory_path() /
                                     ("bench-mascara-respostas-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  setenv("VARNHOLT_HOME", home.c_str(), 1);
  TTestDatabase loja{TTestSchema::Integration}, erp{TTestSchema::Erp};
  loja.Exec("insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG) values (1, 22, 8, "
            "'S', 2)");
  auto lojaConn = loja.Connect();
  auto erpConn = erp.Connect();
  TPlataformaSimulada plataforma;
  plataforma.SetCompressao(false);
  int parId = 1;
  for (const auto& [nome, valor] :
       std::vector<std::pair<std::string, std::string>>{{"CHAVE_A1", CHAVE_A1},
                                                        {"CHAVE_A2", CHAVE_A2},
                                                        {"WSDL", plataforma.Endereco()},
                                                        {"NUMERO_LOJA", "4321"}}) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) values "
                        "(:ID, 8, :N, :V)");
    cmd->SetParam("ID", parId++);
    cmd->SetParam("N", nome);
    cmd->SetParam("V", valor);
    cmd->ExecuteCommand();
  }
  TLvRakuten rakuten(*lojaConn, *erpConn);

  std::string respostaAtual;
  plataforma.Rota("POST", "/estoque.asmx/Salvar", [&](const TRequisicaoRecebida&) {
    TRespostaPlataforma r = TRespostaPlataforma::Json(respostaAtual);
    r.TipoConteudo = "text/xml";
    return r;
  });
  plataforma.Rota("POST", "/soap", [&](const TRequisicaoRecebida&) {
    TRespostaPlataforma r = TRespostaPlataforma::Json(respostaAtual, 500);
    r.TipoConteudo = "text/xml";
    return r;
  });
  const auto estoque = [&] {
    TList<TProduto> lista;
    auto p = std::make_unique<TProduto>();
    p->ProCod = 1;
    p->ProRef = "R1";
    p->ProDisp = 3;
    lista.push_back(std::move(p));
    rakuten.AtualizarEstoquePost(lista, 1);
  };
  TWsdl wsdl;
  wsdl.NamespaceAlvo = "urn:Magento";
  wsdl.Endereco = plataforma.Endereco() + "soap";
  TSoapCliente soap;
  soap.SetWsdl(wsdl);
  soap.SetSegredos({CHAVE_A1});
  const auto falha = [&] {
    try {
      soap.Chamar("catalogProductUpdate", {});
    } catch (const ESoapFault&) {
      return;
    }
    std::fprintf(stderr, "no fault\n");
    std::exit(1);
  };

  const auto formulario = [](size_t pBytes) {
    return Resposta(pBytes,
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?><clsRetorno><Codigo>0</Codigo>"
                    "<Descricao>recusado",
                    CHAVE_A1, "</Descricao></clsRetorno>");
  };
  const auto fault = [](size_t pBytes) {
    return Resposta(pBytes,
                    "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://"
                    "schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><SOAP-ENV:Fault>"
                    "<faultcode>101</faultcode><faultstring>Servidor</faultstring><detail>recusado",
                    CHAVE_A1, "</detail></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>");
  };
  struct TCaminho {
    const char* Nome;
    std::function<std::string(size_t)> Resposta;
    std::function<void()> Fazer;
    std::function<void(const std::string&)> MascaraInteira;  // what the path did before
  };
  const std::vector<TCaminho> caminhos = {
      {"Rakuten stock post, item logged", formulario, estoque,
       [](const std::string& r) {
         // The attachment, masked whole by the connector and then by the log.
         MascararSegredos(TLvRakuten::MascararCartao(r), {CHAVE_A1, CHAVE_A2});
       }},
      {"SOAP fault, detail", fault, falha,
       [](const std::string& r) { MascararSegredos(r, {CHAVE_A1}); }},
  };
  std::printf("%-34s %10s %12s %12s %14s\n", "path", "answer", "now (ms)", "mask whole",
              "before (ms)");
  for (const TCaminho& c : caminhos)
    for (const size_t bytes : {size_t(1024), size_t(30) * 1024 * 1024}) {
      respostaAtual = c.Resposta(bytes);
      const double agora = Mediana(n, c.Fazer);
      const double inteira = Mediana(n, [&] { c.MascaraInteira(respostaAtual); });
      std::printf("%-34s %10s %12.2f %12.2f %14.2f\n", c.Nome, bytes == 1024 ? "1 KB" : "30 MiB",
                  agora, inteira, agora + inteira);
      std::fflush(stdout);
    }
  // What the log kept holds no key.
  const Variant exposto = ScalarOf(*lojaConn, "select count(*) from LOGTAREFA where MENSAGEM "
                                              "containing '" +
                                                  CHAVE_A1 + "'");
  std::filesystem::remove_all(home);
  if (exposto.AsInteger() != 0) {
    std::fprintf(stderr, "the key shows in the log\n");
    return 1;
  }
  return 0;
}
