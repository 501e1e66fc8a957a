/*
 * Route names for the program pages, passed to the app navigator's push calls.
 */
#pragma once

namespace quorvel::ProgramRoutes {

inline constexpr const char* kFunctionPicker = "/program/function-picker";
inline constexpr const char* kDevicePicker = "/program/device-picker";
inline constexpr const char* kEditor = "/program/editor";

} // namespace quorvel::ProgramRoutes
