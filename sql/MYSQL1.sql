-- MYSQL: the outgoing SMS; the engine selects waiting rows by (Flag, ID)
CREATE TABLE SendSms (
    ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    Phone VARCHAR(50),
    sContent TEXT,
    ExtCode VARCHAR(50),
    DelayDate DATETIME,
    CreateDate DATETIME DEFAULT CURRENT_TIMESTAMP,
    Flag INT DEFAULT 0,
    Status VARCHAR(255),
    SendDate DATETIME
) DEFAULT CHARSET=utf8mb4;
CREATE INDEX IX_SendSms_Flag_ID ON SendSms (Flag, ID);
