-- The rows db_bench reads: 10,000 orders with a number, a Cyrillic text, an
-- amount and a time stamp.
create table BENCH_ROWS (
  ID integer not null primary key,
  NAME varchar(40),
  AMOUNT double precision,
  CREATED timestamp
);
set term ^ ;
execute block as
  declare i integer = 1;
begin
  while (i <= 10000) do
  begin
    insert into BENCH_ROWS values (:i, 'Заказ номер ' || :i, :i * 1.25,
                                   dateadd(:i second to timestamp '2024-01-01 00:00:00'));
    i = i + 1;
  end
end^
set term ; ^
