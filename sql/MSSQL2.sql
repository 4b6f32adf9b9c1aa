-- MSSQL: the incoming SMS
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
