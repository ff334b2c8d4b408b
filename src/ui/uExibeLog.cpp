/*
 * Shows one task's log entries in a read-only grid, with the current entry's full message, date,
 * time and status picture below it. The constructor loads the 200 newest entries. A search
 * replaces them with the entries that match the result, a date range, an optional time range and
 * the message text; the server matches the text loosely and this code then matches it exactly.
 * Every load goes through Abrir into TModeloLog, whose reset selects the first row. Each change of
 * current row asks the database whether that entry has an attached text, and enables the button
 * that writes it to a chosen file.
 */
#include "ui/uExibeLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "ui/uSmartEdit.h"

namespace {

const QString ImgCorreto48 = QStringLiteral(":/CORRETO48");
const QString ImgIncorreto48 = QStringLiteral(":/INCORRETO48");
const QString ImgCorreto16 = QStringLiteral(":/CORRETO16");
const QString ImgIncorreto16 = QStringLiteral(":/INCORRETO16");

QString Formatar(const char* pFormato, TDateTime pValor) {
  // An empty value gives an empty text only for a format holding 'd', so an empty date shows
  // blank; the time formats hold no 'd', so an empty time is still formatted.
  if (pValor.IsEmpty() && std::string(pFormato).find('d') != std::string::npos) return {};
  return QString::fromStdString(FormatDateTime(pFormato, pValor));
}

TTime Hora(const QTime& pHora) { return EncodeTime(pHora.hour(), pHora.minute(), pHora.second()); }

// The row's icon at the cell's top left corner and the S/N letter beside it, not under it.
class TDesenhoOK final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* pPainter, const QStyleOptionViewItem& pOpcao,
             const QModelIndex& pIndice) const override {
    // The icon path comes from the model's PapelIcone role, so the figure follows the row's OK
    // value.
    const QPixmap icone(pIndice.data(TModeloLog::PapelIcone).toString());
    QStyleOptionViewItem opcao = pOpcao;
    // The text is shifted right past the icon plus a 2-pixel gap, so the S/N letter starts beside
    // the picture.
    opcao.rect.setLeft(pOpcao.rect.left() + icone.width() + EspacoIcone);
    QStyledItemDelegate::paint(pPainter, opcao, pIndice);
    // The strip under the icon gets the cell's background too (selection included).
    QStyleOptionViewItem fundo = pOpcao;
    initStyleOption(&fundo, pIndice);
    fundo.text.clear();
    // Focus is cleared so the strip under the icon gets no focus frame of its own.
    fundo.state &= ~QStyle::State_HasFocus;
    fundo.rect.setWidth(icone.width() + EspacoIcone);
    const QWidget* grade = pOpcao.widget;
    QStyle* estilo = grade ? grade->style() : QApplication::style();
    estilo->drawControl(QStyle::CE_ItemViewItem, &fundo, pPainter, grade);
    // The icon is drawn last, at the unshifted cell's corner, over the background painted just
    // before.
    pPainter->drawPixmap(pOpcao.rect.topLeft(), icone);
  }
  QSize sizeHint(const QStyleOptionViewItem& pOpcao, const QModelIndex& pIndice) const override {
    const QSize texto = QStyledItemDelegate::sizeHint(pOpcao, pIndice);
    // The hint assumes a 16-pixel icon: a text hint of 20 by 14 becomes 38 by 16.
    return {texto.width() + 16 + EspacoIcone, std::max(texto.height(), 16)};
  }

private:
  static constexpr int EspacoIcone = 2;
};

// One line in the grid: each line break of a message (CR LF, CR or LF) shows as a space.
QString NumaLinha(const QString& pTexto) {
  // CR LF is tried before a lone CR, so "a\r\nb" gives "a b", not "a  b".
  static const QRegularExpression quebras(QStringLiteral("\\r\\n|\\r|\\n"));
  QString linha = pTexto;
  return linha.replace(quebras, QStringLiteral(" "));
}

