#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "common/uVariant.h"

class IMensagens;
class TClientDataSet;

// One column of the search window: the field, its title and width in pixels.
struct TColunaBusca {
  std::string FieldName;
  QString Title;
  int Width = 120;
};

enum class TCharCase { Normal, UpperCase, LowerCase };

// Looks rows of one table up through the client dataset of the form that uses it, and
// opens the search window in which the user filters, sorts and picks a row. The table,
// its columns and FiltroDefault are the form's configuration and go into the statements
// as they are; every value a user types or a caller passes is bound. The dataset is left
// closed after every method.
class TBuscaRapida : public QObject {
  Q_OBJECT

public:
  explicit TBuscaRapida(QObject* pOwner = nullptr);

  std::string NomeTabela, CampoChave, CampoLista;
  TClientDataSet* ClientDataSet = nullptr;  // the using form's, not owned
  Variant ValorChave, ValorLista;           // of the row last found or chosen; null for none
  QString MascaraChave;                     // kept for the form; not acted on
  std::string FiltroDefault;                // SQL appended to every statement ("and ...")
  std::vector<TColunaBusca> ColunasGrid;    // empty: the key and the shown column
  int FormHeight = 410, FormWidth = 600;
  TCharCase CharCase = TCharCase::Normal;
  std::string CampoDefaultParaPesquisa;  // the column searched first; CampoLista when empty
  bool Cache = false;                    // remember the last search between openings
  std::function<void(TBuscaRapida&)> onAfterOpen;
  IMensagens* Mensagens = nullptr;  // the boxes of the search window; Qt's when null

  // Opens the search window; the row chosen there becomes ValorChave and ValorLista.
  void showFormBusca();
  // Whether a row has the key pValor; sets ValorChave and ValorLista from it (null when
  // none). An empty value finds nothing and runs no statement.
  bool ExisteValorChave(const std::string& pValor);
  // As ExisteValorChave, for any value: the shown value of the row found, or null.
  Variant ExisteValorLista(const Variant& pValor);
  void Limpar();
  int QuantasOpcoesExistem();
  Variant ValorChavePrimeiraOpcao();

  // The columns the window shows: ColunasGrid, or the key and the shown column.
  std::vector<TColunaBusca> Colunas() const;
  std::string CampoPesquisaInicial() const {
    return CampoDefaultParaPesquisa.empty() ? CampoLista : CampoDefaultParaPesquisa;
  }
  IMensagens& Caixas() const;

  // The last search, kept while Cache is on.
  std::string FUltimaPesquisa;
  Variant FUltimoValorChave;
  bool FCached = false;

private:
  TClientDataSet& Dados() const;
  // The key row's statement, pValor bound.
  void LerChave(const std::string& pValor);
};
