-- Demo rows of the ERP database for the quick start. Run by isql-fb after erp_schema.sql.

insert into CADEMP (EMPNOME) values ('Comércio Demonstração');

commit;
