// A user's appearance settings: the settings other than the list look
// (framework/browse_look.h holds those), the two tables that store them per
// user ("ColorW" in the start folder, "Fonts" in the report folder, opened
// together as one view), loading, saving, the new-user defaults, and the
// report fonts.
//
// "ColorW": one record per user, first order by the user code (CCODIGO).
// "Fonts": one record per font, fields in this order: NFONT, CFACENAME,
// LBOLD, LITALIC, NWIDTH, NHEIGHT, NCOLOR; first order by NFONT, second by
// UPPER(CFACENAME) + STR(NCOLOR,10).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/value.h"
#include "tables/workareas.h"

namespace kx::framework {

// ---- Settings without a built-in default (no value until loaded) -----------

Value NCLRDESKTOP(std::optional<Value> x = std::nullopt);  // main-window background
Value NCLRENA1(std::optional<Value> x = std::nullopt);     // enabled entry field: text
Value NCLRENA2(std::optional<Value> x = std::nullopt);     //   background
Value NCLRDISA1(std::optional<Value> x = std::nullopt);    // disabled entry field: text
Value NCLRDISA2(std::optional<Value> x = std::nullopt);    //   background
Value NCLRSAY(std::optional<Value> x = std::nullopt);      // label text
Value NFONTTITULO(std::optional<Value> x = std::nullopt);  // report font codes
Value NFONTLINEA(std::optional<Value> x = std::nullopt);
Value NFONTSTOTAL(std::optional<Value> x = std::nullopt);
Value NFONTTOTAL(std::optional<Value> x = std::nullopt);
// Colours of the report fonts, 0 until set.
uint32_t NCLRTITULO(std::optional<uint32_t> x = std::nullopt);
uint32_t NCLRLINEA(std::optional<uint32_t> x = std::nullopt);
uint32_t NCLRSTOTAL(std::optional<uint32_t> x = std::nullopt);
uint32_t NCLRTOTAL(std::optional<uint32_t> x = std::nullopt);

// The user's screen font: face name, width, height, bold, italic.
struct UserFont {
  std::string face;
  int width = 0;
  int height = 0;
  bool bold = false;
  bool italic = false;
  friend bool operator==(const UserFont&, const UserFont&) = default;
};
// Kept as loaded (width and height negative); no value until loaded.
std::optional<UserFont> OUSERFONT(std::optional<UserFont> x = std::nullopt);
// The font built from it: when width and height are both negative both are
// made positive first.
std::optional<UserFont> UserFontBuilt();

// Every setting of this file and of the list look back to its default.
void ResetAppearance();

// ---- The system's colours and screen ------------------------------------------

// A system colour by its Win32 index (5 window, 8 window text, 15 button face,
// 17 grey text ...): GetSysColor on Windows, the classic Windows values on
// Linux.
uint32_t SystemColor(int index);
// Vertical dots per inch of the screen (96 on Linux).
int ScreenDpi();

// ---- Tables ------------------------------------------------------------------

// Creates empty "ColorW" (in `color_folder`) and "Fonts" (in `fonts_folder`)
// with their orders (an installation normally has them already).
bool CREATECOLORTABLES(const std::string& color_folder, const std::string& fonts_folder,
                       tables::WorkAreas& w = tables::Engine());

// Loads the current user's (CCODUSER) settings: opens both tables as one
// quiet view, appends the user's record with the new-user defaults when there
// is none, loads it and closes the view. When the tables cannot be opened or
// the user's record cannot be made, the settings stay as they are and the
// answer is false.
bool CARGACOLORES();
// With lNew: appends a record for cUser with the new-user defaults and loads
// it. Without: resolves the report fonts (USETCOLORFONT), locks the user's
// record with LNETRECLOCK (waiting a second for it), writes every setting
// back, unlocks it and loads it again; when the lock stays refused
// LNETRECLOCK's message says so and nothing is written (false).
bool SAVECOLORS(const std::string& cColorAlias, bool lNew, const std::string& cUser, const std::string& cFontsAlias);
// Copies the current record of cColorAlias into the settings; the report
// font colours come from cFontsAlias. A field that is missing, of another
// type or out of range leaves its setting as it was.
void LOADCOLORS(const std::string& cColorAlias, const std::string& cFontsAlias);
// Opens the tables and loads cUser's record again (false when it has none).
bool RESTAURAFONTS(const std::string& cUser);
// Deletes cUser's record from cColorAlias (under its lock).
bool DELCOLORES(const std::string& cUser, const std::string& cColorAlias);

// The code of a "Fonts" record like font nCode with colour nColor: nCode when
// its colour is nColor already, else a record with the same face and that
// colour (second order), else a new one appended (highest code + 1, 1 in an
// empty table). 0 when nCode is not found.
int USETCOLORFONT(int nCode, uint32_t nColor, const std::string& cFontsAlias);

// Point size shown for a font height: -height * 72 / dpi; a fraction of
// exactly .25 loses it, any other fraction gains .25; the absolute value.
double NSIZE(int nHeight, int nDpi = 0);  // nDpi 0: ScreenDpi()
// "Face, size" + " Negrita" when bold + " Cursiva" when italic.
std::string FontDescription(const std::string& face, int height, bool bold, bool italic, int dpi = 0);

// The system font dialog, as SELECTFONT asks it: starts on `font` and
// `color`; answers true and changes them when the user accepted.
using FontChooser = std::function<bool(UserFont* font, uint32_t* color)>;
// Installs a chooser (null: the system's; on Linux nothing is ever chosen).
FontChooser SetFontChooser(FontChooser chooser);

// Picks a report font: finds nCode in cFontsAlias (code 1 when not found);
// when lAsk, shows the font dialog on it; looks for an identical record
// (face, colour, bold, italic, width, height) and appends one with the next
// code when there is none. *cLabel (when given) receives the font's
// description, *nLabelColor its colour. Answers the font code.
int SELECTFONT(int nCode, const std::string& cFontsAlias, std::string* cLabel = nullptr, bool lAsk = true,
               uint32_t* nLabelColor = nullptr);

}  // namespace kx::framework
