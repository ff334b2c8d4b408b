#include "app/uLinhaDeComando.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>

#include "app/uDadosPrincipal.h"
#include "common/uIniFile.h"
#include "common/uParada.h"
#include "common/uTextoAscii.h"
#include "data/uDMConexao.h"
#include "tasks/uTarefa.h"

namespace {

void Report(const std::string& pMessage) {
  std::string text = pMessage;
  for (char& c : text)
    if (c == '\r') c = '\n';
  std::fprintf(stderr, "%s\n", text.c_str());
}

// A whole number that names a row of Tarefa, or none.
bool ParseTaskId(const std::string& pText, int& pId) {
  const char* end = pText.data() + pText.size();
  const auto [ptr, ec] = std::from_chars(pText.data(), end, pId);
  return !pText.empty() && ec == std::errc() && ptr == end;
}

constexpr const char* MsgSemTela =
    "varnholt: a janela principal precisa de uma tela (DISPLAY ou WAYLAND_DISPLAY) e não há "
    "nenhuma; para executar uma tarefa sem janela use: varnholt TAREFA <id>";

// The fiscal-document database's box: what failed and where it was looked for, that the
// program goes on without it, then the database's own message.
std::string MensagemBancoFiscal(const TDMConexao& pDM) {
  return "Não foi possível abrir o banco de dados fiscal (TARVO_HOST: " + pDM.TarvoHost() +
         ", TARVO_PATH: " + pDM.TarvoPath() +
         ").\nO programa continua sem ele: as operações que leem o XML das notas fiscais "
         "seguem sem esse banco.\n\nMensagem do banco de dados:\n" +
         pDM.TarvoError();
}

}  // namespace

int ExecutarLinhaDeComando(int argc, char** argv, const TJanelaPrincipal& pJanela) {
  const std::string first = argc > 1 ? UpperAscii(argv[1]) : "";
  const std::string second = argc > 2 ? UpperAscii(argv[2]) : "";
  const bool janela = first != "TAREFA" && pJanela.Executar;
  // Checked before anything else: even a start-up box needs the display.
  if (janela && pJanela.PodeAbrir && !pJanela.PodeAbrir()) {
    Report(MsgSemTela);
    return 1;
  }

  // A windowed run shows its start-up messages in a box; a headless one never does.
  const auto avisar = [&](const std::string& pTitulo, const std::string& pMensagem) {
    if (janela && pJanela.Mensagem)
      pJanela.Mensagem(pTitulo, pMensagem);
    else
      Report(pTitulo + ": " + pMensagem);
  };

  std::unique_ptr<TDMConexao> dm;
  try {
    dm = std::make_unique<TDMConexao>(ProgramFolder());
  } catch (const std::exception& e) {
    avisar("ERRO", e.what());
    return 1;
  }
  DMConexao = dm.get();
  DMConexao->SetUsuarioRest(first == "REST");
  if (!DMConexao->TarvoError().empty() && first != "TAREFA")
    avisar(".:: Atenção :..", MensagemBancoFiscal(*DMConexao));

  // What the main window's creation loads, in every run.
  TDadosPrincipal dados;
  try {
    dados = CarregarDadosPrincipal(*DMConexao);
  } catch (const std::exception& e) {
    avisar("ERRO", e.what());
    DMConexao = nullptr;
    return 1;
  }

  int result = 0;
  if (first == "TAREFA") {
    int id = 0;
    if (!ParseTaskId(second, id)) {
      Report("TAREFA: informe o número da tarefa (recebido: \"" + second + "\")");
      result = 2;
    } else {
      try {
        TTarefa tarefa(&DMConexao->ConnectionLojaVirtual(), &DMConexao->ConnectionVORN());
        if (!tarefa.Load(id)) {
          Report("TAREFA: a tarefa " + std::to_string(id) + " não existe");
          result = 2;
        } else {
          tarefa.Executar();
        }
      } catch (const std::exception& e) {
        Report(std::string("ERRO: ") + e.what());
        result = 1;
      }
    }
  } else if (janela) {
    try {
      result = pJanela.Executar(*DMConexao, dados);
    } catch (const std::exception& e) {
      avisar("ERRO", e.what());
      result = 1;
    }
  } else {
    Report("varnholt: a janela principal não faz parte deste programa");
    result = 1;
  }
  DMConexao = nullptr;
  if (const int sinal = SinalDeParada()) {
    Report("varnholt: " + MensagemDeParada());
    result = 128 + sinal;
  }
  return result;
}
