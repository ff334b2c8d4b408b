#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "model/uProduto.h"

class TDBConnection;

// Two sends of one store (its product task and its stock task) must never leave on the
// store an older value of a product than one it already took. While a send sends a
// product it holds it for its store on a row of the integration table ENVIO_EM_CURSO
// (made on first use), reads the values both sends write afresh once the hold is taken,
// and keeps the hold until the item's acknowledgement (and its line) committed; the other
// send, finding the product held, leaves it queued for its next run at once. So a long run
// holds back a few products at a time, never the other send.
// A hold row is committed and names the attachment that took it (CURRENT_CONNECTION): a
// row whose attachment is gone (a run killed, its connection lost) is taken over.
// The rows go in windows: taking a product not held yet takes it and the next products of
// the list (PossesAdiante in all) in one statement, and a window's rows go in one statement
// once the send has moved past it and every item of it was acknowledged, so that two
// commits serve several items.
class TEnvioEmCurso {
public:
  // Re-reads, into the entry, the values of the product that the store's other send also
  // writes (stock, prices), as the ERP holds them now.
  using TReleitura = std::function<void(TProduto&)>;

  static constexpr size_t PossesAdiante = 8;

  // For the send about to run on this thread: its task, its store, its integration
  // connection and its products in the order of its list. Nests; the scope's end releases
  // what is still held.
  TEnvioEmCurso(TDBConnection& pLoja, int pIDLoja, int pIDTarefa, TReleitura pReleitura,
                std::vector<int64_t> pOrdem = {});
  ~TEnvioEmCurso();
  TEnvioEmCurso(const TEnvioEmCurso&) = delete;
  TEnvioEmCurso& operator=(const TEnvioEmCurso&) = delete;

  static TEnvioEmCurso* DestaThread();

private:
  friend class TPosseDoProduto;
  // Whether this send now holds pProCod (another task's live hold: false, its task in
  // pDono).
  bool Tomar(int64_t pProCod, int& pDono);
  // Ends one entry's hold of pProCod; its window's rows go once none of them is in use.
  // Never raises: rows it could not delete are deleted again at the scope's end.
  void Soltar(int64_t pProCod) noexcept;
  void Liberar(int64_t pProCod) noexcept;
  // The products of pCodigos whose rows this send could insert.
  std::set<int64_t> Inserir(const std::vector<int64_t>& pCodigos);
  // The holder of pProCod's row when it is alive; a dead one's row is deleted (0).
  int DonoVivo(int64_t pProCod);
  // The open window's rows go (after the writes asked so far) once none is in use.
  void FecharJanela();
  // Deletes the rows of pCodigos; whether all went.
  bool Apagar(const std::vector<int64_t>& pCodigos) noexcept;
  // The same, then no longer listed as held (not under FMutex).
  void Soltas(const std::vector<int64_t>& pCodigos) noexcept;
  // pProCod and the next products of the list that this send holds no row of.
  std::vector<int64_t> ProximaJanela(int64_t pProCod);

  struct TJanelaFechada {
    std::vector<int64_t> Linhas;
    int EmUso = 0;
  };

  TDBConnection& FLoja;
  int FIDLoja;
  int FIDTarefa;
  TReleitura FReleitura;
  std::vector<int64_t> FOrdem;
  size_t FCursor = 0;
  TEnvioEmCurso* FAnterior;

  std::mutex FMutex;
  std::set<int64_t> FLinhas;       // the rows this send holds
  std::map<int64_t, int> FPosses;  // product -> the entries that hold it now
  std::vector<int64_t> FJanela;    // the rows of the open window
  std::vector<TJanelaFechada> FFechadas;
};

// One entry's hold, in a connector's loop over the entries it sends:
//   const TPosseDoProduto posse(*p);
//   if (!posse.Tomada()) continue;  // its line is logged, its queue rows stay
// Taken, the entry carries the values read afresh; the hold ends after the writes asked
// before the scope's end (the acknowledgement, the success line) have committed. Outside
// a send's scope (TEnvioEmCurso) it holds nothing and is always taken.
class TPosseDoProduto {
public:
  explicit TPosseDoProduto(TProduto& pProduto);
  ~TPosseDoProduto();
  TPosseDoProduto(const TPosseDoProduto&) = delete;
  TPosseDoProduto& operator=(const TPosseDoProduto&) = delete;

  bool Tomada() const { return FTomada; }

private:
  TEnvioEmCurso* FEscopo;
  int64_t FProCod;
  bool FTomada = true;
  bool FSegura = false;
};
