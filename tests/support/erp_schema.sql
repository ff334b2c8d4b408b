-- ERP database: the tables the records and the store acknowledgements read and write, with
-- every column they map. Text columns have the size the ERP declares (200 where it declares
-- none). Only key columns are NOT NULL; CLIFAB, VENFAB and the order instalments have no key.

-- Company, change queue and send markers
create table CADEMP (EMPNOME varchar(60));

create table UP_LOJA_VIRTUAL (
  ID integer not null primary key, TABELA varchar(30), ACAO char(1), VALOR_CHAVE varchar(60),
  VALOR_CHAVE_NA_LOJA varchar(60), AN_AK_ID integer, COM_ERRO char(1));

create table UP_LOJA_VIRTUAL_PROCESSO (TABELA varchar(30) not null primary key);

-- Products and groups
create table PRODUTO_LOJA (
  AQ_PROCOD integer, AQ_AK_ID integer, AQ_LOJAVIRTUAL_CODIGO_STRING varchar(60));

create table CADGRU (GRUCOD integer not null primary key, B9_LOJA_ID_STRING varchar(60));

create table CADPRO_REF_LOJA (
  P7_ID integer not null primary key, P7_PROCOD integer, P7_REF_LOJA_VIRTUAL varchar(100),
  P7_DATA_HORA timestamp, P7_USUARIO varchar(10), P7_AQ_ID integer);

-- Master data: salespeople, manufacturers, portfolios, payment conditions, statuses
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
  B7_VALOR_MINIMO_PEDIDO double precision, B7_LOJAVIRTUAL_ID varchar(60));

create table VENFAB (FABCOD integer, VENCOD integer);

create table CADFAB (
  FABCOD integer not null primary key, FABNOME varchar(20), C1_LOJA_ID varchar(60),
  BLOQVEN char(1), C1_ENVIAR_WEB char(1));

create table CADCAR (
  CARCOD integer not null primary key, CARTIPO varchar(30), D6_ENVIA_WEB char(1),
  D6_LOJA_ID varchar(60));

create table CADCND (
  CNDCOD integer not null primary key, CNDDESC varchar(100), CNDVALMIN double precision,
  CNDINATIVO char(1), D5_ENVIAR_WEB char(1), UPLOJA_ID integer,
  D5_PORCENT_DESCONTO_EMPRESA double precision, D5_LOJAVIRUTAL_ID varchar(60));

create table CADSIT (
  SITCOD integer not null primary key, SITNOME varchar(30), SITABREV varchar(2),
  SIT_AGUARDANDO_ESTOQUE char(1), K8_ENVIAR_WEB char(1), K8_EMAIL_CLIENTE char(1),
  K8_EMAIL_VENDEDOR char(1), K8_EMAIL_EMPRESA char(1), UPLOJA_ID integer, K8_COR varchar(10));

-- Customers and their links
create table CADCLI (
  CLICOD integer not null primary key, CLIFISJUR varchar(1), CLINOME varchar(120),
  CLIMARCA varchar(35), CLICGC varchar(14), CLITAB varchar(2), CLIINS varchar(20),
  A5_RG varchar(30), CLISIT varchar(1), CLICEP varchar(8), CLIEND varchar(120),
  CLINR varchar(15), CLICOMPL varchar(60), CLIBAIRRO varchar(30), CIDCOD integer,
  CLIUF varchar(2), CLIEMAIL varchar(41), CLIFONE1 varchar(16), CLIFONE2 varchar(16),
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
  CIDCODCOB integer, CLIUFCOB varchar(2), CLICOMPLCOB varchar(15));

create table CADCLICONTATO (
  X5_ID integer not null primary key, X5_CLICOD integer, X5_CONTATO varchar(35),
  X5_TELEFONE varchar(20), X5_CELULAR varchar(20), X5_EMAIL varchar(100));

create table CARCLI (R2_ID integer not null primary key, R2_CARCOD integer, R2_CLICOD integer);
create table CNDCLI (DW_ID integer not null primary key, DW_CNDCOD integer, DW_CLICOD integer);
create table GRUCLI (R1_ID integer not null primary key, R1_GRUCOD integer, R1_CLICOD integer);
create table CLIFAB (FABCOD integer, CLICOD integer);

-- b7_redad2i lives in CADVEN; the customer's salesperson query joins it in.
create table VENCLI (
  Q5_ID integer not null primary key, VENCOD integer, CLICOD integer, B7_REDAD2I char(1));

-- Orders: header, items, instalments by condition and by store
create table PEDRES (
  PEDNUM integer not null primary key, PEDDATA date, PEDNOTADAT date, CLICOD integer,
  PEDTOTIPI double precision, B5_LOJAVIRTUAL_NUMERO varchar(200), B5_AK_ID integer,
  PEDDTEXP date);

create table PEDPRO (
  PSEQ integer not null primary key, PREF varchar(16), PQTD double precision,
  PUNI double precision, PTOT double precision, PTOTIPI double precision, PNUM integer);

create table CND90 (
  PEDNUM integer, PARCELA integer, DIAS integer, PERCENT double precision, CARCOD integer);

create table CNDLOJA (
  FU_ID integer, FU_PEDNUM integer, FU_VALOR_PARCELA double precision, FU_DT_VCTO date);

create table PEDSTLOG (
  IDSTLOG integer not null primary key, PEDNUM integer, SITCOD integer, USUOPID varchar(10),
  DATAHORA timestamp, B5_LOJAVIRTUAL_NUMERO varchar(200), SITNOME varchar(30),
  UPLOJA_ID integer);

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
  A4_CFOP_GOVERNO varchar(4), B7_LOJAVIRTUAL_ID varchar(500), NOTANUM varchar(6));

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
