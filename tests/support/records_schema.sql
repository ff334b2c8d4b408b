-- Tables of the small record classes of uTestRecords.h, one per mapping feature.

create table ITEM (
  ID integer not null primary key, NOME varchar(40), DESCR varchar(40), QTD integer,
  PRECO double precision, DATA date, ATIVO char(1), FLAG char(1), PARENT_ID bigint,
  CALC varchar(10) default 'db');

create table PARENT (ID bigint not null primary key, NOME varchar(40));
create table TAG (TAG_ID integer not null primary key, NOME varchar(20));
create table PARENT_TAG (ID bigint not null, TAG_ID integer not null);
create table DETAIL (ID integer not null primary key, PARENT_ID bigint, INFO varchar(20));
