-- MSSQL: the engine's own tables: the lease that lets one engine at a time send (ZuvoLease) and
-- the batches whose calls may be out at the gateway (ZuvoClaim). The engine creates them when missing.
CREATE TABLE ZuvoLease (
    Name NVARCHAR(64) NOT NULL PRIMARY KEY,
    Holder NVARCHAR(512),
    Since FLOAT,
    Expiry FLOAT
);
CREATE TABLE ZuvoClaim (
    Holder NVARCHAR(512),
    Seq BIGINT,
    Kind INTEGER,
    Ids NVARCHAR(MAX)
);