// The "Mensagem" filter takes a run of spaces and line breaks, in it or in a message, as one
// space: a run's failure line breaks twice after "operação:", the grid shows that as three
// spaces, and a user types one.
QString UmEspaco(const QString& pTexto) {
  // Only spaces, CR and LF are merged; a tab stays as it is, so "a \r\n  b" gives "a b".
  static const QRegularExpression brancos(QStringLiteral("[ \\r\\n]+"));
  QString t = pTexto;
  return t.replace(brancos, QStringLiteral(" "));
}

// The filter as LIKE reads it: '%' any text, '_' one character, the rest as typed.
QRegularExpression PadraoDoFiltro(const QString& pFiltro) {
  QString padrao, literal;
  const auto juntar = [&] {
    padrao += QRegularExpression::escape(literal);
    literal.clear();
  };
  // '%' and '_' are the only wildcards, with no escape, so a filter cannot ask for a literal '%'
  // or '_'. For example, "erro%arq_1" becomes "erro.*arq.1", with the literal pieces
  // regex-escaped.
  for (const QChar c : pFiltro) {
    if (c == QLatin1Char('%') || c == QLatin1Char('_')) {
      juntar();
      padrao += c == QLatin1Char('%') ? QStringLiteral(".*") : QStringLiteral(".");
    } else {
      literal += c;
    }
  }
  juntar();
  // The pattern is not anchored, so it matches anywhere in a message, like the LIKE with '%' on
  // both sides that the server runs.
  return QRegularExpression(padrao, QRegularExpression::DotMatchesEverythingOption);
}

}  // namespace

int TModeloLog::rowCount(const QModelIndex& pPai) const {
  // A flat table: no index has children, so any valid parent has zero rows.
  return pPai.isValid() ? 0 : static_cast<int>(FLinhas.size());
}

int TModeloLog::columnCount(const QModelIndex& pPai) const {
  return pPai.isValid() ? 0 : NumColunas;
}

QVariant TModeloLog::data(const QModelIndex& pIndice, int pPapel) const {
  if (!pIndice.isValid()) return {};
  const TLinha& l = Linha(pIndice.row());
  if (pPapel == PapelIcone && pIndice.column() == ColOK)
    return l.OK == QLatin1String("N") ? ImgIncorreto16 : ImgCorreto16;
  if (pPapel != Qt::DisplayRole) return {};
  switch (pIndice.column()) {
    case ColOK: return l.OK;
    case ColData: return Formatar("dd/mm/yyyy", l.Data);
    case ColHora: return Formatar("hh:nn:ss", l.Hora);
    case ColMensagem: return NumaLinha(l.Mensagem);
    default: return {};
  }
}

QVariant TModeloLog::headerData(int pSecao, Qt::Orientation pOrientacao, int pPapel) const {
  if (pOrientacao != Qt::Horizontal || pPapel != Qt::DisplayRole) return {};
  static const char* const nomes[] = {"OK", "DATA", "HORA", "MENSAGEM"};
  // Sections outside 0 to 3 give an empty header instead of reading past the array.
  return pSecao >= 0 && pSecao < NumColunas ? QString::fromLatin1(nomes[pSecao]) : QVariant();
}

void TModeloLog::Carregar(std::vector<TLinha> pLinhas) {
  // The model reset signal drives the handler connected in the constructor, which selects row 0 or
  // clears the detail panel.
  beginResetModel();
  FLinhas = std::move(pLinhas);
  endResetModel();
}

