// Linux: the terminal build has no appearance dialogs.
#ifndef _WIN32
#include "gui/appearance_dialogs.h"

namespace kx::gui {

void InstallAppearanceDialogs() {}
void SetAppearanceProbe(AppearanceProbe) {}

}  // namespace kx::gui
#endif
