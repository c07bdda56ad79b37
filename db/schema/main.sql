-- The objects of the main database that OxbrinGUI relies on: the global
-- options and their values, the change log with its procedure, the current
-- department procedure and the order photographs. The rest of a real main
-- database is not needed by the program. Runs in isql-fb (after CREATE
-- DATABASE or CONNECT) and through TDBConnection::ExecuteSQLScript.

create table OPTIONS (
  OPTION_NAME    varchar(100) not null,
  TABLE_NAME     varchar(50)  not null,
  TABLE_ID       integer default 0 not null,
  SHORT_DESCR    varchar(255),
  VALUE_TYPE     smallint not null,
  ONLY_ONE       smallint default 1,
  DEFAULT_INT    bigint,
  DEFAULT_STR    varchar(1000),
  DEFAULT_BOOL   smallint,
  DEFAULT_DATE   date,
  DEFAULT_FLOAT  double precision,
  constraint PK_OPTIONS primary key (OPTION_NAME, TABLE_NAME)
);

create sequence GEN_OPTION_VALUES_ID;

create table OPTION_VALUES (
  ID           bigint not null,
  OPTION_NAME  varchar(100) not null,
  TABLE_NAME   varchar(50)  not null,
  TABLE_ID     integer default 0 not null,
  VALUE_INT    bigint,
  VALUE_STR    varchar(1000),
  VALUE_BOOL   smallint,
  VALUE_DATE   date,
  VALUE_FLT    double precision,
  constraint PK_OPTION_VALUES primary key (ID)
);

create index IDX_OPTION_VALUES_NAME on OPTION_VALUES (OPTION_NAME, TABLE_NAME, TABLE_ID);

create sequence GEN_MST_META_CHANGES;

create table MST_META_CHANGES (
  SEQ_ID      bigint not null,
  OBJ_KIND    varchar(31),
  OBJ_ID      bigint,
  OBJ_FLAGS   integer,
  CREATED_AT  timestamp default current_timestamp,
  PREPARED    blob sub_type text,
  constraint PK_MST_META_CHANGES primary key (SEQ_ID)
);

create table CUR_DEP (
  DEP_ID  integer not null
);

create sequence GEN_DOC_ORDER_SERV_PHOTOS_ID;

-- A photo is either in NORMAL (MD5_CHECKSUM null) or in the local storage
-- under the identifier in MD5_CHECKSUM (NORMAL null). An identifier is 32
-- hexadecimal digits, followed by "_" and a number for repeated content, so
-- the column holds more than a bare digest.
create table DOC_ORDER_SERV_PHOTOS (
  ID            integer not null,
  ORDER_ID      integer,
  NORMAL        blob sub_type binary,
  MD5_CHECKSUM  varchar(64),
  constraint PK_DOC_ORDER_SERV_PHOTOS primary key (ID)
);

set term ^ ;

create trigger OPTION_VALUES_BI for OPTION_VALUES
active before insert position 0
as
begin
  if (new.ID is null) then
    new.ID = next value for GEN_OPTION_VALUES_ID;
end^

create trigger DOC_ORDER_SERV_PHOTOS_BI for DOC_ORDER_SERV_PHOTOS
active before insert position 0
as
begin
  if (new.ID is null) then
    new.ID = next value for GEN_DOC_ORDER_SERV_PHOTOS_ID;
end^

-- Creates a change-log entry and returns its number; the caller fills
-- PREPARED with the statement text afterwards.
create procedure MST_META_CHANGES_I (
  A_KIND   varchar(31),
  A_ID     bigint,
  A_FLAGS  integer)
returns (
  SEQ_ID  bigint)
as
begin
  SEQ_ID = next value for GEN_MST_META_CHANGES;
  insert into MST_META_CHANGES (SEQ_ID, OBJ_KIND, OBJ_ID, OBJ_FLAGS)
  values (:SEQ_ID, :A_KIND, :A_ID, :A_FLAGS);
  suspend;
end^

-- The department this database belongs to: the first row of CUR_DEP.
create procedure SP_CUR_DEP
returns (
  DEP_ID  integer)
as
begin
  DEP_ID = null;
  select first 1 DEP_ID from CUR_DEP into :DEP_ID;
  suspend;
end^

set term ; ^

commit;

insert into CUR_DEP (DEP_ID) values (1);

commit;
