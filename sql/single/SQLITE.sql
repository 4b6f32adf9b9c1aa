-- SQLITE: the four message tables in one script (the tables must not exist yet)
CREATE TABLE SendSms (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Phone VARCHAR(50),
    sContent TEXT,
    ExtCode VARCHAR(50),
    DelayDate DATETIME,
    CreateDate DATETIME DEFAULT (datetime('now','localtime')),
    Flag INTEGER DEFAULT 0,
    Status VARCHAR(255),
    SendDate DATETIME
);
CREATE INDEX IX_SendSms_Flag_ID ON SendSms (Flag, ID);

CREATE TABLE GetSms (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Phone VARCHAR(50),
    sContent TEXT,
    ExtCode VARCHAR(50),
    SP VARCHAR(50),
    CorpId VARCHAR(50),
    Cell VARCHAR(50),
    iDate DATETIME,
    SendDate DATETIME
);

CREATE TABLE SendMms (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Phone VARCHAR(50),
    sTitle VARCHAR(200),
    bContent BLOB,
    ExtCode VARCHAR(50),
    DelayDate DATETIME,
    CreateDate DATETIME DEFAULT (datetime('now','localtime')),
    Flag INTEGER DEFAULT 0,
    Status VARCHAR(255),
    SendDate DATETIME
);
CREATE INDEX IX_SendMms_Flag_ID ON SendMms (Flag, ID);

CREATE TABLE GetMms (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Phone VARCHAR(50),
    sTitle VARCHAR(200),
    bContent BLOB,
    iLen INTEGER,
    ExtCode VARCHAR(50),
    SP VARCHAR(50),
    CorpId VARCHAR(50),
    Cell VARCHAR(50),
    iDate DATETIME,
    SendDate DATETIME
);

-- SQLITE: the engine's own tables: the lease that lets one engine at a time send (ZuvoLease) and
-- the batches whose calls may be out at the gateway (ZuvoClaim). The engine creates them when missing.
CREATE TABLE ZuvoLease (
    Name VARCHAR(64) NOT NULL PRIMARY KEY,
    Holder VARCHAR(512),
    Since REAL,
    Expiry REAL
);
CREATE TABLE ZuvoClaim (
    Holder VARCHAR(512),
    Seq BIGINT,
    Kind INTEGER,
    Ids TEXT
);
