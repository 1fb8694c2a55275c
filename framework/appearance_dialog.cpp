/*
 * Holds the installed dialog window and the desktop-colour hook in one module-level State, and
 * implements the dialog's restore and save buttons. COLORES opens ColorW and Fonts as one view and
 * hands their aliases to the installed dialog. It then closes the view and reloads the user's
 * settings through RESTAURAFONTS, so only what SaveAppearance wrote survives.
 */
#include "framework/appearance_dialog.h"

#include <cstdint>

#include "base/module_variables.h"
#include "framework/appearance.h"
#include "framework/browse_look.h"
#include "framework/startup.h"
#include "framework/views.h"

namespace kx::framework {

namespace {

// Both members live in one function-local static, created on the first call to S().
struct State {
  AppearanceDialog dialog;
  std::function<void(uint32_t)> desktop_hook;
};

KX_MODULE_VARIABLES(2);  // the members of State

State& S() {
  static State state;
  return state;
}

// Colour settings hold numbers, so a colour becomes a double Value: 0xFFFFFF becomes 16777215.
Value ColorValue(uint32_t c) { return Value::Number(static_cast<double>(c)); }

}  // namespace

void RestoreBuiltInColors() {
  NCLRDESKTOP(ColorValue(SystemColor(5)));
  NCLRENA1(ColorValue(SystemColor(8)));
  NCLRENA2(ColorValue(0xFFFFFF));
  NCLRDISA1(ColorValue(SystemColor(17)));
  NCLRDISA2(ColorValue(SystemColor(15)));
  NCLRSAY(ColorValue(SystemColor(8)));
  NFONTTITULO(Value::Number(1));
  NFONTLINEA(Value::Number(1));
  NFONTSTOTAL(Value::Number(1));
  NFONTTOTAL(Value::Number(1));
  NCLRTITULO(0);
  NCLRLINEA(0);
  NCLRSTOTAL(0);
  NCLRTOTAL(0);
  // With the classic look on, only the field and report settings above are reset and the list look
  // keeps its current values.
  if (LCLASSIC()) return;
  NLINESTYLE(5);
  NXCLRLINE(6842472);
  NCLRFHDR(0);
  NCLRBHDR(13292503);
  NCLRTEXT(0);
  NCLRPANE(15396845);
  NCLRTROW1(0);
  NCLRPROW1(16777215);
  NCLRTROW2(0);
  NCLRPROW2(15396845);
  LALTERCLR(true);
  NHLINE(5);
  NCLRFOREFOCUS(16777215);
  NCLRBACKFOCUS(8750724);
}

// NFONTVSIZE fills width and NFONTHSIZE fills height, following UserFont's field order (face,
// width, height, bold, italic).
void RestoreBuiltInFont() { OUSERFONT(UserFont{CFONTNAME(), NFONTVSIZE(), NFONTHSIZE(), false, false}); }

void RestoreBuiltInLines() {
  NLINESTYLE(5);
  NXCLRLINE(6842472);
}

bool SaveAppearance(const std::string& cColorAlias, const std::string& cFontsAlias) {
  // A refused lock or failed save returns before the hook, so the main window keeps its old
  // background.
  if (!SAVECOLORS(cColorAlias, false, CCODUSER(), cFontsAlias)) return false;
  Value desktop = NCLRDESKTOP();
  // The hook runs only when NCLRDESKTOP holds a number; a setting still without value is skipped.
  if (S().desktop_hook && desktop.IsNumber()) S().desktop_hook(static_cast<uint32_t>(desktop.number()));
  return true;
}

void SetDesktopColorHook(std::function<void(uint32_t)> hook) { S().desktop_hook = std::move(hook); }

AppearanceDialog SetAppearanceDialog(AppearanceDialog dialog) {
  // The previous window is returned so a caller can put it back later.
  AppearanceDialog previous = std::move(S().dialog);
  S().dialog = std::move(dialog);
  return previous;
}

bool COLORES() {
  std::string color, fonts;
  VIEWBEGIN();
  VIEWADD("ColorW", &color, {}, "", false, false, CPATHSTART());
  VIEWADD("Fonts", &fonts, {}, "", false, false, CPATHINFORME());
  // 0 means the view could not be opened; then no dialog runs and nothing is reloaded.
  int env = NOPENVIEW();
  if (env == 0) return false;
  if (S().dialog) S().dialog(color, fonts);
  // The view is closed before RESTAURAFONTS, which opens the tables again by itself.
  RESTOREVIEW(env);
  RESTAURAFONTS(CCODUSER());
  return true;
}

}  // namespace kx::framework
