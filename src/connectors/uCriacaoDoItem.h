#pragma once

// The steps of a send around an item the store may have to create, over the hub's record of
// creations (model/uCriacaoNaLoja.h): an id the ERP holds is used; else a recorded id; else,
// held against other runs, a creation asked before and never answered is looked up on the
// store by the item's reference, and only an item the store does not have is created.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "model/uCriacaoNaLoja.h"

class TCriacaoDoItem {
public:
  // The store's id of the item found by its reference, empty when the store has none. Null
  // where the store offers no such lookup: such an item is not created again.
  using TProcura = std::function<std::string(const std::string& pReferencia)>;

  // Raises, before anything is asked of the store, when the item cannot be created safely
  // this run: no hub database, another run creating it, a creation that cannot be looked up.
  TCriacaoDoItem(TCriacoesNaLoja& pCriacoes, const std::string& pCodigo,
                 const std::string& pReferencia, const std::string& pIdNoErp,
                 const TProcura& pProcurar);
  TCriacaoDoItem(const TCriacaoDoItem&) = delete;
  TCriacaoDoItem& operator=(const TCriacaoDoItem&) = delete;

  // Whether the item is to be created (recorded and held until Criado or the end).
  bool Criar() const { return FIdNaLoja.empty(); }
  // The id to update the item with.
  const std::string& IdNaLoja() const { return FIdNaLoja; }
  // The id the ERP lacks, for the acknowledgement to write: recorded, adopted or answered.
  const std::string& IdAGravar() const { return FIdAGravar; }
  // The store made it with this id: committed before anything else is asked, hold released.
  void Criado(const std::string& pId);
  // The store answered that it made nothing: the record goes.
  void Recusado();

private:
  void Adotar(const std::string& pId);

  TCriacoesNaLoja& FCriacoes;
  std::string FCodigo;
  std::string FIdNaLoja;
  std::string FIdAGravar;
  std::optional<TReservaDeCriacao> FReserva;
};

// A store's group and subgroup records, each read when first needed and kept for the
// connector's run. No store offers a lookup of a category by a key of its own (by its id only,
// or the whole tree, where names repeat), so a category asked and never answered is not asked
// again: it waits for the store's id to be entered in the ERP.
class TCategoriasNaLoja {
public:
  TCategoriasNaLoja(TDBConnection& pConnLoja, int pLoja) : FConnLoja(pConnLoja), FLoja(pLoja) {}

  TCriacoesNaLoja& De(TTipoCriacao pTipo);
  static std::string Chave(int32_t pGruCod) { return std::to_string(pGruCod); }
  static std::string Chave(int32_t pGruCod, int32_t pSubCod) {
    return std::to_string(pGruCod) + "_" + std::to_string(pSubCod);
  }
  // The store took the category under the ERP's id: a record an earlier run left of it (an
  // id entered by hand, a removal lost) goes; this run's stays until its id is written.
  void Servida(TTipoCriacao pTipo, const std::string& pChave) noexcept;
  // The ERP holds the id now: the record goes. Neither raises.
  void Gravada(TTipoCriacao pTipo, const std::string& pChave) noexcept;

  // An id the ERP can keep for a category: its columns are integers, and 0 means none.
  static std::optional<int32_t> IdValido(std::optional<int64_t> pId);
  // The id a creation recorded (TCriacaoDoItem::Criar() false); raises when it is none.
  static int32_t IdRegistrado(const TCriacaoDoItem& pCriacao);

  // A category this run could not create (its line logged): the sends that need it do not
  // ask again until the next run.
  void Adiar(TTipoCriacao pTipo, const std::string& pChave);
  bool Adiada(TTipoCriacao pTipo, const std::string& pChave) const;

private:
  TDBConnection& FConnLoja;
  int FLoja;
  std::optional<TCriacoesNaLoja> FGrupos, FSubGrupos;
  std::set<std::pair<TTipoCriacao, std::string>> FAdiadas;
};
