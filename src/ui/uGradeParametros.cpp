/*
 * Builds a dialog that edits the name and value parameter rows of one entry, chosen from a combo
 * list, and holds every edit and deletion on the screen until OK. The constructor fills the combo
 * from ListaSQL. Escolher then opens a query on TabelaSQL for the chosen id and loads its rows
 * into TModeloParametros. The model keeps every loaded row in FLinhas and shows only the rows not
 * deleted, through FVisiveis. It records a typed value in Novo only when that value differs from
 * the one read. On OK, each changed or deleted row is located in the query by PARID, applied, and
 * written in one transaction. On error, the query's pending updates are cancelled and the screen
 * keeps its edits.
 */
#include "ui/uGradeParametros.h"

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>

#include "common/uException.h"
#include "common/uMascaraSegredos.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "ui/uMensagens.h"

// --- the rows ---------------------------------------------------------------------------

int TModeloParametros::rowCount(const QModelIndex& pPai) const {
  // Deleted rows leave FVisiveis, so the view sees only the rows still present.
  return pPai.isValid() ? 0 : static_cast<int>(FVisiveis.size());
}

int TModeloParametros::columnCount(const QModelIndex& pPai) const { return pPai.isValid() ? 0 : 2; }

const TModeloParametros::TLinha& TModeloParametros::Linha(int pLinha) const {
  // Maps a view row to its position in FLinhas. at() throws std::out_of_range for a row outside
  // either vector.
  return FLinhas.at(FVisiveis.at(size_t(pLinha)));
}

QVariant TModeloParametros::data(const QModelIndex& pIndice, int pPapel) const {
  if (!pIndice.isValid() || pIndice.row() >= rowCount()) return {};
  const TLinha& l = Linha(pIndice.row());
  if (pIndice.column() == ColNome) {
    switch (pPapel) {
      case Qt::DisplayRole:
      case Qt::EditRole:
      // The column cuts a long name: whole under the pointer.
      case Qt::ToolTipRole: return QString::fromStdString(l.Nome);
      // The name column is right-aligned in dark grey on light grey, so it reads as a label next
      // to the editable value.
      case Qt::TextAlignmentRole: return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      case Qt::ForegroundRole: return QColor(Qt::darkGray);
      case Qt::BackgroundRole: return QColor(0xF0, 0xF0, 0xF0);
      default: return {};
    }
  }
  // A secret's value is in no role: the mask is shown and an edit starts empty.
  switch (pPapel) {
    case Qt::DisplayRole:
      // A pending value in Novo takes precedence over the value read, so an edit shows before it
      // is saved.
      return l.Segredo ? QString::fromLatin1(MASCARA_PARAMETRO)
                       : QString::fromStdString(l.Novo ? *l.Novo : l.Valor);
    case Qt::EditRole:
      return l.Segredo ? QString() : QString::fromStdString(l.Novo ? *l.Novo : l.Valor);
    default: return {};
  }
}

QVariant TModeloParametros::headerData(int pSecao, Qt::Orientation pOrientacao, int pPapel) const {
  if (pOrientacao != Qt::Horizontal || pPapel != Qt::DisplayRole) return {};
  return pSecao == ColNome ? QStringLiteral("Parâmetro") : QStringLiteral("Valor");
}

