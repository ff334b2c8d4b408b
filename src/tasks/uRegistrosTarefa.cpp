/*
 * Builds the two process-wide tables that turn a task's operation id and store id into objects.
 * Each entry pairs a class name with a lambda that receives both database connections and
 * constructs its class with the ones that class takes. TTarefa::CreateOperacao and
 * CreateLojaVirtual look an id up with Buscar, get a copy of the entry, and call its builder. An
 * id with no entry yields no object. The tables are function-local statics, so they are built on
 * first use, and every later caller, a test's Substituir included, works on the same object.
 */
#include "tasks/uRegistrosTarefa.h"

#include "connectors/magento/uLvMagento.h"
#include "connectors/magento/uLvMagento19.h"
#include "connectors/magento/uLvMagento20.h"
#include "connectors/magento/uLvMagentoRest24.h"
#include "connectors/other/uLvDravent.h"
#include "connectors/other/uLvLocaWebFTP.h"
#include "connectors/other/uLvMarvek.h"
#include "connectors/other/uLvOlmira.h"
#include "connectors/other/uLvPluggTo.h"
#include "connectors/other/uLvQuillon.h"
#include "connectors/other/uLvSelvane.h"
#include "connectors/other/uLvTessaro.h"
#include "connectors/other/uLvWebstore.h"
#include "connectors/own/uLvREDAD2I.h"
#include "connectors/own/uLvVORNSmart.h"
#include "connectors/rakuten/uLvRakuten.h"
#include "connectors/tray/uLvTrayAPI.h"
#include "connectors/tray/uLvTrayWebService.h"
#include "data/uDMConexao.h"
#include "operations/uOpConfereNotas.h"
#include "operations/uOpContaReceberPorCliente.h"
#include "operations/uOpEnviaArquivoFTP.h"
#include "operations/uOpEnviaCarteira.h"
#include "operations/uOpEnviaChaveNFe.h"
#include "operations/uOpEnviaClientes.h"
#include "operations/uOpEnviaCondicaoPgto.h"
#include "operations/uOpEnviaDupRec.h"
#include "operations/uOpEnviaEstoque.h"
#include "operations/uOpEnviaFabricantes.h"
#include "operations/uOpEnviaGrupos.h"
#include "operations/uOpEnviaImagens.h"
#include "operations/uOpEnviaNotas.h"
#include "operations/uOpEnviaPedSTLog.h"
#include "operations/uOpEnviaPedido.h"
#include "operations/uOpEnviaProduto.h"
#include "operations/uOpEnviaSituacao.h"
#include "operations/uOpEnviaSubGrupos.h"
#include "operations/uOpEnviaUsuario.h"
#include "operations/uOpEnviaVendedor.h"
#include "operations/uOpRecebeInventario.h"
#include "operations/uOpRecebePedido.h"

