-- SQLITE: the outgoing SMS; the engine selects waiting rows by (Flag, ID)
CREATE TABLE SendSms (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Phone VARCHAR(50),
    sContent TEXT,
    ExtCode VARCHAR(50),
    DelayDate DATETIME,
    CreateDate DATETIME DEFAULT (datetime('now','localtime')),
    Flag INTEGER DEFAULT 0,
    Status VARCHAR(255),
    SendDate DATETIME
);
CREATE INDEX IX_SendSms_Flag_ID ON SendSms (Flag, ID);
