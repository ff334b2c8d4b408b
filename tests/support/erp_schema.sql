-- ERP database: the tables the records, the store acknowledgements and the order import read
-- and write, with every column they map. Text columns have the size the ERP declares (200
-- where it declares none). Only key columns are NOT NULL; CLIFAB, VENFAB, CONFIG_FIELDS, the
-- customers' last prices, the order instalments and the order items' batches have no key.

-- Company, change queue and send markers
create table CADEMP (
  EMPNOME varchar(60), CONTR_LOTE char(1), EMPCGC varchar(20), EMPCOD integer, EMPUF varchar(2));

-- ERP settings by number, and the default of a column by table and column name
create table PARAMETRO (M6_ID integer not null primary key, M6_VALOR varchar(200));
create table CONFIG_FIELDS (TABELA varchar(31), CAMPO varchar(31), VALOR_PADRAO varchar(200));

-- Units of measure
create table CADUND (
  UNDCOD varchar(10) not null primary key, UNDNOME varchar(40), CASADEC integer, D1_ID integer,
  D1_LOJA_ID varchar(60));

create table UP_LOJA_VIRTUAL (
  ID integer not null primary key, TABELA varchar(30), ACAO char(1), VALOR_CHAVE varchar(60),
  VALOR_CHAVE_NA_LOJA varchar(60), AN_AK_ID integer, COM_ERRO char(1));
-- The ERP's own queue writers leave the id to the database.
create generator GEN_UP_LOJA_VIRTUAL_ID;
set term ^ ;
create trigger UP_LOJA_VIRTUAL_BI for UP_LOJA_VIRTUAL before insert as
begin
  if (new.ID is null) then new.ID = gen_id(GEN_UP_LOJA_VIRTUAL_ID, 1);
end^
set term ; ^

create table UP_LOJA_VIRTUAL_PROCESSO (TABELA varchar(30) not null primary key);

-- Products and groups
create table PRODUTO_LOJA (
  AQ_ID integer, AQ_PROCOD integer, AQ_AK_ID integer, AQ_LOJAVIRTUAL_CODIGO integer,
  AQ_LOJAVIRTUAL_CODIGO_STRING varchar(60), AQ_PRODETALHE blob sub_type text,
  AQ_PRODESC_RAP varchar(255), AQ_DISPONIBILIDADE varchar(60), AQ_ITENS_INCLUSOS varchar(255),
  AQ_GARANTIA varchar(60), AQ_PRODUTO_VARIACAO char(1));

create table CADGRU (
  GRUCOD integer not null primary key, GRUNOME varchar(40), B9_LOJA_ID integer,
  B9_LOJA_ID_STRING varchar(60), NOTVENDA char(1), B9_GRUWEB integer,
  B9_TABELAS_PRECO varchar(200));

create table CADSUB (
  GRUCOD integer not null, SUBCOD integer not null, SUBNOME varchar(40), F1_LOJA_ID integer,
  F1_SUBWEB integer, UNQ_GRUCOD_SUBCOD varchar(20), primary key (GRUCOD, SUBCOD));

create table CADPRO (
  PROCOD integer not null primary key, PRONOME varchar(120), PROCOMP varchar(120),
  INATIVO char(1), B8_PROWEB integer, PROORI varchar(20), PROCLASS varchar(20),
  PROREF varchar(30), PROABREV varchar(60), PROUNI varchar(10), PRODISP double precision,
  PROATU double precision, PROPEND double precision, PROCUSTO double precision,
  PROIPI double precision, PROTAB1 double precision, PROTAB2 double precision,
  PROTAB3 double precision, PROTAB4 double precision, PROTAB5 double precision,
  PROTAB6 double precision, PROTAB7 double precision, PROTAB8 double precision,
  PROTAB9 double precision, PROTAB10 double precision, PROTAB11 double precision,
  PROTAB12 double precision, PROPESO double precision, PROPESOBRU double precision,
  PROFAB integer, PROGRU integer, PROSUB integer, BLOQVEN char(1), PROMSGPROMO varchar(255),
  B8_USO_PROFISSIONAL char(1), B8_ALTURA_PRODUTO double precision,
  B8_COMPRIMENTO_PRODUTO double precision, B8_LARGURA_PRODUTO double precision,
  B8_ALTURA_EMBALAGEM double precision, B8_COMPRIMENTO_EMBALAGEM double precision,
  B8_LARGURA_EMBALAGEM double precision, QTDE_EMB double precision, PROUND2 varchar(10),
  PROLIVRE double precision, B8_MSG_ALERTA varchar(255), B8_PROLIVRE_QTD_MINIMO double precision,
  B8_I5_COD_CST_ICMS varchar(10), PROMIN double precision, B8_QTD_AGUARDA double precision,
  PROSAI double precision);

