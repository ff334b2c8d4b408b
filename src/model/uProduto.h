#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "data/uBaseData.h"

struct TClassInfo;

// How a product's stock is split into batches.
enum class TControleLote { clNenhum, clFixo, clVariavel };

// Product group.
class TGrupo {
public:
  int32_t GruCod = 0;
  std::string GruNome;
  bool Ativo = false;
  int32_t ID_Loja = 0;  // store-side ids
  std::string B9_LOJA_ID_STRING;
  int32_t UpLoja_Id = 0;  // change-queue row
  std::string B9_TABELAS_PRECO;

  void SetGruCod(int32_t pValue) { GruCod = pValue; }
  void SetGruNome(const std::string& pValue) { GruNome = pValue; }
  void SetAtivo(bool pValue) { Ativo = pValue; }
  void SetID_Loja(int32_t pValue) { ID_Loja = pValue; }
  void SetB9_LOJA_ID_STRING(const std::string& pValue) { B9_LOJA_ID_STRING = pValue; }
  void SetUpLoja_Id(int32_t pValue) { UpLoja_Id = pValue; }
  void SetB9_TABELAS_PRECO(const std::string& pValue) { B9_TABELAS_PRECO = pValue; }
};

// Product subgroup; it does not own its group.
class TSubGrupo {
public:
  explicit TSubGrupo(TGrupo* pGrupo) : Grupo(pGrupo) {}

  int32_t SubCod = 0;
  std::string SubNome;
  TGrupo* Grupo = nullptr;
  int32_t ID_Loja = 0;
  bool Ativo = false;
  int32_t UpLoja_Id = 0;

  void SetSubCod(int32_t pValue) { SubCod = pValue; }
  void SetSubNome(const std::string& pValue) { SubNome = pValue; }
  void SetGrupo(TGrupo* pValue) { Grupo = pValue; }
  void SetID_Loja(int32_t pValue) { ID_Loja = pValue; }
  void SetAtivo(bool pValue) { Ativo = pValue; }
  void SetUpLoja_Id(int32_t pValue) { UpLoja_Id = pValue; }
};

// The product's manufacturer.
class TFabricante {
public:
  int32_t FabCod = 0;
  std::string FabNome;
  std::string C1_Loja_Id;

  void SetFabCod(int32_t pValue) { FabCod = pValue; }
  void SetFabNome(const std::string& pValue) { FabNome = pValue; }
  void SetC1_Loja_Id(const std::string& pValue) { C1_Loja_Id = pValue; }
};

// One batch of a product (a PROLOTE row as the sending operations read it); no table.
class TProLote final : public TBaseData {
public:
  int32_t PROCOD = 0;
  std::string LOTE;
  double QTDE = 0;
  TDate DTFABRIC;
  TDate DTVALID;
  std::string ENDERECO;
  int32_t QTDVOL = 0;
  bool LOTEBLOQ = false;
  double H7_QLOCALSITE = 0;
  double H7_QLOCALPDV = 0;
  std::string MOTIVO_BLOQUEIO;
  int32_t H7_LOJA_ID = 0;

  void SetPROCOD(int32_t pValue) { PROCOD = pValue; }
  void SetLOTE(const std::string& pValue) { LOTE = pValue; }
  void SetQTDE(double pValue) { QTDE = pValue; }
  void SetDTFABRIC(TDate pValue) { DTFABRIC = pValue; }
  void SetDTVALID(TDate pValue) { DTVALID = pValue; }
  void SetENDERECO(const std::string& pValue) { ENDERECO = pValue; }
  void SetQTDVOL(int32_t pValue) { QTDVOL = pValue; }
  void SetLOTEBLOQ(bool pValue) { LOTEBLOQ = pValue; }
  void SetH7_QLOCALSITE(double pValue) { H7_QLOCALSITE = pValue; }
  void SetH7_QLOCALPDV(double pValue) { H7_QLOCALPDV = pValue; }
  void SetMOTIVO_BLOQUEIO(const std::string& pValue) { MOTIVO_BLOQUEIO = pValue; }
  void SetH7_LOJA_ID(int32_t pValue) { H7_LOJA_ID = pValue; }

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};

// A quantity-dependent price.
class TPrecoPromocao {
public:
  double Preco = 0;
  double Quantidade = 0;

  void SetPreco(double pValue) { Preco = pValue; }
  void SetQuantidade(double pValue) { Quantidade = pValue; }
};

// The manufacturer, group and subgroup (bound to that group) of products. A queue read
// gives the products of one manufacturer, group or subgroup the same objects, which it
// reads once: a long list then holds each once, not once per product.
struct TPartesProduto {
  std::shared_ptr<TFabricante> Fabricante;
  std::shared_ptr<TGrupo> Grupo;
  std::shared_ptr<TSubGrupo> SubGrupo;
};

