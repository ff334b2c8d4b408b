#pragma once

// ERP tables of the store-side customer records (model/uVORNCliente.h and its link
// records): every mapped column, typed by its declared field type (ftString varchar of
// the declared size, ftInteger integer, ftFloat double precision, ftBoolean char(1),
// ftMemo text blob). Only key columns are NOT NULL; CLIFAB has no key.
// Its CADCLI is the full table of TVORNCliente and replaces the narrower one of
// ErpOrderTables in uErpSchema.h (which lacks CLITAB, A5_RG, CLISIT and others).
// VENCLI carries b7_redad2i, which the ERP keeps in CADVEN and the loading query joins in.

inline constexpr const char* ErpCustomerTables[] = {
    "create table CADCLI (CliCod integer not null primary key, CLINOME varchar(120), "
    "CliMarca varchar(35), CliCGC varchar(14), CLITAB varchar(2), CLIINS varchar(15), "
    "A5_RG varchar(30), CLISIT varchar(1), CLICEP varchar(8), CLIEND varchar(120), CLINR "
    "varchar(15), CLICOMPL varchar(60), CLIBAIRRO varchar(30), CIDCOD integer, CLIUF "
    "varchar(2), CLIEMAIL varchar(41), CLIFONE1 varchar(16), CLIFONE2 varchar(16), CLIFAX "
    "varchar(16), A5_INDIEDEST integer, CLIRAM integer, VenCod integer, RegCod integer, "
    "CLICONT1 varchar(35), CLICONT2 varchar(35), CLICONT3 varchar(35), CLICONT1EMAIL "
    "varchar(40), CLICONT2EMAIL varchar(40), CLICONT3EMAIL varchar(40), CLICONT1FONE "
    "varchar(11), CLICONT2FONE varchar(11), CLICONT3FONE varchar(11), A5_PROFISSIONAL "
    "char(1), A5_CLIWEB integer, A5_OBSERVACAO blob sub_type text, CNDCOD integer, CARCOD "
    "integer, CLIDESCONT double precision, CLICRE double precision, CLICREDITO double "
    "precision, CLIOBSCRED blob sub_type text, A5_LOJA_ID varchar(200), UpLoja_Id "
    "integer, PAG_ESPECIAL varchar(1), CON_ESPECIAL blob sub_type text, A5_TABELAS_PRECO "
    "varchar(50), CLIENDENT varchar(120), CLINRENT varchar(15), CLICOMPLENT varchar(60), "
    "CLIBAIENT varchar(30), CIDCODENT integer, CLIUFENT varchar(2), CLICEPENT varchar(8), "
    "A5_CNPJ_ENCERRADO varchar(1))",
    "create table CADCLICONTATO (X5_ID integer not null primary key, X5_CLICOD integer, "
    "X5_CONTATO varchar(35), X5_TELEFONE varchar(20), X5_CELULAR varchar(20), X5_EMAIL "
    "varchar(100))",
    "create table CARCLI (R2_ID integer not null primary key, R2_CARCOD integer, "
    "R2_CLICOD integer)",
    "create table CNDCLI (DW_ID integer not null primary key, DW_CNDCOD integer, "
    "DW_CLICOD integer)",
    "create table GRUCLI (R1_ID integer not null primary key, R1_GRUCOD integer, "
    "R1_CLICOD integer)",
    "create table CLIFAB (FABCOD integer, CLICOD integer)",
    "create table VENCLI (Q5_ID integer not null primary key, VENCOD integer, CLICOD "
    "integer, b7_redad2i char(1))",
};