// Operation builders receive the ERP connection first and the store-side one second, the order
// TCriaOperacao fixes; both are TDBConnection&, so swapping them in a lambda would still compile
// and give a class the wrong database.
TRegistroOperacoes& RegistroOperacoes() {
  // The builders are filled in as the operations become available.
  static TRegistroOperacoes registro{
      {0,
       {"TOpEnviaProdutos",
        [](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
          // Ids 0 and 9 build the same class with the same arguments, so a task with either id
          // runs the same product send.
          return std::make_shared<TOpEnviaProdutos>(pVORN, pLoja);
        }}},
      {1,
       {"TOpEnviaEstoque",
        [](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
          // Despachar sends this class's list with the ESTOQUE marker set in the ERP for the
          // duration of the send.
          return std::make_shared<TOpEnviaEstoque>(pVORN, pLoja);
        }}},
      {2,
       {"TOpRecebePedido",
        [](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
          // Not a list send: Despachar asks the connector for its orders and passes them to this
          // operation's Receber.
          return std::make_shared<TOpRecebePedido>(pVORN, pLoja);
        }}},
      {3,
       {"TOpEnviaUsuario",
        [](TDBConnection& pVORN, TDBConnection&) -> IOperacaoPtr {
          // Only the ERP connection is passed; the second parameter is left unnamed, as it is for
          // ids 5, 6, 8, 12, 15 and 16.
          return std::make_shared<TOpEnviaUsuario>(pVORN);
        }}},
      {4,
       {"TOPEnviaImagens",
        [](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
          // Despachar calls this operation's ConcluirEnvio only after the connector's picture call
          // has returned.
          return std::make_shared<TOPEnviaImagens>(pVORN, pLoja);
        }}},
      {5,
       {"TOPEnviaGrupos",
        [](TDBConnection& pVORN, TDBConnection&) -> IOperacaoPtr {
          return std::make_shared<TOPEnviaGrupos>(pVORN);
        }}},
      {6,
       {"TOPEnviaSubGrupos",
        [](TDBConnection& pVORN, TDBConnection&) -> IOperacaoPtr {
          return std::make_shared<TOPEnviaSubGrupos>(pVORN);
        }}},
      {7,
       {"TOpEnviaArquivoFTP",
        [](TDBConnection&, TDBConnection& pLoja) -> IOperacaoPtr {
          // The reverse case: only the store-side connection is passed, and Despachar runs this
          // operation without calling any connector method.
          return std::make_shared<TOpEnviaArquivoFTP>(pLoja);
        }}},
      {8,
       {"TOpEnviaFabricnates",
        [](TDBConnection& pVORN, TDBConnection&) -> IOperacaoPtr {
          return std::make_shared<TOpEnviaFabricnates>(pVORN);
        }}},
      {9,
       {"TOpEnviaProdutos",
        [](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
          // Same builder as id 0.
          return std::make_shared<TOpEnviaProdutos>(pVORN, pLoja);
        }}},
      {10,
       {"TOpEnivaClientes",
        [](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
          return std::make_shared<TOpEnivaClientes>(pVORN, pLoja);
        }}},
      {11,
       {"TOpEnviaPedido",
        [](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
          return std::make_shared<TOpEnviaPedido>(pVORN, pLoja);
        }}},
      {12,
       {"TOpEnviaCarteira",
        [](TDBConnection& pVORN, TDBConnection&) -> IOperacaoPtr {
          return std::make_shared<TOpEnviaCarteira>(pVORN);
        }}},
      {13,
       {"TOpEnviaCondicaoPgto",
        [](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
          return std::make_shared<TOpEnviaCondicaoPgto>(pVORN, pLoja);
        }}},
      {14,
       {"TOpEnviaVendedor",
        [](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
          return std::make_shared<TOpEnviaVendedor>(pVORN, pLoja);
        }}},
      {15,
       {"TOpEnviaSituacao",
        [](TDBConnection& pVORN, TDBConnection&) -> IOperacaoPtr {
          return std::make_shared<TOpEnviaSituacao>(pVORN);
        }}},
      {16,
       {"TOpEnviaPedSTLog",
        [](TDBConnection& pVORN, TDBConnection&) -> IOperacaoPtr {
          return std::make_shared<TOpEnviaPedSTLog>(pVORN);
        }}},
      {17,
       {"TOpEnviaNotas",
        [](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
          // The fiscal-document database is optional: without it no XML is read.
          return std::make_shared<TOpEnviaNotas>(
              pVORN, pLoja, DMConexao ? DMConexao->ConnectionTarvo() : nullptr);
        }}},
      {18,
       {"TOpEnviaDupRec",
        [](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
          // Both connections are passed, and the list goes to the connector's accounts-receivable
          // method.
          return std::make_shared<TOpEnviaDupRec>(pVORN, pLoja);
        }}},
      {19,
       {"TOpContaReceberPorCliente",
        [](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
          // Despachar wraps this send with the DUPREC_CLICOD marker, as it does ESTOQUE for id 1.
          return std::make_shared<TOpContaReceberPorCliente>(pVORN, pLoja);
        }}},
      {20,
       {"TOpConfereNotas",
        [](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
          // Listed like the other sends: Despachar passes its GetNotas list to the connector's
          // checking method.
          return std::make_shared<TOpConfereNotas>(pVORN, pLoja);
        }}},
      {21,
       {"TOpEnviaChaveNFe",
        [](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
          return std::make_shared<TOpEnviaChaveNFe>(pVORN, pLoja);
        }}},
      {22,
       {"TOpRecebeInventario",
        [](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
          // Received like id 2: Despachar asks the connector for its inventories and passes them
          // to Receber.
          return std::make_shared<TOpRecebeInventario>(pVORN, pLoja);
        }}},
  };
  // The same object on every call, alive until the program exits, so references callers keep stay
  // valid.
  return registro;
}