TfExibeLog::TfExibeLog(TDBConnection& pConn, int pIDTarefa, IMensagens& pMensagens,
                       ISalvarArquivo* pSalvar, QWidget* pPai)
    : QDialog(pPai),
      FConn(pConn),
      FIdTarefa(pIDTarefa),
      FMensagens(pMensagens),
      FSalvarPadrao(pSalvar ? nullptr : std::make_unique<TSalvarArquivoQt>()),
      FSalvar(pSalvar ? *pSalvar : *FSalvarPadrao) {
  setObjectName(QStringLiteral("fExibeLog"));
  resize(820, 600);
  auto* corpo = new QVBoxLayout(this);

  auto* gbGrid = new QGroupBox(QStringLiteral("Registros dos Log"), this);
  auto* lGrid = new QVBoxLayout(gbGrid);
  // Parented to the dialog, so Qt deletes the model with it.
  FModelo = new TModeloLog(this);
  DBGrid1 = new QTableView(gbGrid);
  DBGrid1->setModel(FModelo);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  // The delegate draws only the OK column; the other columns use the view's default painting.
  DBGrid1->setItemDelegateForColumn(TModeloLog::ColOK, new TDesenhoOK(DBGrid1));
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setColumnWidth(TModeloLog::ColOK, 40);
  DBGrid1->setColumnWidth(TModeloLog::ColData, 90);
  DBGrid1->setColumnWidth(TModeloLog::ColHora, 70);
  DBGrid1->horizontalHeader()->setStretchLastSection(true);
  lGrid->addWidget(DBGrid1);
  corpo->addWidget(gbGrid, 1);

  auto* linhaMensagem = new QHBoxLayout;
  imgStatus = new QLabel(this);
  imgStatus->setFixedSize(48, 48);
  linhaMensagem->addWidget(imgStatus, 0, Qt::AlignTop);
  auto* gbMensagem = new QGroupBox(QStringLiteral("Mensagem"), this);
  auto* lMensagem = new QGridLayout(gbMensagem);
  mmMensagem = new QPlainTextEdit(gbMensagem);
  mmMensagem->setReadOnly(true);
  mmMensagem->setMaximumHeight(80);
  lMensagem->addWidget(mmMensagem, 0, 0, 1, 5);
  lMensagem->addWidget(new QLabel(QStringLiteral("Data e Hora"), gbMensagem), 1, 0);
  edData = new QLineEdit(gbMensagem);
  edData->setReadOnly(true);
  edData->setMaximumWidth(100);
  lMensagem->addWidget(edData, 1, 1);
  edHora = new QLineEdit(gbMensagem);
  edHora->setReadOnly(true);
  edHora->setMaximumWidth(60);
  lMensagem->addWidget(edHora, 1, 2);
  lMensagem->addWidget(new QLabel(QStringLiteral("Arquivo:"), gbMensagem), 1, 3, Qt::AlignRight);
  btnArquivo = new QPushButton(QStringLiteral("Salvar Como"), gbMensagem);
  // Stays off until a current row is found to have an attached text.
  btnArquivo->setEnabled(false);
  lMensagem->addWidget(btnArquivo, 1, 4);
  linhaMensagem->addWidget(gbMensagem, 1);
  corpo->addLayout(linhaMensagem);

  auto* gbFiltros = new QGroupBox(QStringLiteral("Filtros"), this);
  auto* lFiltros = new QGridLayout(gbFiltros);
  cbOK = new QCheckBox(QStringLiteral("OK"), gbFiltros);
  lFiltros->addWidget(cbOK, 0, 0);
  lFiltros->addWidget(new QLabel(QStringLiteral("Data Inicio"), gbFiltros), 0, 1);
  edDataInicio = new TSmartEdit(gbFiltros);
  edDataInicio->SetLayoutEdit(TLayoutEdit::leDate);
  edDataInicio->SetMensagens(&FMensagens);  // its own errors go to the window's boxes
  lFiltros->addWidget(edDataInicio, 0, 2);
  lFiltros->addWidget(new QLabel(QStringLiteral("Data Fim"), gbFiltros), 0, 3);
  edDataFim = new TSmartEdit(gbFiltros);
  edDataFim->SetLayoutEdit(TLayoutEdit::leDate);
  edDataFim->SetMensagens(&FMensagens);
  lFiltros->addWidget(edDataFim, 0, 4);
  lFiltros->addWidget(new QLabel(QStringLiteral("Hora Inicio"), gbFiltros), 1, 1);
  edHoraInicio = new QTimeEdit(gbFiltros);
  edHoraInicio->setDisplayFormat(QStringLiteral("hh:mm:ss"));
  lFiltros->addWidget(edHoraInicio, 1, 2);
  lFiltros->addWidget(new QLabel(QStringLiteral("Hora Fim"), gbFiltros), 1, 3);
  edHoraFim = new QTimeEdit(gbFiltros);
  edHoraFim->setDisplayFormat(QStringLiteral("hh:mm:ss"));
  lFiltros->addWidget(edHoraFim, 1, 4);
  lFiltros->addWidget(new QLabel(QStringLiteral("Mensagem"), gbFiltros), 2, 1);
  edMensagem = new QLineEdit(gbFiltros);
  lFiltros->addWidget(edMensagem, 2, 2, 1, 3);
  btnBuscar = new QPushButton(QStringLiteral("Buscar"), gbFiltros);
  lFiltros->addWidget(btnBuscar, 2, 5);
  corpo->addWidget(gbFiltros);

  connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &TfExibeLog::cdsGridAfterScroll);
  // After each reset, the first row becomes current, which fires currentRowChanged and fills the
  // panel. With no rows, no row change happens, so the handler is called directly to clear the
  // panel. These connections are made before the first load, so the opening list already has its
  // first row shown.
  connect(FModelo, &QAbstractItemModel::modelReset, this, [this] {
    if (FModelo->rowCount() > 0)
      DBGrid1->setCurrentIndex(FModelo->index(0, 0));
    else
      cdsGridAfterScroll();
  });
  connect(btnBuscar, &QPushButton::clicked, this, &TfExibeLog::btnBuscarClick);
  connect(btnArquivo, &QPushButton::clicked, this, &TfExibeLog::btnArquivoClick);

  ICommandPtr cmd = FConn.CreateCommand();
  // The 200 newest ids are picked first: a server sort of the rows themselves carries the
  // 4000-character message in full and costs most of a second on a large log.
  cmd->SetCommandText("select l.IDLOG, l.OK, l.DATA, l.HORA, l.MENSAGEM from (select first 200 "
                      "IDLOG from logtarefa where IDTarefa = :ID Order By IDLOG desc) k "
                      "join logtarefa l on l.IDLOG = k.IDLOG Order By l.IDLOG desc");
  cmd->SetParam("ID", Variant(FIdTarefa));
  // With the defaults there is no sort and no text filter, so rows keep the query's IDLOG
  // descending order.
  Abrir(*cmd);
  setWindowTitle(QStringLiteral("Logs da Tarefa Nº ") + QString::number(FIdTarefa));
  FIdTarefa = pIDTarefa;
}

