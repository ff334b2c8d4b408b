/*
 * The search window of TBuscaRapida: a frameless dialog with a draggable title bar, a search line,
 * a grid and a status line. AplicarFiltro builds a SELECT of every model column, filtered by a
 * LIKE on the searched column, opens the component's client dataset and copies its rows into
 * TModeloBusca. Sorting, and moving to a row as the user types, then work on that copy and not on
 * the dataset. Confirma and Cancela write ValorChave and ValorLista back to the component, and
 * done stores the last search and its key when Cache is on, which the constructor replays at the
 * next opening.
 */
#include "ui/uBuscaRapidaForm.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QCollator>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <exception>

#include "common/uException.h"
#include "common/uTextoAscii.h"
#include "common/uUtf8.h"
#include "data/uClientDataSet.h"
#include "data/uDataPacket.h"
#include "ui/uMensagens.h"

namespace {

// The longest index name OrdenaDataSetGrid accepts. The name is "idxN" or "idxD" plus the field
// name, so fields of up to 26 characters can be sorted.
constexpr int kLimiteIndice = 30;
// The longest search text: a UTF-8 varchar of it still fits Firebird's 32765 bytes.
constexpr int kLimitePesquisa = 8191;
const QColor kAzulCeu(0xA6, 0xCA, 0xF0);  // the platform's $F0CAA6, stored blue-green-red
// This and kStatusLimpo differ only in the case of "Encontrados"; the first is shown before any
// search, the second after clearing.
const char* const kStatusInicial = "0 Registros encontrados";
const char* const kStatusLimpo = "0 Registros Encontrados";

// Lowers every code point, not only ASCII, so "ÁGUA" and "água" compare equal both in the bound
// parameter and in TextoMudou.
std::string MinusculasUtf8(const std::string& pTexto) {
  std::u32string s = Utf8ToCodePoints(pTexto);
  for (char32_t& c : s) c = LowerCaseCodePoint(c);
  return CodePointsToUtf8(s);
}

bool ENumero(const Variant& pValor) {
  using K = Variant::TKind;
  const K k = pValor.Kind();
  // DateTime counts as a number, so dates sort by their AsFloat value and not as text.
  return k == K::Integer || k == K::Int64 || k == K::Double || k == K::DateTime;
}

// Nulls first, numbers and dates by value, texts as a Brazilian reader orders them
// (accents and case after the letters themselves).
bool Menor(const Variant& pA, const Variant& pB) {
  // A null is less than any value, and two nulls are equal (neither is less), which keeps their
  // order under stable_sort.
  if (pA.IsNull() || pB.IsNull()) return pA.IsNull() && !pB.IsNull();
  // A number paired with a text falls through to the collator, comparing both as strings.
  if (ENumero(pA) && ENumero(pB)) return pA.AsFloat() < pB.AsFloat();
  // Built once on first use. Numeric mode puts "9" before "10".
  static const QCollator ordem = [] {
    QCollator c(QLocale(QLocale::Portuguese, QLocale::Brazil));
    c.setNumericMode(true);
    return c;
  }();
  return ordem.compare(QString::fromStdString(pA.AsString()),
                       QString::fromStdString(pB.AsString())) < 0;
}

}  // namespace

// The rows of the last search, with every column the statement read (the key and the
// shown column are read even when the grid does not show them).
class TModeloBusca final : public QAbstractTableModel {
public:
  // Campos and Titulos are parallel, and Campos gives the model's column order.
  TModeloBusca(std::vector<std::string> pCampos, std::vector<QString> pTitulos, QObject* pPai)
      : QAbstractTableModel(pPai), Campos(std::move(pCampos)), Titulos(std::move(pTitulos)) {}