Qt::ItemFlags TModeloParametros::flags(const QModelIndex& pIndice) const {
  if (!pIndice.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Only the value column accepts edits. Names cannot be changed here.
  if (pIndice.column() == ColValor) f |= Qt::ItemIsEditable;
  return f;
}

bool TModeloParametros::setData(const QModelIndex& pIndice, const QVariant& pValor, int pPapel) {
  if (!pIndice.isValid() || pIndice.column() != ColValor || pPapel != Qt::EditRole) return false;
  Digitar(pIndice.row(), pValor.toString().toStdString());
  return true;
}

void TModeloParametros::Digitar(int pLinha, const std::string& pValor) {
  TLinha& l = FLinhas.at(FVisiveis.at(size_t(pLinha)));
  if (l.Segredo && pValor.empty()) return;  // nothing typed: the stored secret stays
  // Typing the value read back clears Novo, so OK skips the row. Example: a row read as "10" is
  // typed as "12", so Novo holds "12". Typing "10" again empties Novo.
  if (pValor == l.Valor)
    l.Novo.reset();
  else
    l.Novo = pValor;
  emit dataChanged(index(pLinha, ColValor), index(pLinha, ColValor));
}

// The row stays in FLinhas marked Excluida, so OK can delete it. It leaves only the visible list,
// inside the begin/end remove pair. The rows below it move up one place.
void TModeloParametros::Excluir(int pLinha) {
  beginRemoveRows({}, pLinha, pLinha);
  FLinhas.at(FVisiveis.at(size_t(pLinha))).Excluida = true;
  FVisiveis.erase(FVisiveis.begin() + pLinha);
  endRemoveRows();
}

void TModeloParametros::Carregar(std::vector<TLinha> pLinhas) {
  beginResetModel();
  FLinhas = std::move(pLinhas);
  FVisiveis.clear();
  for (size_t i = 0; i < FLinhas.size(); ++i) {
    // Whether a row is secret is decided from its name alone, each time rows are loaded.
    FLinhas[i].Segredo = NomeDeSegredo(FLinhas[i].Nome);
    FVisiveis.push_back(i);
  }
  endResetModel();
}

namespace {

// A secret row is typed without echo.
class TEditorValor final : public QStyledItemDelegate {
public:
  TEditorValor(TModeloParametros& pModelo, QObject* pPai)
      : QStyledItemDelegate(pPai), FModelo(pModelo) {}
  QWidget* createEditor(QWidget* pPai, const QStyleOptionViewItem& pOpcao,
                        const QModelIndex& pIndice) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(pPai, pOpcao, pIndice);
    // Echo is hidden only when the default editor is a QLineEdit and the row's name marks it as
    // secret.
    if (auto* linha = qobject_cast<QLineEdit*>(editor);
        linha && FModelo.Linha(pIndice.row()).Segredo)
      linha->setEchoMode(QLineEdit::Password);
    return editor;
  }

private:
  TModeloParametros& FModelo;
};

}  // namespace

// --- the editor -------------------------------------------------------------------------

