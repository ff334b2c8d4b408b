#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "common/uVariant.h"
#include "ui/uBuscaRapida.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QToolButton;
class IMensagens;
class TClientDataSet;
class TfPopup;
class TSmartEdit;

enum class TLayoutEdit { leText, leInteger, lePassword, leDate, leDouble, leSearch };

enum class TOperadorLogico {
  olNenhum,
  olIgual,
  olDiferente,
  olMaior,
  olMenor,
  olMaiorIgual,
  olMenorIgual,
  olLikeTextLeft,
  olLikeTextMiddle,
  olLikeTextHight
};

using TNotifyEvent = std::function<void(TSmartEdit&)>;
using TKeyEvent = std::function<void(TSmartEdit&, const QKeyEvent&)>;
// Raised with the new key value before it is applied.
using TAfterSetKeyValue = std::function<void(TSmartEdit&, const Variant&)>;

// The system's own edit box: by its layout a text, whole-number, password, date, decimal
// or search field, with a watermark, a clear button and a second button (calendar, search,
// show password). Typed or pasted text is reshaped (date, decimal) or searched as it
// changes; an error found then never leaves the event handler: it goes to the "ERRO" box.
// Dates are "DD/MM/YYYY" and decimals use ',' whatever the locale. The dataset, the
// quick-search component and the description label belong to the form and must outlive
// the control. Anchors, TabOrder, TabStop and Visible are Qt's own.
class TSmartEdit final : public QWidget {
  Q_OBJECT

public:
  explicit TSmartEdit(QWidget* pOwner = nullptr);
  ~TSmartEdit() override;

  // Raise Exception with the text and the reason when the text is no such value; an empty
  // text gives 0.
  TDate AsDate() const;
  int32_t AsInteger() const;
  double AsDouble() const;
  QString AsString() const;
  QString OperadorString() const;

  // As the clear button: key -1, no text, no popup (nothing while read-only).
  void Clear();
  void SelectAll();
  void SetFocus();
  void showPopup();
  void hidePopup();
  void enableButton2();

  QString Text() const;
  void SetText(const QString& pValor);
  QString Hint() const;
  void SetHint(const QString& pValor);
  bool ShowHint() const;
  void SetShowHint(bool pValor);
  TLayoutEdit LayoutEdit() const { return FLayoutEdit; }
  void SetLayoutEdit(TLayoutEdit pValor);
  TCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TCharCase pValor);
  QString MarcaDAgua() const;
  void SetMarcaDAgua(const QString& pValor);
  QFont MarcaDAguaFont() const;
  void SetMarcaDAguaFont(const QFont& pValor);
  int MaxLength() const;
  void SetMaxLength(int pValor);
  QFont Font() const;
  void SetFont(const QFont& pValor);
  bool WeekNumbers() const { return FWeekNumbers; }
  void SetWeekNumbers(bool pValor) { FWeekNumbers = pValor; }
  // A number pattern such as "#,##0.00": ',' groups thousands, each '0' after '.' is a
  // decimal always written, each '#' one written when not zero.
  const std::string& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const std::string& pValor) { FDisplayFormat = pValor; }
  int DecimalPlaces() const { return FDecimalPlaces; }
  void SetDecimalPlaces(int pValor) { FDecimalPlaces = pValor; }
  TBuscaRapida* BuscaRapida() const { return FBuscaRapida; }
  // Takes the component's table, columns, filter and dataset where the control has none.
  void SetBuscaRapida(TBuscaRapida* pValor);
  const Variant& KeyValue() const { return FKeyValue; }
  void SetKeyValue(const Variant& pValor);
  const std::string& KeyField() const { return FKeyField; }
  void SetKeyField(const std::string& pValor) { FKeyField = pValor; }
  const std::string& ListField() const { return FListField; }
  void SetListField(const std::string& pValor) { FListField = pValor; }
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& pValor) { FTableName = pValor; }
  const std::vector<TColunaBusca>& Columns() const { return FColumns; }
  void SetColumns(std::vector<TColunaBusca> pValor) { FColumns = std::move(pValor); }
  TClientDataSet* ClientDataSet() const { return FClientDataSet; }
  void SetClientDataSet(TClientDataSet* pValor) { FClientDataSet = pValor; }
  int QTDCharFind() const { return FQTDCharFind; }
  void SetQTDCharFind(int pValor) { FQTDCharFind = pValor; }
  // SQL text appended to the search statements ("and A.COLUMN = ..."); the table is "A".
  const std::string& FiltroDefault() const { return FFiltroDefault; }
  void SetFiltroDefault(const std::string& pValor) { FFiltroDefault = pValor; }
  bool CheckOnExit() const { return FCheckOnExit; }
  void SetCheckOnExit(bool pValor) { FCheckOnExit = pValor; }
  bool SomenteLeitura() const;
  void SetSomenteLeitura(bool pValor);
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool pValor) { setEnabled(pValor); }
  QLabel* LabelDescricao() const { return FLabelDescricao; }
  void SetLabelDescricao(QLabel* pValor) { FLabelDescricao = pValor; }
  const std::string& LabelFieldName() const { return FLabelFieldName; }
  void SetLabelFieldName(const std::string& pValor) { FLabelFieldName = pValor; }
  TOperadorLogico OperadorLogico() const { return FOperadorLogico; }
  void SetOperadorLogico(TOperadorLogico pValor) { FOperadorLogico = pValor; }
  const std::string& FieldFilter() const { return FFieldFilter; }
  void SetFieldFilter(const std::string& pValor) { FFieldFilter = pValor; }

  TNotifyEvent& OnSearchClick() { return FOnSearchClick; }
  TNotifyEvent& OnSetKeyValue() { return FOnSetKeyValue; }
  TAfterSetKeyValue& OnAfterSetKeyValue() { return FOnAfterSetKeyValue; }
  TNotifyEvent& OnEnter() { return FonEnter; }
  TNotifyEvent& OnChange() { return FOnChange; }
  TNotifyEvent& OnExit() { return FOnExit; }
  TKeyEvent& OnKeyUp() { return FOnKeyUp; }
  TKeyEvent& OnKeyDown() { return FOnKeyDown; }

  // The boxes for the errors met while typing or clicking; Qt's when none is set.
  void SetMensagens(IMensagens* pValor) { FMensagens = pValor; }
  IMensagens& Caixas() const;

  QLineEdit* Edit() const { return FEdit; }
  QLabel* LabelMarcaDagua() const { return FLabelMarcaDagua; }
  QToolButton* ButtonClear() const { return FButtonClear; }
  QToolButton* Button2() const { return FButton2; }
  TfPopup* Popup() const { return FPopup; }

  // What typing leaves in the date and decimal layouts.
  static QString FormaData(const QString& pTexto);
  static QString FormaDecimal(const QString& pTexto, int pDecimalPlaces);
  // The top-left corner of a popup of pTamanho for a control at pControle (both on the
  // screen pTela): below the control, the calendar right-aligned with it unless that
  // leaves the screen on the left, the list left-aligned unless that passes its right.
  static QPoint PosicaoPopup(TLayoutEdit pLayout, const QRect& pControle, const QSize& pTamanho,
                             const QRect& pTela);

