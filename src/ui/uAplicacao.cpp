#include "ui/uAplicacao.h"

#include "app/uDadosPrincipal.h"
#include "app/uSenhaRest.h"
#include "common/uIniFile.h"
#include "data/uDMConexao.h"
#include "ui/uFormPrincipal.h"
#include "ui/uMensagens.h"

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
    form.show();
    return aplicacao.exec();
  };
  return janela;
}
