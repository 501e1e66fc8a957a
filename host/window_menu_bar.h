#pragma once

class QObject;

namespace quorvel {

class AppMenuBar;
class MainWindow;

// Shows the window's menus: in the desktop's global menu where one is
// offered, else as a menu bar inside the window above the application's
// unchanged content. Returns the view object (owned by the window), or
// null when it could not be built.
QObject* installWindowMenuBar(MainWindow& window, AppMenuBar& menus);

// Whether the desktop offers a global menu (its registrar is on the
// session bus).
bool globalMenuOffered();

} // namespace quorvel
