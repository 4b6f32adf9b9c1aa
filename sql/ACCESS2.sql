CREATE TABLE GetSms (
    ID COUNTER NOT NULL PRIMARY KEY,
    Phone TEXT(50),
    sContent MEMO,
    ExtCode TEXT(50),
    SP TEXT(50),
    CorpId TEXT(50),
    Cell TEXT(50),
    iDate DATETIME,
    SendDate DATETIME
);
