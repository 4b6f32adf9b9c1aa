#pragma once
// The tray program's start: one copy per desktop session, the settings, the title, the data module,
// the main window in the tray, the message loop.

// The whole program; returns the exit status. A second copy shows "程序已在运行" and returns 0.
int PanelMain(int argc, char** argv);

class TFrmMain;

// Ends the message loop when the window's "退出" is chosen. The end is not put to the windows first: the
// main window refuses to close (it hides to the tray), which would cancel an ordinary quit.
void EndPanelOnExit(TFrmMain& main);