  int rowCount(const QModelIndex& pPai = {}) const override {
    return pPai.isValid() ? 0 : static_cast<int>(FLinhas.size());
  }
  int columnCount(const QModelIndex& pPai = {}) const override {
    return pPai.isValid() ? 0 : static_cast<int>(Campos.size());
  }
  QVariant data(const QModelIndex& pIndice, int pPapel) const override {
    if (!pIndice.isValid() || pPapel != Qt::DisplayRole) return {};
    // Every cell is shown as its AsString text; only the display role answers.
    return QString::fromStdString(Valor(pIndice.row(), pIndice.column()).AsString());
  }
  QVariant headerData(int pSecao, Qt::Orientation pOrientacao, int pPapel) const override {
    if (pOrientacao != Qt::Horizontal || pSecao < 0 || pSecao >= columnCount()) return {};
    if (pPapel == Qt::DisplayRole) return Titulos[size_t(pSecao)];
    if (pPapel == Qt::FontRole) {
      QFont fonte;
      // Only the column last sorted by gets a bold title; -1 makes none bold.
      fonte.setBold(pSecao == Negrito);
      return fonte;
    }
    return {};
  }

  void Carregar(const TDataPacket& pDados) {
    beginResetModel();
    FLinhas.clear();
    std::vector<int> origem;
    // Each model field is matched once to its packet column. A field the packet lacks (IndexOf -1)
    // gives null cells instead of failing.
    for (const std::string& campo : Campos) origem.push_back(pDados.IndexOf(campo));
    for (const auto& linha : pDados.Rows) {
      std::vector<Variant> valores;
      for (int i : origem) valores.push_back(i >= 0 ? linha[size_t(i)] : Variant());
      FLinhas.push_back(std::move(valores));
    }
    // Aberto is set even when no rows came, so sorting is allowed after any search; the sort mark
    // is cleared because the rows arrive in statement order.
    Aberto = true;
    Negrito = -1;
    endResetModel();
  }
  void Limpar() {
    beginResetModel();
    FLinhas.clear();
    Aberto = false;
    Negrito = -1;
    endResetModel();
  }
  // Sorts a permutation of row numbers, then moves the rows. Descending swaps the arguments
  // instead of reversing, so ties keep their order either way. Example: values [B, A, B] ascending
  // give ordem [1, 0, 2] and novaLinha [1, 0, 2].
  void Ordenar(int pColuna, bool pDescendente) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<size_t> ordem(FLinhas.size());
    for (size_t i = 0; i < ordem.size(); ++i) ordem[i] = i;
    std::stable_sort(ordem.begin(), ordem.end(), [&](size_t a, size_t b) {
      const Variant& va = FLinhas[a][size_t(pColuna)];
      const Variant& vb = FLinhas[b][size_t(pColuna)];
      return pDescendente ? Menor(vb, va) : Menor(va, vb);
    });
    std::vector<std::vector<Variant>> ordenadas;
    std::vector<int> novaLinha(FLinhas.size());
    ordenadas.reserve(FLinhas.size());
    for (size_t i = 0; i < ordem.size(); ++i) {
      novaLinha[ordem[i]] = int(i);
      ordenadas.push_back(std::move(FLinhas[ordem[i]]));
    }
    FLinhas = std::move(ordenadas);
    // The current and selected rows follow their records, not their positions.
    const QModelIndexList antes = persistentIndexList();
    QModelIndexList depois;
    // Each persistent index moves to the row's new position through novaLinha.
    for (const QModelIndex& i : antes) depois << index(novaLinha[size_t(i.row())], i.column());
    changePersistentIndexList(antes, depois);
    Negrito = pColuna;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // Refreshes the titles so the bold moves to the newly sorted column.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
  }

  const Variant& Valor(int pLinha, int pColuna) const {
    // at() throws std::out_of_range for a row or column outside the copy.
    return FLinhas.at(size_t(pLinha)).at(size_t(pColuna));
  }
  // Compared ignoring ASCII case; -1 when the field is not a model column.
  int Coluna(const std::string& pCampo) const {
    for (size_t i = 0; i < Campos.size(); ++i)
      if (SameTextAscii(Campos[i], pCampo)) return static_cast<int>(i);
    return -1;
  }

  std::vector<std::string> Campos;
  std::vector<QString> Titulos;
  bool Aberto = false;  // a search was opened and not cleared
  int Negrito = -1;     // the column sorted by

private:
  std::vector<std::vector<Variant>> FLinhas;
};