TfExibeLog::~TfExibeLog() = default;

void TfExibeLog::Abrir(ICommand& pComando, bool pMaisNovasPrimeiro,
                       const QRegularExpression* pMensagem) {
  const TDataPacket pacote = pComando.ExecuteReader();
  if (const int i = IndexOfField(pacote.Fields, "MENSAGEM"); i >= 0)
    FTamanhoMensagem = pacote.Fields[size_t(i)].Size;
  const int iId = pacote.IndexOf("IDLOG"), iOk = pacote.IndexOf("OK"),
            iData = pacote.IndexOf("DATA"), iHora = pacote.IndexOf("HORA"),
            iMsg = pacote.IndexOf("MENSAGEM");
  std::vector<TModeloLog::TLinha> linhas;
  linhas.reserve(pacote.Rows.size());
  for (const auto& r : pacote.Rows) {
    TModeloLog::TLinha l;
    l.IDLog = r[iId].AsInt64();
    // Trimmed so that a padded "S " still compares equal to "S" in the grid and the picture.
    l.OK = QString::fromStdString(r[iOk].AsString()).trimmed();
    if (!r[iData].IsNull()) l.Data = r[iData].AsDateTime();
    // Null dates and times stay at their empty defaults. TimeOf keeps only the time of day, so
    // comparisons in the sort ignore any date part.
    if (!r[iHora].IsNull()) l.Hora = TimeOf(r[iHora].AsDateTime());
    l.Mensagem = QString::fromStdString(r[iMsg].AsString());
    // The message is matched with its blank runs collapsed, the same form UmEspaco gives the
    // filter; rows that fail are dropped before reaching the model.
    if (pMensagem && !pMensagem->match(UmEspaco(l.Mensagem)).hasMatch()) continue;
    linhas.push_back(std::move(l));
  }
  if (pMaisNovasPrimeiro)
    std::sort(linhas.begin(), linhas.end(),
              [](const TModeloLog::TLinha& a, const TModeloLog::TLinha& b) {
                if (a.Data != b.Data) return a.Data > b.Data;
                if (a.Hora != b.Hora) return a.Hora > b.Hora;
                // std::sort is not stable, so ties in date and time are broken by IDLog ascending.
                // Two entries at the same moment with ids 7 and 9 show 7 first.
                return a.IDLog < b.IDLog;
              });
  FModelo->Carregar(std::move(linhas));
}

