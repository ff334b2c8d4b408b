-- Demo rows of the ERP database for the quick start. Run by isql-fb after erp_schema.sql.
-- What the order import of store 12 (task 4) needs for the sample files of sql/demo_pedidos:
-- the company, cities, a carrier, fiscal operations, customer defaults, salespeople,
-- payment terms, portfolios, products and the customers the files name. Documents and
-- people are made up.

-- The company is in SC: a customer in SC buys with 5102, one elsewhere with 6102.
insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCOD, EMPUF)
  values ('Comércio Demonstração', 'N', 1, 'SC');

-- Price decimals: without this setting the import rounds prices to whole numbers.
insert into PARAMETRO (M6_ID, M6_VALOR) values (316, '2');

-- Each city with its postal-code range, so that no customer's city is asked of the
-- postal-code service (the demo reaches no network).
insert into CADCID values (1, 'SÃO JOSÉ', 4216602, 'SC', '88100000', '88122999');
insert into CADCID values (2, 'FLORIANÓPOLIS', 4205407, 'SC', '88000000', '88099999');
insert into CADCID values (3, 'CURITIBA', 4106902, 'PR', '80000000', '82999999');
insert into CADCID values (4, 'JOINVILLE', 4209102, 'SC', '89200000', '89239999');

insert into CADTRA values (1, 'CORREIOS');
insert into CADTRA values (2, 'TRANSPORTES SUL');

insert into CADRAM values (5, 'VAREJO');

-- Sale, and the gift variants; all move stock.
insert into NATOPE values ('5102', 'N', 'S', 'S', 'N', 'S', null);
insert into NATOPE values ('6102', 'N', 'S', 'S', 'N', 'S', null);
insert into NATOPE values ('5910', 'N', 'S', 'N', 'N', 'N', null);
insert into NATOPE values ('6910', 'N', 'S', 'N', 'N', 'N', null);

-- The defaults of a customer's and an order's salesperson, bank, portfolio and carrier.
insert into CONFIG_FIELDS values ('CADCLI', 'CLIRAM', '5');
insert into CONFIG_FIELDS values ('CADCLI', 'VENCOD', '1');
insert into CONFIG_FIELDS values ('CADCLI', 'BANCOD', '001');
insert into CONFIG_FIELDS values ('CADCLI', 'CARCOD', '3');
insert into CONFIG_FIELDS values ('CADCLI', 'TRACOD', '1');

insert into CADVEN (VENCOD, VENNOME, VENTIPO, VENATIVO, COMI_TAB1, COMI_TAB2)
  values (1, 'VENDAS INTERNAS', 'I', 'S', 0, 0);
insert into CADVEN (VENCOD, VENNOME, VENTIPO, VENATIVO, COMI_TAB1, COMI_TAB2)
  values (4, 'CARLOS MENDES', 'R', 'S', 5, 3);

-- A file without instalments pays 'A VISTA'; one with them 'LIVRE', the term (999) under
-- which the import writes the file's instalments to the order.
insert into CADCND (CNDCOD, CNDDESC) values (1, 'A VISTA');
insert into CADCND (CNDCOD, CNDDESC) values (999, 'LIVRE');

insert into CADCAR (CARCOD, CARTIPO) values (3, 'PADRAO');
insert into CADCAR (CARCOD, CARTIPO) values (8, 'LOJA VIRTUAL');

-- The files name products by digits only.
insert into CADPRO (PROCOD, PROREF, PRONOME, PROUNI, INATIVO, PROCUSTO, PROTAB1, PROTAB2, PROPESO,
                    PROSAI, PROPEND)
  values (10, '100200', 'CADERNO UNIVERSITÁRIO 10 MATÉRIAS', 'UN', 'N', 7.4, 12.9, 11.5, 0.6, 0, 0);
insert into CADPRO (PROCOD, PROREF, PRONOME, PROUNI, INATIVO, PROCUSTO, PROTAB1, PROTAB2, PROPESO,
                    PROSAI, PROPEND)
  values (11, '100310', 'MOCHILA ESCOLAR REFORÇADA', 'UN', 'N', 26, 45, 42, 0.9, 0, 0);
insert into CADPRO (PROCOD, PROREF, PRONOME, PROUNI, INATIVO, PROCUSTO, PROTAB1, PROTAB2, PROPESO,
                    PROSAI, PROPEND)
  values (20, '200150', 'CALCULADORA CIENTÍFICA 240 FUNÇÕES', 'UN', 'N', 52, 89.9, 84, 0.2, 0, 0);
