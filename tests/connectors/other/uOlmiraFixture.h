#pragma once

// Store 9's tests: the task fixture with the store's SFTP parameters pointing at the test
// sshd, a remote root of the test's own with the portal's folders, and what the server
// and the program folder hold afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "connectors/other/uLvOlmira.h"
#include "support/uTarefaLojaFixture.h"
#include "support/uTestSftp.h"

class TOlmiraFixture : public TTarefaLojaFixture {
protected:
  TOlmiraFixture() : TTarefaLojaFixture(9, "olmira-") {}

  void SetUp() override {
    TTarefaLojaFixture::SetUp();
    if (!TTestSftp::Disponivel()) FAIL() << "no test SFTP server: source env.sh";
    remota = TTestSftp::Raiz() / home.filename();
    std::filesystem::remove_all(remota);
    for (const char* pasta : {"importer/products", "importer/table_prices", "importer/brands",
                              "importer/customers", "importer/hive_of_activity",
                              "importer/itemsByOrder", "exporter/orders", "exported/orders/errors"})
      std::filesystem::create_directories(remota / pasta);
    TTestSftp::Gravar(home / "Debug.txt", "");  // the trace's switch
    ParametroLoja("ARQUIVO_PPK", TTestSftp::Chave());
    ParametroLoja("arquivo_known_hosts", TTestSftp::KnownHosts());  // names in any case
    ParametroLoja("HOST", TTestSftp::Host() + ":" + std::to_string(TTestSftp::Porta()));
    ParametroLoja("USUARIO", TTestSftp::Usuario());
    ParametroLoja("RAIZ_FTP", remota.string() + "/");
  }
  void TearDown() override {
    std::filesystem::remove_all(remota);
    TTarefaLojaFixture::TearDown();
  }

  // Replaces a store parameter.
  void TrocarParametro(const std::string& pNome, const std::string& pValor) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("delete from PARAMETROS_LOJAS where IDLOJA = 9 and upper(PARNAME) = :N");
    cmd->SetParam("N", pNome);
    cmd->ExecuteCommand();
    ParametroLoja(pNome, pValor);
  }

  std::unique_ptr<TLvOlmira> Lv() { return std::make_unique<TLvOlmira>(*lojaConn, *erpConn); }

  // The names of a folder's entries, sorted ("" for none).
  static std::vector<std::string> Nomes(const std::filesystem::path& pPasta) {
    std::vector<std::string> r;
    if (std::filesystem::exists(pPasta))
      for (const auto& e : std::filesystem::directory_iterator(pPasta))
        r.push_back(e.path().filename());
    std::sort(r.begin(), r.end());
    return r;
  }
  // The CSV files left in the program folder.
  std::vector<std::string> CsvLocais() {
    std::vector<std::string> r;
    for (const std::string& n : Nomes(home))
      if (n.size() > 4 && n.substr(n.size() - 4) == ".csv") r.push_back(n);
    return r;
  }
  std::string Remoto(const std::string& pCaminho) { return TTestSftp::Ler(remota / pCaminho); }

  static bool Contem(const std::vector<std::string>& pLinhas, const std::string& pTrecho) {
    return std::any_of(pLinhas.begin(), pLinhas.end(),
                       [&](const std::string& l) { return l.find(pTrecho) != std::string::npos; });
  }
  std::string UtlOk(int pTarefa) {
    auto c = loja.Connect();
    ICommandPtr cmd = c->CreateCommand();
    cmd->SetCommandText("select coalesce(UTLOK, '') from TAREFA where IDTAREFA = :ID");
    cmd->SetParam("ID", pTarefa);
    const auto rows = cmd->ExecuteReader().Rows;
    return rows.empty() ? "" : rows[0][0].AsString();
  }

  std::filesystem::path remota;  // the remote root, a local folder of the test server
};
