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
