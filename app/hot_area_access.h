// The phone's keys for assistive technology: the main window's accessible interface lists each
// of the 23 hot areas as a button with a name, its place on the screen and a press action, after
// the window's own controls (the dial box, and the status fields: app/screen_field.h).
#pragma once

#include <QString>

namespace zundial::app {

// The name a screen reader says for a hot area's row: "Call", "Digit 5", "Volume up", ...
QString hotAreaName(int row);

// Makes Qt's accessibility use the interface above for the main window. Once per process;
// window thread.
void installHotAreaAccess();

}  // namespace zundial::app
