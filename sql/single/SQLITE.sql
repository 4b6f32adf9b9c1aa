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