const TModeloLog::TLinha* TfExibeLog::LinhaAtual() const {
  const QModelIndex atual = DBGrid1->currentIndex();
  // The row check keeps Linha's at() from throwing when the index is stale after a reset.
  if (!atual.isValid() || atual.row() >= FModelo->rowCount()) return nullptr;
  return &FModelo->Linha(atual.row());
}

void TfExibeLog::cdsGridAfterScroll() {
  const TModeloLog::TLinha* l = LinhaAtual();
  // With no current row, the whole panel and the remembered picture are emptied, and the file
  // button is turned off.
  if (!l) {
    mmMensagem->clear();
    edData->clear();
    edHora->clear();
    btnArquivo->setEnabled(false);
    imgStatus->clear();
    FImagemAtual.clear();
    return;
  }
  mmMensagem->setPlainText(l->Mensagem);
  edData->setText(Formatar("dd/mm/yyyy", l->Data));
  // The panel shows hours and minutes only, while the grid shows seconds too.
  edHora->setText(Formatar("hh:nn", l->Hora));
  // Only "S" gets the correct picture here; any other value, an empty one included, gets the
  // incorrect one.
  FImagemAtual = l->OK == QLatin1String("S") ? ImgCorreto48 : ImgIncorreto48;
  imgStatus->setPixmap(QPixmap(FImagemAtual));
  bool temArquivo = false;
  try {
    ICommandPtr cmd = FConn.CreateCommand();
    cmd->SetCommandText("select count(*) from logtarefa where IDLOG = :ID and ARQUIVO is not null");
    cmd->SetParam("ID", Variant(l->IDLog));
    // A failed query or an empty result (at() throws) lands in the catch, which shows the error
    // and leaves temArquivo false, so the button stays off.
    temArquivo = cmd->ExecuteReader().Rows.at(0).at(0).AsInteger() > 0;
  } catch (const std::exception& e) {
    FMensagens.Erro(this, TituloErro, QString::fromStdString(e.what()));
  }
  btnArquivo->setEnabled(temArquivo);
}

void TfExibeLog::btnBuscarClick() {
  // The button is off while the search runs and comes back on after a result or an error box.
  btnBuscar->setEnabled(false);
  try {
    Buscar();
  } catch (const std::exception& e) {
    FMensagens.Erro(this, TituloErro, QString::fromStdString(e.what()));
  }
  btnBuscar->setEnabled(true);
}

