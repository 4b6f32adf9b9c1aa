-- MSSQL: the outgoing SMS; the engine selects waiting rows by (Flag, ID)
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
