#include "connectors/uCriacaoDoItem.h"

#include <limits>

#include "common/uException.h"
#include "common/uFuncoesUteis.h"

TCriacaoDoItem::TCriacaoDoItem(TCriacoesNaLoja& pCriacoes, const std::string& pCodigo,
                               const std::string& pReferencia, const std::string& pIdNoErp,
                               const TProcura& pProcurar)
    : FCriacoes(pCriacoes), FCodigo(pCodigo) {
  // 1. The ERP's id: a record left of the item has served (or a person entered the id).
  if (!pIdNoErp.empty()) {
    FIdNaLoja = pIdNoErp;
    // An id this send answered is the ERP's only once its acknowledgement commits.
    FCriacoes.ApagarSeAnterior(FCodigo);
    return;
  }
  // 2. A recorded id, which the ERP did not take yet.
  if (const TCriacoesNaLoja::TRegistro* r = FCriacoes.Lido(FCodigo); r && !r->IdNaLoja.empty()) {
    Adotar(r->IdNaLoja);
    return;
  }
  // 3. Held, the record as it is now: another run may have created it meanwhile.
  if (!FCriacoes.TemBanco()) FCriacoes.Ler(FCodigo);  // raises why nothing is created
  FReserva.emplace(*FCriacoes.Base(), FCriacoes.Item(FCodigo));
  const std::optional<TCriacoesNaLoja::TRegistro> r = FCriacoes.Ler(FCodigo);
  if (r && !r->IdNaLoja.empty()) {
    Adotar(r->IdNaLoja);
    FReserva.reset();
    return;
  }
  if (r) {
    // 4. Asked before, never answered: the store may have made it.
    const std::string referencia = r->Referencia.empty() ? pReferencia : r->Referencia;
    if (!pProcurar)
      throw Exception("A criação deste item na loja (referência [" + referencia +
                      "]) foi pedida sem que a resposta chegasse, e a loja não permite procurá-lo "
                      "pela referência: ele não é criado outra vez. Informe no ERP o id que a "
                      "loja deu a ele; a próxima execução o adota");
    if (const std::string achado = pProcurar(referencia); !achado.empty()) {
      FCriacoes.Responder(FCodigo, achado);
      Adotar(achado);
      FReserva.reset();
    }
    return;  // the store has none: created, under the same record
  }
  // 5. A new creation, committed before it is asked.
  FCriacoes.Iniciar(FCodigo, pReferencia);
}

void TCriacaoDoItem::Adotar(const std::string& pId) {
  FIdNaLoja = pId;
  FIdAGravar = pId;
}

void TCriacaoDoItem::Criado(const std::string& pId) {
  Adotar(pId);
  try {
    FCriacoes.Responder(FCodigo, pId);
  } catch (const std::exception&) {
    // the acknowledgement still writes the id to the ERP; until then the record says the
    // creation is under way, and the next run looks the item up
  }
  FReserva.reset();
}

void TCriacaoDoItem::Recusado() {
  try {
    FCriacoes.Apagar(FCodigo);
  } catch (const std::exception&) {
    // the next run looks the item up and creates it when the store has none
  }
  FReserva.reset();
}

TCriacoesNaLoja& TCategoriasNaLoja::De(TTipoCriacao pTipo) {
  std::optional<TCriacoesNaLoja>& c = pTipo == TTipoCriacao::Grupo ? FGrupos : FSubGrupos;
  if (!c) c.emplace(&FConnLoja, FLoja, pTipo);
  return *c;
}

void TCategoriasNaLoja::Servida(TTipoCriacao pTipo, const std::string& pChave) noexcept {
  try {
    De(pTipo).ApagarSeAnterior(pChave);
  } catch (const std::exception&) {
    // read again by a later send
  }
}

void TCategoriasNaLoja::Gravada(TTipoCriacao pTipo, const std::string& pChave) noexcept {
  try {
    TCriacoesNaLoja& c = De(pTipo);
    if (c.Lido(pChave)) c.Apagar(pChave);
  } catch (const std::exception&) {
    // a later send of the category removes it
  }
}

std::optional<int32_t> TCategoriasNaLoja::IdValido(std::optional<int64_t> pId) {
  if (!pId || *pId <= 0 || *pId > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(*pId);
}

int32_t TCategoriasNaLoja::IdRegistrado(const TCriacaoDoItem& pCriacao) {
  const std::optional<int32_t> id = InteiroSemBrancos(pCriacao.IdNaLoja());
  if (!id || *id <= 0)
    throw Exception("Id da categoria inválido no registro de criações: " + pCriacao.IdNaLoja());
  return *id;
}

void TCategoriasNaLoja::Adiar(TTipoCriacao pTipo, const std::string& pChave) {
  FAdiadas.insert({pTipo, pChave});
}

bool TCategoriasNaLoja::Adiada(TTipoCriacao pTipo, const std::string& pChave) const {
  return FAdiadas.contains({pTipo, pChave});
}
