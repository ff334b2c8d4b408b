#pragma once

#include <memory>
#include <string>

#include "connectors/uLvAbstrata.h"

class TDBConnection;

// Store 12: the Dravent firm's orders arrive as text files in a local folder, one order a
// file (a header line, then one line per item, fields separated by ';'). A file stays in
// the input folder until the importer reports its outcome; then it moves to the success
// or the error folder. A file that cannot be read moves to the error folder at once.
class TLvDravent final : public TLvAbstrata {
public:
  // Reads the folders from the store's parameters (PARAMETROS_LOJAS of store 12).
  TLvDravent(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);

  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override;
  // Comentario names the order's file in the input folder; "OK" moves it to the success
  // folder, anything else to the error folder.
  void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                           const std::string& Comentario) override;

  // One order file as an order; raises with the reason when it cannot be read.
  std::unique_ptr<TPedido> ConverteParaPedido(const std::string& pFileName);

  const std::string& PastaEntrada() const { return FPastaEntrada; }
  const std::string& PastaErros() const { return FPastaErros; }
  const std::string& PastaSucessos() const { return FPastaSucessos; }

private:
  // Moves pArquivo (a path) into pPasta, replacing a file of its name there; a failure is
  // logged, never raised.
  bool Mover(const std::string& pArquivo, const std::string& pPasta);
  const std::string& Pasta(const std::string& pPasta, const char* pParametro) const;
  // Whether the success (else the error) folder is set; without it, the first file of the run
  // (pArquivo) that would go there is logged as one that cannot be moved, and why: the files
  // stay in the input folder and the run goes on.
  bool TemPasta(bool pSucesso, const std::string& pArquivo);

  TDBConnection* FConnectionLojaVirutal;
  TDBConnection* FConnectionVORN;
  std::string FPastaEntrada, FPastaErros, FPastaSucessos;
  int FIDTarefa = 0;  // of the run's getPedidos, for the log lines of the moves
  bool FSemPastaErrosAvisado = false, FSemPastaSucessosAvisado = false;
};
