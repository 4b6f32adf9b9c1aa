#pragma once
// The store's lease as the engines and the control panel read it: who holds it (host, program folder,
// process), since when, and for how long yet, by the store's clock.

#include "SqlDialect.h"

#include <QDateTime>
#include <QString>

#include <optional>

class TStoreConnection;

// The one lease every engine of a store competes for.
inline const QString StoreLeaseName = QStringLiteral("engine");

// A holder text: "host|folder|pid|space", where space tells processes of this machine from those of
// another one with the same host name; an installation (as claims name it) is "host|folder".
struct TLeaseHolder
{
    QString host;
    QString folder;
    QString pid;
    QString space;

    static TLeaseHolder Parse(const QString& holder);
    // "主机 H 目录 D 进程 P" ("主机 H 目录 D" for an installation); "无" for an empty text.
    static QString Describe(const QString& holder);
    // The installation of the program folder `appPath` on this host.
    static QString Installation(const QString& appPath);
};

struct TLeaseState
{
    enum class Holder
    {
        None,  // free, expired, or the store has no lease yet
        This,  // an engine of this installation
        Other, // an engine of another installation
    };
    Holder holder = Holder::None;
    QString holderText; // the holder as stored, when one holds it
    std::optional<QDateTime> since;
    std::optional<double> expiresInSeconds;

    // "本引擎 自…", "另一个引擎 主机 … 自…" or "无".
    QString Text() const;
};

// The lease of the store on `conn`, as seen from the program folder `appPath`. False (the error in
// `conn`) when it cannot be read; a store without the engine's tables has no holder.
bool ReadLeaseState(TStoreConnection& conn, const TSqlDialect& dialect, const QString& appPath,
                    TLeaseState& state);
