#include "ui/uAplicacao.h"

#include "app/uDadosPrincipal.h"
#include "app/uSenhaRest.h"
#include "common/uIniFile.h"
#include "common/uParada.h"
#include "data/uDMConexao.h"
#include "ui/uFormPrincipal.h"
#include "ui/uMensagens.h"

namespace {

// Whether Qt will find a display: without one its platform plugins abort the process.
bool HaTela() {
  const auto definida = [](const char* pVariavel) {
    return !qEnvironmentVariableIsEmpty(pVariavel);
  };
  const QString plataformas = qEnvironmentVariable("QT_QPA_PLATFORM");
  if (plataformas.isEmpty()) return definida("DISPLAY") || definida("WAYLAND_DISPLAY");
  // A list of platforms tried in order, each maybe with options after ':'.
  for (const QString& plataforma : plataformas.split(QLatin1Char(';'))) {
    const QString nome = plataforma.section(QLatin1Char(':'), 0, 0);
    if (nome == QLatin1String("xcb")) {
      if (definida("DISPLAY")) return true;
    } else if (nome.startsWith(QLatin1String("wayland"))) {
      if (definida("WAYLAND_DISPLAY")) return true;
    } else {
      return true;  // offscreen, minimal, vnc...: no display needed
    }
  }
  return false;
}

}  // namespace

TAplicacaoQt::TAplicacaoQt(int& argc, char** argv, std::function<void(QApplication&)> pAoCriar)
    : FArgc(argc), FArgv(argv), FAoCriar(std::move(pAoCriar)) {}

TAplicacaoQt::~TAplicacaoQt() = default;

QApplication& TAplicacaoQt::Aplicacao() {
  if (!FAplicacao) {
    FAplicacao = std::make_unique<QApplication>(FArgc, FArgv);
    if (FAoCriar) FAoCriar(*FAplicacao);
  }
  return *FAplicacao;
}

TJanelaPrincipal TAplicacaoQt::Janela() {
  TJanelaPrincipal janela;
  janela.PodeAbrir = HaTela;
  janela.Mensagem = [this](const std::string& pTitulo, const std::string& pMensagem) {
    Aplicacao();
    TMensagensQt().Erro(nullptr, QString::fromStdString(pTitulo),
                        QString::fromStdString(pMensagem));
  };
  janela.Executar = [this](TDMConexao& pDM, TDadosPrincipal& pDados) {
    QApplication& aplicacao = Aplicacao();
    TMensagensQt mensagens;
    TfFormPrincipal form(pDM, std::move(pDados), mensagens, TSenhaRest::Carregar(ProgramFolder()));
    // A wrong or cancelled REST password ends the run before the window shows.
    if (form.SenhaRecusada()) return 0;
    // A stop signal closes the window, which first waits for the runs it started.
    const auto fechar = [&form] {
      QMetaObject::invokeMethod(
          &form, [&form] { form.close(); }, Qt::QueuedConnection);
    };
    struct TSoltar {
      ~TSoltar() { AoSolicitarParada({}); }
    } soltar;
    AoSolicitarParada(fechar);
    if (StopRequested()) fechar();  // it came before the window
    form.show();
    return aplicacao.exec();
  };
  return janela;
}