namespace {

// The current row and selected cells in sky blue, black text 2 pixels from the left.
class TPintorBusca final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* pPintor, const QStyleOptionViewItem& pOpcao,
             const QModelIndex& pIndice) const override {
    // The grid is the delegate's parent, set when it is made. Through it, every cell of the
    // current row is painted blue, even cells that are not selected.
    const auto* grade = qobject_cast<const QTableView*>(parent());
    const bool atual = grade && grade->currentIndex().row() == pIndice.row();
    const bool selecionada = pOpcao.state & QStyle::State_Selected;
    pPintor->save();
    pPintor->fillRect(pOpcao.rect, atual || selecionada ? kAzulCeu : QColor(Qt::white));
    pPintor->setPen(atual || selecionada ? QColor(Qt::black) : pOpcao.palette.text().color());
    pPintor->drawText(pOpcao.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      pIndice.data().toString());
    pPintor->restore();
  }
};

}  // namespace

// Builds the widgets and a model that also holds hidden key and shown columns, connects the
// signals, sets the searched field, closes the dataset and replays a cached search.
TfBuscaRapidaForm::TfBuscaRapidaForm(TBuscaRapida& pBuscaRapida,
                                     const std::vector<TColunaBusca>& Colunas, QWidget* pPai)
    : QDialog(pPai, Qt::Dialog | Qt::FramelessWindowHint), FBuscaRapida(pBuscaRapida) {
  setObjectName(QStringLiteral("fBuscaRapidaForm"));
  setWindowTitle(QStringLiteral("Busca"));
  setAutoFillBackground(true);
  QPalette paleta = palette();
  paleta.setColor(QPalette::Window, Qt::white);
  setPalette(paleta);

  pnTitulo = new QWidget(this);
  pnTitulo->setObjectName(QStringLiteral("pnTitulo"));
  pnTitulo->setAutoFillBackground(true);
  QPalette titulo = pnTitulo->palette();
  titulo.setColor(QPalette::Window, QColor(0x1F, 0x4E, 0x79));
  titulo.setColor(QPalette::WindowText, Qt::white);
  pnTitulo->setPalette(titulo);
  lbTitulo = new QLabel(pnTitulo);
  lbTitulo->setObjectName(QStringLiteral("lbTitulo"));
  imgFechar = new QToolButton(pnTitulo);
  imgFechar->setObjectName(QStringLiteral("imgFechar"));
  imgFechar->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  imgFechar->setAutoRaise(true);
  auto* linhaTitulo = new QHBoxLayout(pnTitulo);
  linhaTitulo->setContentsMargins(8, 4, 4, 4);
  linhaTitulo->addWidget(lbTitulo, 1);
  linhaTitulo->addWidget(imgFechar);
  // Presses on the title panel and its label reach eventFilter, which drags the frameless window.
  pnTitulo->installEventFilter(this);
  lbTitulo->installEventFilter(this);

  auto* faixa = new QWidget(this);
  faixa->setObjectName(QStringLiteral("pnBusca"));
  faixa->setAutoFillBackground(true);
  QPalette corFaixa = faixa->palette();
  corFaixa.setColor(QPalette::Window, QColor(0xDD, 0xE8, 0xF4));
  faixa->setPalette(corFaixa);
  lbCampoLista = new QLabel(faixa);
  lbCampoLista->setObjectName(QStringLiteral("lbCampoLista"));
  edCampoLista = new QLineEdit(faixa);
  edCampoLista->setObjectName(QStringLiteral("edCampoLista"));
  // Keeps the typed text within the varchar width the parameter is cast to in AplicarFiltro.
  edCampoLista->setMaxLength(kLimitePesquisa);
  sbBusca = new QToolButton(faixa);
  sbBusca->setObjectName(QStringLiteral("sbBusca"));
  sbBusca->setToolTip(QStringLiteral("Iniciar Busca dos dados"));
  sbBusca->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  cbDiferenciar = new QCheckBox(QStringLiteral("Diferenciar maiúsc./minúsc."), faixa);
  cbDiferenciar->setObjectName(QStringLiteral("cbDiferenciar"));
  auto* dica = new QLabel(QStringLiteral("Digite o símbolo de % (porcentagem) no início do texto "
                                         "para pesquisar em qualquer parte do campo."),
                          faixa);
  dica->setObjectName(QStringLiteral("lbDica"));
  dica->setWordWrap(true);
  auto* grade = new QVBoxLayout(faixa);
  auto* linhaBusca = new QHBoxLayout;
  linhaBusca->addWidget(lbCampoLista);
  linhaBusca->addWidget(edCampoLista, 1);
  linhaBusca->addWidget(sbBusca);
  linhaBusca->addWidget(cbDiferenciar);
  grade->addLayout(linhaBusca);
  grade->addWidget(dica);

  // Every column the grid shows, then the key and the shown column when it does not.
  std::vector<std::string> campos;
  std::vector<QString> titulos;
  for (const TColunaBusca& c : Colunas) {
    campos.push_back(c.FieldName);
    titulos.push_back(c.Title);
  }
  const size_t visiveis = campos.size();
  // Example: Colunas {NOME} with CampoChave CODIGO and CampoLista NOME gives campos {NOME,
  // CODIGO}, with CODIGO hidden.
  for (const std::string* extra : {&FBuscaRapida.CampoChave, &FBuscaRapida.CampoLista})
    if (std::none_of(campos.begin(), campos.end(),
                     [&](const std::string& c) { return SameTextAscii(c, *extra); })) {
      campos.push_back(*extra);
      titulos.push_back(QString::fromStdString(*extra));
    }
  FModelo = new TModeloBusca(std::move(campos), std::move(titulos), this);

  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setModel(FModelo);
  DBGrid1->setItemDelegate(new TPintorBusca(DBGrid1));
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->horizontalHeader()->setSectionsClickable(true);
  // The header would draw every title of a selected row bold: only the sorted one is.
  DBGrid1->horizontalHeader()->setHighlightSections(false);
  DBGrid1->verticalHeader()->hide();
  for (size_t i = 0; i < FModelo->Campos.size(); ++i) {
    // Columns past visiveis are hidden but stay in the model, so Confirma and the cache can still
    // read the key.
    if (i < visiveis)
      DBGrid1->setColumnWidth(int(i), Colunas[i].Width);
    else
      DBGrid1->setColumnHidden(int(i), true);
  }
  lbStatus = new QLabel(QString::fromUtf8(kStatusInicial), this);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));

  auto* tudo = new QVBoxLayout(this);
  tudo->setContentsMargins(0, 0, 0, 4);
  tudo->setSpacing(2);
  tudo->addWidget(pnTitulo);
  tudo->addWidget(faixa);
  tudo->addWidget(DBGrid1, 1);
  tudo->addWidget(lbStatus);

  // The window sees these keys before its controls do.
  for (QWidget* w : std::initializer_list<QWidget*>{this, edCampoLista, DBGrid1, sbBusca,
                                                    cbDiferenciar, imgFechar})
    w->installEventFilter(this);

  connect(sbBusca, &QToolButton::clicked, this, [this] { AplicarFiltro(); });
  connect(imgFechar, &QToolButton::clicked, this, [this] { Fechar(); });
  connect(edCampoLista, &QLineEdit::textChanged, this, &TfBuscaRapidaForm::TextoMudou);
  // textEdited fires only for user typing, so the setText below does not run this lambda again.
  // The cursor is restored because setText moves it to the end.
  connect(edCampoLista, &QLineEdit::textEdited, this, [this](const QString& pTexto) {
    // The letter case the component forces on what is typed.
    QString forcado = pTexto;
    if (FBuscaRapida.CharCase == TCharCase::UpperCase) forcado = pTexto.toUpper();
    if (FBuscaRapida.CharCase == TCharCase::LowerCase) forcado = pTexto.toLower();
    if (forcado != pTexto) {
      const int cursor = edCampoLista->cursorPosition();
      edCampoLista->setText(forcado);
      edCampoLista->setCursorPosition(cursor);
    }
  });
  connect(DBGrid1, &QTableView::doubleClicked, this, [this] {
    // A double click on an empty grid does nothing.
    if (Registros() > 0) Confirma();
  });
  connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int pColuna) {
    // A header click sorts by that column and makes it the searched field, which clears the search
    // text.
    OrdenaDataSetGrid(pColuna);
    PesquisarPor(pColuna);
  });

  FcampoBusca = FBuscaRapida.CampoPesquisaInicial();
  const int pesquisada = FModelo->Coluna(FcampoBusca);
  // The label shows the grid title of the searched field when that column is visible, and the bare
  // field name otherwise.
  lbCampoLista->setText(pesquisada >= 0 && size_t(pesquisada) < visiveis
                            ? FModelo->Titulos[size_t(pesquisada)]
                            : QString::fromStdString(FcampoBusca));
  // Closed so the window does not start with rows left open by an earlier use.
  if (FBuscaRapida.ClientDataSet) FBuscaRapida.ClientDataSet->Close();

  if (FBuscaRapida.Cache && FBuscaRapida.FCached) {
    // Copied first, because the calls that follow can reset the cached fields (limpaBusca calls
    // LimparCache).
    const Variant chave = FBuscaRapida.FUltimoValorChave;
    edCampoLista->setText(QString::fromStdString(FBuscaRapida.FUltimaPesquisa));
    AplicarFiltro();
    const int coluna = FModelo->Coluna(FBuscaRapida.CampoChave);
    for (int linha = 0; coluna >= 0 && linha < Registros(); ++linha)
      if (FModelo->Valor(linha, coluna).AsString() == chave.AsString()) {
        IrParaLinha(linha);
        break;
      }
  }
}

