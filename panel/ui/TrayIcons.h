#pragma once
// The tray's icons, one per state of the engine, drawn at run time so that each stays legible at the
// 16 and 22 pixels trays use: a disc in the state's colour with its sign (play, pause, stop, "!").

#include "EngineWatch.h"

#include <QIcon>

QIcon TrayIcon(TTrayState state);
