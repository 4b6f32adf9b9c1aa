CREATE TABLE GetMms (
    ID COUNTER NOT NULL PRIMARY KEY,
    Phone TEXT(50),
    sTitle TEXT(200),
    bContent LONGBINARY,
    iLen INTEGER,
    ExtCode TEXT(50),
    SP TEXT(50),
    CorpId TEXT(50),
    Cell TEXT(50),
    iDate DATETIME,
    SendDate DATETIME
);
