-- MSSQL: the incoming MMS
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
