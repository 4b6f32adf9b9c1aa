CREATE TABLE SendSms (
    ID COUNTER NOT NULL PRIMARY KEY,
    Phone TEXT(50),
    sContent MEMO,
    ExtCode TEXT(50),
    DelayDate DATETIME,
    CreateDate DATETIME DEFAULT Now(),
    Flag INTEGER DEFAULT 0,
    Status TEXT(255),
    SendDate DATETIME
);
CREATE INDEX IX_SendSms_Flag_ID ON SendSms (Flag, ID);

CREATE TABLE GetSms (
    ID COUNTER NOT NULL PRIMARY KEY,
    Phone TEXT(50),
    sContent MEMO,
    ExtCode TEXT(50),
    SP TEXT(50),
    CorpId TEXT(50),
    Cell TEXT(50),
    iDate DATETIME,
    SendDate DATETIME
);

CREATE TABLE SendMms (
    ID COUNTER NOT NULL PRIMARY KEY,
    Phone TEXT(50),
    sTitle TEXT(200),
    bContent LONGBINARY,
    ExtCode TEXT(50),
    DelayDate DATETIME,
    CreateDate DATETIME DEFAULT Now(),
    Flag INTEGER DEFAULT 0,
    Status TEXT(255),
    SendDate DATETIME
);
CREATE INDEX IX_SendMms_Flag_ID ON SendMms (Flag, ID);

CREATE TABLE GetMms (
    ID COUNTER NOT NULL PRIMARY KEY,
    Phone TEXT(50),
    sTitle TEXT(200),
    bContent LONGBINARY,
    iLen INTEGER,
    ExtCode TEXT(50),
    SP TEXT(50),
    CorpId TEXT(50),
    Cell TEXT(50),
    iDate DATETIME,
    SendDate DATETIME
);
CREATE TABLE ZuvoLease (
    Name TEXT(64) NOT NULL PRIMARY KEY,
    Holder TEXT(255),
    Since DOUBLE,
    Expiry DOUBLE
);
CREATE TABLE ZuvoClaim (
    Holder TEXT(255),
    Seq DOUBLE,
    Kind INTEGER,
    Ids MEMO
);
