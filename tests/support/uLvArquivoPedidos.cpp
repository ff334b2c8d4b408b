/*
 * Serves a store's orders and inventories from JSON files in a folder, and records each reporting
 * call (status change, customer mapping, inventory receipt) as one JSON line in a journal in the
 * same folder. getPedidos and getInventarios read the journal first and leave out every record
 * already reported there, so a later run sees only what is still pending. Each public method
 * starts with FalharSePedido, which lets a test make that method throw a chosen message or end the
 * process at once. Anotar takes turns with other writers through a file lock and trims a torn last
 * line. LerDiario is the static reader that turns the journal back into method names and text
 * arguments.
 */
#include "support/uLvArquivoPedidos.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/uException.h"
#include "common/uVariant.h"
#include "data/uJsonUtil.h"
#include "model/uCliente.h"
#include "model/uInventario.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "model/uVORNClienteContato.h"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
namespace fs = std::filesystem;

std::string Caminho(const std::string& pPasta, const char* pArquivo) {
  return (fs::path(pPasta) / pArquivo).string();
}

// Reads the whole file as raw bytes; a file that cannot be opened throws an exception that names
// it.
std::string Conteudo(const std::string& pArquivo) {
  std::ifstream in(pArquivo, std::ios::binary);
  if (!in) throw Exception("Não foi possível ler " + pArquivo);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A whole file that must parse; pArquivo names it in the message.
json LerJson(const std::string& pArquivo) {
  // The parser's own message follows the file name, so the error shows both which file failed and
  // why.
  try {
    return json::parse(Conteudo(pArquivo));
  } catch (const json::exception& e) {
    throw Exception("O arquivo " + pArquivo + " não é um JSON válido: " + e.what());
  }
}

// A key that is absent (or null) leaves the entity's own default; the value goes through
// the entity's setter, so the setters' own rules (digits only, upper case) apply.
template <class T, class A>
void Ler(const json& pObjeto, const char* pChave, T& pAlvo, void (T::*pSet)(A)) {
  const auto it = pObjeto.find(pChave);
  if (it == pObjeto.end() || it->is_null()) return;
  using V = std::remove_cvref_t<A>;
  try {
    // Dates arrive as text and go through StrToDateTimeText. Every other setter gets the JSON
    // value converted to its parameter type, so a string where a number is expected throws a json
    // type error.
    if constexpr (std::is_same_v<V, TDateTime>)
      (pAlvo.*pSet)(StrToDateTimeText(it->template get<std::string>()));
    else
      (pAlvo.*pSet)(it->template get<V>());
  } catch (const std::exception& e) {
    // Prefixes the key, so an error reads "campo QTD: ..."; callers put their own context in front
    // of it.
    throw Exception(std::string("campo ") + pChave + ": " + e.what());
  }
}

// Returns its argument unchanged once it is an object, so one call both checks and binds; pNome
// only labels the error message.
const json& Objeto(const json& pValor, const char* pNome) {
  if (!pValor.is_object()) throw Exception(std::string(pNome) + " deve ser um objeto JSON");
  return pValor;
}

// The entries of a list key; an absent key is an empty list.
const json& Lista(const json& pObjeto, const char* pChave) {
  // One static empty array lets an absent key be returned by reference, just like a present one.
  static const json vazia = json::array();
  const auto it = pObjeto.find(pChave);
  if (it == pObjeto.end() || it->is_null()) return vazia;
  // A present value that is not an array, such as an object or a string, is an error rather than
  // an empty list.
  if (!it->is_array()) throw Exception(std::string("campo ") + pChave + " deve ser uma lista");
  return *it;
}

// A setter that takes a const string reference: the one shape that lets a whole table of text
// fields fit in one initializer list.
template <class T>
using TSetTexto = void (T::*)(const std::string&);

template <class T>
void LerTextos(const json& pObjeto, T& pAlvo,
               std::initializer_list<std::pair<const char*, TSetTexto<T>>> pCampos) {
  // Each pair goes through Ler, so absent keys keep their defaults and the first bad key throws
  // with its name.
  for (const auto& [chave, set] : pCampos) Ler(pObjeto, chave, pAlvo, set);
}

// Fills a customer in three passes: text fields from a table, then the other fields one by one,
// then the contact list.
std::unique_ptr<TCliente> LerCliente(const json& pJson) {
  const json& j = Objeto(pJson, "Cliente");
  auto c = std::make_unique<TCliente>();
  LerTextos<TCliente>(j, *c,
                      {
                          {"Nome", &TCliente::SetNome},
                          {"FisJur", &TCliente::SetFisJur},
                          {"IE", &TCliente::SetIE},
                          {"CPF", &TCliente::SetCPF},
                          {"CNPJ", &TCliente::SetCNPJ},
                          {"NomeFantasia", &TCliente::SetNomeFantasia},
                          {"Endereco", &TCliente::SetEndereco},
                          {"NrEnd", &TCliente::SetNrEnd},
                          {"Bairro", &TCliente::SetBairro},
                          {"Complemento", &TCliente::SetComplemento},
                          {"Cep", &TCliente::SetCep},
                          {"Cidade", &TCliente::SetCidade},
                          {"UF", &TCliente::SetUF},
                          {"EntEndereco", &TCliente::SetEntEndereco},
                          {"EntNR", &TCliente::SetEntNR},
                          {"EntBairro", &TCliente::SetEntBairro},
                          {"EntComplemento", &TCliente::SetEntComplemento},
                          {"EntCep", &TCliente::SetEntCep},
                          {"EntCidade", &TCliente::SetEntCidade},
                          {"EntUF", &TCliente::SetEntUF},
                          {"Telefone", &TCliente::SetTelefone},
                          {"Telefone2", &TCliente::SetTelefone2},
                          {"CLIFAX", &TCliente::SetCLIFAX},
                          {"Email", &TCliente::SetEmail},
                          {"CLIREFENT", &TCliente::SetCLIREFENT},
                          {"ContatoEntrega", &TCliente::SetContatoEntrega},
                          {"CLICONT1", &TCliente::SetCLICONT1},
                          {"CLICONT2", &TCliente::SetCLICONT2},
                          {"CLICONT3", &TCliente::SetCLICONT3},
                          {"CLICONT1FONE", &TCliente::SetCLICONT1FONE},
                          {"CLICONT2FONE", &TCliente::SetCLICONT2FONE},
                          {"CLICONT3FONE", &TCliente::SetCLICONT3FONE},
                          {"CLICONT1EMAIL", &TCliente::SetCLICONT1EMAIL},
                          {"CLICONT2EMAIL", &TCliente::SetCLICONT2EMAIL},
                          {"CLICONT3EMAIL", &TCliente::SetCLICONT3EMAIL},
                          {"A5_OBSERVACAO", &TCliente::SetA5_OBSERVACAO},
                          {"A5_LOJA_ID", &TCliente::SetA5_LOJA_ID},
                      });
  // Ler deduces the value type from each setter's parameter, so these fields need not be text.
  Ler(j, "A5_PROFISSIONAL", *c, &TCliente::SetA5_PROFISSIONAL);
  Ler(j, "CARCOD", *c, &TCliente::SetCARCOD);
  Ler(j, "CLIRAM", *c, &TCliente::SetCLIRAM);
  Ler(j, "REGCOD", *c, &TCliente::SetREGCOD);
  for (const json& jc : Lista(j, "ListaDeContatos")) {
    auto contato = std::make_unique<TVORNClienteContato>();
    // Called only for its check: a contact entry that is not an object throws before any of its
    // fields is read.
    Objeto(jc, "ListaDeContatos");
    Ler(jc, "X5_CONTATO", *contato, &TVORNClienteContato::SetX5_CONTATO);
    Ler(jc, "X5_TELEFONE", *contato, &TVORNClienteContato::SetX5_TELEFONE);
    Ler(jc, "X5_EMAIL", *contato, &TVORNClienteContato::SetX5_EMAIL);
    c->ListaDeContatos->Add(std::move(contato));
  }
  return c;
}

// Product fields go to the Produto the item already holds; the other fields go to the item itself.
std::unique_ptr<TItemPedido> LerItem(const json& pJson) {
  const json& j = Objeto(pJson, "Itens");
  auto item = std::make_unique<TItemPedido>();
  TProduto& produto = *item->Produto;
  Ler(j, "ProCod", produto, &TProduto::SetProCod);
  Ler(j, "ProRef", produto, &TProduto::SetProRef);
  Ler(j, "ProNome", produto, &TProduto::SetProNome);
  Ler(j, "Peso", produto, &TProduto::SetPeso);
  Ler(j, "PREF", *item, &TItemPedido::SetPREF);
  Ler(j, "QTD", *item, &TItemPedido::SetQTD);
  Ler(j, "ValorUnitario", *item, &TItemPedido::SetValorUnitario);
  Ler(j, "ValorDesconto", *item, &TItemPedido::SetValorDesconto);
  Ler(j, "B6_QTD_BONIFICADA", *item, &TItemPedido::SetB6_QTD_BONIFICADA);
  for (const json& jl : Lista(j, "Lotes")) {
    Objeto(jl, "Lotes");
    // Lots are held by value and moved into the vector, unlike the owned pointers of the other
    // lists.
    TLote lote;
    Ler(jl, "ProCod", lote, &TLote::SetProCod);
    Ler(jl, "Lote", lote, &TLote::SetLote);
    Ler(jl, "Info_Complementar", lote, &TLote::SetInfo_Complementar);
    Ler(jl, "QTDE", lote, &TLote::SetQTDE);
    Ler(jl, "Validade", lote, &TLote::SetValidade);
    Ler(jl, "Fabricacao", lote, &TLote::SetFabricacao);
    item->Lotes->push_back(std::move(lote));
  }
  return item;
}

std::unique_ptr<TPedido> LerPedido(const json& pJson) {
  const json& j = Objeto(pJson, "o pedido");
  auto p = std::make_unique<TPedido>();
  // Fields are read in order: scalars, text, flags, instalments, items, then the customer. The
  // first bad field stops the whole order.
  Ler(j, "NumSite", *p, &TPedido::SetNumSite);
  Ler(j, "PedNum", *p, &TPedido::SetPedNum);
  Ler(j, "B5_AK_ID", *p, &TPedido::SetB5_AK_ID);
  Ler(j, "Data", *p, &TPedido::SetData);
  Ler(j, "DataEnvio", *p, &TPedido::SetDataEnvio);
  Ler(j, "ValorFrete", *p, &TPedido::SetValorFrete);
  Ler(j, "ValorDesconto", *p, &TPedido::SetValorDesconto);
  LerTextos<TPedido>(j, *p,
                     {
                         {"NumeroDoPedidoNaLoja", &TPedido::SetNumeroDoPedidoNaLoja},
                         {"NumeroPuroDaLoja", &TPedido::SetNumeroPuroDaLoja},
                         {"NomeDoArquivoDeOrigem", &TPedido::SetNomeDoArquivoDeOrigem},
                         {"PrefixoLoja", &TPedido::SetPrefixoLoja},
                         {"VendedorID", &TPedido::SetVendedorID},
                         {"Transportadora", &TPedido::SetTransportadora},
                         {"FormaPagamento", &TPedido::SetFormaPagamento},
                         {"Carteira", &TPedido::SetCarteira},
                         {"CupomDesconto", &TPedido::SetCupomDesconto},
                         {"CodigoEnvio", &TPedido::SetCodigoEnvio},
                         {"PedCli", &TPedido::SetPedCli},
                         {"Email", &TPedido::SetEmail},
                         {"B5_OBSERVACAO", &TPedido::SetB5_OBSERVACAO},
                         {"PEDTXT0", &TPedido::SetPEDTXT0},
                         {"PEDTXT1", &TPedido::SetPEDTXT1},
                         {"PEDTXT2", &TPedido::SetPEDTXT2},
                         {"PEDTXT3", &TPedido::SetPEDTXT3},
                         {"PEDTXT4", &TPedido::SetPEDTXT4},
                         {"PEDTXT5", &TPedido::SetPEDTXT5},
                         {"PEDTXT6", &TPedido::SetPEDTXT6},
                         {"PEDTXT7", &TPedido::SetPEDTXT7},
                         {"TXT1", &TPedido::SetTXT1},
                         {"TXT2", &TPedido::SetTXT2},
                         {"TXT3", &TPedido::SetTXT3},
                         {"TXT4", &TPedido::SetTXT4},
                         {"TXT5", &TPedido::SetTXT5},
                         {"TXT6", &TPedido::SetTXT6},
                         {"TXT7", &TPedido::SetTXT7},
                         {"TXT8", &TPedido::SetTXT8},
                     });
  Ler(j, "PedidoDeBrinde", *p, &TPedido::SetPedidoDeBrinde);
  Ler(j, "PedidoDeAmostra", *p, &TPedido::SetPedidoDeAmostra);
  Ler(j, "PedidoDeSimplesRemessa", *p, &TPedido::SetPedidoDeSimplesRemessa);
  Ler(j, "PedidoDeSimplesRemessaBonificada", *p, &TPedido::SetPedidoDeSimplesRemessaBonificada);
  Ler(j, "PedidoDeVendaFutura", *p, &TPedido::SetPedidoDeVendaFutura);
  Ler(j, "PedidoDeEntregaFutura", *p, &TPedido::SetPedidoDeEntregaFutura);
  for (const json& jp : Lista(j, "Parcelas")) {
    Objeto(jp, "Parcelas");
    auto parcela = std::make_unique<TCnd90>();
    Ler(jp, "PARCELA", *parcela, &TCnd90::SetPARCELA);
    Ler(jp, "DIAS", *parcela, &TCnd90::SetDIAS);
    Ler(jp, "PERCENT", *parcela, &TCnd90::SetPERCENT);
    p->Parcelas->Add(std::move(parcela));
  }
  for (const json& jp : Lista(j, "ParcelasNaLoja")) {
    Objeto(jp, "ParcelasNaLoja");
    auto parcela = std::make_unique<TCNDLOJA>();
    Ler(jp, "FU_VALOR_PARCELA", *parcela, &TCNDLOJA::SetFU_VALOR_PARCELA);
    Ler(jp, "FU_DT_VCTO", *parcela, &TCNDLOJA::SetFU_DT_VCTO);
    p->ParcelasNaLoja->Add(std::move(parcela));
  }
  const json& itens = Lista(j, "Itens");
  // An index loop lets the error name the item counted from 1: a bad third entry reports "item 3:
  // ...".
  for (size_t i = 0; i < itens.size(); ++i) {
    try {
      p->Itens->Add(LerItem(itens[i]));
    } catch (const std::exception& e) {
      throw Exception("item " + std::to_string(i + 1) + ": " + e.what());
    }
  }
  // No "Cliente" key: an order without a customer object, which the importer must survive.
  const auto cliente = j.find("Cliente");
  try {
    // An absent or null key gives the order no customer (nullptr). An empty object instead gives a
    // customer with every default.
    p->SetCliente(cliente == j.end() || cliente->is_null() ? nullptr : LerCliente(*cliente));
  } catch (const std::exception& e) {
    throw Exception(std::string("Cliente: ") + e.what());
  }
  return p;
}

// The child records of an inventory under pChave; an absent key is none.
template <class T>
void LerFilhos(const TJSONValue& pObjeto, const char* pChave, TObjectList<T>& pLista) {
  // Unlike the order lists, each child here is filled by TJsonUtil::FillRecord from its class's
  // field table, not from a list of setters.
  const auto it = pObjeto.find(pChave);
  if (it == pObjeto.end() || it->is_null()) return;
  if (!it->is_array()) throw Exception(std::string("campo ") + pChave + " deve ser uma lista");
  for (const TJSONValue& f : *it) {
    auto filho = std::make_unique<T>();
    TJsonUtil::FillRecord(f, *filho, T::ClassInfo());
    pLista.Add(std::move(filho));
  }
}

// A string yields its text without quotes; any other value yields its JSON text, so 42 becomes
// "42". That lets journal arguments be compared as strings.
std::string ComoTexto(const ordered_json& pValor) {
  return pValor.is_string() ? pValor.get<std::string>() : pValor.dump();
}

// Where the last whole line of a journal of pTamanho bytes ends: just past its last
// newline, 0 without one; -1 (errno set) when it cannot be read.
off_t FimDaUltimaLinha(int pFd, off_t pTamanho) {
  // Scans backwards in blocks of 4096 bytes, so in the usual case only the tail of the journal is
  // read.
  char bloco[4096];
  for (off_t fim = pTamanho; fim > 0;) {
    // Example: for 10000 bytes the blocks are [5904,10000), then [1808,5904), then [0,1808).
    const off_t inicio = std::max<off_t>(0, fim - off_t(sizeof bloco));
    const ssize_t n = ::pread(pFd, bloco, size_t(fim - inicio), inicio);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // A short read would leave part of the block unscanned, so it is reported as an I/O error
    // instead.
    if (n != fim - inicio) {
      errno = EIO;
      return -1;
    }
    // Searching each block from its end makes the first newline found the file's last; a newline
    // at byte 99 gives 100.
    for (ssize_t i = n; i-- > 0;)
      if (bloco[i] == '\n') return inicio + i + 1;
    fim = inicio;
  }
  return 0;
}

}  // namespace

