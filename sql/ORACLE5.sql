-- ORACLE: the engine's own tables: the lease that lets one engine at a time send (ZuvoLease) and
-- the batches whose calls may be out at the gateway (ZuvoClaim). The engine creates them when missing.
CREATE TABLE ZuvoLease (
    Name NVARCHAR2(64) NOT NULL PRIMARY KEY,
    Holder NVARCHAR2(512),
    Since NUMBER,
    Expiry NUMBER
);
CREATE TABLE ZuvoClaim (
    Holder NVARCHAR2(512),
    Seq NUMBER(19),
    Kind NUMBER(10),
    Ids NCLOB
);
