#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The product and stock sends as a shop runs them, on the Firebird test server: ERP work of
// every kind the ERP's own programs do (new products and groups, price and stock changes, bulk
// updates held open, snapshot edits, NO WAIT saves) in threads, real task runs of the product
// and the stock send of store 13 (Tray REST) and store 14 (Magento REST) and of store 13's
// group send overlapping and killed with SIGKILL at random moments, against stand-ins that are
// slow, fail and lose answers before and after acting; then faults off, one clean run per
// task, and the send's invariants.
struct TConfiguracaoSoak {
  std::string Programa;  // the `varnholt` executable
  int Segundos = 60;     // of ERP work and faulty runs
  uint64_t Semente = 1;
  int ThreadsERP = 4;
  int ProdutosIniciais = 60;
  int ExecucoesAoMesmoTempo = 5;   // task runs alive at once at most
  int SegurarLoteAteSegundos = 6;  // a bulk update holds its rows 1 s up to this
};

struct TResultadoSoak {
  // The invariants: each must be 0.
  int ForaDeUmaVez = 0;              // references not on the store exactly once with their id
  int ValoresDiferentes = 0;         // the store's price or stock not the ERP's
  int FilaRestante = 0;              // queue rows left after the clean runs
  int SucessosAlemDasRespostas = 0;  // success lines without a successful answer
  int FalhasERPPeloHub = 0;          // ERP transactions the hub made fail
  int Quedas = 0;                    // runs that ended by a signal not sent, or not with 0
  int LimpasComFalha = 0;            // clean runs that did not end with 0
  int ForaDoContrato = 0;            // requests to store 14 outside its published routes
  int RegistrosRestantes = 0;        // records of creations left after the ids were entered

  // What it did.
  int FalhasERPConhecidas = 0;  // a snapshot's insert of a store row the hub made meanwhile
  int Duplicados = 0, Ausentes = 0, IdsDiferentes = 0;
  int Execucoes = 0, Mortes = 0, Produtos = 0, Grupos = 0;
  // Groups asked of the store and never answered: their ids entered in the ERP by hand before
  // a last run of the group task, as a person does.
  int GruposEsperandoPessoa = 0;
  int64_t Requisicoes = 0, RespostasPerdidasAntes = 0, RespostasPerdidasDepois = 0, Recusas500 = 0;
  int64_t TransacoesERP = 0, SalvamentosSnapshot = 0, SalvamentosSemEspera = 0, LotesSegurados = 0;
  int64_t LinhasDeSucesso = 0;
  double SegundosTotais = 0, SegundosPreparo = 0, SegundosAteOFimDasExecucoes = 0,
         SegundosLimpas = 0;
  std::vector<std::string> Limpas;    // each clean run: its time and its lines
  std::vector<std::string> Detalhes;  // the first cases of each broken invariant

  bool Limpo() const {
    return ForaDeUmaVez == 0 && ValoresDiferentes == 0 && FilaRestante == 0 &&
           SucessosAlemDasRespostas == 0 && FalhasERPPeloHub == 0 && Quedas == 0 &&
           LimpasComFalha == 0 && ForaDoContrato == 0 && RegistrosRestantes == 0;
  }
  // Every count, one a line, then the details.
  std::string Relatorio() const;
};

TResultadoSoak RodarSoakEnvio(const TConfiguracaoSoak& pConfiguracao);