// Store builders receive the store-side connection first and the ERP second, the opposite of the
// operation builders. Ids start at 1, so an IDLoja of 0, which Valida accepts, or any unlisted id
// finds no entry. CreateLojaVirtual then returns no connector, and Despachar throws once a send
// needs one.
TRegistroLojasVirtuais& RegistroLojasVirtuais() {
  // The builders are filled in as the connectors become available.
  static TRegistroLojasVirtuais registro{
      {1,
       {"TLvTessaro",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          // Every store entry passes both connections in the order it receives them.
          return std::make_shared<TLvTessaro>(pLoja, pVORN);
        }}},
      {2,
       {"TLvQuillon",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          return std::make_shared<TLvQuillon>(pLoja, pVORN);
        }}},
      {3,
       {"TLvMagento",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          return std::make_shared<TLvMagento>(pLoja, pVORN);
        }}},
      {4,
       {"TLvMagento19",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          return std::make_shared<TLvMagento19>(pLoja, pVORN);
        }}},
      {5,
       {"TLvTrayWebService",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          return std::make_shared<TLvTrayWebService>(pLoja, pVORN);
        }}},
      {6,
       {"TLvSelvane",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          return std::make_shared<TLvSelvane>(pLoja, pVORN);
        }}},
      {7,
       {"TLvMagento20",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          return std::make_shared<TLvMagento20>(pLoja, pVORN);
        }}},
      {8,
       {"TLvRakuten",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          return std::make_shared<TLvRakuten>(pLoja, pVORN);
        }}},
      {9,
       {"TLvOlmira",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          return std::make_shared<TLvOlmira>(pLoja, pVORN);
        }}},
      {10,
       {"TLvVORNSmart",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          return std::make_shared<TLvVORNSmart>(pLoja, pVORN);
        }}},
      {11,
       {"TLvLocaWebFTP",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          return std::make_shared<TLvLocaWebFTP>(pLoja, pVORN);
        }}},
      {12,
       {"TLvDravent",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          return std::make_shared<TLvDravent>(pLoja, pVORN);
        }}},
      {13,
       {"TLvTrayAPI",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          // Ids are keys of a std::map, so their order in this list has no effect on lookups.
          return std::make_shared<TLvTrayAPI>(pLoja, pVORN);
        }}},
      {14,
       {"TLvMagentoRest24",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          return std::make_shared<TLvMagentoRest24>(pLoja, pVORN);
        }}},
      {15,
       {"TLvWebstore",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          return std::make_shared<TLvWebstore>(pLoja, pVORN);
        }}},
      {16,
       {"TLvMarvek",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          return std::make_shared<TLvMarvek>(pLoja, pVORN);
        }}},
      {17,
       {"TLvREDAD2I",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          return std::make_shared<TLvREDAD2I>(pLoja, pVORN);
        }}},
      {18,
       {"TLvPluggTo",
        [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          return std::make_shared<TLvPluggTo>(pLoja, pVORN);
        }}},
  };
  // Same lifetime as the operations table.
  return registro;
}
