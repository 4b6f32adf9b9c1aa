-- MYSQL: the engine's own tables: the lease that lets one engine at a time send (ZuvoLease) and
-- the batches whose calls may be out at the gateway (ZuvoClaim). The engine creates them when missing.
CREATE TABLE ZuvoLease (
    Name VARCHAR(64) NOT NULL PRIMARY KEY,
    Holder VARCHAR(512),
    Since DOUBLE,
    Expiry DOUBLE
);
CREATE TABLE ZuvoClaim (
    Holder VARCHAR(512),
    Seq BIGINT,
    Kind INTEGER,
    Ids MEDIUMTEXT
);
