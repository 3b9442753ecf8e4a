// The window's colours, as "#rrggbb", shared by every front end.
#pragma once

namespace zemro::model {

inline constexpr const char* INK = "#1b1d21";    // main text
inline constexpr const char* MUTED = "#6b7280";  // labels, the Details toggle, the waiting text
inline constexpr const char* LINE = "#d8dbe0";   // 1-pixel border of the cards and the log box
inline constexpr const char* BG = "#f6f7f9";     // window background
inline constexpr const char* CARD = "#ffffff";   // background of the cards

}  // namespace zemro::model
