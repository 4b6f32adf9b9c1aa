#pragma once
// The bare loop: the least a sender of the message store's rows must do per batch, as the yardstick of
// the engine's throughput. A trivial server on loopback answers every POST with the web service's reply
// to a submission; the client POSTs one submission per batch (libcurl, one connection kept alive) and
// marks the batch's rows with one UPDATE in an SQLite store in WAL mode, nothing else; optionally one
// fdatasync of a file kept open per batch, as a sender with a journal on disk needs at the least.

#include <QString>

struct TBareLoopOptions
{
    QString folder;     // where the store and the flushed file live
    int rows = 0;       // rows in the store, IDs 1..rows
    int batchRows = 1;  // rows per batch
    bool flush = false; // one fdatasync per batch
};

// Rows per second of one run; throws std::runtime_error when a call or an update fails.
double RunBareLoop(const TBareLoopOptions& options);
