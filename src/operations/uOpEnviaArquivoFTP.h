#pragma once

#include <string>

#include "operations/uOperacao.h"

// Uploads the PDF files of a folder whose names are on a fixed list (the federative
// units, EX and three named files) to an FTP folder, and deletes each one locally once
// the server holds all of it (operation 7). It reaches no store connector. A link, or a
// file whose real path leaves the folder, is logged and left untouched.
class TOpEnviaArquivoFTP : public TOperacao {
public:
  // Reads and checks the six parameters of operation 7.
  explicit TOpEnviaArquivoFTP(TDBConnection& pConnectionLoja);
  int GetCodigo() const override { return 7; }
  virtual void Executar(int pIDTarefa);

protected:
  TOpEnviaArquivoFTP(TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(nullptr, &pConnectionLoja) {}

private:
  std::string FFtp, FSenha, FPorta, FPasta_Origem, FPasta_Destino, FUsuario;
};
