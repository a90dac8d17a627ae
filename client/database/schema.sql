-- The tables of the client's database, on SQLite and on PostgreSQL alike. This file is the one source of the
-- schema: every connection runs it when the stored schema version is older than the program's (Schema.h),
-- so each statement must be harmless on a database that has it already (IF NOT EXISTS).
-- Text columns compare without regard to case (PostgreSQL gets a collation named nocase); "编号" is the key
-- the database numbers itself; date-times are text "yyyy-MM-dd hh:mm:ss". Columns searched with LIKE carry
-- no collation: PostgreSQL cannot match patterns under a case-blind one, and the search lowers both sides;
-- a search of a case-blind column names the collation "binary" (SQLite's own, made on PostgreSQL).
-- A new table: one CREATE TABLE IF NOT EXISTS here, and SchemaVersion one higher.

CREATE TABLE IF NOT EXISTS schemaversion (
    version INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS "user" (
    defaultname TEXT COLLATE NOCASE,
    defaultpwd  TEXT
);

CREATE TABLE IF NOT EXISTS customer (
    编号            INTEGER PRIMARY KEY AUTOINCREMENT,
    name            VARCHAR(30)  COLLATE NOCASE,
    mobile          VARCHAR(12)  COLLATE NOCASE,
    sex             VARCHAR(2)   COLLATE NOCASE,
    birthday        DATETIME,
    fposition       VARCHAR(20)  COLLATE NOCASE,
    company         VARCHAR(50)  COLLATE NOCASE,
    address         VARCHAR(50)  COLLATE NOCASE,
    postcode        VARCHAR(6)   COLLATE NOCASE,
    customergroupID VARCHAR(255)
);
CREATE INDEX IF NOT EXISTS customer_mobile ON customer (mobile);
CREATE INDEX IF NOT EXISTS customer_name ON customer (name);
-- The message folders in the order of their contacts' names (FolderMessages.cpp): the contacts come in
-- this order, each with its messages.
CREATE INDEX IF NOT EXISTS customer_by_name ON customer (lower(name collate "binary"));

CREATE TABLE IF NOT EXISTS customergroup (
    customergroupID   INTEGER PRIMARY KEY,
    customergroupName TEXT COLLATE NOCASE
);

CREATE TABLE IF NOT EXISTS phrase (
    编号          INTEGER PRIMARY KEY AUTOINCREMENT,
    phrasetypeID INTEGER,
    phrasetext   VARCHAR(160) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS phrase_type ON phrase (phrasetypeID);

CREATE TABLE IF NOT EXISTS phrasetype (
    phrasetypeID   INTEGER PRIMARY KEY,
    phrasetypeName TEXT COLLATE NOCASE
);

CREATE TABLE IF NOT EXISTS smssendlist (
    编号       INTEGER PRIMARY KEY AUTOINCREMENT,
    loginid    VARCHAR(50)  COLLATE NOCASE,
    sendlist   VARCHAR(100) COLLATE NOCASE,
    sendtext   VARCHAR(140),
    sendtime   DATETIME,
    schetime   VARCHAR(50)  COLLATE NOCASE,
    listcount  DOUBLE PRECISION,
    committime DATETIME,
    sequence   VARCHAR(20)  COLLATE NOCASE,
    smsfolder  INTEGER,
    smstype    VARCHAR(50)  COLLATE NOCASE DEFAULT '发送',
    sendstatus SMALLINT,
    read       INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS smssendlist_folder ON smssendlist (loginid, smsfolder, committime);
CREATE INDEX IF NOT EXISTS smssendlist_sendtime ON smssendlist (loginid, sendtime);
CREATE INDEX IF NOT EXISTS smssendlist_sendlist ON smssendlist (sendlist);
-- Multi-number sends, newest first: a conversation reads their number files to find its number in them.
CREATE INDEX IF NOT EXISTS smssendlist_lists ON smssendlist (loginid, sendtime) WHERE listcount > 1;
-- The folder grid's orders, one index per sortable column, each with the keys the grid sorts by
-- (FolderOrder.cpp, the same expressions): a folder of a million messages shows its first screen in any
-- of these orders without sorting the folder first. The contact's name comes from another table: the
-- messages without a named contact come by their key (smssendlist_by_key), the others contact by contact
-- (smssendlist_by_contact).
CREATE INDEX IF NOT EXISTS smssendlist_by_time ON smssendlist (loginid, smsfolder,
    (committime collate "binary" is null), committime collate "binary", 编号);
CREATE INDEX IF NOT EXISTS smssendlist_by_type ON smssendlist (loginid, smsfolder,
    (lower(smstype collate "binary") is null), lower(smstype collate "binary"), 编号);
CREATE INDEX IF NOT EXISTS smssendlist_by_schedule ON smssendlist (loginid, smsfolder,
    (nullif(replace(replace(replace(schetime collate "binary", '-', ''), ' ', ''), ':', ''), '') is null),
    nullif(replace(replace(replace(schetime collate "binary", '-', ''), ' ', ''), ':', ''), ''), 编号);
CREATE INDEX IF NOT EXISTS smssendlist_by_text ON smssendlist (loginid, smsfolder,
    (lower(sendtext collate "binary") is null), lower(sendtext collate "binary"), 编号);
CREATE INDEX IF NOT EXISTS smssendlist_by_count ON smssendlist (loginid, smsfolder,
    (listcount is null), listcount, 编号);
CREATE INDEX IF NOT EXISTS smssendlist_by_numbers ON smssendlist (loginid, smsfolder,
    (lower(sendlist collate "binary") is null), lower(sendlist collate "binary"), 编号);
CREATE INDEX IF NOT EXISTS smssendlist_by_key ON smssendlist (loginid, smsfolder, 编号);
CREATE INDEX IF NOT EXISTS smssendlist_by_contact ON smssendlist (sendlist, loginid, smsfolder, 编号);
-- A received message is stored once, however many desktops fetch it: its key is the service's number of it
-- (kept in sequence), the sender and the service's time. Rows of earlier versions have no number.
CREATE UNIQUE INDEX IF NOT EXISTS smssendlist_received ON smssendlist (loginid, sequence, sendlist, committime)
    WHERE smstype = '接收' AND sequence <> '';
-- A message the service gave no time has none stored (null), which the key above would let in any number
-- of times: its key is the number and the sender. Copies stored before it was keyed go first, the oldest
-- row of each message staying.
DELETE FROM smssendlist WHERE smstype = '接收' AND sequence <> '' AND committime IS NULL AND 编号 NOT IN (
    SELECT min(编号) FROM smssendlist WHERE smstype = '接收' AND sequence <> '' AND committime IS NULL
    GROUP BY loginid, sequence, sendlist);
CREATE UNIQUE INDEX IF NOT EXISTS smssendlist_received_untimed ON smssendlist (loginid, sequence, sendlist)
    WHERE smstype = '接收' AND sequence <> '' AND committime IS NULL;
-- The statistics read per-day totals of these rows (smsdaytotal), which triggers keep: DailyTotals.cpp, since a
-- trigger is written differently for each store and the totals are derived, never copied between stores.

-- Marks of the rows an interrupted send has written, so that recording it again never writes one twice;
-- they go when the send's journal does.
CREATE TABLE IF NOT EXISTS sendjournal (
    journal VARCHAR(100),
    part    INTEGER,
    kind    VARCHAR(10)
);

-- Numbers that asked for no more messages, per account; no send of that account reaches them.
CREATE TABLE IF NOT EXISTS optout (
    loginid VARCHAR(50)  COLLATE NOCASE,
    mobile  VARCHAR(20),
    addtime VARCHAR(19),
    source  VARCHAR(500) COLLATE NOCASE
);
CREATE UNIQUE INDEX IF NOT EXISTS optout_number ON optout (loginid, mobile);
-- The statistics count the opt-outs of a period by the day they came.
CREATE INDEX IF NOT EXISTS optout_addtime ON optout (loginid, addtime);

CREATE TABLE IF NOT EXISTS smsfolder (
    smsfolderid   INTEGER PRIMARY KEY,
    smsfoldername TEXT COLLATE NOCASE,
    smsfoldertype INTEGER
);

CREATE TABLE IF NOT EXISTS chargeHis (
    编号       INTEGER PRIMARY KEY AUTOINCREMENT,
    sn         VARCHAR(50) COLLATE NOCASE,
    cardnum    VARCHAR(50) COLLATE NOCASE,
    balance    DOUBLE PRECISION,
    chargetime DATETIME
);
CREATE INDEX IF NOT EXISTS chargeHis_sn ON chargeHis (sn, chargetime);