TfGradeParametros::TfGradeParametros(TDBConnection& pConn, IMensagens& pMensagens, TConfig pConfig,
                                     QWidget* pPai)
    : QDialog(pPai), FMensagens(pMensagens), FConn(pConn), FConfig(std::move(pConfig)) {
  setWindowTitle(FConfig.Titulo);
  resize(640, 480);

  auto* rotulo = new QLabel(FConfig.RotuloLista, this);
  cbLista = new QComboBox(this);
  cbLista->setObjectName(QStringLiteral("cbLista"));
  rotulo->setBuddy(cbLista);
  FModelo = new TModeloParametros(this);
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setModel(FModelo);
  DBGrid1->setItemDelegateForColumn(TModeloParametros::ColValor,
                                    new TEditorValor(*FModelo, DBGrid1));
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->horizontalHeader()->setStretchLastSection(true);
  DBGrid1->setColumnWidth(TModeloParametros::ColNome, 200);
  DBGrid1->installEventFilter(this);
  FRotuloExplicacao = new QLabel(QStringLiteral("Explicação do parametro"), this);
  QFont negrito = FRotuloExplicacao->font();
  negrito.setBold(true);
  FRotuloExplicacao->setFont(negrito);
  mmExplicacao = new QPlainTextEdit(this);
  mmExplicacao->setObjectName(QStringLiteral("mmExplicacao"));
  mmExplicacao->setReadOnly(true);
  mmExplicacao->setMaximumHeight(90);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
  // With autoDefault off, Enter pressed while finishing a cell edit does not press either button.
  btnOK->setAutoDefault(false);
  btnCancelar->setAutoDefault(false);

  auto* tudo = new QVBoxLayout(this);
  auto* topo = new QHBoxLayout;
  topo->addWidget(rotulo);
  topo->addWidget(cbLista, 1);
  tudo->addLayout(topo);
  FCorpo = new QVBoxLayout;
  tudo->addLayout(FCorpo, 1);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  botoes->addWidget(btnOK);
  botoes->addWidget(btnCancelar);
  tudo->addLayout(botoes);

  // The list entries' ids, from the first column.
  ICommandPtr cmd = FConn.CreateCommand();
  cmd->SetCommandText(FConfig.ListaSQL);
  // Column 1 of each row is the combo's text, and column 0 is its id, kept as item data.
  const TDataPacket lista = cmd->ExecuteReader();
  for (const auto& linha : lista.Rows)
    cbLista->addItem(QString::fromStdString(linha.at(1).AsString()),
                     QVariant::fromValue<qlonglong>(linha.at(0).AsInt64()));
  // No entry is chosen at first. The grid stays empty and OK does nothing until the user picks
  // one.
  cbLista->setCurrentIndex(-1);

  // activated fires only on a user's choice, not when code sets the combo's index.
  connect(cbLista, &QComboBox::activated, this, &TfGradeParametros::Escolher);
  connect(btnOK, &QPushButton::clicked, this, &TfGradeParametros::btnOKClick);
  connect(btnCancelar, &QPushButton::clicked, this, &TfGradeParametros::btnCancelarClick);
  connect(FModelo, &QAbstractItemModel::modelReset, this, &TfGradeParametros::MostrarExplicacao);
  connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &TfGradeParametros::MostrarExplicacao);
}

TfGradeParametros::~TfGradeParametros() = default;

// Each choice replaces FCds and reloads the model, so unsaved edits to the previous entry are
// dropped. The table and column names come from FConfig, and the id is passed as a parameter.
void TfGradeParametros::Escolher(int pIndice) {
  if (pIndice < 0 || pIndice >= cbLista->count()) return;
  cbLista->setCurrentIndex(pIndice);
  const qlonglong id = cbLista->itemData(pIndice).toLongLong();
  FCds = FConn.CreateQuery();
  FCds->SetCommandText("Select * From " + FConfig.TabelaSQL + " Where " + FConfig.ColunaId +
                       " = :ID");
  FCds->SetParam("ID", Variant(int64_t(id)));
  // The update table and the PARID key are what Locate and ApplyUpdates in btnOKClick work with.
  FCds->SetUpdateTable(FConfig.TabelaSQL);
  FCds->SetKeyFields("PARID");
  FCds->Open();
  std::vector<TModeloParametros::TLinha> linhas;
  for (FCds->First(); !FCds->Eof(); FCds->Next()) {
    TModeloParametros::TLinha l;
    l.ParId = FCds->FieldByName("PARID").AsLargeInt();
    l.Nome = FCds->FieldByName("PARNAME").AsString();
    l.Valor = FCds->FieldByName("PARVALUE").AsString();
    l.Explicacao = FCds->FieldByName(FConfig.ColunaExplicacao).AsString();
    linhas.push_back(std::move(l));
  }
  FModelo->Carregar(std::move(linhas));
  FCarregado = true;
  // The value column of the first row becomes current, so typing starts there.
  if (FModelo->rowCount() > 0) DBGrid1->setCurrentIndex(FModelo->index(0, 1));
}

void TfGradeParametros::MostrarExplicacao() {
  const QModelIndex atual = DBGrid1->currentIndex();
  // The row check covers a current index left over after the reset or a deletion.
  mmExplicacao->setPlainText(atual.isValid() && atual.row() < FModelo->rowCount()
                                 ? QString::fromStdString(FModelo->Linha(atual.row()).Explicacao)
                                 : QString());
}