TfBuscaRapidaForm::~TfBuscaRapidaForm() = default;

int TfBuscaRapidaForm::Registros() const { return FModelo->rowCount(); }

int TfBuscaRapidaForm::LinhaAtual() const {
  const QModelIndex atual = DBGrid1->currentIndex();
  // With no current index, row 0 counts as current when there are rows, and -1 when there are
  // none.
  return atual.isValid() ? atual.row() : (Registros() > 0 ? 0 : -1);
}

void TfBuscaRapidaForm::IrParaLinha(int pLinha) {
  // Rows outside the copy are ignored, so an arrow key past either end does nothing. The current
  // column is kept.
  if (pLinha < 0 || pLinha >= Registros()) return;
  const int coluna = std::max(0, DBGrid1->currentIndex().column());
  DBGrid1->setCurrentIndex(FModelo->index(pLinha, coluna));
  DBGrid1->scrollTo(FModelo->index(pLinha, coluna));
}

void TfBuscaRapidaForm::showEvent(QShowEvent* pEvento) {
  QDialog::showEvent(pEvento);
  lbTitulo->setText(QStringLiteral("Busca - Versão 1.04"));
  edCampoLista->setFocus();
}

void TfBuscaRapidaForm::AplicarFiltro() {
  // Disabled while the query runs. Any error, a missing dataset included, is shown in a box
  // instead of reaching the caller, and the button is enabled again afterwards.
  sbBusca->setEnabled(false);
  try {
    TClientDataSet* cds = FBuscaRapida.ClientDataSet;
    if (!cds) throw Exception("A busca rápida não tem conjunto de dados");
    std::string sql = "SELECT ";
    // Selects every model column, the hidden key and shown columns too.
    for (size_t i = 0; i < FModelo->Campos.size(); ++i)
      sql += (i ? ", A." : "A.") + FModelo->Campos[i];
    sql += " FROM " + FBuscaRapida.NomeTabela + " A WHERE 1=1 ";
    const std::string texto = edCampoLista->text().toStdString();
    cds->Close();
    cds->ClearParams();
    // With no text no LIKE is added, so every row FiltroDefault allows comes back.
    if (!texto.empty()) {
      // The pattern as a text of its own width, the '%' joined on the server: one longer
      // than the column is then a pattern like any other, not a value the database refuses
      // for the column's width.
      const std::string padrao =
          " LIKE Cast(:PESQUISA as varchar(" + std::to_string(kLimitePesquisa) + ")) || '%'";
      // Checked compares the column as stored. Unchecked lowers both sides: "joão" matches "JOÃO
      // SILVA" through Lower(A.NOME). A '%' typed first, as the hint says, matches anywhere:
      // "%silva".
      if (cbDiferenciar->isChecked()) {
        sql += " AND A." + FcampoBusca + padrao;
        cds->SetParam("PESQUISA", texto);
      } else {
        sql += " AND Lower(A." + FcampoBusca + ")" + padrao;
        cds->SetParam("PESQUISA", MinusculasUtf8(texto));
      }
    }
    // FiltroDefault follows the LIKE, and the rows are ordered by the searched field.
    sql += " " + FBuscaRapida.FiltroDefault + " Order by A." + FcampoBusca;
    cds->SetCommandText(sql);
    try {
      cds->Open();
    } catch (const std::exception& e) {
      // The open error is wrapped with the component's name and reported by the outer catch.
      throw Exception("Erro ao abrir o componente de busca rapida <" +
                      FBuscaRapida.objectName().toStdString() + ">" + CR + e.what());
    }
    // Fresh rows are in statement order, so the sort mark is dropped and the next header click
    // sorts ascending.
    FIndiceAtivo.clear();
    FModelo->Carregar(cds->Data());
    if (Registros() > 0) IrParaLinha(0);
    lbStatus->setText(QString::number(Registros()) + QStringLiteral(" Registros Encontrados"));
    if (FBuscaRapida.onAfterOpen) FBuscaRapida.onAfterOpen(FBuscaRapida);
  } catch (const std::exception& e) {
    FBuscaRapida.Caixas().Erro(this, TituloErro,
                               QStringLiteral("ERRO AO CONSULTAR BANCO DE DADOS!\r\r") +
                                   QString::fromUtf8(e.what()));
  }
  sbBusca->setEnabled(true);
}

