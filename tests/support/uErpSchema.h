#pragma once

// ERP tables of the order records (order, items, instalments, customer): every column that
// the classes of model/uPedido.h and model/uCliente.h map, typed by its declared field type
// (ftString varchar of the declared size, ftInteger integer, ftFloat double precision,
// ftDate date, ftBoolean char(1), ftMemo text blob). Only key columns are NOT NULL.
// Its CADCLI replaces, not adds to, the one of ErpTables in uTestSchema.h.

inline constexpr const char* ErpOrderTables[] = {
    "create table CADCLICONTATO (X5_ID integer not null primary key, X5_CLICOD integer, "
    "X5_CONTATO varchar(35), X5_TELEFONE varchar(20), X5_CELULAR varchar(20), "
    "X5_EMAIL varchar(100))",
    "create table PEDRES (PEDDATA date, PEDNOTADAT date, PEDNUM integer not null primary "
    "key, CliCod integer, PEDTOTIPI double precision, B5_LOJAVIRTUAL_NUMERO varchar(200), "
    "B5_AK_ID integer, PEDDTEXP date)",
    "create table PEDPRO (PSEQ integer not null primary key, PREF varchar(16), PQTD "
    "double precision, PUNI double precision, PTOT double precision, PTOTIPI double "
    "precision, PNUM integer)",
    "create table CND90 (PEDNUM integer, PARCELA integer, DIAS integer, PERCENT double "
    "precision, CARCOD integer)",
    "create table CNDLOJA (FU_ID integer, FU_PEDNUM integer, FU_VALOR_PARCELA double "
    "precision, FU_DT_VCTO date)",
    "create table CADCLI (CLICOD integer not null primary key, CLIFISJUR varchar(1), "
    "CLINOME varchar(50), CLICGC varchar(14), CLIINS varchar(20), CLIMARCA varchar(35), "
    "CLIEND varchar(120), CLINR varchar(15), CLIBAIRRO varchar(30), CLICEP varchar(8), "
    "CIDCOD integer, CLIUF varchar(2), CLIEMAIL varchar(41), CLIFONE1 varchar(16), "
    "CLIFONE2 varchar(16), CLIFAX varchar(16), CLICOMPL varchar(15), CLIENDENT "
    "varchar(20), CLIBAIENT varchar(30), CLICEPENT varchar(8), CLIUFENT varchar(2), "
    "CLINRENT varchar(15), CLICOMPLENT varchar(15), CIDCODENT integer, CLIFUNDACAO date, "
    "A5_CONTATO_ENTREGA varchar(120), CLIREFENT varchar(80), A5_USUARIO varchar(10), "
    "A5_DATA_ALTERACAO date, CLICONT1 varchar(35), CLICONT2 varchar(35), CLICONT3 "
    "varchar(35), CLICONT1EMAIL varchar(40), CLICONT2EMAIL varchar(40), CLICONT3EMAIL "
    "varchar(40), CLICONT1FONE varchar(11), CLICONT2FONE varchar(11), CLICONT3FONE "
    "varchar(11), REGCOD integer, A5_OBSERVACAO blob sub_type text, A5_PROFISSIONAL "
    "char(1), CLIENDCOB varchar(120), CLINRCOB varchar(15), CLIBAICOB varchar(30), "
    "CLICEPCOB varchar(8), CIDCODCOB integer, CLIUFCOB varchar(2), CLICOMPLCOB "
    "varchar(15), CLIRAM integer, CARCOD integer)",
};
