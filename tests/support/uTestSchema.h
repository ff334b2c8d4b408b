/*
 * Holds create table statements as two arrays of plain strings. Each entry is one complete
 * statement with no foreign keys, so a caller can run the statements one at a time in any order.
 * Because the arrays are inline constexpr, every file that includes the header shares a single
 * array.
 */
#pragma once

// The few integration and ERP tables that the log, lock and acknowledgement tests touch,
// with the columns those features read and write.

inline constexpr const char* IntegrationTables[] = {
    "create table TAREFA (IDTAREFA integer not null primary key, HORA time, SEGUNDA char(1), "
    "TERCA char(1), QUARTA char(1), QUINTA char(1), SEXTA char(1), SABADO char(1), "
    "DOMINGO char(1), IDOPERACAO integer, ATIVA char(1), IDLOJA integer, INTERVALOHH integer, "
    "INTERVALOMM integer, UTLEXECUCAO_OK timestamp, TIPOLOG integer, UTLEXECUCAO timestamp, "
    "UTLOK char(1))",
    "create table LOGTAREFA (IDLOG integer not null primary key, DATA date, HORA time, "
    "OK char(1), IDTAREFA integer, MENSAGEM varchar(4000), ARQUIVO blob sub_type binary, "
    "UPLOJA_ID integer)",
    "create table LOJA (ID integer not null primary key, DESCRICAO varchar(60))",
    "create table OPERACAO (ID integer not null primary key, DESCRICAO varchar(60))",
    "create table PARAMETROS_OPERACAO (PARID integer not null primary key, PARNAME varchar(60), "
    "PARVALUE varchar(255), IDOPERACAO integer, PAR_EXPLICACAO varchar(255))",
};

// CADEMP and PRODUTO_LOJA declare no primary key, unlike every other table in both arrays. Only
// primary key columns are not null, so fixture rows need to fill only the columns a test reads.
inline constexpr const char* ErpTables[] = {
    "create table CADEMP (EMPNOME varchar(60))",
    "create table UP_LOJA_VIRTUAL (ID integer not null primary key, TABELA varchar(30), "
    "ACAO char(1), VALOR_CHAVE varchar(60), VALOR_CHAVE_NA_LOJA varchar(60), AN_AK_ID integer, "
    "COM_ERRO char(1))",
    "create table PRODUTO_LOJA (AQ_PROCOD integer, AQ_AK_ID integer, "
    "AQ_LOJAVIRTUAL_CODIGO_STRING varchar(60))",
    "create table CADGRU (GRUCOD integer not null primary key, B9_LOJA_ID_STRING varchar(60))",
    "create table CADFAB (FABCOD integer not null primary key, C1_LOJA_ID varchar(60))",
    "create table CADCND (CNDCOD integer not null primary key, D5_LOJAVIRUTAL_ID varchar(60))",
    "create table CADVEN (VENCOD integer not null primary key, B7_LOJAVIRTUAL_ID varchar(60))",
    "create table CADCAR (CARCOD integer not null primary key, D6_LOJA_ID varchar(60))",
    "create table CADCLI (CLICOD integer not null primary key, A5_LOJA_ID varchar(60), "
    "A5_USUARIO_LOJA_ENVIADO char(1))",
    "create table NOTAFI (NOTANUM integer not null primary key, A3_LOJA_ID varchar(60))",
    "create table DUPREC (DUPRID integer not null primary key, E9_LOJA_ID varchar(60))",
};