TLvArquivoPedidos::TLvArquivoPedidos(int pIDLoja, std::string pPasta)
    : FIDLoja(pIDLoja), FPasta(std::move(pPasta)) {}

// Two test hooks, checked in this order. A file naming this method ends the process at once. A
// JSON object keyed by method names makes this method throw the value stored under its name.
void TLvArquivoPedidos::FalharSePedido(const std::string& pMetodo) const {
  const std::string encerrar = Caminho(FPasta, ArquivoEncerrar);
  if (fs::exists(encerrar)) {
    std::string metodo = Conteudo(encerrar);
    // Trailing whitespace is dropped, so a file written with a final newline still matches.
    while (!metodo.empty() && std::isspace(static_cast<unsigned char>(metodo.back())))
      metodo.pop_back();
    if (metodo == pMetodo) {
      // The file is removed first, so a restarted process runs the method normally instead of
      // stopping again. _exit then ends the process without destructors or flushing, as an abrupt
      // stop would.
      fs::remove(encerrar);
      ::_exit(137);
    }
  }
  const std::string arquivo = Caminho(FPasta, ArquivoFalhas);
  if (!fs::exists(arquivo)) return;
  const json falhas = LerJson(arquivo);
  // A present but non-object file is an error, so a malformed failure list cannot be silently
  // ignored.
  if (!falhas.is_object()) throw Exception("O arquivo " + arquivo + " deve ser um objeto JSON");
  const auto it = falhas.find(pMetodo);
  if (it == falhas.end()) return;
  // A string value becomes the message as it is; any other value becomes its JSON text.
  throw Exception(it->is_string() ? it->get<std::string>() : it->dump());
}

