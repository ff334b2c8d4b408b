// What the log viewer costs on a large log: a search that returns N entries of one task,
// once for a task whose entries carry an attachment of K bytes each and once for a task
// whose entries carry none. Time from the click until the grid holds the rows and the first
// row is current; the process's resident memory before and after each search.
//   bench_exibe_log [N [K]]      (defaults 50000 10240; QT_QPA_PLATFORM=offscreen)
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "data/uDBCommand.h"
#include "support/uTestDatabase.h"
#include "ui/uExibeLog.h"
#include "ui/uSmartEdit.h"

namespace {

double RssMB() {
  std::ifstream f("/proc/self/statm");
  long paginas = 0, residentes = 0;
  f >> paginas >> residentes;
  return static_cast<double>(residentes) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

class TSemCaixas final : public IMensagens {
public:
  void Erro(QWidget*, const QString&, const QString& pTexto) override {
    std::fprintf(stderr, "erro: %s\n", pTexto.toUtf8().constData());
  }
  void Informar(QWidget*, const QString&, const QString& pTexto) override {
    Erro(nullptr, {}, pTexto);
  }
  bool Perguntar(QWidget*, const QString&, const QString&) override { return true; }
};

// N entries of pTarefa spread over November, from id pPrimeiro; attachments of pBytes bytes
// (none when 0). Written by the server itself: the fixture is not what is measured.
void Preencher(const TTestDatabase& pBanco, int pTarefa, int pPrimeiro, int pN, int pBytes) {
  const std::string arquivo = pBytes > 0 ? "cast(rpad('', " + std::to_string(pBytes) +
                                               ", 'x' || i) as blob sub_type binary)"
                                         : "null";
  // Numbers 0..N-1 from a cross join of a catalogue table with itself.
  pBanco.Exec("insert into LOGTAREFA (IDLOG, DATA, HORA, OK, IDTAREFA, MENSAGEM, ARQUIVO) "
              "select " +
              std::to_string(pPrimeiro) +
              " + i, dateadd(mod(i, 30) day to date '2026-11-01'), dateadd(mod(i * 7, 86400) "
              "second to time '00:00:00'), 'S', " +
              std::to_string(pTarefa) + ", 'Produto ' || i || ' enviado', " + arquivo +
              " from (select first " + std::to_string(pN) +
              " row_number() over () - 1 as i from rdb$types a cross join rdb$types b)");
}

// The rows sorted by the server instead, without the window: what the window avoids.
void MedirConsultas(TDBConnection& pConn, int pTarefa) {
  const char* consultas[] = {
      "select first 200 IDLOG, OK, DATA, HORA, MENSAGEM From logtarefa where IDTarefa = :ID "
      "Order By IDLOG desc",
      "select IDLOG, OK, DATA, HORA, MENSAGEM from logtarefa where IDTAREFA = :ID and OK = 'S' "
      "and DATA >= '2026-11-01' and DATA <= '2026-11-30' order by DATA desc, HORA desc"};
  for (const char* sql : consultas) {
    const auto t0 = std::chrono::steady_clock::now();
    ICommandPtr cmd = pConn.CreateCommand();
    cmd->SetCommandText(sql);
    cmd->SetParam("ID", Variant(pTarefa));
    const size_t linhas = cmd->ExecuteReader().Rows.size();
    std::printf("  server-sorted statement: %6zu rows %7.1f ms\n", linhas,
                1000.0 *
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

void Medir(TDBConnection& pConn, int pTarefa, const char* pNome, int pK) {
  MedirConsultas(pConn, pTarefa);
  TSemCaixas caixas;
  const auto t0 = std::chrono::steady_clock::now();
  TfExibeLog form(pConn, pTarefa, caixas);
  const double abrir = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  form.cbOK->setChecked(true);
  form.edDataInicio->SetText(QStringLiteral("01/11/2026"));
  form.edDataFim->SetText(QStringLiteral("30/11/2026"));
  const double antes = RssMB();
  const auto t1 = std::chrono::steady_clock::now();
  form.btnBuscarClick();
  QApplication::processEvents();
  const double buscar =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  const double depois = RssMB();
  std::printf("%-22s K=%6d  rows %6d  open %7.1f ms  search %7.1f ms  RSS %7.1f -> %7.1f MB "
              "(+%.1f)  first row current: %s\n",
              pNome, pK, form.Modelo()->rowCount(), 1000.0 * abrir, 1000.0 * buscar, antes, depois,
              depois - antes, form.DBGrid1->currentIndex().row() == 0 ? "yes" : "no");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::stoi(argv[1]) : 50000;
  const int k = argc > 2 ? std::stoi(argv[2]) : 10240;
  QApplication app(argc, argv);
  TTestDatabase loja{TTestSchema::Integration};
  const auto t0 = std::chrono::steady_clock::now();
  Preencher(loja, 1, 1, n, k);
  Preencher(loja, 2, n + 1, n, 0);
  std::printf("fixture: 2 x %d entries written in %.1f s\n", n,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  auto conn = loja.Connect();
  // Both orders, so neither task's figures carry the other's warm-up.
  Medir(*conn, 1, "with attachments", k);
  Medir(*conn, 2, "without attachments", 0);
  Medir(*conn, 1, "with attachments", k);
  Medir(*conn, 2, "without attachments", 0);
  return 0;
}
