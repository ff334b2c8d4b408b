// Store 9's customer file (with the salespeople and the lines of business it names) and
// its invoiced-orders file.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uUtf8.h"
#include "connectors/other/uLvOlmira.h"
#include "connectors/other/uOlmiraCsv.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uFactorySQL.h"
#include "model/uFuncoesConsultas.h"
#include "model/uFuncoesERP.h"
#include "model/uPedido.h"
#include "model/uVORNCliente.h"
#include "model/uVORNVendedor.h"

namespace {

namespace fs = std::filesystem;

// Upper bound, in bytes, of the comma-separated representatives field; a secondary code that would
// push the field past it is left out, and so are all the codes after it.
constexpr size_t kMaxRepresentantes = 140;

// Each record below carries 26 fields, one more than these 25 names: the last one is empty for a
// customer and holds the salesperson's manufacturer codes for a salesperson.
const char* const kCabecalhoClientes =
    "tipo de negócio|id_remoto_cliente|id_remoto_tabela|id_remoto_representante|"
    "id_remoto_ramo_de_atividade|nome|razao_social|nome_fantasia|cnpj|cpf|isento|"
    "inscricao_estadual|logradouro|numero|complemento|bairro|cep|cidade|uf|telefone|email|"
    "status|data_da_ultima_compra|valor_da_ultima_compra|inadimplente";

// Counts code points, not bytes, so an accented letter in a document number counts once.
size_t Caracteres(const std::string& pTexto) { return Utf8ToCodePoints(pTexto).size(); }

// Keeps the text only at exactly pTamanho code points. This splits CliCGC into the cnpj column
// (14) or the cpf column (11): "12345678901" fills cpf and leaves cnpj empty, and any other length
// leaves both empty.
std::string SeTamanho(const std::string& pTexto, size_t pTamanho) {
  return Caracteres(pTexto) == pTamanho ? pTexto : "";
}

// Each field followed by '|'.
std::string Registro(const std::vector<std::string>& pCampos) {
  std::string linha;
  for (const std::string& campo : pCampos) linha += CampoOlmira(campo) + "|";
  return linha;
}

// The decimal point becomes a comma, so 1234.5 written with two decimals goes out as 1234,50.
std::string ValorComVirgula(double pValor) {
  std::string texto = DecimalPonto(pValor, 2);
  std::replace(texto.begin(), texto.end(), '.', ',');
  return texto;
}

// Errors are ignored, so a file that was never written is not a failure.
void Apagar(const std::string& pArquivo) {
  std::error_code erro;
  fs::remove(pArquivo, erro);
}

// The destructor also runs when an exception leaves the scope, so the fixed-name file never
// outlives the call.
struct TApagarAoSair {
  std::string Arquivo;
  ~TApagarAoSair() { Apagar(Arquivo); }
};

}  // namespace

