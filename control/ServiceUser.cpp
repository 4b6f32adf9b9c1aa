/*
 * Finds the service user as the owner of the program folder and hands paths created by root to
 * that user. ServiceUserOf stats the folder, then looks up the owner's name, primary group and
 * supplementary groups. GiveToServiceUser and MakeServiceFolder change ownership only when this
 * process runs as root.
 */
#include "ServiceUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

TServiceUser ServiceUserOf(const QString& appPath)
{
    TServiceUser user;
    struct stat info
    {
    };
    // A failed stat or a root-owned folder returns the default user, whose uid of 0 makes IsSet()
    // false.
    if (::stat(QFile::encodeName(appPath).constData(), &info) != 0 || info.st_uid == 0)
        return user;
    user.uid = info.st_uid;
    user.gid = info.st_gid;
    user.name = QString::number(info.st_uid);
    const passwd* entry = ::getpwuid(info.st_uid);
    // An owner with no passwd entry keeps the numeric uid as its name and the folder's group as
    // its only group.
    if (!entry) {
        user.groups.push_back(user.gid);
        return user;
    }
    user.name = QString::fromLocal8Bit(entry->pw_name);
    // The primary group from passwd replaces the folder's group.
    user.gid = entry->pw_gid;
    int count = 32;
    user.groups.resize(static_cast<size_t>(count));
    // getgrouplist returns -1 when 32 slots are too few and sets count to the number needed, so
    // the second call gets a buffer of exactly that size.
    if (::getgrouplist(entry->pw_name, user.gid, user.groups.data(), &count) < 0) {
        user.groups.resize(static_cast<size_t>(count));
        ::getgrouplist(entry->pw_name, user.gid, user.groups.data(), &count);
    }
    // Trims the vector to the groups actually filled.
    user.groups.resize(static_cast<size_t>(count));
    return user;
}

bool GiveToServiceUser(const QString& path, const QString& appPath)
{
    if (::geteuid() != 0)
        return true;
    const TServiceUser user = ServiceUserOf(appPath);
    if (!user.IsSet())
        return true;
    // lchown changes a symbolic link itself rather than its target.
    return ::lchown(QFile::encodeName(path).constData(), user.uid, user.gid) == 0;
}

bool MakeServiceFolder(const QString& path, const QString& appPath)
{
    const QString folder = QDir::cleanPath(path);
    if (QFileInfo::exists(folder))
        return QFileInfo(folder).isDir();
    // Parents first, each given away as it is made, so that none is left to root.
    const QString parent = QFileInfo(folder).path();
    // For "/a/b/c" with only "/a" present, this makes "/a/b" and then "/a/b/c". At "/" the parent
    // equals the folder, which ends the recursion.
    if (parent != folder && !MakeServiceFolder(parent, appPath))
        return false;
    // If another process creates the folder meanwhile, mkdir fails, but the isDir check still
    // accepts the folder.
    if (!QDir().mkdir(folder) && !QFileInfo(folder).isDir())
        return false;
    return GiveToServiceUser(folder, appPath);
}
