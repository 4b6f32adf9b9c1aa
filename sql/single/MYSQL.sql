-- MYSQL: the four message tables in one script (the tables must not exist yet)
CREATE TABLE SendSms (
    ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    Phone VARCHAR(50),
    sContent TEXT,
    ExtCode VARCHAR(50),
    DelayDate DATETIME,
    CreateDate DATETIME DEFAULT CURRENT_TIMESTAMP,
    Flag INT DEFAULT 0,
    Status VARCHAR(255),
    SendDate DATETIME
) DEFAULT CHARSET=utf8mb4;
CREATE INDEX IX_SendSms_Flag_ID ON SendSms (Flag, ID);

CREATE TABLE GetSms (
    ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    Phone VARCHAR(50),
    sContent TEXT,
    ExtCode VARCHAR(50),
    SP VARCHAR(50),
    CorpId VARCHAR(50),
    Cell VARCHAR(50),
    iDate DATETIME,
    SendDate DATETIME
) DEFAULT CHARSET=utf8mb4;

CREATE TABLE SendMms (
    ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    Phone VARCHAR(50),
    sTitle VARCHAR(200),
    bContent LONGBLOB,
    ExtCode VARCHAR(50),
    DelayDate DATETIME,
    CreateDate DATETIME DEFAULT CURRENT_TIMESTAMP,
    Flag INT DEFAULT 0,
    Status VARCHAR(255),
    SendDate DATETIME
) DEFAULT CHARSET=utf8mb4;
CREATE INDEX IX_SendMms_Flag_ID ON SendMms (Flag, ID);

CREATE TABLE GetMms (
    ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    Phone VARCHAR(50),
    sTitle VARCHAR(200),
    bContent LONGBLOB,
    iLen INT,
    ExtCode VARCHAR(50),
    SP VARCHAR(50),
    CorpId VARCHAR(50),
    Cell VARCHAR(50),
    iDate DATETIME,
    SendDate DATETIME
) DEFAULT CHARSET=utf8mb4;

-- MYSQL: the engine's own tables: the lease that lets one engine at a time send (ZuvoLease) and
-- the batches whose calls may be out at the gateway (ZuvoClaim). The engine creates them when missing.
CREATE TABLE ZuvoLease (
    Name VARCHAR(64) NOT NULL PRIMARY KEY,
    Holder VARCHAR(512),
    Since DOUBLE,
    Expiry DOUBLE
);
CREATE TABLE ZuvoClaim (
    Holder VARCHAR(512),
    Seq BIGINT,
    Kind INTEGER,
    Ids MEDIUMTEXT
);