insert into CADPRO (PROCOD, PROREF, PRONOME, PROUNI, INATIVO, PROCUSTO, PROTAB1, PROTAB2, PROPESO,
                    PROSAI, PROPEND)
  values (21, '200420', 'ESTOJO DE CANETAS 12 CORES', 'UN', 'N', 9.8, 18.5, 17, 0.15, 0, 0);

-- The customers the files name by document (CLICGC, digits only). The billing and delivery
-- addresses are the main one: loading a customer takes its city, state and postal code
-- from the billing columns.
insert into CADCLI (CLICOD, CLIFISJUR, CLINOME, CLICGC, CLIINS, CLISIT, CLITAB, CLIEMAIL,
                    CLIFONE1, CLIRAM, VENCOD, CARCOD, TRACOD, BANCOD, A5_INDIEDEST, ICMSESPECIAL,
                    CLIDATA, CLIEND, CLINR, CLIBAIRRO, CLICEP, CIDCOD, CLIUF, CLIENDCOB, CLINRCOB,
                    CLIBAICOB, CLICEPCOB, CIDCODCOB, CLIUFCOB, CLIENDENT, CLINRENT, CLIBAIENT,
                    CLICEPENT, CIDCODENT, CLIUFENT)
  values (1, 'F', 'CLÁUDIA RAMOS TEIXEIRA', '41873305265', 'ISENTO', 'A', '1',
          'claudia.teixeira@example.com', '4832410000', 5, 1, 3, 1, '001', 9, 'S',
          '2024-02-05', 'RUA DAS ACÁCIAS', '120', 'KOBRASOL', '88103450', 1, 'SC',
          'RUA DAS ACÁCIAS', '120', 'KOBRASOL', '88103450', 1, 'SC',
          'RUA DAS ACÁCIAS', '120', 'KOBRASOL', '88103450', 1, 'SC');
insert into CADCLI (CLICOD, CLIFISJUR, CLINOME, CLICGC, CLIINS, CLISIT, CLITAB, CLIEMAIL,
                    CLIFONE1, CLIRAM, VENCOD, CARCOD, TRACOD, BANCOD, A5_INDIEDEST, ICMSESPECIAL,
                    CLIDATA, CLIEND, CLINR, CLIBAIRRO, CLICEP, CIDCOD, CLIUF, CLIENDCOB, CLINRCOB,
                    CLIBAICOB, CLICEPCOB, CIDCODCOB, CLIUFCOB, CLIENDENT, CLINRENT, CLIBAIENT,
                    CLICEPENT, CIDCODENT, CLIUFENT)
  values (2, 'F', 'ROBERTO FONTANA LEMOS', '27619483004', 'ISENTO', 'A', '1',
          'roberto.lemos@example.com', '4130450000', 5, 4, 3, 2, '001', 9, 'S',
          '2024-06-18', 'AVENIDA SETE DE SETEMBRO', '3150', 'BATEL', '80420090', 3, 'PR',
          'AVENIDA SETE DE SETEMBRO', '3150', 'BATEL', '80420090', 3, 'PR',
          'AVENIDA SETE DE SETEMBRO', '3150', 'BATEL', '80420090', 3, 'PR');
insert into CADCLI (CLICOD, CLIFISJUR, CLINOME, CLICGC, CLIINS, CLISIT, CLITAB, CLIEMAIL,
                    CLIFONE1, CLIRAM, VENCOD, CARCOD, TRACOD, BANCOD, A5_INDIEDEST, ICMSESPECIAL,
                    CLIDATA, CLIEND, CLINR, CLIBAIRRO, CLICEP, CIDCOD, CLIUF, CLIENDCOB, CLINRCOB,
                    CLIBAICOB, CLICEPCOB, CIDCODCOB, CLIUFCOB, CLIENDENT, CLINRENT, CLIBAIENT,
                    CLICEPENT, CIDCODENT, CLIUFENT)
  values (3, 'J', 'PAPELARIA PONTO CERTO LTDA', '37152964000165', 'ISENTO', 'A', '1',
          'compras@pontocerto.example.com', '4830280000', 5, 4, 3, 1, '001', 9, 'S',
          '2023-11-09', 'RUA FELIPE SCHMIDT', '45', 'CENTRO', '88015200', 2, 'SC',
          'RUA FELIPE SCHMIDT', '45', 'CENTRO', '88015200', 2, 'SC',
          'RUA FELIPE SCHMIDT', '45', 'CENTRO', '88015200', 2, 'SC');

commit;