void TfBuscaRapidaForm::TextoMudou(const QString& pTexto) {
  // Runs on every text change, setText included. FLimpando stops limpaBusca's own clear from
  // coming back here.
  if (FLimpando) return;
  if (pTexto.isEmpty()) {
    limpaBusca();
    return;
  }
  // Moves to the first loaded row whose searched value starts with the text, ignoring case; no
  // statement runs. Nothing moves when the searched field is not a model column.
  const int coluna = FModelo->Coluna(FcampoBusca);
  if (coluna < 0) return;
  const std::string procurado = MinusculasUtf8(pTexto.toStdString());
  for (int linha = 0; linha < Registros(); ++linha)
    if (MinusculasUtf8(FModelo->Valor(linha, coluna).AsString()).rfind(procurado, 0) == 0) {
      IrParaLinha(linha);
      return;
    }
}

void TfBuscaRapidaForm::Confirma() {
  const int linha = LinhaAtual();
  // With no rows the values are nulled and the window stays open, since accept is not called.
  if (linha < 0) {
    FBuscaRapida.ValorChave = FBuscaRapida.ValorLista = FwValorChaveEscolhido = Variant();
    return;
  }
  const int chave = FModelo->Coluna(FBuscaRapida.CampoChave);
  const int lista = FModelo->Coluna(FBuscaRapida.CampoLista);
  FBuscaRapida.ValorChave = chave >= 0 ? FModelo->Valor(linha, chave) : Variant();
  FBuscaRapida.ValorLista = lista >= 0 ? FModelo->Valor(linha, lista) : Variant();
  FwValorChaveEscolhido = FBuscaRapida.ValorChave;
  accept();
}

