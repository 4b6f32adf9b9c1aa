#pragma once
// The user the service runs as: the owner of the program folder, unless root owns it (the unit's User=
// line names the same user). Whatever root creates for the service is given to this user, and a
// supervisor started by root runs the engine as this user, so that the engine can write its own files.

#include <QString>

#include <sys/types.h>

#include <vector>

struct TServiceUser
{
    uid_t uid = 0;
    gid_t gid = 0;
    QString name;
    // Supplementary groups, for setgroups() before the engine runs as this user.
    std::vector<gid_t> groups;

    // False when the service runs as root (or the folder cannot be read).
    bool IsSet() const { return uid != 0; }
};

// The owner of the program folder `appPath`, with its groups.
TServiceUser ServiceUserOf(const QString& appPath);

// When this process runs as root and the folder has a service user: gives `path` to that user and its
// group. True when nothing needed doing or the change worked.
bool GiveToServiceUser(const QString& path, const QString& appPath);

// Creates the folder `path` (and its missing parents) as GiveToServiceUser leaves it. True when it exists.
bool MakeServiceFolder(const QString& path, const QString& appPath);
