-- SQLITE: the outgoing MMS; the engine selects waiting rows by (Flag, ID)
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
