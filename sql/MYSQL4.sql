-- MYSQL: the incoming MMS
CREATE TABLE GetMms (
    ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    Phone VARCHAR(50),
    sTitle VARCHAR(200),
    bContent LONGBLOB,
    iLen INT,
    ExtCode VARCHAR(50),
    SP VARCHAR(50),
    CorpId VARCHAR(50),
    Cell VARCHAR(50),
    iDate DATETIME,
    SendDate DATETIME
) DEFAULT CHARSET=utf8mb4;
