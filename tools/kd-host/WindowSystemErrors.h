#pragma once

// Makes errors the X server reports harmless to this program, as a DAW's own
// error handler does: windowing code that asks about a window another
// program has just closed (the framework walks up from the focused window,
// which may be anyone's) gets an error back, and Xlib's default handler would
// end the process. The framework installs such a handler only in its own
// applications; kd-host and the test programs, whose windows share a display
// with other programs', install this one. Does nothing on other platforms.
void ignoreWindowSystemErrors();