void TfExibeLog::Buscar() {
  // The grid is emptied first, so a search stopped by a missing date or an over-long text leaves
  // it empty.
  FModelo->Carregar({});
  std::string sql =
      "select IDLOG, OK, DATA, HORA, MENSAGEM from logtarefa where IDTAREFA = :ID and OK = :OK";
  ICommandPtr cmd = FConn.CreateCommand();
  cmd->SetParam("ID", Variant(FIdTarefa));
  // The box chooses between "S" and "N"; there is no way to search both results at once.
  cmd->SetParam("OK", Variant(cbOK->isChecked() ? "S" : "N"));
  const TDate inicio = edDataInicio->AsDate();
  // An empty or zero date gives a non-positive value and raises; the text is shown in the error
  // box by btnBuscarClick.
  if (!(inicio.Value > 0)) throw std::runtime_error("Informe a data inicial");
  sql += " and DATA >= :DATAINI";
  cmd->SetParam("DATAINI", Variant(inicio));
  const TDate fim = edDataFim->AsDate();
  if (!(fim.Value > 0)) throw std::runtime_error("Informe a data final");
  sql += " and DATA <= :DATAFIM";
  cmd->SetParam("DATAFIM", Variant(fim));
  const QTime meiaNoite(0, 0, 0);
  // Midnight means no lower time bound; any other start time adds HORA >= that time, to the
  // second.
  if (edHoraInicio->time() != meiaNoite) {
    sql += " and HORA >= :HORAINI";
    cmd->SetParam("HORAINI", Variant(Hora(edHoraInicio->time())));
  }
  // Up to the end of the second shown, as stored times carry milliseconds; the last second
  // of the day ends the day, so it bounds nothing.
  if (const QTime horaFim = edHoraFim->time();
      horaFim != meiaNoite && horaFim < QTime(23, 59, 59)) {
    sql += " and HORA < :HORAFIM";
    // For example, an end of 10:15:30 becomes HORA < 10:15:31, so 10:15:30.750 is kept. At
    // 23:59:59, adding a second would wrap to midnight, which is why that value is excluded above.
    cmd->SetParam("HORAFIM", Variant(Hora(horaFim.addSecs(1))));
  }
  std::optional<QRegularExpression> padrao;
  if (const QString filtro = UmEspaco(edMensagem->text()); !filtro.isEmpty()) {
    // No message holds more than its column does: a longer text finds nothing, and the
    // database would refuse the parameter.
    if (FTamanhoMensagem > 0 && filtro.toUcs4().size() > qsizetype(FTamanhoMensagem)) return;
    // The server keeps the messages that hold the text's pieces in order (each space and
    // '_' as '%', which takes in every message the filter can match; the parameter is the
    // text alone, which fits), and each is matched here with its runs of blanks as one.
    QString amplo = filtro;
    // For example, "erro grave_x" becomes "erro%grave%x".
    amplo.replace(QLatin1Char(' '), QLatin1Char('%')).replace(QLatin1Char('_'), QLatin1Char('%'));
    sql += " and MENSAGEM like '%' || :AMPLO || '%'";
    cmd->SetParam("AMPLO", Variant(amplo.toStdString()));
    // The exact LIKE-style pattern, applied in Abrir to each message the server returns.
    padrao = PadraoDoFiltro(filtro);
  }
  // Newest first (DATA desc, HORA desc), sorted here rather than by the server, whose sort
  // carries each row's message at its full declared width; equal times keep the log's order.
  cmd->SetCommandText(sql);
  Abrir(*cmd, true, padrao ? &*padrao : nullptr);
}

void TfExibeLog::btnArquivoClick() {
  const TModeloLog::TLinha* l = LinhaAtual();
  // With no current entry there is nothing to save.
  if (!l) return;
  btnArquivo->setEnabled(false);
  try {
    const QString caminho = FSalvar.Escolher(this, QStringLiteral("TXT"));
    // An empty path means the choice was cancelled, and nothing is read or written.
    if (!caminho.isEmpty()) {
      ICommandPtr cmd = FConn.CreateCommand();
      cmd->SetCommandText("select ARQUIVO from logtarefa where IDLOG = :ID");
      cmd->SetParam("ID", Variant(l->IDLog));
      const TDataPacket pacote = cmd->ExecuteReader();
      const TBytes bytes = pacote.Rows.at(0).at(0).AsBytes();
      // An existing file at the chosen path is overwritten in full.
      std::ofstream out(caminho.toStdString(), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
      out.close();
      // The stream is checked after close, so a failed write or a failed close both raise and
      // reach the error box.
      if (!out) throw std::runtime_error("Não foi possível gravar " + caminho.toStdString());
    }
  } catch (const std::exception& e) {
    FMensagens.Erro(this, TituloErro, QString::fromStdString(e.what()));
  }
  // Turned back on whether the save succeeded, failed or was cancelled.
  btnArquivo->setEnabled(true);
}
