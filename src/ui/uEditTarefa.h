#pragma once

#include <QDialog>
#include <QString>
#include <array>

#include "common/uDateTime.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class IMensagens;
class TTarefa;

// The task editor: a new, copied or loaded task on the screen, saved by "OK" and left as
// it is in the database by "Cancelar". The task belongs to the caller; a failed save may
// leave it holding what the screen held.
class TfEditTarefa final : public QDialog {
  Q_OBJECT

public:
  // Fills the store and operation lists on the task's integration connection, then shows
  // the task. A list that cannot be read raises.
  TfEditTarefa(TTarefa& pTarefa, IMensagens& pMensagens, QWidget* pParent = nullptr);

  // Copies pTarefa into the controls; "Todo Dia" starts unchecked.
  void setData(const TTarefa& pTarefa);
  // Copies the controls into the edited task and returns it. Raises on a next run that
  // is not a time of day and, through the task's setter, on minutes outside 0 to 59; the
  // values before the failing one are already copied.
  TTarefa& getData();

  QLineEdit* edCodigo;
  QCheckBox* cbAtiva;
  QComboBox* cbLog;
  QComboBox* cbOperacao;
  QComboBox* cbLoja;
  QLineEdit* edHora;
  QLineEdit* edIntervaloHH;
  QLineEdit* edIntervaloMM;
  QCheckBox* cbDomingo;
  QCheckBox* cbSegunda;
  QCheckBox* cbterca;
  QCheckBox* cbQuarta;
  QCheckBox* cbQuinta;
  QCheckBox* cbSexta;
  QCheckBox* cbSabado;
  QCheckBox* cbTododia;
  QPushButton* BitBtn1;  // OK
  QPushButton* BitBtn2;  // Cancelar

private:
  void CriarControles();
  void FormCreate();
  std::array<QCheckBox*, 7> Dias() const;

  void BitBtn1Click();
  // The steps of "OK" up to the save; a failure carries the text of its box.
  void Gravar();
  bool IntervaloValido() const;
  void cbDomingoClick(bool pMarcado);
  void cbTododiaClick(bool pMarcado);
  void edIntervaloMMChange();

  TTarefa& FTarefa;
  IMensagens& FMensagens;
  bool FAjustandoMinutos = false;  // the minutes rule rewrites the box it watches
  // The next-run box as setData filled it, and the time it showed.
  QString FHoraMostrada;
  TTime FHoraAberta;
};
