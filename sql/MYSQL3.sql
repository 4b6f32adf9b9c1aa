-- MYSQL: the outgoing MMS; the engine selects waiting rows by (Flag, ID)
CREATE TABLE SendMms (
    ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    Phone VARCHAR(50),
    sTitle VARCHAR(200),
    bContent LONGBLOB,
    ExtCode VARCHAR(50),
    DelayDate DATETIME,
    CreateDate DATETIME DEFAULT CURRENT_TIMESTAMP,
    Flag INT DEFAULT 0,
    Status VARCHAR(255),
    SendDate DATETIME
) DEFAULT CHARSET=utf8mb4;
CREATE INDEX IX_SendMms_Flag_ID ON SendMms (Flag, ID);
