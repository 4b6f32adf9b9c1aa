CREATE TABLE SendSms (
    ID COUNTER NOT NULL PRIMARY KEY,
    Phone TEXT(50),
    sContent MEMO,
    ExtCode TEXT(50),
    DelayDate DATETIME,
    CreateDate DATETIME DEFAULT Now(),
    Flag INTEGER DEFAULT 0,
    Status TEXT(255),
    SendDate DATETIME
);
CREATE INDEX IX_SendSms_Flag_ID ON SendSms (Flag, ID);
