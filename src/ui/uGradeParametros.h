#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/uVariant.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;
class IMensagens;
class TClientDataSet;
class TDBConnection;

// What a secret value shows in place of itself: one length for every secret.
inline constexpr const char* MASCARA_PARAMETRO = "********";

// The parameter rows of one store or operation: the name (read-only) and the value, edited
// in memory until the editor saves. A secret value (NomeDeSegredo of its name) never leaves
// the model: it shows the mask, edits start empty, and only a new, non-empty value replaces
// it.
class TModeloParametros final : public QAbstractTableModel {
  Q_OBJECT

public:
  enum TColuna { ColNome = 0, ColValor = 1 };
  struct TLinha {
    int64_t ParId = 0;
    std::string Nome, Valor, Explicacao;
    std::optional<std::string> Novo;  // the value typed, when it differs
    bool Excluida = false;
    bool Segredo = false;
  };

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& pPai = {}) const override;
  int columnCount(const QModelIndex& pPai = {}) const override;
  QVariant data(const QModelIndex& pIndice, int pPapel) const override;
  QVariant headerData(int pSecao, Qt::Orientation pOrientacao, int pPapel) const override;
  Qt::ItemFlags flags(const QModelIndex& pIndice) const override;
  bool setData(const QModelIndex& pIndice, const QVariant& pValor, int pPapel) override;

  void Carregar(std::vector<TLinha> pLinhas);
  // The row shown at pLinha (deleted rows are not shown).
  const TLinha& Linha(int pLinha) const;
  // Sets what the user typed as the row's value (for a secret, empty keeps it).
  void Digitar(int pLinha, const std::string& pValor);
  void Excluir(int pLinha);
  const std::vector<TLinha>& Todas() const { return FLinhas; }

private:
  std::vector<size_t> FVisiveis;  // the rows not deleted, in order
  std::vector<TLinha> FLinhas;
};

// What the store and operation parameter editors share: the pick list, the grid over the
// chosen id's rows, the explanation of the current row, and "OK" that saves every change
// in one transaction of the integration connection.
class TfGradeParametros : public QDialog {
  Q_OBJECT

public:
  struct TConfig {
    QString Titulo, RotuloLista;
    std::string ListaSQL;   // the pick list: id first, then the text shown
    std::string TabelaSQL;  // PARAMETROS_LOJAS or PARAMETROS_OPERACAO
    std::string ColunaId;   // IDLOJA or IDOPERACAO
    std::string ColunaExplicacao;
    bool PermiteExcluir = false;
  };

  TfGradeParametros(TDBConnection& pConn, IMensagens& pMensagens, TConfig pConfig,
                    QWidget* pPai = nullptr);
  ~TfGradeParametros() override;

  // Loads the rows of the list entry at pIndice, dropping unsaved changes.
  void Escolher(int pIndice);
  bool Carregado() const { return FCarregado; }
  void btnOKClick();
  void btnCancelarClick();

  QComboBox* cbLista;
  QTableView* DBGrid1;
  QPlainTextEdit* mmExplicacao;
  QPushButton* btnOK;
  QPushButton* btnCancelar;
  TModeloParametros* Modelo() const { return FModelo; }

protected:
  bool eventFilter(QObject* pObjeto, QEvent* pEvento) override;
  // Where the subclass puts the grid and the explanation.
  QVBoxLayout* FCorpo;
  QLabel* FRotuloExplicacao;
  IMensagens& FMensagens;

private:
  void MostrarExplicacao();
  // Refuses, naming each, the values longer than the value column holds.
  void VerificarTamanhos() const;

  TDBConnection& FConn;
  TConfig FConfig;
  TModeloParametros* FModelo;
  std::unique_ptr<TClientDataSet> FCds;
  bool FCarregado = false;
};
