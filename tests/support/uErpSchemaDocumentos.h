#pragma once

// ERP tables of the document and inventory records (receivables, order status history,
// invoices and their items, inventories with items and suggestions, store references of
// products): every column the classes map, typed by its declared field type (ftString
// varchar of the declared size, 200 where none is declared; ftInteger integer; ftFloat
// double precision; ftDate date; ftDateTime timestamp; ftBoolean char(1); ftBlob text
// blob). NOTAPRO also holds NotaNum, its link to the invoice. Only key columns are NOT NULL.

inline constexpr const char* ErpDocumentTables[] = {
    "create table DupRec (DUPRID integer not null primary key, DUPRNUM varchar(7), "
    "DUPREMI date, DUPRVENC date, DUPRVCORI date, VENCOD integer, CLICOD integer, "
    "CONTACOD integer, BANCOD varchar(3), CARCOD integer, DUPRVAL double precision, "
    "DUPRPAG date, DUPRJUR double precision, DUPRDES double precision, DUPRVALFI double "
    "precision, DUPRREF varchar(2), DUPRNRBOL varchar(22), DUPROBS varchar(600), "
    "DUPRJURID date, ABATIMENTO double precision, VAL_BRUTO double precision, DTPROTEST "
    "date, VLPROTEST double precision, DUPRPREVI date, PROTESTO char(1), CONAPELIDO "
    "varchar(10), REMESSA char(1), DUPRDTDESCONTO date, DUPRTAXABAN double precision, "
    "DUPRCOMI double precision, CONTACOD_POSTAGEM integer, DTENVIOEMAIL date, DTESTORNO "
    "date, NVENDA integer, DUPRNUM_DISPLAY varchar(10), USUARIO_LIQUIDOU varchar(10), "
    "E9_P1_ID integer, E9_INC_USUARIO varchar(10), E9_INC_DATAHORA timestamp, "
    "E9_DTCOMPENSACAO date, E9_LINHA_DIGITAVEL varchar(100), E9_NR_CAIXA integer, "
    "E9_NR_CUPOM integer, E9_DT_PREVISTA_COMPENSACAO date, E9_LOJA_ID varchar(200), ACAO "
    "varchar(1), UpLoja_Id integer, a5_loja_id varchar(200), B7_LOJAVIRTUAL_ID "
    "varchar(200))",
    "create table PEDSTLOG (IDSTLOG integer not null primary key, PEDNUM integer, SITCOD "
    "integer, USUOPID varchar(10), DATAHORA timestamp, B5_LOJAVIRTUAL_NUMERO "
    "varchar(200), SITNOME varchar(30), UpLoja_Id integer)",
    "create table NOTAFI (NOTANUM varchar(6) not null primary key, b5_lojavirtual_numero "
    "varchar(200), PEDNUM integer, notanum_display varchar(9), b_mod varchar(2), b_serie "
    "varchar(3), notadata date, NOTATOT double precision, pedvalmer double precision, "
    "VENCOD integer, b7_lojavirtual_id varchar(200), A5_loja_id varchar(200), ACAO "
    "varchar(1), A3_LOJA_ID varchar(200), UpLoja_Id integer, CHNFE varchar(44), XML_NFE "
    "varchar(5000))",
    "create table NOTAPRO (notaseq integer, PROREF varchar(16), PROCOD integer, PROQTD "
    "double precision, PROVALOR double precision, PROTOT double precision, ipi_vipi "
    "double precision, icms_subsvalor double precision, rateio_despesa double precision, "
    "ipi_naotrib double precision, rateio_frete double precision, rateio_seguro double "
    "precision, rateio_desconto double precision, desconto_suframa double precision, "
    "A4_VL_RT_ITEM double precision, vl_total_item double precision, TipoMovimento "
    "integer, A4_CFOP_GOVERNO varchar(4), b7_lojavirtual_id varchar(500), NotaNum "
    "varchar(6))",
    "create table INVENTARIO (DT_ID integer not null primary key, DT_LOJA_ID "
    "varchar(200), DT_CLICOD integer, DT_VENCOD integer, DT_NUMERO_NO_SMART integer, "
    "DT_DATA_FECHAMENTO date, DT_HORA_FECHAMENTO timestamp, DT_DATA_SMART_ENVIOU date, "
    "DT_HORA_SMART_ENVIOU timestamp, DT_DATA_ERP_BAIXOU date, DT_HORA_ERP_BAIXOU "
    "timestamp, DT_OBSERVACAO blob sub_type text, DT_QTDDIFERENTEITENS integer, "
    "DT_QTDSOMATOTAL double precision)",
    "create table INVENTARIO_ITEM (DU_ID integer not null primary key, DU_DT_ID integer, "
    "DU_PROCOD integer, DU_PROREF varchar(16), DU_PRONOME varchar(120), DU_QUANTIDADE "
    "double precision, DU_SEQUENCIA integer)",
    "create table INVENTARIO_SUGESTAO (DX_ID integer not null primary key, DX_DT_ID "
    "integer, DX_PROCOD integer, DX_PROREF varchar(16), DX_PRONOME varchar(120), "
    "DX_QUANTIDADE double precision, DX_SEQUENCIA integer, DX_ORIGEM integer, DX_GIRO "
    "double precision, DX_COMPRADO double precision, DX_ULTIMA_INVENTARIO double "
    "precision, DX_INVENTARIO_ATUAL double precision, DX_DIAS_GIRO integer, "
    "DX_DIAS_PROXIMA_VISITA integer, DX_PROUND varchar(3), DX_LOJA_ID varchar(200))",
    "create table CADPRO_REF_LOJA (P7_ID integer not null primary key, P7_PROCOD integer, "
    "P7_REF_LOJA_VIRTUAL varchar(100), P7_DATA_HORA timestamp, P7_USUARIO varchar(10), "
    "P7_AQ_ID integer)",
};
