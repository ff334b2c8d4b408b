#pragma once

// ERP master-data tables (salespeople and their manufacturer links, manufacturers,
// portfolios, payment conditions, order statuses): every column that the classes of
// model/uVORNVendedor.h, uVORNVendedorFabricante.h, uVORNFabricante.h, uVORNCarteira.h,
// uVORNCondicaoPgto.h and uVORNSituacao.h map, typed by its declared field type (ftString
// varchar of the declared size, ftInteger integer, ftFloat double precision, ftDate date,
// ftDateTime timestamp, ftBoolean char(1)). Only key columns are NOT NULL.

inline constexpr const char* ErpMasterDataTables[] = {
    "create table CADVEN (VENCOD integer not null primary key, VENNOME varchar(50), "
    "VENAPELIDO varchar(40), VENTIPO varchar(20), VENCEP varchar(8), VENEND varchar(50), "
    "VENBAI varchar(20), CIDCOD integer, VENUF varchar(2), VENTEL1 varchar(15), VENTEL2 "
    "varchar(15), VENFAX varchar(15), VENEMAIL varchar(60), VENCEL varchar(15), VENINS "
    "varchar(20), VENCPF varchar(20), BANCOD varchar(3), VENTITULAR varchar(50), VENAGE "
    "varchar(10), VENCCO varchar(17), VENNASCIMENTO date, VENATIVO char(1), B7_SUPERVISOR "
    "char(1), B7_REDAD2I char(1), PERCDESCT double precision, FXCOD integer, VENPERCOM "
    "double precision, COMI_TAB1 double precision, COMI_TAB2 double precision, COMI_TAB3 "
    "double precision, COMI_TAB4 double precision, COMI_TAB5 double precision, COMI_TAB6 "
    "double precision, COMI_TAB7 double precision, COMI_TAB8 double precision, COMI_TAB9 "
    "double precision, COMI_TAB10 double precision, COMI_TAB11 double precision, "
    "COMI_TAB12 double precision, VENCONFID char(1), EMPRAZAO varchar(40), EMPCEP "
    "varchar(8), EMPEND varchar(50), EMPBAI varchar(25), CIDCODEMP integer, EMPUF "
    "varchar(2), EMPIE varchar(20), EMPCNPJ varchar(14), EMPTEL varchar(15), VENOBS "
    "varchar(50), ATUALIZA date, B7_NUMERO varchar(15), B7_COMPLEMENTO varchar(20), "
    "B7_USUARIO varchar(10), B7_DATA_INCLUSAO timestamp, B7_DATA_ALTERACAO timestamp, "
    "B7_CENTCOD varchar(10), B7_TABELAS_PRECO varchar(50), B7_TRABALHA_SABADO char(1), "
    "B7_TRABALHA_DOMINGO char(1), B7_VALOR_MINIMO_PEDIDO double precision)",
    "create table VENFAB (FABCOD integer, VENCOD integer)",
    "create table CADFAB (FABCOD integer not null primary key, FABNOME varchar(20), "
    "C1_LOJA_ID varchar(20), BLOQVEN char(1), C1_ENVIAR_WEB char(1))",
    "create table CADCAR (CARCOD integer not null primary key, CARTIPO varchar(30), "
    "D6_ENVIA_WEB char(1))",
    "create table CADCND (CNDCOD integer not null primary key, CNDDESC varchar(100), "
    "CNDVALMIN double precision, CNDINATIVO char(1), D5_ENVIAR_WEB char(1), UpLoja_Id "
    "integer, D5_PORCENT_DESCONTO_EMPRESA double precision)",
    "create table CADSIT (SITCOD integer not null primary key, SITNOME varchar(30), "
    "SITABREV varchar(2), SIT_AGUARDANDO_ESTOQUE char(1), K8_ENVIAR_WEB char(1), "
    "K8_EMAIL_CLIENTE char(1), K8_EMAIL_VENDEDOR char(1), K8_EMAIL_EMPRESA char(1), "
    "UpLoja_Id integer, K8_COR varchar(10))",
};