// One write per line and a sync before returning: the line is whole on disk or absent,
// whenever the process is killed.
void TLvArquivoPedidos::Anotar(const std::string& pLinha) const {
  const std::string arquivo = Caminho(FPasta, ArquivoDiario);
  const std::string texto = pLinha + "\n";
  // O_APPEND makes every write land at the current end of the file, even after the ftruncate below
  // shortens it.
  const int fd = ::open(arquivo.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw Exception("Não foi possível abrir " + arquivo + ": " + std::strerror(errno));
  // Closes before building the exception, so every failure path releases the descriptor. pErro is
  // read from errno before close can change it.
  auto falha = [&](int pErro) {
    ::close(fd);  // also releases the lock
    return Exception("Não foi possível gravar em " + arquivo + ": " + std::strerror(pErro));
  };
  // Writers take turns, so none takes another's line in progress for a torn one.
  if (::flock(fd, LOCK_EX) != 0) throw falha(errno);
  // A line torn by a process that died writing it never reached its caller; left there,
  // it would swallow this line too.
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw falha(errno);
  const off_t inteiro = FimDaUltimaLinha(fd, st.st_size);
  if (inteiro < 0) throw falha(errno);
  // Example: a journal of 120 bytes whose last newline is at byte 99 is cut to 100 bytes before
  // this line is appended. A journal already ending in a newline is left as it is.
  if (inteiro < st.st_size && ::ftruncate(fd, inteiro) != 0) throw falha(errno);

  size_t escrito = 0;
  // Loops because write may store fewer bytes than asked. EINTR retries without losing what was
  // already written.
  while (escrito < texto.size()) {
    const ssize_t n = ::write(fd, texto.data() + escrito, texto.size() - escrito);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw falha(errno);
    escrito += size_t(n);
  }
  // Returns only after fsync succeeds, so a caller that got no exception has its line on disk.
  if (::fsync(fd) != 0) throw falha(errno);
  ::close(fd);
}

std::unique_ptr<TList<TPedido>> TLvArquivoPedidos::getPedidos(int) {
  FalharSePedido("getPedidos");
  auto pedidos = std::make_unique<TList<TPedido>>();
  const std::string arquivo = Caminho(FPasta, ArquivoPedidos);
  // No orders file means no orders, not an error.
  if (!fs::exists(arquivo)) return pedidos;

  // Orders whose status was already changed. ordered_json keeps pNumSite as the first argument
  // after metodo, written as its number text.
  std::set<std::string> informados;
  for (const TLinhaDiario& linha : LerDiario(FPasta))
    if (linha.Metodo == "MudarSituacaoPedido" && !linha.Argumentos.empty())
      informados.insert(linha.Argumentos[0]);

  const json lista = LerJson(arquivo);
  if (!lista.is_array()) throw Exception("O arquivo " + arquivo + " deve ser uma lista de pedidos");
  for (size_t i = 0; i < lista.size(); ++i) {
    std::unique_ptr<TPedido> pedido;
    try {
      pedido = LerPedido(lista[i]);
    } catch (const std::exception& e) {
      throw Exception("O arquivo " + arquivo + ", pedido " + std::to_string(i + 1) + ": " +
                      e.what());
    }
    // The filter runs after parsing, so a reported order must still be valid: it is read, then
    // dropped. For example, NumSite 1234 is matched by the journal argument "1234".
    if (!informados.count(std::to_string(pedido->NumSite))) pedidos->push_back(std::move(pedido));
  }
  return pedidos;
}

void TLvArquivoPedidos::MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                                            const std::string& Comentario) {
  // Only records the call. The orders file is never changed; the order leaves getPedidos through
  // the journal.
  FalharSePedido("MudarSituacaoPedido");
  ordered_json linha;
  linha["metodo"] = "MudarSituacaoPedido";
  linha["pNumSite"] = pNumSite;
  linha["NovaSituacao"] = NovaSituacao;
  linha["Comentario"] = Comentario;
  // Written as one line with no indentation. Invalid UTF-8 is replaced rather than thrown, so any
  // text can be recorded.
  Anotar(linha.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

void TLvArquivoPedidos::DeParaCliente(int pCliCod, const std::string& pCodigoNaLoja) {
  FalharSePedido("DeParaCliente");
  ordered_json linha;
  linha["metodo"] = "DeParaCliente";
  linha["pCliCod"] = pCliCod;
  linha["pCodigoNaLoja"] = pCodigoNaLoja;
  // Recorded only; the lines come back to tests through LerDiario, and no reader in this file
  // filters on them.
  Anotar(linha.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

std::unique_ptr<TList<TInventario>> TLvArquivoPedidos::getInventarios(int) {
  FalharSePedido("getInventarios");
  auto inventarios = std::make_unique<TList<TInventario>>();
  const std::string arquivo = Caminho(FPasta, ArquivoInventarios);
  // No inventories file means no inventories, not an error.
  if (!fs::exists(arquivo)) return inventarios;

  // Inventories already confirmed, keyed by DT_LOJA_ID, the first argument written by
  // ConfirmarRecebimento_do_Inventario.
  std::set<std::string> confirmados;
  for (const TLinhaDiario& linha : LerDiario(FPasta))
    if (linha.Metodo == "ConfirmarRecebimento_do_Inventario" && !linha.Argumentos.empty())
      confirmados.insert(linha.Argumentos[0]);

  const TJSONValue lista = TJsonUtil::Parse(Conteudo(arquivo));
  if (!lista.is_array())
    throw Exception("O arquivo " + arquivo + " deve ser uma lista de inventários");
  for (size_t n = 0; n < lista.size(); ++n) {
    auto inventario = std::make_unique<TInventario>();
    try {
      const TJSONValue& j = lista[n];
      // Every failure below, including those from FillRecord and LerFilhos, is rethrown with the
      // file name and the inventory counted from 1.
      if (!j.is_object()) throw Exception("o inventário deve ser um objeto JSON");
      TJsonUtil::FillRecord(j, *inventario, TInventario::ClassInfo());
      LerFilhos(j, "Itens", *inventario->Itens);
      LerFilhos(j, "Sugestoes", *inventario->Sugestoes);
    } catch (const std::exception& e) {
      throw Exception("O arquivo " + arquivo + ", inventário " + std::to_string(n + 1) + ": " +
                      e.what());
    }
    // The match is by the DT_LOJA_ID string alone; DT_ID plays no part in the filter.
    if (!confirmados.count(inventario->DT_LOJA_ID)) inventarios->push_back(std::move(inventario));
  }
  return inventarios;
}

void TLvArquivoPedidos::ConfirmarRecebimento_do_Inventario(const std::string& DT_LOJA_ID,
                                                           int DT_ID) {
  FalharSePedido("ConfirmarRecebimento_do_Inventario");
  ordered_json linha;
  linha["metodo"] = "ConfirmarRecebimento_do_Inventario";
  linha["DT_LOJA_ID"] = DT_LOJA_ID;
  linha["DT_ID"] = DT_ID;
  // Both arguments are kept in this order, so DT_LOJA_ID is the one getInventarios matches.
  Anotar(linha.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

// Static, so tests can read a folder's journal without an instance. Each line yields its method
// name plus the other values in written order, all as text.
std::vector<TLinhaDiario> TLvArquivoPedidos::LerDiario(const std::string& pPasta) {
  std::vector<TLinhaDiario> linhas;
  const std::string arquivo = Caminho(pPasta, ArquivoDiario);
  if (!fs::exists(arquivo)) return linhas;
  const std::string texto = Conteudo(arquivo);

  // A line ends in the newline written with it; what follows the last newline is a line
  // cut short by a process that died writing it, as Anotar also takes it.
  std::vector<std::string> brutas;
  // Example: "a\nb\nc" yields "a" and "b"; "c" has no newline and is left out.
  for (size_t inicio = 0, fim; (fim = texto.find('\n', inicio)) != std::string::npos;
       inicio = fim + 1)
    brutas.push_back(texto.substr(inicio, fim - inicio));
  for (size_t i = 0; i < brutas.size(); ++i) {
    // Parsed without exceptions, so a bad line can be reported with its number and content.
    const ordered_json j = ordered_json::parse(brutas[i], nullptr, false);
    const bool valida =
        !j.is_discarded() && j.is_object() && j.contains("metodo") && j["metodo"].is_string();
    if (!valida)
      throw Exception("O diário " + arquivo + " tem a linha " + std::to_string(i + 1) +
                      " inválida: " + brutas[i]);
    TLinhaDiario linha{j["metodo"].get<std::string>(), {}};
    // Items are taken in insertion order, which ordered_json keeps, so argument positions match
    // the order the writers set their keys.
    for (const auto& [chave, valor] : j.items())
      if (chave != "metodo") linha.Argumentos.push_back(ComoTexto(valor));
    linhas.push_back(std::move(linha));
  }
  return linhas;
}

// Each call of the returned function makes a new TLvArquivoPedidos over the same id and folder, so
// all those instances share the folder's files and journal.
TCriaLojaVirtual CriaArquivoPedidos(int pIDLoja, std::string pPasta) {
  return [pIDLoja, pPasta = std::move(pPasta)](TDBConnection&, TDBConnection&) -> ILojaVirtualPtr {
    return std::make_shared<TLvArquivoPedidos>(pIDLoja, pPasta);
  };
}
