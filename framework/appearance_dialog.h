// The work of the appearance dialog (COLORES) and of its list-style dialog,
// apart from their windows: the buttons that restore built-in values, saving,
// and the run of the dialog between opening the settings tables and loading
// the user's settings again. The windows are installed by the GUI layer
// (SetAppearanceDialog); without one (the terminal build) COLORES shows
// nothing.
#pragma once

#include <functional>
#include <string>

namespace kx::framework {

// Button 510: desktop = system window colour, enabled fields = window text on
// white, disabled fields = grey text on button face, labels = window text,
// report fonts code 1 in colour 0 and, unless the classic look is on, the list
// look of the new-user defaults with the pane colour 15396845.
void RestoreBuiltInColors();
// Button 511: the screen font becomes the framework font (not bold, not italic).
void RestoreBuiltInFont();
// Button 512: solid cell frames in RGB(104,104,104).
void RestoreBuiltInLines();
// Button 500: writes the settings into the user's record (SAVECOLORS) and
// gives the main window its new background (the hook, when installed).
bool SaveAppearance(const std::string& cColorAlias, const std::string& cFontsAlias);
void SetDesktopColorHook(std::function<void(uint32_t color)> hook);

// The dialog's window: runs modally on the open tables; answers when closed.
using AppearanceDialog = std::function<void(const std::string& cColorAlias, const std::string& cFontsAlias)>;
AppearanceDialog SetAppearanceDialog(AppearanceDialog dialog);

// The menu entry "Colores": opens ColorW and Fonts as one view, runs the
// dialog, closes the view and loads the current user's settings again (so a
// cancelled dialog leaves nothing changed). False when the tables cannot be
// opened.
bool COLORES();

}  // namespace kx::framework
