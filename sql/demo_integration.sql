-- Demo rows of the integration database for the quick start: the stores and operations the
-- tasks name, and three tasks. Run by isql-fb after integration_schema.sql.

insert into LOJA (ID, DESCRICAO) values (0, 'Demonstração (sem loja virtual)');
insert into LOJA (ID, DESCRICAO) values (12, 'Dravent (pedidos em pasta)');
insert into OPERACAO (ID, DESCRICAO) values (2, 'Recebe pedidos');
insert into OPERACAO (ID, DESCRICAO) values (30, 'Demonstração (não envia nada)');

-- 1: active, an operation that sends nothing and no store: runs as a success.
insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG, HORA, SEGUNDA, TERCA,
                    QUARTA, QUINTA, SEXTA, SABADO, DOMINGO, INTERVALOHH, INTERVALOMM)
  values (1, 30, 0, 'S', 2, '08:00', 'S', 'S', 'S', 'S', 'S', 'N', 'N', 0, 30);

-- 2: the same, inactive: logs that it did not run.
insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG, HORA)
  values (2, 30, 0, 'N', 2, '08:00');

-- 4: active, imports the orders of store 12 from its input folder. The folders are store
-- parameters (PARAMETROS_LOJAS) that the quick start adds, as they name the demo folder.
insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG, HORA, SEGUNDA, TERCA,
                    QUARTA, QUINTA, SEXTA, SABADO, DOMINGO, INTERVALOHH, INTERVALOMM)
  values (4, 2, 12, 'S', 2, '08:00', 'S', 'S', 'S', 'S', 'S', 'N', 'N', 0, 15);

commit;
