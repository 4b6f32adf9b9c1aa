CREATE TABLE SendMms (
    ID COUNTER NOT NULL PRIMARY KEY,
    Phone TEXT(50),
    sTitle TEXT(200),
    bContent LONGBINARY,
    ExtCode TEXT(50),
    DelayDate DATETIME,
    CreateDate DATETIME DEFAULT Now(),
    Flag INTEGER DEFAULT 0,
    Status TEXT(255),
    SendDate DATETIME
);
CREATE INDEX IX_SendMms_Flag_ID ON SendMms (Flag, ID);
