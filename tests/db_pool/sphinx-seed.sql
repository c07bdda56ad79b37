-- Rows the ctSphinx tests read from the private MariaDB on port 9312.
-- Idempotent: every fixture start rebuilds them.
create database if not exists oxbrin_sphinx character set utf8mb4;
create or replace table oxbrin_sphinx.docs (
  id bigint primary key,
  title varchar(60) character set utf8mb4 not null,
  weight double,
  created datetime(3),
  body varbinary(16),
  hits int
);
insert into oxbrin_sphinx.docs values
  (1, 'Заказ номер один', 1.5, '2024-05-06 07:08:09.123', x'00ff', null),
  (2, 'it''s a \\ "quoted" ? text', -2.25, '1999-12-31 23:59:59', x'', 42),
  (3, 'third', null, null, null, 7);