void TfGradeParametros::btnOKClick() {
  // FCds exists only after the first Escolher. FCarregado keeps OK from using it before then.
  if (!FCarregado) return;
  btnOK->setEnabled(false);
  // A cell still being edited counts as typed, however "OK" was reached.
  if (QWidget* editor = DBGrid1->indexWidget(DBGrid1->currentIndex()))
    QMetaObject::invokeMethod(DBGrid1, "commitData", Q_ARG(QWidget*, editor));
  try {
    VerificarTamanhos();
    for (const TModeloParametros::TLinha& l : FModelo->Todas()) {
      // Rows neither changed nor deleted are skipped. A row that was edited and then deleted takes
      // the deletion branch, because Excluida is checked first.
      if (!l.Excluida && !l.Novo) continue;
      if (!FCds->Locate("PARID", {Variant(l.ParId)}))
        throw Exception("Parâmetro " + l.Nome + " não localizado");
      if (l.Excluida) {
        FCds->Delete();
      } else {
        FCds->Edit();
        FCds->FieldByName("PARVALUE").SetValue(Variant(*l.Novo));
        FCds->Post();
      }
    }
    TTransacao transacao(FConn);
    // ApplyUpdates runs inside the transaction, and Commit runs only if it returns without
    // throwing. OK is enabled again before the success box.
    FCds->ApplyUpdates(0);
    transacao.Commit();
    btnOK->setEnabled(true);
    FMensagens.Informar(this, TituloAtencao, QStringLiteral("Salvo com sucesso"));
    accept();
  } catch (const std::exception& e) {
    // Rolled back; the dataset goes back to the rows read, the screen keeps the edits.
    FCds->CancelUpdates();
    btnOK->setEnabled(true);
    FMensagens.Erro(this, TituloErro, QString::fromUtf8(e.what()));
  }
}

void TfGradeParametros::VerificarTamanhos() const {
  // Said here, naming the parameter and the limit, before the database refuses the value
  // in its own words.
  const int limite = FCds->FieldByName("PARVALUE").Size();
  if (limite <= 0) return;
  std::string longos;
  for (const TModeloParametros::TLinha& l : FModelo->Todas()) {
    if (l.Excluida || !l.Novo) continue;
    // Counts characters as code points, not UTF-8 bytes. Example: "ação" counts 4 here, even
    // though its UTF-8 form is 6 bytes.
    const auto tamanho = size_t(QString::fromStdString(*l.Novo).toUcs4().size());
    if (tamanho <= size_t(limite)) continue;
    longos += (longos.empty() ? "" : "\n") + std::string("O valor do parâmetro ") + l.Nome +
              " tem " + std::to_string(tamanho) + " caracteres; o campo Valor aceita no máximo " +
              std::to_string(limite) + ".";
  }
  // All the values that are too long go in one message, one line each. Nothing is applied when any
  // of them fails.
  if (!longos.empty()) throw Exception(longos + "\nNada foi gravado.");
}

void TfGradeParametros::btnCancelarClick() {
  // Before any entry is chosen there is no query to cancel.
  if (FCds) FCds->CancelUpdates();
  reject();
}

bool TfGradeParametros::eventFilter(QObject* pObjeto, QEvent* pEvento) {
  if (pObjeto == DBGrid1 && pEvento->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(pEvento)->key() == Qt::Key_Delete) {
    // An open cell editor takes its own keys: this is the grid's.
    const QModelIndex atual = DBGrid1->currentIndex();
    // Deletion needs PermiteExcluir, a valid current row and a yes to the question. Either way the
    // Delete key is consumed, so the grid never handles it itself.
    if (FConfig.PermiteExcluir && atual.isValid() &&
        FMensagens.Perguntar(this, TituloAtencao,
                             QStringLiteral("Confirma a exclusão do parâmetro?")))
      FModelo->Excluir(atual.row());
    return true;  // store parameters are never deleted
  }
  return QDialog::eventFilter(pObjeto, pEvento);
}
