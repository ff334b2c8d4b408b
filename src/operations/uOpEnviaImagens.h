#pragma once

#include <string>
#include <vector>

#include "data/uBaseData.h"
#include "model/uProduto.h"
#include "operations/uOperacao.h"

// Product pictures from a folder (operation 4): JPEG files named after product
// references, each handed to the store with its product. A picture that matches no
// product goes to the folder's ERRO subfolder at once; a matched one goes to OK only
// after the store call returned, so a failed send offers it again next run. A link, or a
// file whose real path leaves the folder, is logged and left untouched.
class TOPEnviaImagens : public TOperacao {
public:
  // Reads and checks the parameters of operation 4.
  TOPEnviaImagens(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja);
  int GetCodigo() const override { return 4; }
  virtual TList<TProduto> GetImagensProduto();
  // Files the pictures of the last list in OK, once the store call for it returned.
  virtual void ConcluirEnvio();

  const std::string& OrigemIMG() const { return FOrigemIMG; }
  const std::string& Path() const { return FPath; }

protected:
  TOPEnviaImagens(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}

private:
  std::string FOrigemIMG;
  std::string FPath;
  std::vector<std::string> FLidos;  // pictures of the last list, still in place
};
