#pragma once

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "connectors/other/uLvPluggTo.h"
#include "data/uJsonUtil.h"
#include "support/uTarefaLojaFixture.h"
#include "uPlataformaSimulada.h"

// Each holds what a form body must encode.
inline constexpr const char* CLIENT_ID_PLUGGTO = "cliente 18";
inline constexpr const char* CLIENT_SECRET_PLUGGTO = "segredo&cli=9+x";
inline constexpr const char* USUARIO_PLUGGTO = "loja@varnholt.com";
inline constexpr const char* SENHA_PLUGGTO = "s&nha=forte+1 2%";
inline constexpr const char* TOKEN_PLUGGTO = "tok-PluggTo-7f3a9c1e55";

// A form body decoded as the platform reads it: pairs in order, '+' as a blank.
inline std::vector<std::pair<std::string, std::string>> FormDecodificado(
    const std::string& pCorpo) {
  const auto decodificar = [](const std::string& t) {
    std::string s;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '+') {
        s += ' ';
      } else if (t[i] == '%' && i + 2 < t.size()) {
        s += static_cast<char>(std::stoi(t.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        s += t[i];
      }
    }
    return s;
  };
  std::vector<std::pair<std::string, std::string>> pares;
  size_t inicio = 0;
  while (inicio <= pCorpo.size()) {
    size_t fim = pCorpo.find('&', inicio);
    if (fim == std::string::npos) fim = pCorpo.size();
    const std::string par = pCorpo.substr(inicio, fim - inicio);
    const size_t igual = par.find('=');
    pares.emplace_back(decodificar(par.substr(0, igual)),
                       igual == std::string::npos ? "" : decodificar(par.substr(igual + 1)));
    inicio = fim + 1;
  }
  return pares;
}

// Store 18 on the test databases: its credentials in PARAMETROS_LOJAS rows 80 to 83, the
// stand-in's address in the program folder's Connection.INI, the trace on, and the stand-in
// granting a token for exactly those credentials.
class TPluggToFixture : public TTarefaLojaFixture {
protected:
  TPluggToFixture() : TTarefaLojaFixture(18, "varnholt-pluggto-") {}

  void SetUp() override {
    TTarefaLojaFixture::SetUp();
    for (const char* s : {CLIENT_SECRET_PLUGGTO, SENHA_PLUGGTO, TOKEN_PLUGGTO})
      plataforma.Segredo(s);
    ParametroLojaId(80, "client_id", CLIENT_ID_PLUGGTO);
    ParametroLojaId(81, "client_secret", CLIENT_SECRET_PLUGGTO);
    ParametroLojaId(82, "username", USUARIO_PLUGGTO);
    ParametroLojaId(83, "password", SENHA_PLUGGTO);
    // Without the final "/": the connector adds it.
    std::string url = plataforma.Endereco();
    url.pop_back();
    // A postal-code lookup, should a test cause one, stays on this machine.
    IniExtra = "[PluggTo]\nURL=" + url + "\n[CEP]\nENDERECO_HTTP=" + plataforma.Endereco() +
               "\nENDERECO_HTTPS=" + plataforma.Endereco() + "\n";
    std::ofstream(home / "Connection.INI") << IniExtra;
    std::ofstream(home / "Debug.txt").close();
    plataforma.Rota("POST", "/oauth/token", [](const TRequisicaoRecebida& r) {
      const std::vector<std::pair<std::string, std::string>> esperado = {
          {"client_id", CLIENT_ID_PLUGGTO}, {"client_secret", CLIENT_SECRET_PLUGGTO},
          {"username", USUARIO_PLUGGTO},    {"password", SENHA_PLUGGTO},
          {"grant_type", "password"},
      };
      if (FormDecodificado(r.Corpo) != esperado)
        return TRespostaPlataforma::Json(R"({"error":"invalid_client"})", 401);
      return TRespostaPlataforma::Json(TJsonUtil::ToText(TJSONValue{
          {"access_token", TOKEN_PLUGGTO}, {"token_type", "Bearer"}, {"expires_in", 3600}}));
    });
  }

  void ParametroLojaId(int pParId, const std::string& pNome, const std::string& pValor,
                       int pLoja = 18) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("update or insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) "
                        "values (:ID, :L, :N, :V) matching (PARID)");
    cmd->SetParam("ID", pParId);
    cmd->SetParam("L", pLoja);
    cmd->SetParam("N", pNome);
    cmd->SetParam("V", pValor);
    cmd->ExecuteCommand();
  }

  std::unique_ptr<TLvPluggTo> Conector() {
    return std::make_unique<TLvPluggTo>(*lojaConn, *erpConn);
  }

  size_t PedidosDeToken() const { return plataforma.Requisicoes("POST", "/oauth/token").size(); }

  std::filesystem::path ArquivoToken() const { return home / "token_PluggTo.txt"; }
  void EscreverToken(const std::string& pConteudo, mode_t pModo = 0600) {
    std::ofstream(ArquivoToken(), std::ios::binary) << pConteudo;
    ::chmod(ArquivoToken().c_str(), pModo);
  }
  mode_t ModoDoToken() const {
    struct stat st {};
    ::stat(ArquivoToken().c_str(), &st);
    return st.st_mode & 07777;
  }
  // The integration server's clock pSegundos from now, as the token file writes it.
  std::string Validade(int pSegundos) {
    const TDateTime agora = lojaConn->GetCurrentDateTime();
    return FormatDateTime("dd/mm/yyyy hh:nn:ss",
                          TDateTime(agora.Value + static_cast<double>(pSegundos) / 86400.0));
  }
  // The file's `validade` less the integration server's clock, in seconds.
  double SegundosAteValidade() {
    const std::string texto = Arquivo("token_PluggTo.txt");
    const size_t v = texto.find("validade=");
    if (v == std::string::npos) return -1e9;
    const std::string t = texto.substr(v + 9, 19);
    TDateTimeParts p;
    p.Day = std::stoi(t.substr(0, 2));
    p.Month = std::stoi(t.substr(3, 2));
    p.Year = std::stoi(t.substr(6, 4));
    p.Hour = std::stoi(t.substr(11, 2));
    p.Minute = std::stoi(t.substr(14, 2));
    p.Second = std::stoi(t.substr(17, 2));
    return (EncodeDateTime(p).Value - lojaConn->GetCurrentDateTime().Value) * 86400.0;
  }

  // What the stand-in's secret check finds in the log, the trace and erroLog.txt.
  std::string SegredosNoLogENoTrace(int pId) {
    return TTarefaLojaFixture::SegredosNoLogENoTrace(
        pId, [this](const std::string& pOnde, const std::string& pTexto) {
          return plataforma.SegredosExpostos(pOnde, pTexto);
        });
  }

  // The log without the run's own start and end lines.
  std::vector<std::string> Passos(int pId) {
    std::vector<std::string> log = Log(pId);
    std::erase_if(log, [](const std::string& l) {
      return l == "S|0|Inicio" || l.rfind("S|0|Fim, Duração de ", 0) == 0;
    });
    return log;
  }

  TPlataformaSimulada plataforma;
};
