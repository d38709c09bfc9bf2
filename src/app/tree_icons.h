// The tree's image list: 30 pictures drawn by this program as vector shapes,
// so they are clear at 16x16 and sharp at any device pixel ratio. Index i is
// the image number the engine gives an entry (its Kind, 25 and 28 for
// unseen children, Kind + 14 waiting, Kind + 15 updating). Also the
// program's own icon, the tray icons and the toolbar pictures.
//
// Threads: the GUI thread.
#pragma once

#include <QIcon>

namespace tl::app {

inline constexpr int kTreeImageCount = 30;

// The picture of tree image `index` (0..29); an out-of-range index gives
// the blank picture 0.
QIcon TreeIcon(int index);

// The program icon (tray icon 128) and the icon shown while an on-screen
// notification is pending (tray icon 244).
QIcon ProgramIcon();
QIcon NotifyPendingIcon();

// Toolbar pictures, by command number; a null icon for an unknown number.
QIcon ToolbarIcon(int command);

}  // namespace tl::app
