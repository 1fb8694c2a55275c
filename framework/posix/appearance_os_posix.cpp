// The system's colours and screen on Linux: the classic Windows values.
#include "framework/appearance.h"

namespace kx::framework {

uint32_t SystemColor(int index) {
  switch (index) {
    case 2: return 0x6A240A;   // active caption
    case 5: return 0xFFFFFF;   // window
    case 8: return 0x000000;   // window text
    case 9: return 0xFFFFFF;   // caption text
    case 15: return 0xC8D0D4;  // button face
    case 16: return 0x808080;  // button shadow
    case 17: return 0x808080;  // grey text
    case 18: return 0x000000;  // button text
    default: return 0;
  }
}

int ScreenDpi() { return 96; }

FontChooser SystemFontChooser() { return {}; }

}  // namespace kx::framework
