#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "operations/uIOperacao.h"

class TDBConnection;

// The parameters of one operation (rows of PARAMETROS_OPERACAO with its IDOPERACAO), shared
// by every store. Names compare exactly; of several rows of one name the lowest PARID wins.
class TParametrosOperacao {
public:
  static TParametrosOperacao Ler(TDBConnection& pConnectionLoja, int pIDOperacao);
  // The rows of several operations read together, as one set of names.
  static TParametrosOperacao Ler(TDBConnection& pConnectionLoja,
                                 const std::vector<int>& pIDsOperacao);

  bool Existe(const std::string& pNome) const { return FValores.count(pNome) > 0; }
  std::string Texto(const std::string& pNome, const std::string& pPadrao = "") const;
  // Yes only for exactly "S"; a missing row gives the default.
  bool SimNao(const std::string& pNome, bool pPadrao) const;
  // A whole number, blanks around it ignored; a value that is not one (or a missing row)
  // gives the fallback.
  int Inteiro(const std::string& pNome, int pFallback) const;

private:
  std::map<std::string, std::string> FValores;
};

// Marks the constructors that keep the connections and read no parameters, for classes
// that specialise an operation (tests script its work this way).
struct TSemParametros {};

// What the operations share: the borrowed connections they were built with and the
// task and store ids that the factory sets right after construction.
class TOperacao : public IOperacao {
public:
  void SetIdTarefa(int pIDTarefa) override { FIDTarefa = pIDTarefa; }
  void SetIdLoja(int pIDLoja) override { FIDLoja = pIDLoja; }
  int IdTarefa() const { return FIDTarefa; }
  int IdLoja() const { return FIDLoja; }

protected:
  TOperacao(TDBConnection* pConnectionVORN, TDBConnection* pConnecitonLoja)
      : FConnectionVORN(pConnectionVORN), FConnecitonLoja(pConnecitonLoja) {}

  TDBConnection* FConnectionVORN;  // ERP; null for an operation that does not read it
  TDBConnection* FConnecitonLoja;  // integration; null for one that does not read it
  int FIDTarefa = 0;
  int FIDLoja = 0;
};

// pPasta with a trailing folder separator, unless it is empty.
std::string ComSeparadorFinal(std::string pPasta, char pSeparador = '/');

// Why a file listed in a source folder is left where it is, or empty when it may be used.
// A link is never followed, and nothing whose real path leaves the folder is taken: either
// could hand the store a file from anywhere on this machine. pPastaReal is the folder's
// canonical path; pPasta its name as configured, for the message.
std::string MotivoParaIgnorar(const std::string& pArquivo, const std::filesystem::path& pPastaReal,
                              const std::string& pPasta);
