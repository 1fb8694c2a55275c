// The windows of the appearance dialog (COLORES, dialog resource 20010) and
// its list-style dialog (20011), installed into the framework
// (framework/appearance_dialog.h). The program links resources/appearance.rc.
// On Linux there are none: installing them does nothing.
#pragma once

#include <functional>

namespace kx::gui {

// Makes COLORES show the Win32 dialogs.
void InstallAppearanceDialogs();

// For tests: called on the dialog's thread right after each of the two
// dialogs has been shown, with its window handle and resource number; the
// probe may read the dialog, press its buttons (a nested dialog runs inside
// the call) and close it.
using AppearanceProbe = std::function<void(void* hwnd, int dialog_id)>;
void SetAppearanceProbe(AppearanceProbe probe);

}  // namespace kx::gui
