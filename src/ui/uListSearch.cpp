/*
 * Shows the search field's dataset as a popup grid. TDSList copies the field's dataset packet and
 * maps each configured column to its place in the rows; DSListDataChange reloads it, sizes the
 * columns and selects the dataset's current record while FSeguindo is set, so that this selection
 * is not taken as a pick. A row the user picks moves the dataset to that record. A double click
 * applies the current record's key through the field and closes the popup.
 */
#include "ui/uListSearch.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>

#include "data/uClientDataSet.h"
#include "data/uDataPacket.h"
#include "ui/uMensagens.h"
#include "ui/uSmartEdit.h"

// The field's dataset as the grid shows it: its rows in the field's columns, read again
// whenever the dataset changes.
class TDSList final : public QAbstractTableModel {
public:
  TDSList(TSmartEdit& pEdit, QObject* pPai) : QAbstractTableModel(pPai), FEdit(pEdit) {}

  int rowCount(const QModelIndex& pPai = {}) const override {
    // The model is flat: a valid parent (a cell) has no child rows or columns.
    return pPai.isValid() ? 0 : static_cast<int>(FDados.Rows.size());
  }
  int columnCount(const QModelIndex& pPai = {}) const override {
    return pPai.isValid() ? 0 : static_cast<int>(FColunas.size());
  }
  QVariant data(const QModelIndex& pIndice, int pPapel) const override {
    if (!pIndice.isValid() || pPapel != Qt::DisplayRole) return {};
    // FColunas turns a grid column into a position in the packet's rows; a configured field
    // missing from the packet gives -1, which shows as an empty cell.
    const int origem = FColunas[size_t(pIndice.column())];
    if (origem < 0) return {};
    return QString::fromStdString(FDados.Rows[size_t(pIndice.row())][size_t(origem)].AsString());
  }

  // Runs between beginResetModel and endResetModel so that views drop every old index. A missing
  // or inactive dataset gives an empty packet and so no rows.
  void Recarregar() {
    beginResetModel();
    TClientDataSet* cds = FEdit.ClientDataSet();
    FDados = cds && cds->Active() ? cds->Data() : TDataPacket();
    FColunas.clear();
    for (const TColunaBusca& coluna : FEdit.Columns())
      FColunas.push_back(FDados.IndexOf(coluna.FieldName));
    endResetModel();
  }

private:
  TSmartEdit& FEdit;
  TDataPacket FDados;
  std::vector<int> FColunas;  // each column's place in the rows, -1 when absent
};

// The Qt::Tool window gets a title bar without buttons; TfPopup's default frameless hint is
// replaced here.
TfListSearch::TfListSearch(TSmartEdit& pWinControl) : TfPopup(&pWinControl) {
  setObjectName(QStringLiteral("fListSearch"));
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint);
  setWindowTitle(QStringLiteral("Selecione na lista"));

  DSList = new TDSList(pWinControl, this);
  DBGridList = new QTableView(this);
  DBGridList->setObjectName(QStringLiteral("DBGridList"));
  DBGridList->setModel(DSList);
  DBGridList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGridList->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGridList->setSelectionMode(QAbstractItemView::SingleSelection);
  // Both headers are hidden, so only the cells show; the widths come from the field's Columns in
  // DSListDataChange.
  DBGridList->horizontalHeader()->hide();
  DBGridList->verticalHeader()->hide();
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusPanel = new QLabel(StatusBar1);
  StatusBar1->addWidget(StatusPanel, 1);

  auto* tudo = new QVBoxLayout(this);
  tudo->setContentsMargins(0, 0, 0, 0);
  tudo->setSpacing(0);
  tudo->addWidget(DBGridList, 1);
  tudo->addWidget(StatusBar1);
  // Only the height is fixed here; showPopup sets the width from the columns.
  resize(width(), 220);

  connect(DBGridList, &QTableView::doubleClicked, this, [this] { DBGridListDblClick(); });
  // Follows only current-row changes that come from the user; the FSeguindo guard filters out the
  // ones DSListDataChange causes itself.
  connect(DBGridList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& pAtual) {
            if (!FSeguindo && pAtual.isValid()) LinhaEscolhida(pAtual.row());
          });
}

void TfListSearch::DSListDataChange() {
  // FWinControl is a QPointer, so it is null once the field is gone, and nothing is done.
  auto* edit = qobject_cast<TSmartEdit*>(FWinControl.data());
  if (!edit) return;
  // Without this flag, setCurrentIndex would fire currentRowChanged, and LinhaEscolhida would walk
  // the dataset back to the same record from First.
  FSeguindo = true;
  DSList->Recarregar();
  const auto& colunas = edit->Columns();
  for (size_t i = 0; i < colunas.size(); ++i) DBGridList->setColumnWidth(int(i), colunas[i].Width);
  TClientDataSet* cds = edit->ClientDataSet();
  const int registros = cds && cds->Active() ? cds->RecordCount() : 0;
  if (registros > 0) {
    // RecNo counts from 1 and grid rows from 0: record 3 is row 2.
    const QModelIndex atual = DSList->index(cds->RecNo() - 1, 0);
    DBGridList->setCurrentIndex(atual);
    DBGridList->scrollTo(atual);
  }
  FSeguindo = false;
  // The count is 0 for a closed dataset, so the status then reads "0 Registros".
  StatusPanel->setText(QString::number(registros) + QStringLiteral(" Registros"));
}

// Reaches the row by going to First and calling Next pLinha times, so picking row 5 costs five
// moves. Rows past RecordCount and a closed dataset are ignored.
void TfListSearch::LinhaEscolhida(int pLinha) {
  auto* edit = qobject_cast<TSmartEdit*>(FWinControl.data());
  TClientDataSet* cds = edit ? edit->ClientDataSet() : nullptr;
  if (!cds || !cds->Active() || pLinha >= cds->RecordCount()) return;
  cds->First();
  for (int i = 0; i < pLinha; ++i) cds->Next();
}

// Applies the key of the dataset's current record, which the click before the double click has
// already moved to the row. An empty or closed dataset leaves the popup open. A failure of
// SetKeyValue shows in an error box, and the popup closes anyway.
void TfListSearch::DBGridListDblClick() {
  auto* edit = qobject_cast<TSmartEdit*>(FWinControl.data());
  TClientDataSet* cds = edit ? edit->ClientDataSet() : nullptr;
  if (!cds || !cds->Active() || cds->IsEmpty()) return;
  try {
    edit->SetKeyValue(cds->FieldByName(edit->KeyField()).Value());
  } catch (const std::exception& e) {
    edit->Caixas().Erro(edit, TituloErro, QString::fromUtf8(e.what()));
  }
  Fechar();
}
