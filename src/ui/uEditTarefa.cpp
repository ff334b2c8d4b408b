#include "ui/uEditTarefa.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "tasks/uTarefa.h"
#include "ui/uMensagens.h"

namespace {

const QString TituloFalha = QStringLiteral("..: Atenção :..");
const QString MsgMinutosForaDaFaixa =
    QStringLiteral("Intervalo em Minutos deve ficar entre 0 e 59 minutos");
constexpr const char* MsgHorarioInvalido =
    "Horário de execução inválido no Intervalo: Hora de 0 a 23 e Minutos de 0 a 59";
constexpr const char* MsgProximaInvalida =
    "Próxima Execução inválida: informe a hora de 00 a 23 e os minutos de 00 a 59 (hh:mm)";
constexpr const char* MsgErroDados = "Erro ao Salvar ao Selecionar dados da Tarefa --> ";
constexpr const char* MsgErroSalvar = "Erro ao Salvar a Tarefa --> ";

QString Texto(const std::string& pTexto) { return QString::fromStdString(pTexto); }

// Accepts ASCII digits only, so signs that toInt allows, such as "-3" or "+7", fail here; an empty
// text passes, which is why callers test emptiness or toInt's ok.
bool SoDigitos(const QString& pTexto) {
  return std::all_of(pTexto.begin(), pTexto.end(),
                     [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// Digits only, at most pMaximo; an empty box is not a number.
bool NaFaixa(const QString& pTexto, int pMaximo) {
  bool ok = false;
  const int valor = pTexto.toInt(&ok);
  // For example "60" with pMaximo 59 fails on the value, and "-1" parses but fails SoDigitos.
  return ok && SoDigitos(pTexto) && valor <= pMaximo;
}

// A digit box as a whole number, 0 when empty.
int32_t Numero(const QLineEdit* pCaixa) {
  const QString texto = pCaixa->text();
  // A cleared box saves as zero instead of failing.
  if (texto.isEmpty()) return 0;
  bool ok = false;
  const int valor = texto.toInt(&ok);
  // Digits past int's range make ok false, so "99999999999" throws rather than wrapping.
  if (!ok || !SoDigitos(texto))
    throw Exception("'" + texto.toStdString() + "' não é um número inteiro válido");
  return valor;
}

// The key of the chosen row; with none chosen the list's first row (the lowest id), and
// for an empty list the value the task has.
int32_t Chave(const QComboBox* pLista, int32_t pAtual) {
  if (pLista->count() == 0) return pAtual;
  // currentIndex is -1 with no selection; std::max turns it into row 0.
  return pLista->itemData(std::max(pLista->currentIndex(), 0)).toInt();
}

// Appends one item per row, with DESCRICAO as text and ID as item data (the value Chave and
// findData use); it does not clear the list first.
void Preencher(QComboBox* pLista, TDBConnection& pConexao, const char* pSQL) {
  ICommandPtr cmd = pConexao.CreateCommand();
  cmd->SetCommandText(pSQL);
  const TDataPacket linhas = cmd->ExecuteReader();
  for (size_t i = 0; i < linhas.RecordCount(); ++i)
    pLista->addItem(Texto(linhas.Value(i, "DESCRICAO").AsString()),
                    linhas.Value(i, "ID").AsInteger());
}

QLineEdit* CaixaDeDigitos(const char* pNome, QWidget* pPai) {
  auto* caixa = new QLineEdit(pPai);
  caixa->setObjectName(QString::fromLatin1(pNome));
  caixa->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), caixa));
  caixa->setAlignment(Qt::AlignRight);
  caixa->setFixedWidth(40);
  // Starts at "0", so an untouched interval box reads as zero.
  caixa->setText(QStringLiteral("0"));
  return caixa;
}

QCheckBox* Marca(const char* pNome, const QString& pCaption, QWidget* pPai) {
  auto* marca = new QCheckBox(pCaption, pPai);
  marca->setObjectName(QString::fromLatin1(pNome));
  return marca;
}

}  // namespace

