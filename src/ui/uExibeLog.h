#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QRegularExpression>
#include <QString>
#include <memory>
#include <vector>

#include "common/uDateTime.h"
#include "ui/uMensagens.h"

class ICommand;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimeEdit;
class TDBConnection;
class TSmartEdit;

// The grid's rows: every column of the log but the attached text, read when needed.
class TModeloLog final : public QAbstractTableModel {
  Q_OBJECT

public:
  enum TColuna { ColOK, ColData, ColHora, ColMensagem, NumColunas };
  // The resource of the 16 by 16 icon of a row's OK cell.
  static constexpr int PapelIcone = Qt::UserRole + 1;

  struct TLinha {
    int64_t IDLog = 0;
    QString OK;
    TDate Data;
    TTime Hora;
    QString Mensagem;
  };

  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& pPai = {}) const override;
  int columnCount(const QModelIndex& pPai = {}) const override;
  QVariant data(const QModelIndex& pIndice, int pPapel) const override;
  QVariant headerData(int pSecao, Qt::Orientation pOrientacao, int pPapel) const override;

  void Carregar(std::vector<TLinha> pLinhas);
  const TLinha& Linha(int pLinha) const { return FLinhas.at(static_cast<size_t>(pLinha)); }

private:
  std::vector<TLinha> FLinhas;
};

// One task's log: the newest entries, a search by result, dates, times and text, and the
// attached text of an entry saved to a file.
class TfExibeLog final : public QDialog {
  Q_OBJECT

public:
  // pSalvar null: the platform's save dialog.
  TfExibeLog(TDBConnection& pConn, int pIDTarefa, IMensagens& pMensagens,
             ISalvarArquivo* pSalvar = nullptr, QWidget* pPai = nullptr);
  ~TfExibeLog() override;

  int IDTarefa() const { return FIdTarefa; }
  TModeloLog* Modelo() const { return FModelo; }
  // The resource of the 48 by 48 picture shown for the current entry.
  QString ImagemAtual() const { return FImagemAtual; }

  void btnBuscarClick();
  void btnArquivoClick();

  QTableView* DBGrid1;
  QPlainTextEdit* mmMensagem;
  QLineEdit* edData;
  QLineEdit* edHora;
  QPushButton* btnArquivo;
  QLabel* imgStatus;
  QCheckBox* cbOK;
  TSmartEdit* edDataInicio;
  TSmartEdit* edDataFim;
  QTimeEdit* edHoraInicio;
  QTimeEdit* edHoraFim;
  QLineEdit* edMensagem;
  QPushButton* btnBuscar;

private:
  // pMaisNovasPrimeiro: sorts the rows by date and time, newest first.
  // pMensagem, when given, keeps only the messages it finds (their runs of blanks as one).
  void Abrir(ICommand& pComando, bool pMaisNovasPrimeiro = false,
             const QRegularExpression* pMensagem = nullptr);
  void Buscar();
  void cdsGridAfterScroll();
  const TModeloLog::TLinha* LinhaAtual() const;

  TDBConnection& FConn;
  int FIdTarefa;
  IMensagens& FMensagens;
  std::unique_ptr<ISalvarArquivo> FSalvarPadrao;
  ISalvarArquivo& FSalvar;
  TModeloLog* FModelo;
  QString FImagemAtual;
  int FTamanhoMensagem = 0;  // characters of the MENSAGEM column, as the database gives it
};
