-- MYSQL: the incoming SMS
CREATE TABLE GetSms (
    ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    Phone VARCHAR(50),
    sContent TEXT,
    ExtCode VARCHAR(50),
    SP VARCHAR(50),
    CorpId VARCHAR(50),
    Cell VARCHAR(50),
    iDate DATETIME,
    SendDate DATETIME
) DEFAULT CHARSET=utf8mb4;
