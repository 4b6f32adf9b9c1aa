#pragma once
// The systemd unit of the engine's service, filled in from the template packaging/QVService.service.in.

#include <QString>

struct TServiceSetup;

// The template as compiled into the program.
QString UnitTemplate();
// The unit text for an installation. `user` becomes User= when not empty. Empty when a path cannot be
// written into a unit (a line break in it).
QString BuildUnitFile(const TServiceSetup& setup, const QString& user);
// The owner of the program folder when that is not root: the service runs as the user whose panel
// writes Setting.ini and reads the log.
QString ProgramFolderOwner(const QString& appPath);
// Writes the unit file (0644), creating its folder.
bool WriteUnitFile(const TServiceSetup& setup, QString* error);
