/* Users, groups, rights and the user-event log, as the products' own tools create them.
   Shared by the users tests and the benchmarks. */

create table DB$UZILOG (
  LOGTIME       timestamp not null,
  TYPEOFCHANGE  varchar(10) character set WIN1250,
  USERNAME      varchar(40) character set WIN1250,
  OLDVALUE      varchar(2000) character set WIN1250,
  NEWVALUE      varchar(2000) character set WIN1250
);
create index DB$UZILOG_LOGTIME on DB$UZILOG (LOGTIME);

create table DB$UZI (
  ID           bigint not null primary key,
  SIDUSER      varchar(100) character set WIN1250,
  LOGIN        varchar(40) character set WIN1250 not null,
  HESLO        varchar(300) character set WIN1250,
  UCETWINDOWS  varchar(100) character set WIN1250,
  PRIJMENI     varchar(60) character set WIN1250,
  JMENO        varchar(60) character set WIN1250,
  TITULPRED    varchar(30) character set WIN1250,
  TITULZA      varchar(30) character set WIN1250,
  EMAIL        varchar(100) character set WIN1250,
  WEB          varchar(200) character set WIN1250,
  POZNAMKA     varchar(2000) character set WIN1250,
  constraint DB$UZI_SIDUSER unique (SIDUSER)
);
create unique index DB$UZI_LOGIN on DB$UZI computed by (upper(LOGIN));

create table DB$ROLE (
  ID        bigint not null primary key,
  SIDGROUP  varchar(100) character set WIN1250,
  NAZEV     varchar(100) character set WIN1250 not null,
  POPIS     varchar(500) character set WIN1250,
  constraint DB$ROLE_SIDGROUP unique (SIDGROUP)
);

create table DB$UZIROLE (
  UZIID   bigint not null,
  ROLEID  bigint not null,
  constraint PK_DB$UZIROLE primary key (UZIID, ROLEID),
  constraint FK_DB$UZIROLE_UZI foreign key (UZIID) references DB$UZI (ID),
  constraint FK_DB$UZIROLE_ROLE foreign key (ROLEID) references DB$ROLE (ID)
);

create table DB$PRAVO (
  ID      bigint not null primary key,
  KOD     varchar(60) character set WIN1250 not null,
  NAZEV   varchar(100) character set WIN1250,
  POPIS   varchar(500) character set WIN1250,
  MODUL   varchar(60) character set WIN1250,
  TYP     varchar(10) character set WIN1250
);

create table DB$ROLEPRAVO (
  ROLEID   bigint not null,
  PRAVOID  bigint not null,
  constraint PK_DB$ROLEPRAVO primary key (ROLEID, PRAVOID),
  constraint FK_DB$ROLEPRAVO_ROLE foreign key (ROLEID) references DB$ROLE (ID),
  constraint FK_DB$ROLEPRAVO_PRAVO foreign key (PRAVOID) references DB$PRAVO (ID)
);

create sequence SEQ_DBUZI;
create sequence SEQ_DBROLE;
