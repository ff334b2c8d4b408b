/*
 * A composite edit control: a frameless QLineEdit, a watermark label over it, a clear button and a
 * second button whose role follows the layout (peeking at a password, a calendar, a search).
 * Typing passes through FEditChange, which forces the case and, while FLigaDesligaTrataText is on,
 * shapes dates and decimals or queries the search list; SetKeyValue writes the text from a key
 * value with that processing suspended. A key of -1 means nothing is chosen, and emptying the text
 * goes back to it. The calendar and the list are made by showPopup, held in FPopup, and hidden and
 * deleted later by hidePopup.
 */
#include "ui/uSmartEdit.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QToolButton>
#include <algorithm>
#include <charconv>
#include <exception>
#include <utility>

#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uTextoAscii.h"
#include "common/uUtf8.h"
#include "data/uClientDataSet.h"
#include "ui/uCalendar.h"
#include "ui/uListSearch.h"
#include "ui/uMensagens.h"

// The button pictures live in the static library, so the program must ask for them.
static void CarregarFigurasDoSmartEdit() { Q_INIT_RESOURCE(uSmartEdit); }

namespace {

const QColor kBranco(0xFF, 0xFF, 0xFF);
const QColor kQuaseBranco(0xFC, 0xFC, 0xFC);  // disabled or read-only
const QColor kCinzaMedio(0x80, 0x80, 0x80);
const QColor kBorda(0xA0, 0xA0, 0xA0);
const char* const kHint = "Hint";
const char* const kShowHint = "ShowHint";
const char* const kDataInvalida = "Data inválida!";

// '*' for the password, whatever the style would draw.
class TEstiloSenha final : public QProxyStyle {
public:
  int styleHint(StyleHint pDica, const QStyleOption* pOpcao, const QWidget* pWidget,
                QStyleHintReturn* pRetorno) const override {
    if (pDica == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(pDica, pOpcao, pWidget, pRetorno);
  }
};

// Sets a flag off while it lives and puts the old value back.
class TSuspender {
public:
  // Restores the value that was there before, not true, so a nested suspension leaves an outer one
  // still in force.
  explicit TSuspender(bool& pFlag) : FFlag(pFlag), FAntes(pFlag) { FFlag = false; }
  ~TSuspender() { FFlag = FAntes; }
  TSuspender(const TSuspender&) = delete;
  TSuspender& operator=(const TSuspender&) = delete;

private:
  bool& FFlag;
  bool FAntes;
};

// A key of -1 in any numeric kind, or the exact text "-1", means no choice; "-1.0" as text and
// non-numeric kinds do not count.
bool EMenosUm(const Variant& pValor) {
  using K = Variant::TKind;
  switch (pValor.Kind()) {
    case K::Integer: return pValor.Get<int32_t>() == -1;
    case K::Int64: return pValor.Get<int64_t>() == -1;
    case K::Double: return pValor.Get<double>() == -1.0;
    case K::String: return pValor.Get<std::string>() == "-1";
    default: return false;
  }
}

// "DD/MM/YYYY" of a real day.
bool LerData(const QString& pTexto, int& pDia, int& pMes, int& pAno) {
  // The shape is checked before the numbers: "1/2/2024" fails on its length and "31/02/2024" fails
  // in IsValidDate.
  if (pTexto.size() != 10 || pTexto[2] != '/' || pTexto[5] != '/') return false;
  for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (pTexto[i] < '0' || pTexto[i] > '9') return false;
  pDia = pTexto.mid(0, 2).toInt();
  pMes = pTexto.mid(3, 2).toInt();
  pAno = pTexto.mid(6, 4).toInt();
  return IsValidDate(pAno, pMes, pDia);
}

// A decimal written with ',' (and no thousands), optionally signed; nothing else.
bool LerDecimal(std::string pTexto, double& pValor) {
  std::replace(pTexto.begin(), pTexto.end(), ',', '.');
  if (!pTexto.empty() && pTexto[0] == '+') pTexto.erase(0, 1);
  if (pTexto.empty() || pTexto[0] == '+') return false;
  const char* fim = pTexto.data() + pTexto.size();
  const auto [ptr, ec] = std::from_chars(pTexto.data(), fim, pValor);
  return ec == std::errc() && ptr == fim;
}

// The value as the pattern writes it (see DisplayFormat); the general form for none.
std::string FormatarComPadrao(double pValor, const std::string& pPadrao) {
  if (pPadrao.empty()) {
    // Without a pattern the general form is used, with its decimal point written as ','.
    std::string texto = FloatToStrDot(pValor);
    std::replace(texto.begin(), texto.end(), '.', ',');
    return texto;
  }
  const size_t inicio = pPadrao.find_first_of("#0.,");
  if (inicio == std::string::npos) return pPadrao;
  const size_t fim = pPadrao.find_last_of("#0.,");
  const std::string numero = pPadrao.substr(inicio, fim - inicio + 1);
  const size_t ponto = numero.find('.');
  const std::string inteiro = numero.substr(0, ponto);
  const std::string fracao = ponto == std::string::npos ? "" : numero.substr(ponto + 1);
  const int minimo = int(std::count(fracao.begin(), fracao.end(), '0'));
  const int maximo = minimo + int(std::count(fracao.begin(), fracao.end(), '#'));

  std::string texto = FormatarNumeroBR(pValor, maximo);
  const size_t virgula = texto.find(',');
  const int casas = virgula == std::string::npos ? 0 : int(texto.size() - virgula - 1);
  if (casas < minimo) {
    if (virgula == std::string::npos) texto += ',';
    texto.append(size_t(minimo - casas), '0');
  }
  if (inteiro.find(',') == std::string::npos)
    texto.erase(std::remove(texto.begin(), texto.end(), '.'), texto.end());
  return pPadrao.substr(0, inicio) + texto + pPadrao.substr(fim + 1);
}

// A key value for the decimal layout: numbers as they are, texts written with ','.
double ValorDecimal(const Variant& pValor) {
  if (pValor.Kind() != Variant::TKind::String) return pValor.AsFloat();
  double valor = 0;
  if (!LerDecimal(SomenteNumeroVirgula(pValor.AsString()), valor))
    throw Exception(pValor.AsString() + " Não é um valor decimal válido");
  return valor;
}

// Lowers each code point, so the comparison in ProcurarNaLista ignores case beyond ASCII letters
// too.
std::u32string Minusculas(const std::string& pTexto) {
  std::u32string s = Utf8ToCodePoints(pTexto);
  for (char32_t& c : s) c = LowerCaseCodePoint(c);
  return s;
}

}  // namespace

TSmartEdit::TSmartEdit(QWidget* pOwner) : QWidget(pOwner) {
  // Registers the resources before the first icon below is loaded.
  CarregarFigurasDoSmartEdit();
  setObjectName(QStringLiteral("SmartEdit"));

  FEdit = new QLineEdit(this);
  FEdit->setObjectName(QStringLiteral("FEdit"));
  FEdit->setFrame(false);
  // The style is parented to the edit so that it is deleted with it, because setStyle does not
  // take ownership.
  auto* estilo = new TEstiloSenha;
  estilo->setParent(FEdit);
  FEdit->setStyle(estilo);
  // The filter handles the edit's keys, its focus and its resizing; see eventFilter.
  FEdit->installEventFilter(this);
  connect(FEdit, &QLineEdit::textChanged, this, [this] { FEditChange(); });
  // Focusing the control focuses the edit.
  setFocusProxy(FEdit);

  FLabelMarcaDagua = new QLabel(FEdit);
  FLabelMarcaDagua->setObjectName(QStringLiteral("FLabelMarcaDagua"));
  // Inside the edit the label takes the edit's Base background, and so paints with Text.
  QPalette cinza = FLabelMarcaDagua->palette();
  cinza.setColor(QPalette::WindowText, kCinzaMedio);
  cinza.setColor(QPalette::Text, kCinzaMedio);
  FLabelMarcaDagua->setPalette(cinza);
  QFont normal = FEdit->font();
  normal.setBold(false);
  normal.setItalic(false);
  FLabelMarcaDagua->setFont(normal);
  FLabelMarcaDagua->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FLabelMarcaDagua->installEventFilter(this);
  // Raised so that the label is drawn over the edit's text area.
  FLabelMarcaDagua->raise();

  FButtonClear = new QToolButton(this);
  FButtonClear->setObjectName(QStringLiteral("FButtonClear"));
  FButton2 = new QToolButton(this);
  FButton2->setObjectName(QStringLiteral("FButton2"));
  for (QToolButton* botao : {FButtonClear, FButton2}) {
    botao->setAutoRaise(true);
    // The buttons never take the focus, so pressing one does not count as leaving the field.
    botao->setFocusPolicy(Qt::NoFocus);
    botao->setIconSize(QSize(16, 16));
  }
  FButtonClear->setIcon(QIcon(QStringLiteral(":/BTNCLEAR")));
  FButtonClear->hide();
  connect(FButtonClear, &QToolButton::clicked, this, [this] { Protegido([this] { Clear(); }); });
  connect(FButton2, &QToolButton::clicked, this, [this] { Protegido([this] { Button2Click(); }); });
  // The password shows only while the button is held down.
  connect(FButton2, &QToolButton::pressed, this, [this] {
    if (FLayoutEdit == TLayoutEdit::lePassword) FEdit->setEchoMode(QLineEdit::Normal);
  });
  connect(FButton2, &QToolButton::released, this, [this] {
    if (FLayoutEdit == TLayoutEdit::lePassword) FEdit->setEchoMode(QLineEdit::Password);
  });

  // The edit fills the control inside the 1-pixel bevel; the buttons sit at the right.
  auto* linha = new QHBoxLayout(this);
  linha->setContentsMargins(1, 1, 1, 1);
  linha->setSpacing(0);
  linha->addWidget(FEdit, 1);
  linha->addWidget(FButtonClear);
  linha->addWidget(FButton2);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAutoFillBackground(true);
  // Sizes the buttons and the control's height from the edit's font.
  SetFont(FEdit->font());
  SetShowHint(true);

  ConfigLayout();
  Pintar(kBranco);
  // Typing is processed once a key value has been applied, as a form's stored -1 would.
  SetKeyValue(-1);
}

// Closes the dataset and schedules the popup's deletion.
TSmartEdit::~TSmartEdit() {
  if (FClientDataSet) FClientDataSet->Close();
  hidePopup();
}

// Without injected boxes, a single shared set of Qt boxes is used.
IMensagens& TSmartEdit::Caixas() const {
  static TMensagensQt qt;
  return FMensagens ? *FMensagens : qt;
}

// Only std::exception is turned into an error box; anything else still propagates.
void TSmartEdit::Protegido(const std::function<void()>& pAcao) {
  try {
    pAcao();
  } catch (const std::exception& e) {
    Caixas().Erro(this, TituloErro, QString::fromUtf8(e.what()));
  }
}

// One digits validator is kept as a child of the edit and is reused, so switching layouts does not
// create more; it is set only for the integer layout.
void TSmartEdit::ConfigLayout() {
  const TLayoutEdit l = FLayoutEdit;
  FEdit->setEchoMode(l == TLayoutEdit::lePassword ? QLineEdit::Password : QLineEdit::Normal);
  auto* digitos =
      FEdit->findChild<QRegularExpressionValidator*>(QString(), Qt::FindDirectChildrenOnly);
  if (!digitos)
    digitos = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), FEdit);
  FEdit->setValidator(l == TLayoutEdit::leInteger ? digitos : nullptr);
  FEdit->setAlignment((l == TLayoutEdit::leDouble ? Qt::AlignRight : Qt::AlignLeft) |
                      Qt::AlignVCenter);
  switch (l) {
    case TLayoutEdit::lePassword:
      FButton2->setIcon(QIcon(QStringLiteral(":/BTNESPIAR")));
      FButton2->show();
      break;
    case TLayoutEdit::leDate:
      FButton2->setIcon(QIcon(QStringLiteral(":/BTNCALENDAR")));
      FButton2->show();
      FEdit->setMaxLength(10);
      break;
    case TLayoutEdit::leSearch:
      FButton2->setIcon(QIcon(QStringLiteral(":/BTNBUSCAR")));
      FButton2->show();
      break;
    default: FButton2->hide(); break;
  }
  // Integer and date layouts start empty, since the old text may not match the digits validator or
  // the date shape.
  if (l == TLayoutEdit::leInteger || l == TLayoutEdit::leDate) FEdit->clear();
}

