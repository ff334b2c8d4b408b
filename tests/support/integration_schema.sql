-- Integration database: tasks, their log, stores, operations, operation parameters and the
-- order import's default values, mappings and locks.

create table TAREFA (
  IDTAREFA integer not null primary key,
  HORA time,
  SEGUNDA char(1),
  TERCA char(1),
  QUARTA char(1),
  QUINTA char(1),
  SEXTA char(1),
  SABADO char(1),
  DOMINGO char(1),
  IDOPERACAO integer,
  ATIVA char(1),
  IDLOJA integer,
  INTERVALOHH integer,
  INTERVALOMM integer,
  UTLEXECUCAO_OK timestamp,
  TIPOLOG integer,
  UTLEXECUCAO timestamp,
  UTLOK char(1)
);

create table LOGTAREFA (
  IDLOG integer not null primary key,
  DATA date,
  HORA time,
  OK char(1),
  IDTAREFA integer,
  MENSAGEM varchar(4000),
  ARQUIVO blob sub_type binary,
  UPLOJA_ID integer
);

create table LOJA (
  ID integer not null primary key,
  DESCRICAO varchar(60)
);

create table OPERACAO (
  ID integer not null primary key,
  DESCRICAO varchar(60)
);

create table PARAMETROS_LOJAS (
  PARID integer not null primary key,
  IDLOJA integer,
  PARNAME varchar(30),
  PARVALUE varchar(600),
  PAREXPLICACAO varchar(3000)
);

create table PARAMETROS_OPERACAO (
  PARID integer not null primary key,
  PARNAME varchar(60),
  PARVALUE varchar(4000),
  IDOPERACAO integer,
  PAR_EXPLICACAO varchar(255)
);

-- Values set on the rows that the order import writes (TABLENAME 'CADCLI', 'PEDRES' or
-- 'PEDPRO'); FORCE = 'S' applies the value again just before the row is saved. VALUE is a
-- reserved word in Firebird 3, hence quoted (statements that name it must quote it too).
create table DEFAULT_VALUES (
  ID integer not null primary key,
  TABLENAME varchar(31),
  FIELDNAME varchar(31),
  "VALUE" varchar(200),
  FORCE char(1)
);

-- A store's wording of carriers and payment terms, and the ERP's
create table DEPARA_TRANSPORTADORA (
  ID integer not null primary key,
  DESCRICAO_LOJA varchar(100),
  DESCRICAO_VORN varchar(100)
);

create table DEPARA_CND (
  ID integer not null primary key,
  DESCRICAO_LOJA varchar(100),
  DESCRICAO_VORN varchar(100)
);

-- One row per store while a run imports its orders
create table IMPORTACAO_PEDIDOS (
  IDLOJA integer not null primary key,
  IDTAREFA integer,
  INICIO timestamp
);
