/*
 * Reads an operation's parameters into a name-to-value map and answers typed lookups that fall
 * back to a caller's default. It also provides two folder helpers: one that ends a path with a
 * separator and one that refuses links and files outside a source folder.
 */
#include "operations/uOperacao.h"

#include <algorithm>

#include "common/uFuncoesUteis.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"

TParametrosOperacao TParametrosOperacao::Ler(TDBConnection& pConnectionLoja, int pIDOperacao) {
  ICommandPtr cmd = pConnectionLoja.CreateCommand();
  cmd->SetCommandText(
      "Select PARNAME, PARVALUE FROM PARAMETROS_OPERACAO WHERE IDOPERACAO = :IDOPERACAO "
      "order by PARID");
  cmd->SetParam("IDOPERACAO", pIDOperacao);
  const TDataPacket rows = cmd->ExecuteReader();
  TParametrosOperacao p;
  // emplace leaves a name already present untouched, so with rows in PARID order the first row of
  // each name stays.
  for (size_t i = 0; i < rows.RecordCount(); ++i)
    p.FValores.emplace(rows.Value(i, "PARNAME").AsString(), rows.Value(i, "PARVALUE").AsString());
  return p;
}

TParametrosOperacao TParametrosOperacao::Ler(TDBConnection& pConnectionLoja,
                                             const std::vector<int>& pIDsOperacao) {
  ICommandPtr cmd = pConnectionLoja.CreateCommand();
  std::string lista;
  // One named parameter per id: ids {4, 9} give "in (:IDOPERACAO0, :IDOPERACAO1)", so no id enters
  // the SQL text.
  for (size_t i = 0; i < pIDsOperacao.size(); ++i) {
    const std::string nome = "IDOPERACAO" + std::to_string(i);
    lista += (i ? ", :" : ":") + nome;
    cmd->SetParam(nome, pIDsOperacao[i]);
  }
  cmd->SetCommandText("Select PARNAME, PARVALUE FROM PARAMETROS_OPERACAO WHERE IDOPERACAO in (" +
                      lista + ") order by PARID");
  const TDataPacket rows = cmd->ExecuteReader();
  TParametrosOperacao p;
  for (size_t i = 0; i < rows.RecordCount(); ++i)
    p.FValores.emplace(rows.Value(i, "PARNAME").AsString(), rows.Value(i, "PARVALUE").AsString());
  return p;
}

std::string TParametrosOperacao::Texto(const std::string& pNome, const std::string& pPadrao) const {
  const auto it = FValores.find(pNome);
  return it == FValores.end() ? pPadrao : it->second;
}

bool TParametrosOperacao::SimNao(const std::string& pNome, bool pPadrao) const {
  const auto it = FValores.find(pNome);
  return it == FValores.end() ? pPadrao : it->second == "S";
}

int TParametrosOperacao::Inteiro(const std::string& pNome, int pFallback) const {
  const auto it = FValores.find(pNome);
  return it == FValores.end() ? pFallback : InteiroSemBrancos(it->second).value_or(pFallback);
}

std::string ComSeparadorFinal(std::string pPasta, char pSeparador) {
  // A folder "in" becomes "in/", while "in/" and an empty string come back as given.
  if (!pPasta.empty() && pPasta.back() != pSeparador) pPasta += pSeparador;
  return pPasta;
}

std::string MotivoParaIgnorar(const std::string& pArquivo, const std::filesystem::path& pPastaReal,
                              const std::string& pPasta) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::symlink_status(pArquivo, ec).type() == fs::file_type::symlink)
    return "Arquivo " + pArquivo + " ignorado: é um link simbólico";
  // A file that cannot be resolved sets ec and is reported as outside the folder.
  const fs::path real = fs::canonical(pArquivo, ec);
  // Compared by path elements, not characters: with folder /data/in, the file /data/inbox/x
  // differs at "inbox" and is refused. An empty folder path refuses every file.
  if (ec || pPastaReal.empty() ||
      std::mismatch(pPastaReal.begin(), pPastaReal.end(), real.begin(), real.end()).first !=
          pPastaReal.end())
    return "Arquivo " + pArquivo + " ignorado: está fora da pasta " + pPasta;
  return {};
}
