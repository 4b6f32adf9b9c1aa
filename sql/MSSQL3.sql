-- MSSQL: the outgoing MMS; the engine selects waiting rows by (Flag, ID)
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
