-- The demo's own data, run after db/schema/main.sql when scripts/run.sh
-- creates the demo database: the database belongs to department 12, which
-- publishes its tunnel address and port, so the window shows them.

delete from CUR_DEP;
insert into CUR_DEP (DEP_ID) values (12);

insert into OPTIONS (OPTION_NAME, TABLE_NAME, SHORT_DESCR, VALUE_TYPE, ONLY_ONE)
values ('SERVER_OXBRIN_ADDRESS_12', 'ARM', '', 1, 1);
insert into OPTIONS (OPTION_NAME, TABLE_NAME, SHORT_DESCR, VALUE_TYPE, ONLY_ONE)
values ('SERVER_OXBRIN_PORT_12', 'ARM', '', 0, 1);

insert into OPTION_VALUES (OPTION_NAME, TABLE_NAME, TABLE_ID, VALUE_STR)
values ('SERVER_OXBRIN_ADDRESS_12', 'ARM', 0, 'tunnel.example');
insert into OPTION_VALUES (OPTION_NAME, TABLE_NAME, TABLE_ID, VALUE_INT)
values ('SERVER_OXBRIN_PORT_12', 'ARM', 0, 8443);

commit;
