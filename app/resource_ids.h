// Control ids of the dialog templates, shared by every part that writes to a control.
#pragma once

namespace zundial::ids {

// Main window (template 102).
inline constexpr int StatusField = 1001;
inline constexpr int DialBox = 1038;
inline constexpr int CallTimeField = 1039;
inline constexpr int ChargeField = 1044;
inline constexpr int RateField = 1045;

}  // namespace zundial::ids
