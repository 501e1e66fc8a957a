#pragma once

namespace quorvel {

// Picks the desktop portal's file chooser for the program's file dialogs
// when a portal can answer on the session bus and the user has chosen no
// platform theme. Without a reachable portal the portal theme's chooser
// never shows, so Qt's own dialog inside the window is kept. Must run
// before the application object exists (the theme is read then). True when
// it set the theme: the caller takes it out of the environment again once
// the application object exists, so that programs started from quorvel
// pick their own.
bool usePortalChooserWhenReachable();

} // namespace quorvel