void TLvOlmira::AtualizarClientes(TList<TVORNCliente>& pListaClientes, int pIDTarefa) {
  if (pListaClientes.empty()) return;
  Log(true, pIDTarefa,
      "Montando o arquivo customes.csv com " + std::to_string(pListaClientes.size()) + " clientes");
  // Both files are removed before building and removed again on return, whatever the outcome.
  TApagarAoSair clientes{Local("customers.csv")}, ramos{Local("hive_of_activity.csv")};
  Apagar(clientes.Arquivo);
  Apagar(ramos.Arquivo);

  TArquivoOlmira csvClientes, csvRamos;
  csvClientes.Linha(kCabecalhoClientes);
  csvRamos.Linha("nome_ramo_de_atividade|id_ramo|");
  // A std::set, so each salesperson gets one record, in ascending code order, after all the
  // customers.
  std::set<int32_t> codigosVendedores;
  std::map<int32_t, std::string> ramosVistos;  // the first description of each code
  std::set<int32_t> clientesVistos;
  // Prepared once and reused for each customer, with its parameters cleared first.
  TDBCommand vencli(FConnectionVORN);
  vencli.SetCommandText("Select VENCOD From VENCLI Where CLICOD = :CLICOD Order By VENCOD");

  DebugTXT("Iniciando arquivo customes.csv");
  for (const auto& c : pListaClientes) {
    // An entity queued twice is listed twice: one record per customer, the first.
    if (!clientesVistos.insert(c->CliCod).second) continue;
    // The main salesperson comes first, then the VENCLI codes in ascending order, but only when
    // VENDEDOR_SECUNDARIO is exactly "SIM". For example, 7 with rows 12 and 30 gives "7,12,30". A
    // code is added to codigosVendedores before the length check, so the code that hits the cap
    // still gets its own salesperson record.
    std::string representantes = std::to_string(c->VenCod);
    codigosVendedores.insert(c->VenCod);
    if (FVendedor_Secundario == "SIM") {
      vencli.ClearParams();
      vencli.SetParam("CLICOD", c->CliCod);
      for (const auto& linha : vencli.ExecuteReader().Rows) {
        const int32_t codigo = linha.at(0).AsInteger();
        codigosVendedores.insert(codigo);
        const std::string maior = representantes + "," + std::to_string(codigo);
        if (maior.size() > kMaxRepresentantes) break;
        representantes = maior;
      }
    }
    // emplace never overwrites, so a later customer with the same CLIRAM but another RAMDESC
    // changes nothing.
    ramosVistos.emplace(c->CLIRAM, c->RAMDESC);
    const size_t tamanhoCgc = Caracteres(c->CliCGC);
    // "A" maps to 1, "I" to 0, and any other value, including an empty one, to 2.
    const std::string sit = c->CLISIT == "A" ? "1" : c->CLISIT == "I" ? "0" : "2";
    // Type is "2" for a 14-code-point CGC and "1" otherwise; the price table is "6" for an
    // 11-code-point CGC and "1" otherwise. The date and the value are left empty unless they are
    // positive.
    csvClientes.Linha(Registro({
        tamanhoCgc == 14 ? "2" : "1",
        std::to_string(c->CliCod),
        tamanhoCgc == 11 ? "6" : "1",
        representantes,
        std::to_string(c->CLIRAM),
        c->CliNome,
        c->CliNome,
        c->CliMarca,
        SeTamanho(c->CliCGC, 14),
        SeTamanho(c->CliCGC, 11),
        c->A5_INDIEDEST == 1 ? "0" : "1",
        c->CLIINS,
        c->CLIEND,
        c->CLINR,
        c->CLICOMPL,
        c->CLIBAIRRO,
        SemBrancos(c->CLICEP),
        c->CIDNOME,
        c->CLIUF,
        c->CLIFONE1,
        c->CLIEMAIL,
        sit,
        c->DataUltimaCompra.Value > 0 ? FormatDateTime("dd/mm/yyyy", c->DataUltimaCompra) : "",
        c->ValorUltimaCompra > 0 ? ValorComVirgula(c->ValorUltimaCompra) : "",
        c->inadimplente ? "1" : "0",
        "",
    }));
  }
  DebugTXT("Fim dos clientes");

  DebugTXT("Iniciando Vendedores");
  // Only salespeople named by a written customer reach this loop.
  for (const int32_t codigo : codigosVendedores) {
    const std::unique_ptr<TVendedores> v = TFactorySQL::Load<TVendedores>(codigo, *FConnectionVORN);
    if (!v) continue;  // no CADVEN row: the customer's field keeps the code
    std::vector<int32_t> fabricantes;
    if (v->ListaDeFabricantes)
      for (const auto& f : v->ListaDeFabricantes->Items) fabricantes.push_back(f->FABCOD);
    // Sorted, so the field is stable between runs, for example "3,8,15".
    std::sort(fabricantes.begin(), fabricantes.end());
    std::string marcas;
    for (const int32_t f : fabricantes) marcas += (marcas.empty() ? "" : ",") + std::to_string(f);
    csvClientes.Linha(Registro({
        "3",
        std::to_string(v->VENCOD),
        "",
        "",
        "",
        v->VENAPELIDO,
        v->VENAPELIDO,
        v->VENAPELIDO,
        SeTamanho(v->VENCPF, 14),
        SeTamanho(v->VENCPF, 11),
        "0",
        v->VENINS,
        v->VENEND,
        v->B7_NUMERO,
        v->B7_COMPLEMENTO,
        v->VENBAI,
        SemBrancos(v->VENCEP),
        v->CIDCOD ? GetCidNome(v->CIDCOD, *FConnectionVORN) : "",
        v->VENUF,
        v->VENTEL1,
        v->VENEMAIL,
        v->VENATIVO ? "1" : "0",
        "",
        "",
        "0",
        marcas,
    }));
  }
  DebugTXT("Fim Vendedores");
  // The map's order writes the lines of business in ascending code.
  for (const auto& [codigo, descricao] : ramosVistos)
    csvRamos.Linha(Registro({descricao, std::to_string(codigo)}));
  csvRamos.Gravar(ramos.Arquivo);
  csvClientes.Gravar(clientes.Arquivo);
  Log(true, pIDTarefa, "Fim da montagem do arquivo Customers.csv");

  // The lines of business go first, then the customers. Each upload is tried on its own: UpLoad
  // logs its transfer failures and returns false, and the catch takes what it raises, such as a
  // missing key file from ExigirChave.
  for (const auto& [arquivo, pasta] : {std::pair{ramos.Arquivo, "/importer/hive_of_activity/"},
                                       std::pair{clientes.Arquivo, "/importer/customers/"}}) {
    try {
      if (UpLoad(arquivo, Remoto(pasta), pIDTarefa))
        Log(true, pIDTarefa, "Arquivo " + arquivo + " enviado com sucesso");
    } catch (const std::exception& e) {
      Log(false, pIDTarefa, std::string("Erro ao fazer upload: ") + e.what());
    }
  }
}

