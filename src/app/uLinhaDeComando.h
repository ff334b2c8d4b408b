#pragma once

#include <functional>
#include <string>

class TDMConexao;
struct TDadosPrincipal;

// What a windowed run asks of the desktop shell. The engine only calls it, so it links no
// window library, and a headless run never touches a display.
struct TJanelaPrincipal {
  // False when no window can be shown here (no display): the run then ends at once.
  std::function<bool()> PodeAbrir;
  // A start-up message of a windowed run, shown in a box: pTitulo "ERRO" (the run then
  // ends) or ".:: Atenção :.." (it goes on).
  std::function<void(const std::string& pTitulo, const std::string& pMensagem)> Mensagem;
  // Creates the main window on what the start-up loaded and runs it until it closes;
  // returns the exit code.
  std::function<int(TDMConexao& pDM, TDadosPrincipal& pDados)> Executar;
};

// The program's main sequence: opens the data module, loads what the main window shows,
// then either runs the task named after "TAREFA" headless on this thread or the window
// through pJanela. Returns the process exit code: 128 + the signal's number when a stop
// signal arrived (see uParada), whatever the run's outcome.
int ExecutarLinhaDeComando(int argc, char** argv, const TJanelaPrincipal& pJanela = {});