// Paints both the edit's Base and the control's Window, so the 1-pixel margin around the edit
// matches it.
void TSmartEdit::Pintar(const QColor& pCor) {
  QPalette paleta = FEdit->palette();
  paleta.setColor(QPalette::Base, pCor);
  FEdit->setPalette(paleta);
  QPalette fundo = palette();
  fundo.setColor(QPalette::Window, pCor);
  setPalette(fundo);
}

void TSmartEdit::changeEvent(QEvent* pEvento) {
  QWidget::changeEvent(pEvento);
  if (pEvento->type() == QEvent::EnabledChange) Pintar(isEnabled() ? kBranco : kQuaseBranco);
}

void TSmartEdit::paintEvent(QPaintEvent* pEvento) {
  QWidget::paintEvent(pEvento);
  QPainter pintor(this);
  pintor.setPen(kBorda);
  // The rectangle is shrunk by one pixel because a 1-pixel pen draws one pixel past the right and
  // bottom edges.
  pintor.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- Typing

void TSmartEdit::Reescrever(const QString& pTexto) {
  // Signals are blocked, so rewriting does not re-enter FEditChange; an unchanged text is not
  // written again.
  if (pTexto == FEdit->text()) return;
  const QSignalBlocker bloqueio(FEdit);
  FEdit->setText(pTexto);
}

void TSmartEdit::AplicarCharCase() {
  const QString texto = FEdit->text();
  QString forcado = texto;
  if (FCharCase == TCharCase::UpperCase) forcado = texto.toUpper();
  if (FCharCase == TCharCase::LowerCase) forcado = texto.toLower();
  if (forcado == texto) return;
  // setText moves the cursor to the end, so the position is put back after forcing the case.
  const int cursor = FEdit->cursorPosition();
  Reescrever(forcado);
  FEdit->setCursorPosition(cursor);
}

// Keeps the digits and inserts the slashes: "25122024" becomes "25/12/2024", "1203" becomes
// "12/03", and up to two digits stay as typed. Digits past the eighth are dropped.
QString TSmartEdit::FormaData(const QString& pTexto) {
  QString d;
  for (QChar c : pTexto)
    if (c >= '0' && c <= '9') d += c;
  if (d.size() <= 2) return d;
  QString forma = d.left(2) + '/' + d.mid(2, 2);
  if (d.size() > 4) forma += '/' + d.mid(4, 4);
  return forma;
}

// Keeps the digits before the first ',' and, after it, at most pDecimalPlaces digits; every other
// character is dropped. With 2 places, "12,345" gives "12,34", "1,2,3" gives "1,23", and ",5"
// gives "0,5".
QString TSmartEdit::FormaDecimal(const QString& pTexto, int pDecimalPlaces) {
  QString antes, depois;
  bool virgula = false;
  for (QChar c : pTexto) {
    if (c == ',') {
      virgula = true;
    } else if (c >= '0' && c <= '9') {
      if (!virgula)
        antes += c;
      else if (depois.size() < pDecimalPlaces)
        depois += c;
    }
  }
  QString forma = virgula ? antes + ',' + depois : antes;
  if (forma.startsWith(',')) forma.prepend('0');
  return forma;
}

void TSmartEdit::FEditChange() {
  // The case is forced even while processing is off; everything below needs it on.
  AplicarCharCase();
  if (!FLigaDesligaTrataText) return;
  bool continuar = false;
  Protegido([&] {
    switch (FLayoutEdit) {
      case TLayoutEdit::leDate: {
        const QString forma = FormaData(FEdit->text());
        Reescrever(forma);
        int dia, mes, ano;
        // A full-length date that is not a real day is cleared and refused. The clearing is not
        // blocked, so the nested FEditChange handles the empty text (watermark, key -1) before the
        // error box shows.
        if (forma.size() == 10 && !LerData(forma, dia, mes, ano)) {
          FEdit->setText(QString());
          throw Exception(kDataInvalida);
        }
        break;
      }
      case TLayoutEdit::leDouble: Reescrever(FormaDecimal(FEdit->text(), FDecimalPlaces)); break;
      case TLayoutEdit::leSearch: BuscaAoDigitar(); break;
      default: break;
    }
    continuar = true;
  });
  // After an error, the watermark, the clear button and OnChange are left as they were.
  if (!continuar) return;

  const bool vazio = FEdit->text().isEmpty();
  FLabelMarcaDagua->setVisible(vazio);
  // An empty text means no chosen key.
  if (vazio) FKeyValue = -1;
  MostrarBotaoLimpar();
  // Rewriting can change the length, so the cursor goes to the end in every layout but plain text.
  if (FLayoutEdit != TLayoutEdit::leText) FEdit->setCursorPosition(int(FEdit->text().size()));
  if (FOnChange) FOnChange(*this);
}

// Refuses to search, naming the first missing setting, until the dataset, key, list field, table
// and columns are set.
void TSmartEdit::BuscaAoDigitar() {
  const std::string nome = objectName().toStdString();
  const std::pair<bool, const char*> configuracao[] = {
      {FClientDataSet != nullptr, "ClientDataSet"},
      {!FKeyField.empty(), "KeyField"},
      {!FListField.empty(), "ListField"},
      {!FTableName.empty(), "TableName"},
      {!FColumns.empty(), "Columns"},
  };
  for (const auto& [configurada, propriedade] : configuracao)
    if (!configurada)
      throw Exception(std::string("Configure a propriedade ") + propriedade + " de " + nome);

  // Typing over a chosen key invalidates it.
  if (!EMenosUm(FKeyValue)) FKeyValue = -1;
  // Closed first, so that a text too short to search leaves no old rows behind.
  FClientDataSet->Close();
  const QString texto = FEdit->text();
  if (texto.size() < FQTDCharFind) {
    hidePopup();
    return;
  }

  std::string campos;
  for (const TColunaBusca& coluna : FColumns) {
    if (coluna.FieldName.empty())
      throw Exception("Clique na propriedade Columns do campo \r\n< " + nome +
                      " > e configure a propriedade FieldName \r\r\n..: SE-001 :..");
    campos += (campos.empty() ? "" : ", ") + coluna.FieldName;
  }
  // The table, fields and filter are joined into the command text, and only the typed text is a
  // parameter. The filter comes right after the Like, so it must be empty or start with its own
  // connector.
  FClientDataSet->SetCommandText("Select " + campos + " From " + FTableName + " A Where " +
                                 FListField + " Like :PESQUISA " + FFiltroDefault + " Order By " +
                                 FListField);
  FClientDataSet->ClearParams();
  // Only the first FQTDCharFind characters are sent, followed by '%'. With 3 and "Joaq", the query
  // asks for "Joa%", and ProcurarNaLista then moves to the first row that starts with "joaq". A
  // negative count sends only "%".
  FClientDataSet->SetParam("PESQUISA", texto.left(std::max(0, FQTDCharFind)).toStdString() + "%");
  FClientDataSet->Open();
  ProcurarNaLista(texto);

  // An open list is refreshed; otherwise a new one is made.
  if (FPopup)
    AvisarLista();
  else
    showPopup();
  // The list is shown without activation, and the edit keeps the focus and the cursor at the end,
  // so typing goes on in the field.
  if (!window()->isActiveWindow()) window()->activateWindow();
  FEdit->setFocus();
  FEdit->setCursorPosition(int(FEdit->text().size()));
}

// Leaves the dataset on the first row whose list field starts with the text, ignoring case; with
// no match it goes back to First.
void TSmartEdit::ProcurarNaLista(const QString& pTexto) {
  const std::u32string procurado = Minusculas(pTexto.toStdString());
  for (FClientDataSet->First(); !FClientDataSet->Eof(); FClientDataSet->Next())
    if (Minusculas(FClientDataSet->FieldByName(FListField).AsString()).starts_with(procurado))
      return;
  FClientDataSet->First();
}

// Only a list popup follows the dataset; a calendar ignores it.
void TSmartEdit::AvisarLista() {
  if (auto* lista = qobject_cast<TfListSearch*>(FPopup)) lista->DSListDataChange();
}

// ---- Keys, leaving and entering

bool TSmartEdit::eventFilter(QObject* pObjeto, QEvent* pEvento) {
  if (pObjeto == FLabelMarcaDagua) {
    // A click on the watermark would stop at the label, so it is passed on as focus to the edit.
    if (pEvento->type() == QEvent::MouseButtonPress) {
      FEdit->setFocus(Qt::MouseFocusReason);
      return true;
    }
    return QWidget::eventFilter(pObjeto, pEvento);
  }
  if (pObjeto != FEdit) return QWidget::eventFilter(pObjeto, pEvento);

  switch (pEvento->type()) {
    case QEvent::KeyPress: {
      const auto* tecla = static_cast<QKeyEvent*>(pEvento);
      // In other layouts every key goes to FOnKeyDown and then to the edit. In the search layout
      // the navigation keys are consumed here, and the other keys reach the edit without
      // FOnKeyDown.
      if (FLayoutEdit != TLayoutEdit::leSearch) {
        if (FOnKeyDown) FOnKeyDown(*this, *tecla);
        break;
      }
      switch (tecla->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Delete:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape: Protegido([&] { TeclaBusca(tecla->key()); }); return true;
        default: break;
      }
      break;
    }
    case QEvent::KeyRelease:
      if (FOnKeyUp) FOnKeyUp(*this, *static_cast<QKeyEvent*>(pEvento));
      break;
    // Another window taking the activation (a popup, a box, the search window) and giving
    // it back is neither leaving nor entering the field.
    case QEvent::FocusIn:
      // FDentro makes enter and exit come in pairs even when Qt sends focus events that the check
      // below ignores.
      if (!FDentro) {
        FDentro = true;
        FEditEnter();
      }
      break;
    case QEvent::FocusOut: {
      const Qt::FocusReason razao = static_cast<QFocusEvent*>(pEvento)->reason();
      if (FDentro && razao != Qt::ActiveWindowFocusReason && razao != Qt::PopupFocusReason) {
        FDentro = false;
        Protegido([this] { FEditExit(); });
      }
      break;
    }
    // The watermark is kept sized to the edit.
    case QEvent::Resize: PosicionarMarcaDagua(); break;
    default: break;
  }
  return QWidget::eventFilter(pObjeto, pEvento);
}

void TSmartEdit::TeclaBusca(int pTecla) {
  TClientDataSet* cds = FClientDataSet;
  const bool aberto = cds && cds->Active();
  switch (pTecla) {
    case Qt::Key_Up:
      // Up and Down move the dataset's record, and the list follows it.
      if (aberto) cds->Prior();
      AvisarLista();
      break;
    case Qt::Key_Down:
      if (aberto) cds->Next();
      AvisarLista();
      break;
    case Qt::Key_Delete: Clear(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter applies the current record's key, which closes the list through AplicarChaveBusca.
      if (aberto && !cds->IsEmpty()) SetKeyValue(cds->FieldByName(FKeyField).Value());
      break;
    case Qt::Key_Escape: hidePopup(); break;
    default: break;
  }
}

// The popup is hidden on leaving. A decimal is rewritten with the display pattern while processing
// is suspended, so FormaDecimal does not strip the pattern's text.
void TSmartEdit::FEditExit() {
  hidePopup();
  if (FLayoutEdit == TLayoutEdit::leDouble && !FEdit->text().isEmpty()) {
    const TSuspender suspenso(FLigaDesligaTrataText);
    FEdit->setText(QString::fromStdString(FormatarComPadrao(AsDouble(), FDisplayFormat)));
  }
  // Text typed in a search field without choosing a row does not stay: with no key, the field is
  // cleared.
  if (FLayoutEdit == TLayoutEdit::leSearch && EMenosUm(FKeyValue)) Clear();
  FButtonClear->hide();
  if (FOnExit) FOnExit(*this);
}

void TSmartEdit::FEditEnter() {
  FButtonClear->setVisible(!FEdit->text().isEmpty());
  if (FonEnter) FonEnter(*this);
}

void TSmartEdit::MostrarBotaoLimpar() {
  // The clear button shows only while the edit has the focus and holds text.
  FButtonClear->setVisible(FEdit->hasFocus() && !FEdit->text().isEmpty());
}

void TSmartEdit::PosicionarMarcaDagua() {
  // Inset from the edit's sides so that the watermark lines up with the typed text.
  FLabelMarcaDagua->setGeometry(FEdit->rect().adjusted(3, 0, -2, 0));
}

// ---- Buttons

void TSmartEdit::Clear() {
  // A read-only field refuses to clear. The key is reset first, then the text; for a search field
  // the text is already empty by then.
  if (SomenteLeitura()) return;
  SetKeyValue(-1);
  FEdit->setText(QString());
  hidePopup();
}

void TSmartEdit::Button2Click() {
  if (FLayoutEdit == TLayoutEdit::leDate) ButtonCalendarioClick();
  if (FLayoutEdit == TLayoutEdit::leSearch) ButtonBuscarClick();
}

void TSmartEdit::ButtonCalendarioClick() {
  if (SomenteLeitura()) return;
  // Disabled while the calendar is open; closing it enables the button again.
  FButton2->setEnabled(false);
  showPopup();
  // If no calendar came up, the button is enabled at once; otherwise hidePopup enables it when the
  // calendar closes.
  if (!FPopup || !FPopup->isVisible()) FButton2->setEnabled(true);
}

void TSmartEdit::ButtonBuscarClick() {
  hidePopup();
  if (SomenteLeitura()) return;
  FEdit->setFocus();
  // A custom handler, when set, replaces the quick search. From the quick search, a null
  // ValorChave means nothing was chosen.
  if (FOnSearchClick) {
    FOnSearchClick(*this);
    return;
  }
  if (!FBuscaRapida) return;
  FBuscaRapida->FiltroDefault = FFiltroDefault;
  FBuscaRapida->showFormBusca();
  if (!FBuscaRapida->ValorChave.IsNull()) {
    SetKeyValue(FBuscaRapida->ValorChave);
    FLabelMarcaDagua->hide();
  }
}

// ---- Popups

QPoint TSmartEdit::PosicaoPopup(TLayoutEdit pLayout, const QRect& pControle, const QSize& pTamanho,
                                const QRect& pTela) {
  // The popup opens below the control. The calendar is right-aligned with the control unless that
  // passes the screen's left edge: a control at 100 wide 120 with a calendar 250 wide gives -30 on
  // a screen starting at 0, so it stays at 100. The list is left-aligned unless it would pass the
  // right edge: at 1800 wide 100 with a 300 list on a 1920 screen it moves to 1600.
  const int topo = pControle.top() + pControle.height();
  const int direita = pControle.left() + pControle.width();
  int esquerda = pControle.left();
  if (pLayout == TLayoutEdit::leDate) {
    esquerda = direita - pTamanho.width();
    if (esquerda < pTela.left()) esquerda = pControle.left();
  } else if (esquerda + pTamanho.width() > pTela.left() + pTela.width()) {
    esquerda = direita - pTamanho.width();
  }
  return {esquerda, topo};
}

void TSmartEdit::showPopup() {
  if (FLayoutEdit != TLayoutEdit::leDate && FLayoutEdit != TLayoutEdit::leSearch) return;
  // Only one popup exists at a time; an open one is closed first.
  if (FPopup) hidePopup();
  if (FLayoutEdit == TLayoutEdit::leDate) {
    auto* calendario = new TfCalendar(*this);
    calendario->SetWeekNumbers(FWeekNumbers);
    QDate dataInicial = QDate::currentDate();
    int dia, mes, ano;
    // The calendar starts on today's date unless the text is a full, real date.
    if (FEdit->text().size() == 10 && LerData(FEdit->text(), dia, mes, ano))
      dataInicial = QDate(ano, mes, dia);
    calendario->SetDate(dataInicial);
    calendario->adjustSize();
    FPopup = calendario;
  } else {
    auto* lista = new TfListSearch(*this);
    int largura = 50;
    // The list's width is 50 pixels plus each column's Width.
    for (const TColunaBusca& coluna : FColumns) largura += coluna.Width;
    lista->resize(largura, lista->height());
    lista->DSListDataChange();
    FPopup = lista;
  }
  const QRect controle(mapToGlobal(QPoint(0, 0)), size());
  // Without a screen the rectangle is empty.
  const QRect tela = screen() ? screen()->geometry() : QRect();
  FPopup->move(PosicaoPopup(FLayoutEdit, controle, FPopup->size(), tela));
  // Showing without activation keeps the keys in the edit; the calendar then takes the activation
  // explicitly.
  FPopup->setAttribute(Qt::WA_ShowWithoutActivating);
  FPopup->show();
  // The calendar is used where it is; the list leaves the keys to the edit.
  if (auto* calendario = qobject_cast<TfCalendar*>(FPopup)) {
    calendario->activateWindow();
    calendario->calendario->setFocus();
  }
}

void TSmartEdit::hidePopup() {
  if (!FPopup) return;
  // FPopup is cleared before anything else, so calls made while this closes (the popup's own
  // Fechar) find no popup and do not close it twice.
  TfPopup* popup = std::exchange(FPopup, nullptr);
  // Key events still queued for the popup are dropped, so they are not delivered to a popup being
  // closed.
  QCoreApplication::removePostedEvents(popup, QEvent::KeyPress);
  QCoreApplication::removePostedEvents(popup, QEvent::KeyRelease);
  // Closing the window the user was in gives the activation back to the form.
  const bool ativo = popup->isActiveWindow();
  popup->hide();
  // Deletion is deferred because this may run inside one of the popup's own handlers (its Esc
  // shortcut or a double click).
  popup->deleteLater();
  if (ativo) window()->activateWindow();
  enableButton2();
}

void TSmartEdit::enableButton2() { FButton2->setEnabled(true); }

// ---- Values

TDate TSmartEdit::AsDate() const {
  // An empty text gives the default TDate; any other text must be a full, real date or it throws.
  const QString texto = FEdit->text();
  if (texto.isEmpty()) return TDate();
  int dia, mes, ano;
  if (!LerData(texto, dia, mes, ano))
    throw Exception(texto.toStdString() + " Não é uma data válida!");
  return EncodeDate(ano, mes, dia);
}

// Empty text is 0. What is left after SomenteNumero must be read whole as an int32, so an empty or
// out-of-range result throws.
int32_t TSmartEdit::AsInteger() const {
  const std::string texto = FEdit->text().toStdString();
  if (texto.empty()) return 0;
  const std::string digitos = SomenteNumero(texto);
  int32_t valor = 0;
  const char* fim = digitos.data() + digitos.size();
  const auto [ptr, ec] = std::from_chars(digitos.data(), fim, valor);
  if (digitos.empty() || ec != std::errc() || ptr != fim)
    throw Exception(texto + " Não é um inteiro válido");
  return valor;
}

double TSmartEdit::AsDouble() const {
  const std::string texto = FEdit->text().toStdString();
  if (texto.empty()) return 0;
  double valor = 0;
  if (!LerDecimal(SomenteNumeroVirgula(texto), valor))
    throw Exception(texto + " Não é um valor decimal válido");
  return valor;
}

QString TSmartEdit::AsString() const { return FEdit->text(); }

QString TSmartEdit::OperadorString() const {
  switch (FOperadorLogico) {
    case TOperadorLogico::olNenhum: return {};
    case TOperadorLogico::olIgual: return QStringLiteral("=");
    case TOperadorLogico::olDiferente: return QStringLiteral("<>");
    case TOperadorLogico::olMaior: return QStringLiteral(">");
    case TOperadorLogico::olMenor: return QStringLiteral("<");
    case TOperadorLogico::olMaiorIgual: return QStringLiteral(">=");
    case TOperadorLogico::olMenorIgual: return QStringLiteral("<=");
    case TOperadorLogico::olLikeTextLeft: return QStringLiteral("Like%");
    case TOperadorLogico::olLikeTextMiddle: return QStringLiteral("%Like%");
    case TOperadorLogico::olLikeTextHight: return QStringLiteral("%Like");
  }
  // Reached only by a value outside the enumeration, which gives no operator.
  return {};
}

void TSmartEdit::SelectAll() { FEdit->selectAll(); }

void TSmartEdit::SetFocus() {
  setFocus();
  FEdit->setFocus();
}

// ---- Setters with behaviour

void TSmartEdit::SetKeyValue(const Variant& pValor) {
  // FOnAfterSetKeyValue runs first, with the new value, while FKeyValue still holds the old one.
  if (FOnAfterSetKeyValue) FOnAfterSetKeyValue(*this, pValor);
  FKeyValue = pValor;
  if (FLabelDescricao) {
    FLabelDescricao->clear();
    FLabelDescricao->setToolTip(QString());
  }
  {
    // Processing is suspended while the text is written, so FEditChange does not search again or
    // reset the key.
    const TSuspender suspenso(FLigaDesligaTrataText);
    switch (FLayoutEdit) {
      case TLayoutEdit::leDouble:
        // A blank value leaves the decimal text as it is.
        if (!SemBrancos(pValor.AsString()).empty())
          FEdit->setText(
              QString::fromStdString(FormatarComPadrao(ValorDecimal(pValor), FDisplayFormat)));
        break;
      case TLayoutEdit::leDate:
        // Only a date after the zero date is written; otherwise the text is left alone.
        if (pValor.AsDateTime().Value > 0)
          FEdit->setText(QString::fromStdString(FormatDateTime("dd/mm/yyyy", pValor.AsDateTime())));
        break;
      case TLayoutEdit::leSearch:
        // Without a dataset, or with the key -1, the search text is cleared.
        if (!FClientDataSet || EMenosUm(pValor)) {
          FEdit->clear();
          break;
        }
        AplicarChaveBusca(pValor);
        break;
      default: break;
    }
    if (!FEdit->text().isEmpty()) FLabelMarcaDagua->hide();
  }
  // Set after the suspension has put back its old value, so processing is on after every
  // SetKeyValue, even if it was off before.
  FLigaDesligaTrataText = true;
  if (FOnSetKeyValue) FOnSetKeyValue(*this);
}

void TSmartEdit::AplicarChaveBusca(const Variant& pValor) {
  // The label's field is read only when there is a label and a field name, and it is added to the
  // query only when it differs from the list field (ignoring ASCII case).
  const bool comDescricao = FLabelDescricao && !FLabelFieldName.empty();
  std::string campos = FListField + ", " + FKeyField;
  if (comDescricao && !SameTextAscii(FLabelFieldName, FListField)) campos += ", " + FLabelFieldName;
  FClientDataSet->Close();
  FClientDataSet->SetCommandText("Select " + campos + " From " + FTableName + " A Where " +
                                 FKeyField + " = :KEYVALUE" +
                                 (SemBrancos(FFiltroDefault).empty() ? "" : " " + FFiltroDefault));
  FClientDataSet->ClearParams();
  FClientDataSet->SetParam("KEYVALUE", pValor.AsString());
  FClientDataSet->Open();
  // An unknown key leaves the text as it was and the dataset open.
  if (FClientDataSet->IsEmpty()) return;
  FClientDataSet->First();
  FEdit->setText(QString::fromStdString(FClientDataSet->FieldByName(FListField).AsString()));
  if (comDescricao) {
    const QString descricao =
        QString::fromStdString(FClientDataSet->FieldByName(FLabelFieldName).AsString());
    FLabelDescricao->setText(descricao);
    FLabelDescricao->setToolTip(descricao);
  }
  // Closed after reading, and the popup is hidden, so the list does not show rows of the key
  // query.
  FClientDataSet->Close();
  hidePopup();
}

QString TSmartEdit::Text() const { return FEdit->text(); }

void TSmartEdit::SetText(const QString& pValor) {
  // The text first passes through FEditChange in whatever processing state is current; a decimal
  // is then rewritten with the display pattern.
  FEdit->setText(pValor);
  if (FLayoutEdit == TLayoutEdit::leDouble && !pValor.trimmed().isEmpty()) {
    const TSuspender suspenso(FLigaDesligaTrataText);
    FEdit->setText(QString::fromStdString(FormatarComPadrao(AsDouble(), FDisplayFormat)));
  }
}

QString TSmartEdit::Hint() const { return FEdit->property(kHint).toString(); }

void TSmartEdit::SetHint(const QString& pValor) {
  FEdit->setProperty(kHint, pValor);
  AplicarHint();
}

bool TSmartEdit::ShowHint() const { return FEdit->property(kShowHint).toBool(); }

void TSmartEdit::SetShowHint(bool pValor) {
  FEdit->setProperty(kShowHint, pValor);
  AplicarHint();
}

void TSmartEdit::AplicarHint() { FEdit->setToolTip(ShowHint() ? Hint() : QString()); }

void TSmartEdit::SetLayoutEdit(TLayoutEdit pValor) {
  FLayoutEdit = pValor;
  ConfigLayout();
}

void TSmartEdit::SetCharCase(TCharCase pValor) {
  FCharCase = pValor;
  AplicarCharCase();
}

QString TSmartEdit::MarcaDAgua() const { return FLabelMarcaDagua->text(); }
void TSmartEdit::SetMarcaDAgua(const QString& pValor) { FLabelMarcaDagua->setText(pValor); }
QFont TSmartEdit::MarcaDAguaFont() const { return FLabelMarcaDagua->font(); }
void TSmartEdit::SetMarcaDAguaFont(const QFont& pValor) { FLabelMarcaDagua->setFont(pValor); }

// 32767 is QLineEdit's default maximum, shown and set here as 0, meaning no limit.
int TSmartEdit::MaxLength() const { return FEdit->maxLength() == 32767 ? 0 : FEdit->maxLength(); }

void TSmartEdit::SetMaxLength(int pValor) { FEdit->setMaxLength(pValor > 0 ? pValor : 32767); }

QFont TSmartEdit::Font() const { return FEdit->font(); }

void TSmartEdit::SetFont(const QFont& pValor) {
  FEdit->setFont(pValor);
  // The buttons are square at the edit's height, and the control is 2 pixels taller for the
  // 1-pixel margins.
  const int altura = FEdit->sizeHint().height();
  FButtonClear->setFixedSize(altura, altura);
  FButton2->setFixedSize(altura, altura);
  setFixedHeight(altura + 2);
}

bool TSmartEdit::SomenteLeitura() const { return FEdit->isReadOnly(); }

void TSmartEdit::SetSomenteLeitura(bool pValor) {
  FEdit->setReadOnly(pValor);
  // A read-only field is painted near-white and its clear button is disabled.
  Pintar(pValor ? kQuaseBranco : kBranco);
  FButtonClear->setEnabled(!pValor);
}

void TSmartEdit::SetBuscaRapida(TBuscaRapida* pValor) {
  FBuscaRapida = pValor;
  if (!pValor) return;
  // Only settings still empty are taken from the quick search, so values set before this call are
  // kept.
  if (FTableName.empty()) FTableName = pValor->NomeTabela;
  if (FKeyField.empty()) FKeyField = pValor->CampoChave;
  if (FListField.empty()) FListField = pValor->CampoLista;
  if (FFiltroDefault.empty()) FFiltroDefault = pValor->FiltroDefault;
  if (FColumns.empty()) FColumns = pValor->ColunasGrid;
  if (!FClientDataSet) FClientDataSet = pValor->ClientDataSet;
}