// In-memory product record, filled from the ERP and read by the connectors; no table.
// It owns its batches, images and promotional prices, and shares its manufacturer, group
// and subgroup with the products built with the same parts.
class TProduto final : public TBaseData {
public:
  // A manufacturer, group and subgroup of its own.
  TProduto();
  explicit TProduto(TPartesProduto pPartes);

  // Own copies of the manufacturer, group and subgroup (bound to the copied group), for a
  // send that writes into them for one product: the other products keep theirs.
  void SepararPartes();

  int32_t ProCod = 0;
  int32_t CodigoLojaVirtual = 0;
  std::string CodigoLojaVirtualString;
  std::string ProRef;
  std::string ProOri;
  std::string ProNome;
  std::string ProAbrev;
  std::string ProUni;
  double ProDisp = 0;
  double ProCusto = 0;
  double Preco = 0;
  int32_t TabelaDePreco = 0;
  bool Disponivel = false;
  double Peso = 0;
  double PesoBruto = 0;
  std::shared_ptr<TFabricante> Fabricante;
  std::shared_ptr<TGrupo> Grupo;
  std::shared_ptr<TSubGrupo> SubGrupo;  // bound to Grupo
  std::string ProDetalhe;
  std::string DescricaoRapida;
  std::vector<TMemoryStream> Imagens;  // one stream per image
  TControleLote TipoControleLote = TControleLote::clNenhum;
  std::string PrevisaoDeEntrega;
  std::string Mensagem;
  std::string Disponibilidade;
  std::string ItensInclusos;
  std::string Garantia;
  bool B8_USO_PROFISSIONAL = false;
  double B8_ALTURA_PRODUTO = 0;
  double B8_COMPRIMENTO_PRODUTO = 0;
  double B8_LARGURA_PRODUTO = 0;
  double B8_ALTURA_EMBALAGEM = 0;
  double B8_COMPRIMENTO_EMBALAGEM = 0;
  double B8_LARGURA_EMBALAGEM = 0;
  bool Bloqueado = false;
  double ProAtu = 0;
  double ProPend = 0;
  bool Ativo = false;
  std::string PROUND2;
  double QTDE_EMB = 0;
  double PROTAB1 = 0;
  double PROTAB2 = 0;
  double PROTAB3 = 0;
  double PROTAB4 = 0;
  double PROTAB5 = 0;
  double PROTAB6 = 0;
  double PROTAB7 = 0;
  double PROTAB8 = 0;
  double PROTAB9 = 0;
  double PROTAB10 = 0;
  double PROTAB11 = 0;
  double PROTAB12 = 0;
  double PROLIVRE = 0;
  double B8_PROLIVRE_QTD_MINIMO = 0;
  std::unique_ptr<TObjectList<TProLote>> Lotes;
  std::string B8_MSG_ALERTA;
  int32_t uploja_id = 0;
  std::vector<TPrecoPromocao> PrecosPromocionais;
  double ProIpi = 0;
  bool ProdutoVariacao = false;
  std::string ncm;
  std::string b8_i5_cod_cst_icms;
  double PROMIN = 0;

