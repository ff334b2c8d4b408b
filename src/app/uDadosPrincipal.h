#pragma once

#include <string>

#include "data/uDataPacket.h"

class TDMConexao;

// What the main window's creation loads, in every run (also headless): the task list
// with the active and inactive counts, and the ERP company name.
struct TDadosPrincipal {
  TDataPacket Tarefas;
  int Ativas = 0;
  int Inativas = 0;
  std::string Empresa;  // "Empresa: " + the company name
};

// The task list; a task whose store or operation has no row is not listed.
TDataPacket BuscarTarefas(TDMConexao& pDM, int& pAtivas, int& pInativas);
TDadosPrincipal CarregarDadosPrincipal(TDMConexao& pDM);
