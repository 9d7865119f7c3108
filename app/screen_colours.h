#pragma once

#include <QColor>

namespace zundial::app {

inline const QColor screenBlue(37, 123, 251);   // the phone's screen and its fields
inline const QColor dialBoxBlue(16, 123, 189);  // the dial box's edit field and list
inline const QColor fieldText(0, 0, 0);
inline const QColor phoneBody(58, 62, 70);

}  // namespace zundial::app