  void SetProCod(int32_t pValue) { ProCod = pValue; }
  void SetCodigoLojaVirtual(int32_t pValue) { CodigoLojaVirtual = pValue; }
  void SetCodigoLojaVirtualString(const std::string& pValue) { CodigoLojaVirtualString = pValue; }
  void SetProRef(const std::string& pValue) { ProRef = pValue; }
  void SetProOri(const std::string& pValue) { ProOri = pValue; }
  void SetProNome(const std::string& pValue) { ProNome = pValue; }
  void SetProAbrev(const std::string& pValue) { ProAbrev = pValue; }
  void SetProUni(const std::string& pValue) { ProUni = pValue; }
  void SetProDisp(double pValue) { ProDisp = pValue; }
  void SetProCusto(double pValue) { ProCusto = pValue; }
  void SetPreco(double pValue) { Preco = pValue; }
  void SetTabelaDePreco(int32_t pValue) { TabelaDePreco = pValue; }
  void SetDisponivel(bool pValue) { Disponivel = pValue; }
  void SetPeso(double pValue) { Peso = pValue; }
  void SetPesoBruto(double pValue) { PesoBruto = pValue; }
  void SetFabricante(std::shared_ptr<TFabricante> pValue) { Fabricante = std::move(pValue); }
  // A subgroup bound to the group being replaced is bound to the new one, since the old
  // group is released here (a subgroup other products share is copied first).
  void SetGrupo(std::shared_ptr<TGrupo> pValue);
  void SetSubGrupo(std::shared_ptr<TSubGrupo> pValue) { SubGrupo = std::move(pValue); }
  void SetProDetalhe(const std::string& pValue) { ProDetalhe = pValue; }
  void SetDescricaoRapida(const std::string& pValue) { DescricaoRapida = pValue; }
  void SetImagens(std::vector<TMemoryStream> pValue) { Imagens = std::move(pValue); }
  void SetTipoControleLote(TControleLote pValue) { TipoControleLote = pValue; }
  void SetPrevisaoDeEntrega(const std::string& pValue) { PrevisaoDeEntrega = pValue; }
  void SetMensagem(const std::string& pValue) { Mensagem = pValue; }
  void SetDisponibilidade(const std::string& pValue) { Disponibilidade = pValue; }
  void SetItensInclusos(const std::string& pValue) { ItensInclusos = pValue; }
  void SetGarantia(const std::string& pValue) { Garantia = pValue; }
  void SetB8_USO_PROFISSIONAL(bool pValue) { B8_USO_PROFISSIONAL = pValue; }
  void SetB8_ALTURA_PRODUTO(double pValue) { B8_ALTURA_PRODUTO = pValue; }
  void SetB8_COMPRIMENTO_PRODUTO(double pValue) { B8_COMPRIMENTO_PRODUTO = pValue; }
  void SetB8_LARGURA_PRODUTO(double pValue) { B8_LARGURA_PRODUTO = pValue; }
  void SetB8_ALTURA_EMBALAGEM(double pValue) { B8_ALTURA_EMBALAGEM = pValue; }
  void SetB8_COMPRIMENTO_EMBALAGEM(double pValue) { B8_COMPRIMENTO_EMBALAGEM = pValue; }
  void SetB8_LARGURA_EMBALAGEM(double pValue) { B8_LARGURA_EMBALAGEM = pValue; }
  void SetBloqueado(bool pValue) { Bloqueado = pValue; }
  void SetProAtu(double pValue) { ProAtu = pValue; }
  void SetProPend(double pValue) { ProPend = pValue; }
  void SetAtivo(bool pValue) { Ativo = pValue; }
  void SetPROUND2(const std::string& pValue) { PROUND2 = pValue; }
  void SetQTDE_EMB(double pValue) { QTDE_EMB = pValue; }
  void SetPROTAB1(double pValue) { PROTAB1 = pValue; }
  void SetPROTAB2(double pValue) { PROTAB2 = pValue; }
  void SetPROTAB3(double pValue) { PROTAB3 = pValue; }
  void SetPROTAB4(double pValue) { PROTAB4 = pValue; }
  void SetPROTAB5(double pValue) { PROTAB5 = pValue; }
  void SetPROTAB6(double pValue) { PROTAB6 = pValue; }
  void SetPROTAB7(double pValue) { PROTAB7 = pValue; }
  void SetPROTAB8(double pValue) { PROTAB8 = pValue; }
  void SetPROTAB9(double pValue) { PROTAB9 = pValue; }
  void SetPROTAB10(double pValue) { PROTAB10 = pValue; }
  void SetPROTAB11(double pValue) { PROTAB11 = pValue; }
  void SetPROTAB12(double pValue) { PROTAB12 = pValue; }
  void SetPROLIVRE(double pValue) { PROLIVRE = pValue; }
  void SetB8_PROLIVRE_QTD_MINIMO(double pValue) { B8_PROLIVRE_QTD_MINIMO = pValue; }
  void SetLotes(std::unique_ptr<TObjectList<TProLote>> pValue) { Lotes = std::move(pValue); }
  void SetB8_MSG_ALERTA(const std::string& pValue) { B8_MSG_ALERTA = pValue; }
  void Setuploja_id(int32_t pValue) { uploja_id = pValue; }
  void SetPrecosPromocionais(std::vector<TPrecoPromocao> pValue) {
    PrecosPromocionais = std::move(pValue);
  }
  void SetProIpi(double pValue) { ProIpi = pValue; }
  void SetProdutoVariacao(bool pValue) { ProdutoVariacao = pValue; }
  void Setncm(const std::string& pValue) { ncm = pValue; }
  void Setb8_i5_cod_cst_icms(const std::string& pValue) { b8_i5_cod_cst_icms = pValue; }
  void SetPROMIN(double pValue) { PROMIN = pValue; }

  // Scalar properties and the batch-control enumeration, in declaration order. The held
  // objects and lists are not described: no record class maps or copies them.
  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
