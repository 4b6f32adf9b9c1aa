-- MSSQL: the four message tables in one script (the tables must not exist yet)
CREATE TABLE SendSms (
    ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    Phone NVARCHAR(50),
    sContent NVARCHAR(MAX),
    ExtCode NVARCHAR(50),
    DelayDate DATETIME,
    CreateDate DATETIME DEFAULT GETDATE(),
    Flag INT DEFAULT 0,
    Status NVARCHAR(255),
    SendDate DATETIME
);
CREATE INDEX IX_SendSms_Flag_ID ON SendSms (Flag, ID);

CREATE TABLE GetSms (
    ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    Phone NVARCHAR(50),
    sContent NVARCHAR(MAX),
    ExtCode NVARCHAR(50),
    SP NVARCHAR(50),
    CorpId NVARCHAR(50),
    Cell NVARCHAR(50),
    iDate DATETIME,
    SendDate DATETIME
);

CREATE TABLE SendMms (
    ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    Phone NVARCHAR(50),
    sTitle NVARCHAR(200),
    bContent VARBINARY(MAX),
    ExtCode NVARCHAR(50),
    DelayDate DATETIME,
    CreateDate DATETIME DEFAULT GETDATE(),
    Flag INT DEFAULT 0,
    Status NVARCHAR(255),
    SendDate DATETIME
);
CREATE INDEX IX_SendMms_Flag_ID ON SendMms (Flag, ID);

CREATE TABLE GetMms (
    ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    Phone NVARCHAR(50),
    sTitle NVARCHAR(200),
    bContent VARBINARY(MAX),
    iLen INT,
    ExtCode NVARCHAR(50),
    SP NVARCHAR(50),
    CorpId NVARCHAR(50),
    Cell NVARCHAR(50),
    iDate DATETIME,
    SendDate DATETIME
);

-- MSSQL: the engine's own tables: the lease that lets one engine at a time send (ZuvoLease) and
-- the batches whose calls may be out at the gateway (ZuvoClaim). The engine creates them when missing.
CREATE TABLE ZuvoLease (
    Name NVARCHAR(64) NOT NULL PRIMARY KEY,
    Holder NVARCHAR(512),
    Since FLOAT,
    Expiry FLOAT
);
CREATE TABLE ZuvoClaim (
    Holder NVARCHAR(512),
    Seq BIGINT,
    Kind INTEGER,
    Ids NVARCHAR(MAX)
);
