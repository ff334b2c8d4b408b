#pragma once

// What the window tests share: a program folder with Connection.INI on two fresh test
// databases, a few tasks, and message boxes answered from a script.

#include <unistd.h>
#include <QApplication>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/uSenhaRest.h"
#include "data/uDBCommand.h"
#include "support/uTestDatabase.h"
#include "ui/uEditTarefa.h"
#include "ui/uMensagens.h"

inline constexpr const char* SenhaDeTeste = "segredo";

// Records every box; answers the questions in order (No when the script has run out).
class TMensagensRoteiro final : public IMensagens {
public:
  struct TCaixa {
    QString Tipo, Titulo, Texto;
  };

  std::vector<TCaixa> Caixas;
  std::deque<bool> Respostas;
  std::function<void()> DuranteCaixa;  // looks at the window while a box is "open"

  // Every box's text, a line each, for a failure's message.
  QString Textos() const {
    QString t;
    for (const TCaixa& c : Caixas) t += c.Texto + QLatin1Char('\n');
    return t;
  }

  bool Perguntar(QWidget*, const QString& pTitulo, const QString& pTexto) override {
    Gravar("pergunta", pTitulo, pTexto);
    if (Respostas.empty()) return false;
    const bool r = Respostas.front();
    Respostas.pop_front();
    return r;
  }
  void Informar(QWidget*, const QString& pTitulo, const QString& pTexto) override {
    Gravar("informacao", pTitulo, pTexto);
  }
  void Erro(QWidget*, const QString& pTitulo, const QString& pTexto) override {
    Gravar("erro", pTitulo, pTexto);
  }

private:
  void Gravar(const char* pTipo, const QString& pTitulo, const QString& pTexto) {
    Caixas.push_back({QString::fromLatin1(pTipo), pTitulo, pTexto});
    if (DuranteCaixa) DuranteCaixa();
  }
};

// Once the task editor shows modally, hands it to pAcao, then leaves it with "Cancelar"
// when it is still open. The count says how many editors showed; when none does, the
// timer finds nothing and does nothing.
inline std::shared_ptr<int> NoEditor(std::function<void(TfEditTarefa&)> pAcao) {
  auto vistos = std::make_shared<int>(0);
  QTimer::singleShot(0, qApp, [vistos, pAcao = std::move(pAcao)] {
    auto* editor = qobject_cast<TfEditTarefa*>(QApplication::activeModalWidget());
    if (!editor) return;
    ++*vistos;
    pAcao(*editor);
    if (editor->isVisible()) editor->BitBtn2->click();
  });
  return vistos;
}

// A program folder whose Connection.INI names both databases; VARNHOLT_HOME points to it
// while it lives, so task locks and "erroLog.txt" go there too.
class TPastaPrograma {
public:
  explicit TPastaPrograma(const std::string& pNome)
      : FPasta(std::filesystem::temp_directory_path() /
               ("varnholt-ui-" + std::to_string(getpid()) + "-" + pNome)) {
    std::filesystem::remove_all(FPasta);
    std::filesystem::create_directories(FPasta);
    setenv("VARNHOLT_HOME", FPasta.c_str(), 1);
  }
  ~TPastaPrograma() {
    unsetenv("VARNHOLT_HOME");
    std::filesystem::remove_all(FPasta);
  }

  void EscreverIni(const TTestDatabase& pErp, const TTestDatabase& pLoja,
                   bool pComSenha = true) const {
    std::ofstream ini(FPasta / "Connection.INI");
    WriteConnectionSections(ini, pErp, pLoja);
    if (pComSenha) ini << "[REST]\nSENHA_HASH=" << HashSenhaRest(SenhaDeTeste) << "\n";
  }

  const std::filesystem::path& Pasta() const { return FPasta; }

private:
  std::filesystem::path FPasta;
};

// Stores 0 (no connector: runs reach no store) and 2, operations 7 and 30, the ERP
// company, and tasks 1 to 3 (2 inactive) plus task 4 of a store that has no row, which
// the list leaves out.
inline void PreencherTarefas(const TTestDatabase& pErp, const TTestDatabase& pLoja) {
  pErp.Exec("insert into CADEMP (EMPNOME) values ('Comercial Andorinha')");
  pLoja.Exec("insert into LOJA (ID, DESCRICAO) values (0, 'Loja Zero')");
  pLoja.Exec("insert into LOJA (ID, DESCRICAO) values (2, 'Loja Dois')");
  pLoja.Exec("insert into OPERACAO (ID, DESCRICAO) values (7, 'Envia arquivos PDF por FTP')");
  pLoja.Exec("insert into OPERACAO (ID, DESCRICAO) values (30, 'Sem operação')");
  pLoja.Exec(
      "insert into TAREFA (IDTAREFA, IDLOJA, IDOPERACAO, ATIVA, HORA, UTLEXECUCAO, UTLOK, TIPOLOG) "
      "values (1, 0, 30, 'S', '06:05:04', '2026-02-19 23:10:09', 'S', 2)");
  pLoja.Exec("insert into TAREFA (IDTAREFA, IDLOJA, IDOPERACAO, ATIVA, HORA, TIPOLOG) "
             "values (2, 2, 30, 'N', '14:30:00', 2)");
  pLoja.Exec(
      "insert into TAREFA (IDTAREFA, IDLOJA, IDOPERACAO, ATIVA, HORA, UTLEXECUCAO, UTLOK, TIPOLOG) "
      "values (3, 0, 7, 'S', '00:15:00', '2026-02-20 08:00:00', 'N', 2)");
  pLoja.Exec("insert into TAREFA (IDTAREFA, IDLOJA, IDOPERACAO, ATIVA, TIPOLOG) values (4, 9, 30, "
             "'S', 2)");
}

// The rows of TAREFA by id, each a map from column to text ("<null>" for NULL): a row
// compared before and after is unchanged only when all of it is.
using TLinhaTarefa = std::map<std::string, std::string>;
inline std::map<int, TLinhaTarefa> LinhasTarefa(const TTestDatabase& pLoja) {
  auto conexao = pLoja.Connect();
  ICommandPtr cmd = conexao->CreateCommand();
  cmd->SetCommandText("select * from TAREFA order by IDTAREFA");
  const TDataPacket p = cmd->ExecuteReader();
  std::map<int, TLinhaTarefa> linhas;
  for (const auto& row : p.Rows) {
    TLinhaTarefa& linha = linhas[row[0].AsInteger()];
    for (size_t i = 0; i < row.size(); ++i)
      linha[p.Fields[i].Name] = row[i].IsNull() ? "<null>" : row[i].AsString();
  }
  return linhas;
}
