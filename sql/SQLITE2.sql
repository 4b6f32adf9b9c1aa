-- SQLITE: the incoming SMS
CREATE TABLE GetSms (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Phone VARCHAR(50),
    sContent TEXT,
    ExtCode VARCHAR(50),
    SP VARCHAR(50),
    CorpId VARCHAR(50),
    Cell VARCHAR(50),
    iDate DATETIME,
    SendDate DATETIME
);