void TfBuscaRapidaForm::Cancela() {
  // Escape and reject both leave ValorChave and ValorLista null.
  FBuscaRapida.ValorChave = FBuscaRapida.ValorLista = FwValorChaveEscolhido = Variant();
  QDialog::reject();
}

// Routes every reject, the platform's close included, through Cancela.
void TfBuscaRapidaForm::reject() { Cancela(); }

// Calls done directly, skipping Cancela, so the close button leaves ValorChave and ValorLista as
// they were.
void TfBuscaRapidaForm::Fechar() { QDialog::done(QDialog::Rejected); }

// Closes the dataset, empties the grid, clears the values and, with Cache on, forgets the cached
// search.
void TfBuscaRapidaForm::limpaBusca() {
  if (FBuscaRapida.ClientDataSet) FBuscaRapida.ClientDataSet->Close();
  FModelo->Limpar();
  FIndiceAtivo.clear();
  FBuscaRapida.ValorChave = FBuscaRapida.ValorLista = Variant();
  FLimpando = true;
  edCampoLista->clear();
  FLimpando = false;
  lbStatus->setText(QString::fromUtf8(kStatusLimpo));
  if (FBuscaRapida.Cache) LimparCache();
}

void TfBuscaRapidaForm::LimparCache() {
  FBuscaRapida.FUltimaPesquisa.clear();
  FBuscaRapida.FUltimoValorChave = Variant();
  FBuscaRapida.FCached = false;
}

