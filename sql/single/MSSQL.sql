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
