CREATE TABLE ZuvoLease (
    Name TEXT(64) NOT NULL PRIMARY KEY,
    Holder TEXT(255),
    Since DOUBLE,
    Expiry DOUBLE
);
CREATE TABLE ZuvoClaim (
    Holder TEXT(255),
    Seq DOUBLE,
    Kind INTEGER,
    Ids MEMO
);
