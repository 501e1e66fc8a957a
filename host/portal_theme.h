#pragma once

namespace quorvel {

// Picks the desktop portal's file chooser for the program's file dialogs
// when a portal can answer on the session bus and the user has chosen no
// platform theme. Without a reachable portal the portal theme's chooser
// never shows, so Qt's own dialog inside the window is kept. Must run
// before the application object exists (the theme is read then).
void usePortalChooserWhenReachable();

// Whether the session bus has, or can start, the desktop portal.
bool desktopPortalReachable();

} // namespace quorvel