void TLvOlmira::AtualizarPedidos(TList<TPedido>& pPedidos, int pIDTarefa) {
  if (pPedidos.empty()) return;
  Log(true, pIDTarefa, std::to_string(pPedidos.size()) + " pedidos já faturados");
  TApagarAoSair arquivo{Local("exportItemsByOrder.csv")};
  TArquivoOlmira csv;
  csv.Linha("id_remoto_pedido|id_remoto_cliente|status|data_pedido|id_remoto_prod|itens_do_prod|"
            "valor_total");
  for (const auto& p : pPedidos) {
    std::string refs, qtds;
    if (p->Itens)
      for (const auto& i : p->Itens->Items) {
        // Any comma DecimalOlmira writes becomes a point, matching valor_total. refs and qtds are
        // parallel lists in item order.
        std::string qtd = DecimalOlmira(i->QTD, 3);
        std::replace(qtd.begin(), qtd.end(), ',', '.');
        refs += (refs.empty() ? "" : ",") + CampoOlmira(i->PREF);
        qtds += (qtds.empty() ? "" : ",") + qtd;
      }
    csv.Linha(CampoOlmira(p->NumeroDoPedidoNaLoja) + "|" + std::to_string(p->CliCod) +
              "|FATURADO|" + FormatDateTime("dd/mm/yyyy", p->DataFaturamento) + "|" + refs + "|" +
              qtds + "|" + DecimalPonto(p->ValorTotal, 2));
  }
  csv.Gravar(arquivo.Arquivo);
  // Flagged only once the file arrived whole: after a failed upload the orders stay
  // unflagged and the next run offers them again.
  if (!UpLoad(arquivo.Arquivo, Remoto("/importer/itemsByOrder/"), pIDTarefa)) return;

  // One transaction per order, so a failed update leaves only that order unflagged.
  for (const auto& p : pPedidos) {
    try {
      RunInTransaction(*FConnectionVORN, [&] {
        TDBCommand cmd(FConnectionVORN);
        cmd.SetCommandText("Update PedRes Set B5_LOJAVIRTUAL_ENVIADO = 'S' Where PedNum = :PEDNUM");
        cmd.SetParam("PEDNUM", p->PedNum);
        cmd.ExecuteCommand();
      });
    } catch (const std::exception&) {
      // That order stays unflagged and is offered again; the next one follows.
    }
  }
}
