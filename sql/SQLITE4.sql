-- SQLITE: the incoming MMS
CREATE TABLE GetMms (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Phone VARCHAR(50),
    sTitle VARCHAR(200),
    bContent BLOB,
    iLen INTEGER,
    ExtCode VARCHAR(50),
    SP VARCHAR(50),
    CorpId VARCHAR(50),
    Cell VARCHAR(50),
    iDate DATETIME,
    SendDate DATETIME
);