// Stores the text and the key of the current row. With no row or no key column nothing counts as
// cached, so the next opening starts empty.
void TfBuscaRapidaForm::FazerCache() {
  if (FBuscaRapida.Cache) {
    FBuscaRapida.FUltimaPesquisa = edCampoLista->text().toStdString();
    const int linha = Registros() > 0 ? LinhaAtual() : -1;
    const int chave = FModelo->Coluna(FBuscaRapida.CampoChave);
    if (linha >= 0 && chave >= 0) {
      FBuscaRapida.FUltimoValorChave = FModelo->Valor(linha, chave);
      FBuscaRapida.FCached = true;
    } else {
      FBuscaRapida.FUltimoValorChave = Variant();
      FBuscaRapida.FCached = false;
    }
  }
  FIndiceAtivo.clear();
}

void TfBuscaRapidaForm::done(int pResultado) {
  // Every way the dialog ends passes through done. FFechando makes the cache be written only once
  // even if done is called again.
  if (!FFechando) {
    FFechando = true;
    FazerCache();
  }
  QDialog::done(pResultado);
}

void TfBuscaRapidaForm::OrdenaDataSetGrid(int pColuna) {
  if (!FModelo->Aberto || pColuna < 0 || pColuna >= FModelo->columnCount()) return;
  const QString campo = QString::fromStdString(FModelo->Campos[size_t(pColuna)]);
  // A click on the column sorted ascending sorts it descending; any other click sorts ascending.
  // Example: NOME gives "idxNNOME", then "idxDNOME", then "idxNNOME" again.
  const bool descendente = FIndiceAtivo == QStringLiteral("idxN") + campo;
  const QString indice = (descendente ? QStringLiteral("idxD") : QStringLiteral("idxN")) + campo;
  // A name over kLimiteIndice is reported and the rows stay as they are.
  if (indice.size() > kLimiteIndice) {
    FBuscaRapida.Caixas().Erro(
        this, TituloErro,
        QStringLiteral("O campo <%1> tem o tamanho de <%2> caracteres e o indice ficou com o "
                       "tamanho <%3> sendo que o limite para o indice é de 30 caracateres, por "
                       "favor revise o tamanho do campo")
            .arg(campo)
            .arg(campo.size())
            .arg(indice.size()));
    return;
  }
  FIndiceAtivo = indice;
  FModelo->Ordenar(pColuna, descendente);
  // The chosen record stays current; it is brought into view where the sort put it.
  if (DBGrid1->currentIndex().isValid()) DBGrid1->scrollTo(DBGrid1->currentIndex());
}

void TfBuscaRapidaForm::PesquisarPor(int pColuna) {
  if (pColuna < 0 || pColuna >= FModelo->columnCount()) return;
  // The next AplicarFiltro filters and orders by this field.
  FcampoBusca = FModelo->Campos[size_t(pColuna)];
  lbCampoLista->setText(FModelo->Titulos[size_t(pColuna)]);
  edCampoLista->clear();
  edCampoLista->setFocus();
}

bool TfBuscaRapidaForm::eventFilter(QObject* pObjeto, QEvent* pEvento) {
  // A left press on the title starts a system move, since the frameless window has no frame to
  // drag.
  if ((pObjeto == pnTitulo || pObjeto == lbTitulo) && pEvento->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(pEvento)->button() == Qt::LeftButton) {
    if (windowHandle()) windowHandle()->startSystemMove();
    return true;
  }
  // Anything but a key press goes to the base filter.
  if (pEvento->type() != QEvent::KeyPress) return QDialog::eventFilter(pObjeto, pEvento);
  const auto* tecla = static_cast<QKeyEvent*>(pEvento);
  switch (tecla->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter confirms the current row when rows are loaded and runs the search otherwise. The key
      // is consumed so no control also acts on it.
      if (Registros() > 0)
        Confirma();
      else
        AplicarFiltro();
      return true;
    case Qt::Key_Delete: limpaBusca(); return true;
    case Qt::Key_Escape: Cancela(); return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
      // Up and Down move the grid's row only from the search line; inside the grid they keep their
      // usual navigation.
      if (pObjeto != edCampoLista) break;
      IrParaLinha(LinhaAtual() + (tecla->key() == Qt::Key_Down ? 1 : -1));
      return true;
    default: break;
  }
  return QDialog::eventFilter(pObjeto, pEvento);
}
