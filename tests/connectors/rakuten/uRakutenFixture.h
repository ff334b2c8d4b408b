#pragma once

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connectors/rakuten/uLvRakuten.h"
#include "support/uTarefaLojaFixture.h"
#include "tasks/uRegistrosTarefa.h"
#include "uPlataformaSoapLiteralSimulada.h"

inline constexpr int LOJA_RAKUTEN = 8;
inline constexpr const char* CHAVE_A1 = "a1-7f3c2e9d-41b8-4c6a-9e05-d2b7c1a8f4e6";
inline constexpr const char* CHAVE_A2 = "a2+chave&secreta/9Xq";  // what a post must encode
inline constexpr const char* NUMERO_LOJA = "4321";
// How a run logs the failure that ended its operation, before the failure's text.
inline constexpr const char* FALHA_OPERACAO = "Erro ao executar operação: \r\r";

// A value as one line: texts bare, structs as {member=value,...} in the order sent.
inline std::string Plano(const TSoapValor& pValor) {
  std::string s;
  switch (pValor.Tipo()) {
    case TSoapValor::TTipo::Nulo: return "nil";
    case TSoapValor::TTipo::Texto: return pValor.AsString();
    case TSoapValor::TTipo::Estrutura:
    case TSoapValor::TTipo::Lista:
      for (const auto& [nome, filho] : pValor.Filhos())
        s += (s.empty() ? "" : ",") + nome + "=" + Plano(filho);
      return "{" + s + "}";
  }
  return s;
}

// A form body's fields, decoded, as "name=value" in the order sent.
inline std::vector<std::string> CamposDoFormulario(const std::string& pCorpo) {
  const auto decodificar = [](const std::string& t) {
    std::string r;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '+') {
        r += ' ';
      } else if (t[i] == '%' && i + 2 < t.size()) {
        r += static_cast<char>(std::stoi(t.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        r += t[i];
      }
    }
    return r;
  };
  std::vector<std::string> campos;
  size_t inicio = 0;
  while (inicio <= pCorpo.size()) {
    size_t fim = pCorpo.find('&', inicio);
    if (fim == std::string::npos) fim = pCorpo.size();
    const std::string par = pCorpo.substr(inicio, fim - inicio);
    const size_t igual = par.find('=');
    campos.push_back(decodificar(par.substr(0, igual)) + "=" +
                     (igual == std::string::npos ? "" : decodificar(par.substr(igual + 1))));
    inicio = fim + 1;
  }
  return campos;
}

// The return record of the form posts as the services write it; without pAcao, the record
// leaves Acao out (so Codigo is no longer the third child).
inline std::string RespostaFormulario(int pCodigo, const std::string& pDescricao,
                                      bool pAcao = true) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<clsRetorno "
                     "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                     "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                     "xmlns=\"http://tempuri.org/servicos/\">") +
         (pAcao ? "<Acao>Salvar</Acao>" : "") + "<Data>2026-12-16T08:00:00</Data><Codigo>" +
         std::to_string(pCodigo) + "</Codigo><Descricao>" + pDescricao +
         "</Descricao><Lista /></clsRetorno>";
}

inline TRespostaPlataforma Formulario(int pCodigo, const std::string& pDescricao,
                                      bool pAcao = true) {
  TRespostaPlataforma r;
  r.Corpo = RespostaFormulario(pCodigo, pDescricao, pAcao);
  r.TipoConteudo = "text/xml; charset=utf-8";
  return r;
}

// The return record of a SOAP call.
inline TSoapValor Retorno(int pCodigo, const std::string& pDescricao) {
  TSoapValor r = TSoapValor::Estrutura("clsRetorno");
  r.Membro("Acao", TSoapValor::Texto("Salvar"))
      .Membro("Data", TSoapValor::Texto("2026-12-16T08:00:00"))
      .Membro("Codigo", TSoapValor::Texto(std::to_string(pCodigo)))
      .Membro("Descricao", TSoapValor::Texto(pDescricao));
  return r;
}

// The test databases and the Rakuten stand-in (the product and order services on their
// fixture contracts, the form posts on the same server): the store's parameters, the trace
// on, the header keys required. Every test ends with no contract violation recorded.
class TRakutenFixture : public TTarefaLojaFixture {
protected:
  TRakutenFixture()
      : TTarefaLojaFixture(LOJA_RAKUTEN, "varnholt-rakuten-"),
        plataforma({{"produto.asmx", std::string(VARNHOLT_RAKUTEN_DIR) + "/produto.wsdl"},
                    {"pedido.asmx", std::string(VARNHOLT_RAKUTEN_DIR) + "/pedido.wsdl"}}) {}

  void SetUp() override {
    TTarefaLojaFixture::SetUp();
    plataforma.Cabecalho({{"A1", CHAVE_A1}, {"A2", CHAVE_A2}});
    // Without its "/": the connector adds it.
    std::string wsdl = plataforma.Endereco();
    wsdl.pop_back();
    ParametroLoja("wsdl", wsdl);
    ParametroLoja("Numero_Loja", NUMERO_LOJA);
    ParametroLoja("CHAVE_A1", CHAVE_A1);
    ParametroLoja("chave_a2", CHAVE_A2);
    ParametroLoja("PREFIXO", "RK");
    ParametroLoja("USUARIO", "integra");
    std::ofstream(home / "Debug.txt").close();
  }
  void TearDown() override {
    EXPECT_EQ(plataforma.Violacoes(), std::vector<std::string>{});
    TTarefaLojaFixture::TearDown();
  }

  std::shared_ptr<TLvRakuten> Conector() {
    return std::dynamic_pointer_cast<TLvRakuten>(
        RegistroLojasVirtuais().Buscar(Loja)->Cria(*lojaConn, *erpConn));
  }

  // The form posts of one endpoint ("estoque.asmx/Salvar"), each as its decoded fields.
  std::vector<std::vector<std::string>> Posts(const std::string& pCaminho) {
    std::vector<std::vector<std::string>> r;
    for (const auto& req : plataforma.Http().Requisicoes("POST", "/" + pCaminho))
      r.push_back(CamposDoFormulario(req.Corpo));
    return r;
  }

  // The log lines between "Inicio" and the final duration line.
  std::vector<std::string> Passos(int pTarefa) {
    std::vector<std::string> log = Log(pTarefa);
    std::erase_if(log, [](const std::string& l) {
      return l == "S|0|Inicio" || l.rfind("S|0|Fim, Duração de ", 0) == 0;
    });
    return log;
  }

  // Every place A1 and A2 could leak to, the given texts included.
  std::string Expostos(int pTarefa, const std::string& pOutros = "") {
    const auto expostos = [this](const std::string& pOnde, const std::string& pTexto) {
      return plataforma.SegredosExpostos(pOnde, pTexto);
    };
    return SegredosNoLogENoTrace(pTarefa, expostos) + expostos("texto", pOutros);
  }

  void Rodou(int pTarefa) {
    const auto [codigo, saida] = Rodar(pTarefa);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(Expostos(pTarefa, saida), "");
  }

  TPlataformaSoapLiteralSimulada plataforma;
};