protected:
  bool eventFilter(QObject* pObjeto, QEvent* pEvento) override;
  void paintEvent(QPaintEvent* pEvento) override;
  void changeEvent(QEvent* pEvento) override;

private:
  void ConfigLayout();
  void Pintar(const QColor& pCor);
  void AplicarHint();
  void FEditChange();
  void AplicarCharCase();
  // Replaces the edit's text without raising its change event.
  void Reescrever(const QString& pTexto);
  void FormatarDecimal();
  void BuscaAoDigitar();
  void AplicarChaveBusca(const Variant& pValor);
  void ProcurarNaLista(const QString& pTexto);
  void TeclaBusca(int pTecla);
  void FEditExit();
  void FEditEnter();
  void Button2Click();
  void ButtonCalendarioClick();
  void ButtonBuscarClick();
  void MostrarBotaoLimpar();
  void PosicionarMarcaDagua();
  // The list popup's grid and status follow the dataset.
  void AvisarLista();
  // Runs pAcao; an error goes to the "ERRO" box instead of leaving the event handler.
  void Protegido(const std::function<void()>& pAcao);

  bool FLigaDesligaTrataText = false;
  QLineEdit* FEdit;
  QLabel* FLabelMarcaDagua;
  TLayoutEdit FLayoutEdit = TLayoutEdit::leText;
  TfPopup* FPopup = nullptr;
  QToolButton* FButtonClear;
  QToolButton* FButton2;
  bool FWeekNumbers = false;
  std::string FDisplayFormat;
  int FDecimalPlaces = 2;
  TBuscaRapida* FBuscaRapida = nullptr;
  TNotifyEvent FOnSearchClick;
  Variant FKeyValue = -1;
  std::string FKeyField, FListField, FTableName;
  std::vector<TColunaBusca> FColumns;
  TClientDataSet* FClientDataSet = nullptr;
  int FQTDCharFind = 1;
  bool FCheckOnExit = false;
  std::string FFiltroDefault;
  TNotifyEvent FOnSetKeyValue;
  TAfterSetKeyValue FOnAfterSetKeyValue;
  TNotifyEvent FonEnter, FOnChange, FOnExit;
  QLabel* FLabelDescricao = nullptr;
  std::string FLabelFieldName;
  TOperadorLogico FOperadorLogico = TOperadorLogico::olNenhum;
  std::string FFieldFilter;
  TKeyEvent FOnKeyUp, FOnKeyDown;

  TCharCase FCharCase = TCharCase::Normal;
  IMensagens* FMensagens = nullptr;
  bool FDentro = false;  // the focus is in the field, or was when its window lost activation
};