-- Batches (also by branch, as the ERP's view shows them), promotional prices and the open
-- purchase orders behind the delivery forecast
create table PROLOTE (
  PROCOD integer, LOTE varchar(30), QTDE double precision, DTFABRIC date, DTVALID date,
  ENDERECO varchar(30), QTDVOL integer, LOTEBLOQ char(1), H7_QLOCALSITE double precision,
  H7_QLOCALPDV integer, MOTIVO_BLOQUEIO varchar(100), H7_INFO_COMPLEMENTAR varchar(200),
  H7_QLOCALRESERVA double precision, H7_LOJA_ID integer);
create index PROLOTE_PROCOD on PROLOTE (PROCOD);

create table VW_PROLOTE_FILIAL (
  PROCOD integer, LOTE varchar(30), QTDE double precision, DTFABRIC date, DTVALID date,
  ENDERECO varchar(30), QTDVOL integer, LOTEBLOQ char(1), H7_QLOCALSITE double precision,
  H7_QLOCALPDV integer, MOTIVO_BLOQUEIO varchar(100));

create table PRECO_PROMOCIONAL (
  CJ_PROCOD integer, CJ_PRECO double precision, CJ_QUANTIDADE double precision);

create table ESTRES (
  COMNUM integer not null primary key, SITUACAO char(1), A6_DISP_MSG_PREVISAO_SITE char(1),
  DTENTREG date, OBSERV varchar(255));

create table ESTPRO (CNUM integer, CPRO integer, CQTD double precision);

create table CADPRO_REF_LOJA (
  P7_ID integer not null primary key, P7_PROCOD integer, P7_REF_LOJA_VIRTUAL varchar(100),
  P7_DATA_HORA timestamp, P7_USUARIO varchar(10), P7_AQ_ID integer);

-- Master data: salespeople, manufacturers, carriers, portfolios, payment conditions, statuses
create table CADVEN (
  VENCOD integer not null primary key, VENNOME varchar(50), VENAPELIDO varchar(40),
  VENTIPO varchar(20), VENCEP varchar(8), VENEND varchar(50), VENBAI varchar(20),
  CIDCOD integer, VENUF varchar(2), VENTEL1 varchar(15), VENTEL2 varchar(15),
  VENFAX varchar(15), VENEMAIL varchar(60), VENCEL varchar(15), VENINS varchar(20),
  VENCPF varchar(20), BANCOD varchar(3), VENTITULAR varchar(50), VENAGE varchar(10),
  VENCCO varchar(17), VENNASCIMENTO date, VENATIVO char(1), B7_SUPERVISOR char(1),
  B7_REDAD2I char(1), PERCDESCT double precision, FXCOD integer, VENPERCOM double precision,
  COMI_TAB1 double precision, COMI_TAB2 double precision, COMI_TAB3 double precision,
  COMI_TAB4 double precision, COMI_TAB5 double precision, COMI_TAB6 double precision,
  COMI_TAB7 double precision, COMI_TAB8 double precision, COMI_TAB9 double precision,
  COMI_TAB10 double precision, COMI_TAB11 double precision, COMI_TAB12 double precision,
  VENCONFID char(1), EMPRAZAO varchar(40), EMPCEP varchar(8), EMPEND varchar(50),
  EMPBAI varchar(25), CIDCODEMP integer, EMPUF varchar(2), EMPIE varchar(20),
  EMPCNPJ varchar(14), EMPTEL varchar(15), VENOBS varchar(50), ATUALIZA date,
  B7_NUMERO varchar(15), B7_COMPLEMENTO varchar(20), B7_USUARIO varchar(10),
  B7_DATA_INCLUSAO timestamp, B7_DATA_ALTERACAO timestamp, B7_CENTCOD varchar(10),
  B7_TABELAS_PRECO varchar(50), B7_TRABALHA_SABADO char(1), B7_TRABALHA_DOMINGO char(1),
  B7_VALOR_MINIMO_PEDIDO double precision, B7_LOJAVIRTUAL_ID varchar(60), B7_ENVIA_WEB varchar(1));

create table VENFAB (FABCOD integer, VENCOD integer);

create table CADFAB (
  FABCOD integer not null primary key, FABNOME varchar(20), C1_LOJA_ID varchar(60),
  BLOQVEN char(1), C1_ENVIAR_WEB char(1), C1_TABELAS_PRECO varchar(200));

create table CADTRA (TRACOD integer not null primary key, TRANOME varchar(60));

-- Standard texts of the fiscal operations
create table CADTXT (
  TXTCOD integer not null primary key, TXT1 varchar(200), TXT2 varchar(200), TXT3 varchar(200),
  TXT4 varchar(200), TXT5 varchar(200), TXT6 varchar(200), TXT7 varchar(200), TXT8 varchar(200));

create table CADCAR (
  CARCOD integer not null primary key, CARTIPO varchar(30), D6_ENVIA_WEB char(1),
  D6_LOJA_ID varchar(60), D6_ATIVO char(1));

create table CADCND (
  CNDCOD integer not null primary key, CNDDESC varchar(100), CNDVALMIN double precision,
  CNDINATIVO char(1), D5_ENVIAR_WEB char(1), UPLOJA_ID integer,
  D5_PORCENT_DESCONTO_EMPRESA double precision, D5_LOJAVIRUTAL_ID varchar(60),
  -- instalments 1 to 36: days to the due date and share of the total
  CNDVCT1 integer, CNDVCT2 integer, CNDVCT3 integer, CNDVCT4 integer, CNDVCT5 integer,
  CNDVCT6 integer, CNDVCT7 integer, CNDVCT8 integer, CNDVCT9 integer, CNDVCT10 integer,
  CNDVCT11 integer, CNDVCT12 integer, CNDVCT13 integer, CNDVCT14 integer, CNDVCT15 integer,
  CNDVCT16 integer, CNDVCT17 integer, CNDVCT18 integer, CNDVCT19 integer, CNDVCT20 integer,
  CNDVCT21 integer, CNDVCT22 integer, CNDVCT23 integer, CNDVCT24 integer, CNDVCT25 integer,
  CNDVCT26 integer, CNDVCT27 integer, CNDVCT28 integer, CNDVCT29 integer, CNDVCT30 integer,
  CNDVCT31 integer, CNDVCT32 integer, CNDVCT33 integer, CNDVCT34 integer, CNDVCT35 integer,
  CNDVCT36 integer,
  CNDDUP1 numeric(15,4), CNDDUP2 numeric(15,4), CNDDUP3 numeric(15,4), CNDDUP4 numeric(15,4),
  CNDDUP5 numeric(15,4), CNDDUP6 numeric(15,4), CNDDUP7 numeric(15,4), CNDDUP8 numeric(15,4),
  CNDDUP9 numeric(15,4), CNDDUP10 numeric(15,4), CNDDUP11 numeric(15,4), CNDDUP12 numeric(15,4),
  CNDDUP13 numeric(15,4), CNDDUP14 numeric(15,4), CNDDUP15 numeric(15,4), CNDDUP16 numeric(15,4),
  CNDDUP17 numeric(15,4), CNDDUP18 numeric(15,4), CNDDUP19 numeric(15,4), CNDDUP20 numeric(15,4),
  CNDDUP21 numeric(15,4), CNDDUP22 numeric(15,4), CNDDUP23 numeric(15,4), CNDDUP24 numeric(15,4),
  CNDDUP25 numeric(15,4), CNDDUP26 numeric(15,4), CNDDUP27 numeric(15,4), CNDDUP28 numeric(15,4),
  CNDDUP29 numeric(15,4), CNDDUP30 numeric(15,4), CNDDUP31 numeric(15,4), CNDDUP32 numeric(15,4),
  CNDDUP33 numeric(15,4), CNDDUP34 numeric(15,4), CNDDUP35 numeric(15,4), CNDDUP36 numeric(15,4));

create table CADSIT (
  SITCOD integer not null primary key, SITNOME varchar(30), SITABREV varchar(2),
  SIT_AGUARDANDO_ESTOQUE char(1), K8_ENVIAR_WEB char(1), K8_EMAIL_CLIENTE char(1),
  K8_EMAIL_VENDEDOR char(1), K8_EMAIL_EMPRESA char(1), UPLOJA_ID integer, K8_COR varchar(10));

-- Customers and their links
-- CEPINI1 to CEPFIM1: the city's postal-code range
create table CADCID (
  CIDCOD integer not null primary key, CIDNOME varchar(60), CIDIBGE integer, UF varchar(2),
  CEPINI1 varchar(8), CEPFIM1 varchar(8));
create table CADRAM (RAMCOD integer not null primary key, RAMDESC varchar(60));
create table CADREG (REGCOD integer not null primary key, REGDESC varchar(60));
-- The customer's record sheet: FICCOD is the customer code, FICCONTR the sheet number.
create table CADFICHA (
  FICCOD integer not null, FICCONTR integer not null,
  FICOCUR1 varchar(200), FICOCUR2 varchar(200), FICOCUR3 varchar(200), FICOCUR4 varchar(200),
  FICOCUR5 varchar(200), FICOCUR6 varchar(200), FICOCUR7 varchar(200), FICOCUR8 varchar(200),
  FICOCUR9 varchar(200), FICOCUR10 varchar(200),
  primary key (FICCOD, FICCONTR));

create table CADCLI (
  CLICOD integer not null primary key, CLIFISJUR varchar(1), CLINOME varchar(120),
  CLIMARCA varchar(35), CLICGC varchar(14), CLITAB varchar(2), CLIINS varchar(20),
  A5_RG varchar(30), CLISIT varchar(1), CLICEP varchar(8), CLIEND varchar(120),
  CLINR varchar(15), CLICOMPL varchar(60), CLIBAIRRO varchar(30), CIDCOD integer,
  CLIUF varchar(2), CLIEMAIL varchar(100), CLIFONE1 varchar(16), CLIFONE2 varchar(16),
  CLIFAX varchar(16), CLIFUNDACAO date, A5_INDIEDEST integer, CLIRAM integer,
  VENCOD integer, REGCOD integer, CNDCOD integer, CARCOD integer,
  CLICONT1 varchar(35), CLICONT2 varchar(35), CLICONT3 varchar(35),
  CLICONT1EMAIL varchar(40), CLICONT2EMAIL varchar(40), CLICONT3EMAIL varchar(40),
  CLICONT1FONE varchar(11), CLICONT2FONE varchar(11), CLICONT3FONE varchar(11),
  A5_PROFISSIONAL char(1), A5_CLIWEB integer, A5_OBSERVACAO blob sub_type text,
  CLIDESCONT double precision, CLICRE double precision, CLICREDITO double precision,
  CLIOBSCRED blob sub_type text, A5_LOJA_ID varchar(200), A5_USUARIO_LOJA_ENVIADO char(1),
  UPLOJA_ID integer, PAG_ESPECIAL varchar(1), CON_ESPECIAL blob sub_type text,
  A5_TABELAS_PRECO varchar(50), A5_CNPJ_ENCERRADO varchar(1), A5_USUARIO varchar(10),
  A5_DATA_ALTERACAO date,
  CLIENDENT varchar(120), CLINRENT varchar(15), CLICOMPLENT varchar(60),
  CLIBAIENT varchar(30), CIDCODENT integer, CLIUFENT varchar(2), CLICEPENT varchar(8),
  A5_CONTATO_ENTREGA varchar(120), CLIREFENT varchar(80),
  CLIENDCOB varchar(120), CLINRCOB varchar(15), CLIBAICOB varchar(30), CLICEPCOB varchar(8),
  CIDCODCOB integer, CLIUFCOB varchar(2), CLICOMPLCOB varchar(60),
  TRACOD integer, BANCOD varchar(3), ICMSESPECIAL char(1), CLIDATA date, ORIGEMCAD integer,
  CLIEMAILNFE varchar(100), A5_MODELO varchar(2), SUFRAMA varchar(20),
  A5_IDESTRANGEIRO varchar(20), A5_MOTDESICMS integer, A5_ABATER_ICMS_DESON varchar(1),
  A5_TIPO_CALC_ICMS_DESON varchar(1));
create index CADCLI_CLICGC on CADCLI (CLICGC);

create table CADCLICONTATO (
  X5_ID integer not null primary key, X5_CLICOD integer, X5_CONTATO varchar(35),
  X5_TELEFONE varchar(20), X5_CELULAR varchar(20), X5_EMAIL varchar(100));

-- The last unit price of a product for a customer, by which store orders can be priced
create table CADCLI_ULTIMOS_PRECOS (
  AT_CLICOD integer, AT_PROCOD integer, AT_VALOR_UNITARIO double precision);

create table CARCLI (R2_ID integer not null primary key, R2_CARCOD integer, R2_CLICOD integer);
create table CNDCLI (DW_ID integer not null primary key, DW_CNDCOD integer, DW_CLICOD integer);
create table GRUCLI (R1_ID integer not null primary key, R1_GRUCOD integer, R1_CLICOD integer);
create table CLIFAB (FABCOD integer, CLICOD integer);

-- The customer's credit analysis; in the ERP a view over its receivables and orders.
create table ANALISE_FINANCEIRA (CODIGO_CLIENTE integer, LIMITE_CREDITO_DISPONIVEL double precision);
create view VW_ANALISE_FINANCEIRA (CODIGO_CLIENTE, LIMITE_CREDITO_DISPONIVEL) as
  select CODIGO_CLIENTE, LIMITE_CREDITO_DISPONIVEL from ANALISE_FINANCEIRA;

-- b7_redad2i lives in CADVEN; the customer's salesperson query joins it in.
create table VENCLI (
  Q5_ID integer not null primary key, VENCOD integer, CLICOD integer, B7_REDAD2I char(1));

-- Orders: header, items and their batches, instalments by condition and by store, the queue
-- of new orders. PEDHORA is HHMM; the B5_ customer columns are copies taken at import.
create table PEDRES (
  PEDNUM integer not null primary key, PEDDATA date, PEDNOTADAT date, CLICOD integer,
  PEDTOTIPI double precision, B5_LOJAVIRTUAL_NUMERO varchar(200), B5_AK_ID integer,
  PEDDTEXP date, VENCOD integer, SITUACAO varchar(1), B5_LOJAVIRTUAL_ENVIADO varchar(1),
  PEDHORA varchar(4), TRACOD integer, BANCOD varchar(3), CNDCOD integer, CARCOD integer,
  NATCOD varchar(10), BAIXAEST char(1), GERACOMISS char(1), GERAIPI char(1), GERAFINANC char(1),
  VALDESCONT double precision, PEDTOT double precision, PEDPESLIQ double precision,
  VALFRETE double precision, ENTRASAI char(1), ICMSCOMIPI char(1), B5_INDPRES integer,
  PEDOBS varchar(200), PEDTAB varchar(2), COBR_BANC char(1), PEDTPEXP char(1),
  B5_CONTATO_ENTREGA varchar(120), PEDPROCESSO varchar(200), PEDCLI varchar(60), SITCOD integer,
  TXT1 varchar(200), TXT2 varchar(200), TXT3 varchar(200), TXT4 varchar(200), TXT5 varchar(200),
  TXT6 varchar(200), TXT7 varchar(200), TXT8 varchar(200),
  PEDTXT0 varchar(200), PEDTXT1 varchar(200), PEDTXT2 varchar(200), PEDTXT3 varchar(200),
  PEDTXT4 varchar(200), PEDTXT5 varchar(200), PEDTXT6 varchar(200), PEDTXT7 varchar(200),
  B5_OBSERVACAO blob sub_type text,
  ENDENT varchar(120), NRENT varchar(15), BAIENT varchar(30), CIDCODENT integer,
  COMPLENT varchar(60), UFENT varchar(2), CEPENT varchar(8),
  B5_ISUF_SUFRAMA varchar(20), B5_CLIINS varchar(20), B5_IDESTRANGEIRO varchar(20),
  B5_INDIEDEST integer, B5_CLIUF varchar(2), B5_ABATER_ICMS_DESON varchar(1),
  B5_TIPO_CALC_ICMS_DESON varchar(1));
-- The order import looks orders up by store number and by customer order reference.
create index PEDRES_LOJAVIRTUAL_NUMERO on PEDRES (B5_LOJAVIRTUAL_NUMERO);
create index PEDRES_PEDCLI on PEDRES (PEDCLI);
create generator GEN_PEDRESNUM;

-- Deleted orders (status-history deletions name them) and the history id generator
create table PEDEXC (
  PEDNUM integer not null primary key, PEDUSU varchar(10), PEDDTEXC timestamp,
  G4_LOJAVIRTUAL_NUMERO varchar(200));
create generator GEN_PEDSTLOG_ID;

-- PREF holds the product's PROREF; PUNIBRUTO is the price before the line discount.
create table PEDPRO (
  PSEQ integer not null primary key, PREF varchar(30), PQTD double precision,
  PUNI double precision, PTOT double precision, PTOTIPI double precision, PNUM integer,
  PPRO integer, PDESC varchar(120), PUNIBRUTO double precision, PPEDCLI varchar(60),
  PVALBONI double precision, PFALTA char(1), DIVERGE double precision, PCOMI double precision,
  PCUSTO double precision, B6_QTD_BONIFICADA double precision);
create generator GEN_PEDPRO_ID;

create table PEDPROLOTE (
  PNUM integer, PPRO integer, LOTE varchar(30), D2_INFO_COMPLEMENTAR varchar(200),
  QTD double precision, DTVALID date, DTFAB date, QTDVOL integer);
create index PEDPROLOTE_PNUM on PEDPROLOTE (PNUM);

create table CND90 (
  PEDNUM integer, PARCELA integer, DIAS integer, PERCENT double precision, CARCOD integer);

create table CNDLOJA (
  FU_ID integer, FU_PEDNUM integer, FU_VALOR_PARCELA double precision, FU_DT_VCTO date);
create generator GEN_CNDLOJA_ID;

create table PEDRES_FILA (Y6_ID integer not null primary key, Y6_PEDNUM integer, Y6_DATA date);
create index PEDRES_FILA_PEDNUM on PEDRES_FILA (Y6_PEDNUM);
create generator GEN_PEDRES_FILA_ID;

create table PEDSTLOG (
  IDSTLOG integer not null primary key, PEDNUM integer, SITCOD integer, USUOPID varchar(10),
  DATAHORA timestamp, B5_LOJAVIRTUAL_NUMERO varchar(200), SITNOME varchar(30),
  UPLOJA_ID integer, OBSERVACAO varchar(200));

-- Receivables
create table DUPREC (
  DUPRID integer not null primary key, DUPRNUM varchar(7), DUPREMI date, DUPRVENC date,
  DUPRVCORI date, VENCOD integer, CLICOD integer, CONTACOD integer, BANCOD varchar(3),
  CARCOD integer, DUPRVAL double precision, DUPRPAG date, DUPRJUR double precision,
  DUPRDES double precision, DUPRVALFI double precision, DUPRREF varchar(2),
  DUPRNRBOL varchar(22), DUPROBS varchar(600), DUPRJURID date, ABATIMENTO double precision,
  VAL_BRUTO double precision, DTPROTEST date, VLPROTEST double precision, DUPRPREVI date,
  PROTESTO char(1), CONAPELIDO varchar(10), REMESSA char(1), DUPRDTDESCONTO date,
  DUPRTAXABAN double precision, DUPRCOMI double precision, CONTACOD_POSTAGEM integer,
  DTENVIOEMAIL date, DTESTORNO date, NVENDA integer, DUPRNUM_DISPLAY varchar(10),
  USUARIO_LIQUIDOU varchar(10), E9_P1_ID integer, E9_INC_USUARIO varchar(10),
  E9_INC_DATAHORA timestamp, E9_DTCOMPENSACAO date, E9_LINHA_DIGITAVEL varchar(100),
  E9_NR_CAIXA integer, E9_NR_CUPOM integer, E9_DT_PREVISTA_COMPENSACAO date,
  E9_LOJA_ID varchar(200), ACAO varchar(1), UPLOJA_ID integer, A5_LOJA_ID varchar(200),
  B7_LOJAVIRTUAL_ID varchar(200));

-- Invoices and their items (NOTAPRO.NOTANUM links an item to its invoice)
create table NOTAFI (
  NOTANUM varchar(6) not null primary key, B5_LOJAVIRTUAL_NUMERO varchar(200),
  PEDNUM integer, NOTANUM_DISPLAY varchar(9), B_MOD varchar(2), B_SERIE varchar(3),
  NOTADATA date, NOTATOT double precision, PEDVALMER double precision, VENCOD integer,
  B7_LOJAVIRTUAL_ID varchar(200), A5_LOJA_ID varchar(200), ACAO varchar(1),
  A3_LOJA_ID varchar(200), UPLOJA_ID integer, CHNFE varchar(44), XML_NFE varchar(5000));

create table NOTAPRO (
  NOTASEQ integer, PROREF varchar(16), PROCOD integer, PROQTD double precision,
  PROVALOR double precision, PROTOT double precision, IPI_VIPI double precision,
  ICMS_SUBSVALOR double precision, RATEIO_DESPESA double precision,
  IPI_NAOTRIB double precision, RATEIO_FRETE double precision, RATEIO_SEGURO double precision,
  RATEIO_DESCONTO double precision, DESCONTO_SUFRAMA double precision,
  A4_VL_RT_ITEM double precision, VL_TOTAL_ITEM double precision, TIPOMOVIMENTO integer,
  A4_CFOP_GOVERNO varchar(4), B7_LOJAVIRTUAL_ID varchar(500), NOTANUM varchar(6),
  NATOPE varchar(4), A4_B7_VENCOD_SUP integer);

-- Fiscal operations (CFOP, "5949.03" for a variant): DEVOLUCAO = 'S' marks a return; ESTOQUE,
-- COMISSAO, IPI and DUPLIC say whether an order moves stock, pays commission, bears IPI and
-- makes receivables; TXTCOD names its standard texts in CADTXT.
create table NATOPE (
  NATCOD varchar(10) not null primary key, DEVOLUCAO char(1), ESTOQUE char(1), COMISSAO char(1),
  IPI char(1), DUPLIC char(1), TXTCOD integer);

-- Inventories, their items and the suggested quantities
create table INVENTARIO (
  DT_ID integer not null primary key, DT_LOJA_ID varchar(200), DT_CLICOD integer,
  DT_VENCOD integer, DT_NUMERO_NO_SMART integer, DT_DATA_FECHAMENTO date,
  DT_HORA_FECHAMENTO timestamp, DT_DATA_SMART_ENVIOU date, DT_HORA_SMART_ENVIOU timestamp,
  DT_DATA_ERP_BAIXOU date, DT_HORA_ERP_BAIXOU timestamp, DT_OBSERVACAO blob sub_type text,
  DT_QTDDIFERENTEITENS integer, DT_QTDSOMATOTAL double precision);

create table INVENTARIO_ITEM (
  DU_ID integer not null primary key, DU_DT_ID integer, DU_PROCOD integer,
  DU_PROREF varchar(16), DU_PRONOME varchar(120), DU_QUANTIDADE double precision,
  DU_SEQUENCIA integer);

create table INVENTARIO_SUGESTAO (
  DX_ID integer not null primary key, DX_DT_ID integer, DX_PROCOD integer,
  DX_PROREF varchar(16), DX_PRONOME varchar(120), DX_QUANTIDADE double precision,
  DX_SEQUENCIA integer, DX_ORIGEM integer, DX_GIRO double precision,
  DX_COMPRADO double precision, DX_ULTIMA_INVENTARIO double precision,
  DX_INVENTARIO_ATUAL double precision, DX_DIAS_GIRO integer,
  DX_DIAS_PROXIMA_VISITA integer, DX_PROUND varchar(3), DX_LOJA_ID varchar(200));

-- Marketplace channels and the salesperson each one's orders go to.
create table CADINTERMEDIADOR (
  ZS_ID integer not null primary key, ZS_IDCADINTTRAN varchar(60), ZS_VENCOD integer,
  ZS_NOME varchar(60));

create table CADUF (P4_UF varchar(2) not null primary key, P4_NOME varchar(40));