TfEditTarefa::TfEditTarefa(TTarefa& pTarefa, IMensagens& pMensagens, QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FTarefa(pTarefa),
      FMensagens(pMensagens) {
  setObjectName(QStringLiteral("fEditTarefa"));
  setWindowTitle(QStringLiteral("Tarefa"));
  CriarControles();
  FormCreate();
  setData(FTarefa);

  // Locks the window to the size its laid-out contents ask for.
  adjustSize();
  setFixedSize(size());
  // On the screen, not over the window that opened it.
  if (QScreen* tela = screen()) move(tela->availableGeometry().center() - rect().center());
}

void TfEditTarefa::CriarControles() {
  const auto rotulo = [this](const QString& pTexto, QWidget* pControle) {
    auto* label = new QLabel(pTexto, this);
    // The buddy lets the label's mnemonic move focus to its control.
    label->setBuddy(pControle);
    return label;
  };

  edCodigo = new QLineEdit(this);
  edCodigo->setObjectName(QStringLiteral("edCodigo"));
  edCodigo->setReadOnly(true);
  edCodigo->setFixedWidth(80);
  cbAtiva = Marca("cbAtiva", QStringLiteral("Ativa"), this);
  cbLoja = new QComboBox(this);
  cbLoja->setObjectName(QStringLiteral("cbLoja"));
  cbOperacao = new QComboBox(this);
  cbOperacao->setObjectName(QStringLiteral("cbOperacao"));
  for (QComboBox* lista : {cbLoja, cbOperacao}) lista->setMinimumWidth(320);
  cbLog = new QComboBox(this);
  cbLog->setObjectName(QStringLiteral("cbLog"));
  // In the order of TLog.
  cbLog->addItems({QStringLiteral("Nenhum"), QStringLiteral("Só de Erros"), QStringLiteral("Tudo"),
                   QStringLiteral("Só Tempo de Duração")});
  edHora = new QLineEdit(this);
  edHora->setObjectName(QStringLiteral("edHora"));
  edHora->setInputMask(QStringLiteral("09:99;_"));  // an optional digit, then three required
  edHora->setFixedWidth(60);

  auto* campos = new QGridLayout;
  campos->addWidget(rotulo(QStringLiteral("Código"), edCodigo), 0, 0);
  campos->addWidget(edCodigo, 0, 1, Qt::AlignLeft);
  campos->addWidget(cbAtiva, 0, 2, Qt::AlignRight);
  campos->addWidget(rotulo(QStringLiteral("Loja"), cbLoja), 1, 0);
  campos->addWidget(cbLoja, 1, 1, 1, 2);
  campos->addWidget(rotulo(QStringLiteral("Operação"), cbOperacao), 2, 0);
  campos->addWidget(cbOperacao, 2, 1, 1, 2);
  campos->addWidget(rotulo(QStringLiteral("Tipo de Log:"), cbLog), 3, 0);
  campos->addWidget(cbLog, 3, 1, 1, 2);
  campos->addWidget(rotulo(QStringLiteral("Próxima Execução:"), edHora), 4, 0);
  campos->addWidget(edHora, 4, 1, Qt::AlignLeft);
  campos->setColumnStretch(1, 1);

  auto* intervalo = new QGroupBox(QStringLiteral("Intervalo"), this);
  intervalo->setObjectName(QStringLiteral("gbIntervalo"));
  edIntervaloHH = CaixaDeDigitos("edIntervaloHH", intervalo);
  edIntervaloMM = CaixaDeDigitos("edIntervaloMM", intervalo);
  auto* horaMinuto = new QHBoxLayout;
  horaMinuto->addWidget(new QLabel(QStringLiteral("Hora"), intervalo));
  horaMinuto->addWidget(edIntervaloHH);
  horaMinuto->addWidget(new QLabel(QStringLiteral(":"), intervalo));
  horaMinuto->addWidget(edIntervaloMM);
  horaMinuto->addWidget(new QLabel(QStringLiteral("Minutos"), intervalo));
  horaMinuto->addStretch(1);
  auto* nota =
      new QLabel(QStringLiteral("* Espaço de tempo entre uma execução e outra"), intervalo);
  nota->setWordWrap(true);
  auto* layoutIntervalo = new QVBoxLayout(intervalo);
  layoutIntervalo->addLayout(horaMinuto);
  layoutIntervalo->addWidget(nota);
  layoutIntervalo->addStretch(1);

  auto* dias = new QGroupBox(QStringLiteral("Dias da Semana"), this);
  dias->setObjectName(QStringLiteral("gbDiasDaSemana"));
  cbDomingo = Marca("cbDomingo", QStringLiteral("Domingo"), dias);
  cbSegunda = Marca("cbSegunda", QStringLiteral("Segunda"), dias);
  cbterca = Marca("cbterca", QStringLiteral("Terça"), dias);
  cbQuarta = Marca("cbQuarta", QStringLiteral("Quarta"), dias);
  cbQuinta = Marca("cbQuinta", QStringLiteral("Quinta"), dias);
  cbSexta = Marca("cbSexta", QStringLiteral("Sexta"), dias);
  cbSabado = Marca("cbSabado", QStringLiteral("Sabado"), dias);
  cbTododia = Marca("cbTododia", QStringLiteral("Todo Dia"), dias);
  auto* layoutDias = new QGridLayout(dias);
  const std::array<QCheckBox*, 8> marcas{cbDomingo, cbSegunda, cbterca,  cbQuarta,
                                         cbQuinta,  cbSexta,   cbSabado, cbTododia};
  for (int i = 0; i < 8; ++i) layoutDias->addWidget(marcas[static_cast<size_t>(i)], i % 4, i / 4);

  auto* grupos = new QHBoxLayout;
  grupos->addWidget(intervalo, 1);
  grupos->addWidget(dias);

  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(QStringLiteral("Cancelar"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  auto* botoes = new QHBoxLayout;
  botoes->addStretch(1);
  botoes->addWidget(BitBtn1);
  botoes->addWidget(BitBtn2);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(campos);
  layout->addLayout(grupos);
  layout->addLayout(botoes);

  // OK runs through BitBtn1Click so the dialog closes only after a save; Cancelar rejects without
  // writing anything into the task.
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  // Clicks only: the marks the editor sets itself must not cascade.
  for (QCheckBox* dia : Dias())
    connect(dia, &QCheckBox::clicked, this, [this](bool pMarcado) { cbDomingoClick(pMarcado); });
  connect(cbTododia, &QCheckBox::clicked, this,
          [this](bool pMarcado) { cbTododiaClick(pMarcado); });
  // textChanged fires on setText too, including setData's and the handler's own reset, which is
  // why edIntervaloMMChange guards against re-entry.
  connect(edIntervaloMM, &QLineEdit::textChanged, this, [this] { edIntervaloMMChange(); });
}

void TfEditTarefa::FormCreate() {
  TDBConnection& conexao = *FTarefa.ConnectionLocaVirtual();
  Preencher(cbLoja, conexao, "Select * From Loja Order by ID");
  Preencher(cbOperacao, conexao, "Select * From Operacao Order By ID");
}

std::array<QCheckBox*, 7> TfEditTarefa::Dias() const {
  return {cbDomingo, cbSegunda, cbterca, cbQuarta, cbQuinta, cbSexta, cbSabado};
}

void TfEditTarefa::setData(const TTarefa& pTarefa) {
  edCodigo->setText(QString::number(pTarefa.ID));
  // No row for the task's id: the first row (the lowest id) is what "OK" saves, so the list
  // shows it.
  for (auto [lista, id] : {std::pair{cbLoja, pTarefa.IDLoja}, {cbOperacao, pTarefa.IDOperacao}})
    lista->setCurrentIndex(std::max(lista->findData(id), lista->count() > 0 ? 0 : -1));
  edIntervaloHH->setText(QString::number(pTarefa.IntervaloHH));
  edIntervaloMM->setText(QString::number(pTarefa.IntervaloMM));
  // A zero time means none and leaves the box blank; otherwise "hhnn" gives four digits, e.g.
  // "0930", which the mask shows as 09:30.
  if (pTarefa.Hora.Value > 0)
    edHora->setText(Texto(FormatDateTime("hhnn", pTarefa.Hora)));
  else
    edHora->clear();
  // Both kept for getData: the text to compare with, and the full stored time to restore.
  FHoraMostrada = edHora->text();
  FHoraAberta = pTarefa.Hora;
  const std::array<bool, 7> marcados{pTarefa.Domingo, pTarefa.Segunda, pTarefa.Terca,
                                     pTarefa.Quarta,  pTarefa.Quinta,  pTarefa.Sexta,
                                     pTarefa.Sabado};
  const std::array<QCheckBox*, 7> dias = Dias();
  for (size_t i = 0; i < dias.size(); ++i) dias[i]->setChecked(marcados[i]);
  cbAtiva->setChecked(pTarefa.Ativa);
  cbLog->setCurrentIndex(static_cast<int>(pTarefa.TipoLog));
  // Starts unmarked even when all seven days are set.
  cbTododia->setChecked(false);
}

TTarefa& TfEditTarefa::getData() {
  // edCodigo is read-only, so this writes back the id setData showed.
  FTarefa.SetID(Numero(edCodigo));
  FTarefa.SetIDLoja(Chave(cbLoja, FTarefa.IDLoja));
  FTarefa.SetIDOperacao(Chave(cbOperacao, FTarefa.IDOperacao));
  FTarefa.SetIntervaloMM(Numero(edIntervaloMM));
  FTarefa.SetIntervaloHH(Numero(edIntervaloHH));
  // Hours then minutes; the ':' is only shown. An empty box keeps the time the task has; a
  // box left as it opened keeps the time shown, seconds and all, so that the save leaves
  // the one a run may have set meanwhile.
  const QString hora = edHora->text().remove(QLatin1Char(':'));
  // Unchanged box: the stored time, not the four digits, is put back.
  if (edHora->text() == FHoraMostrada) {
    if (!hora.isEmpty()) FTarefa.SetHora(FHoraAberta);
  } else if (!hora.isEmpty()) {
    // Checked here: the time functions' own messages carry seconds and milliseconds.
    const int horas = hora.left(2).toInt(), minutos = hora.mid(2).toInt();
    // "0930" gives horas 9 and minutos 30 and passes; "2460" fails on the hours, and a partly
    // filled box whose digits don't come to four fails on size.
    if (hora.size() != 4 || !SoDigitos(hora) || horas > 23 || minutos > 59)
      throw Exception(MsgProximaInvalida);
    FTarefa.SetHora(EncodeTime(horas, minutos, 0, 0));
  }
  FTarefa.SetDomingo(cbDomingo->isChecked());
  FTarefa.SetSegunda(cbSegunda->isChecked());
  FTarefa.SetTerca(cbterca->isChecked());
  FTarefa.SetQuarta(cbQuarta->isChecked());
  FTarefa.SetQuinta(cbQuinta->isChecked());
  FTarefa.SetSexta(cbSexta->isChecked());
  FTarefa.SetSabado(cbSabado->isChecked());
  FTarefa.SetAtiva(cbAtiva->isChecked());
  // With no row selected the task keeps its log type.
  if (cbLog->currentIndex() >= 0) FTarefa.SetTipoLog(static_cast<TLog>(cbLog->currentIndex()));
  return FTarefa;
}

// Read as a time of day: at most two digits of hours up to 23, minutes up to 59.
bool TfEditTarefa::IntervaloValido() const {
  const QString horas = edIntervaloHH->text();
  // The length check rejects "023", which NaFaixa alone would accept as 23; the minutes have no
  // such length limit, so "059" passes.
  return horas.size() <= 2 && NaFaixa(horas, 23) && NaFaixa(edIntervaloMM->text(), 59);
}

void TfEditTarefa::Gravar() {
  // Checked before getData, so a bad interval is reported before any field is written into the
  // task.
  if (!IntervaloValido()) throw Exception(MsgHorarioInvalido);
  try {
    getData();
  } catch (const std::exception& e) {
    // The prefix tells the user which stage failed, reading the controls or saving.
    throw Exception(MsgErroDados + std::string(e.what()));
  }
  try {
    FTarefa.Save();
  } catch (const std::exception& e) {
    throw Exception(MsgErroSalvar + std::string(e.what()));
  }
}

void TfEditTarefa::BitBtn1Click() {
  // Disabled while saving so a second click cannot start another save; it is enabled again
  // whatever the outcome.
  BitBtn1->setEnabled(false);
  bool salva = false;
  try {
    Gravar();
    salva = true;
  } catch (const std::exception& e) {
    FMensagens.Erro(this, TituloFalha, Texto(e.what()));
  } catch (...) {
    FMensagens.Erro(this, TituloFalha, QStringLiteral("Erro desconhecido"));
  }
  BitBtn1->setEnabled(true);
  // On any error the dialog stays open with the user's entries intact.
  if (salva) accept();
}

void TfEditTarefa::cbDomingoClick(bool pMarcado) {
  // Only the mark of "Todo Dia" goes: the other days keep theirs.
  if (!pMarcado) cbTododia->setChecked(false);
}

void TfEditTarefa::cbTododiaClick(bool pMarcado) {
  for (QCheckBox* dia : Dias()) dia->setChecked(pMarcado);
}

void TfEditTarefa::edIntervaloMMChange() {
  // The reset below changes the text again, and this flag stops that second call.
  if (FAjustandoMinutos) return;
  const QString texto = edIntervaloMM->text();
  // "45" is left alone; "75" or an empty box becomes "0", and only a non-empty one brings up the
  // message. The rollback clears the flag when the function returns.
  if (!texto.isEmpty() && NaFaixa(texto, 59)) return;
  const QScopedValueRollback ajustando(FAjustandoMinutos, true);
  edIntervaloMM->setText(QStringLiteral("0"));
  if (!texto.isEmpty()) FMensagens.Informar(this, TituloAtencao, MsgMinutosForaDaFaixa);
}
