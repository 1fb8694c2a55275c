/*
 * Keeps the program's appearance settings in one in-process store and moves them to and from two
 * tables. The settings are the desktop and control colours, the report font codes and their
 * colours, the user font and the list colours. One table holds a record per user, keyed by code;
 * the other holds numbered font records. CARGACOLORES opens both through a view, creates the
 * user's record with defaults when it is missing, then LOADCOLORS copies that record into the
 * store. SAVECOLORS writes the store back under a record lock, first mapping each report font code
 * to a font record of the stored colour through USETCOLORFONT. The routines that select a table
 * hold a KeepSelection, so the caller's selection survives them.
 */
#include "framework/appearance.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "base/cp1252.h"
#include "base/module_variables.h"
#include "base/setting.h"
#include "framework/browse_look.h"
#include "framework/indexed_table.h"
#include "framework/message_box.h"
#include "framework/shared_tables.h"
#include "framework/startup.h"
#include "framework/views.h"

namespace kx::framework {

namespace {

// Value members stay empty until first set, and the Setting colours start at 0. has_user_font
// tells whether user_font holds a font. chooser is the font-dialog override and survives
// ResetAppearance.
struct Store {
  Value desktop, ena1, ena2, disa1, disa2, say;
  Value font_titulo, font_linea, font_stotal, font_total;
  Setting<uint32_t> clr_titulo{0}, clr_linea{0}, clr_stotal{0}, clr_total{0};
  UserFont user_font;
  bool has_user_font = false;
  FontChooser chooser;
};

// Seventeen is the Store's member count: six colours, four font codes, four font colours, the user
// font, its flag and the chooser.
KX_MODULE_VARIABLES(17);  // the members of Store

// A function-local static, built on first use and shared by every accessor below.
Store& S() {
  static Store store;
  return store;
}

// With an argument, stores it and then answers it; without one, answers the slot as it stands,
// which is an empty Value until the first store.
Value GetSet(Value& slot, std::optional<Value>& x) {
  if (x) slot = *x;
  return slot;
}

constexpr uint32_t kMaxColor = 0xFFFFFF;

tables::WorkAreas& W() { return tables::Engine(); }

// Keeps the selection of the work areas across a routine.
class KeepSelection {
 public:
  // Restores by alias when that alias is still open, and otherwise by slot. The slot path covers
  // the case where the remembered table was closed meanwhile, for example by a ColorView declared
  // after this object and therefore destroyed first.
  KeepSelection() : alias_(W().SelectedAlias()), slot_(W().SelectedSlot()) {}
  ~KeepSelection() {
    if (!alias_.empty() && W().IsOpen(alias_)) {
      W().Select(alias_);
    } else {
      W().SelectSlot(slot_);
    }
  }

 private:
  std::string alias_;
  int slot_;
};

// Positions cColorAlias on cUser's record (an exact match of the code).
bool FindUser(const std::string& cColorAlias, const std::string& cUser) {
  // Fails when the alias cannot be selected or the table has no CCODIGO field.
  if (!W().Select(cColorAlias)) return false;
  int pos = W().FieldPos("CCODIGO");
  if (pos == 0) return false;
  std::string key(Trim(cUser));
  int width = W().Field(pos).length;
  // Character fields are fixed-width, so the code is padded to the field's length before seeking
  // or comparing. For a width of 10, "ANA" becomes "ANA" followed by seven spaces.
  if (static_cast<int>(key.size()) < width) key.append(size_t(width) - key.size(), ' ');
  // With an index, order 1 is used for the seek; without one, every record is scanned and the
  // whole padded text is compared.
  if (W().OrderCount() > 0) {
    W().SetOrder(1);
    return W().Seek(Value::Text(key)) && !W().Eof();
  }
  for (W().GoTop(); !W().Eof(); W().Skip(1))
    if (W().GetField(pos).text() == key) return true;
  return false;
}

// Positions cFontsAlias on font nCode.
bool FindFont(const std::string& cFontsAlias, int nCode) {
  // Same approach as FindUser, with order 1 taken to be keyed on the numeric NFONT.
  if (!W().Select(cFontsAlias)) return false;
  if (W().OrderCount() > 0) {
    W().SetOrder(1);
    return W().Seek(Value::Number(nCode)) && !W().Eof();
  }
  for (W().GoTop(); !W().Eof(); W().Skip(1))
    if (static_cast<int>(W().GetField("NFONT").number()) == nCode) return true;
  return false;
}

// A field of the current record as a whole number within [lo, hi]; nothing
// for a missing field, a blank one, another type or a value out of range.
std::optional<double> NumberField(const char* name, double lo, double hi) {
  // The negated range test also rejects NaN. A colour of 3.5 or -1 gives nothing, and so does a
  // non-numeric or blank field.
  Value v = W().GetField(name);
  if (!v.IsNumber() || v.IsBlankField()) return std::nullopt;
  double n = v.number();
  if (!(n >= lo && n <= hi) || n != std::floor(n)) return std::nullopt;
  return n;
}
// Colours must be whole numbers from 0 to 0xFFFFFF.
std::optional<uint32_t> ColorField(const char* name) {
  auto n = NumberField(name, 0, kMaxColor);
  if (!n) return std::nullopt;
  return static_cast<uint32_t>(*n);
}
std::optional<bool> LogicalField(const char* name) {
  Value v = W().GetField(name);
  if (!v.IsLogical() || v.IsBlankField()) return std::nullopt;
  return v.logical();
}

// The colour of font nCode (0 when it is not found).
uint32_t FontColor(const std::string& cFontsAlias, int nCode) {
  // Leaves the fonts table selected; callers that still read the colour record must do so before
  // calling.
  if (!FindFont(cFontsAlias, nCode)) return 0;
  auto c = ColorField("NCOLOR");
  return c ? *c : 0;
}

// Ties one report part's field in the colour table to the accessors for its font code and its font
// colour.
struct ReportFont {
  const char* field;
  Value (*code)(std::optional<Value>);
  uint32_t (*color)(std::optional<uint32_t>);
};
const ReportFont kReportFonts[] = {
    {"TITULO", NFONTTITULO, NCLRTITULO},
    {"LINEA", NFONTLINEA, NCLRLINEA},
    {"STOTAL", NFONTSTOTAL, NCLRSTOTAL},
    {"TOTAL", NFONTTOTAL, NCLRTOTAL},
};

struct ColorSetting {
  const char* field;
  Value (*get_set)(std::optional<Value>);
};
// Maps each colour field of the user record to its get/set accessor.
const ColorSetting kColorSettings[] = {
    {"DESKTOP", NCLRDESKTOP}, {"ENABLE1", NCLRENA1},   {"ENABLE2", NCLRENA2},
    {"DISABLE1", NCLRDISA1},  {"DISABLE2", NCLRDISA2}, {"SAY", NCLRSAY},
};

struct ListColor {
  const char* field;
  uint32_t (*get_set)(std::optional<uint32_t>);
};
// Maps each list-colour field to its accessor. PutSettings always writes all of them, because
// these accessors hold plain numbers rather than possibly empty Values.
const ListColor kListColors[] = {
    {"NCLRLINE", NXCLRLINE},   {"NCLRFOREHD", NCLRFHDR},  {"NCLRBACKHD", NCLRBHDR},
    {"NCLRTEXT", NCLRTEXT},    {"NCLRPANE", NCLRPANE},    {"NCLRTROW1", NCLRTROW1},
    {"NCLRPROW1", NCLRPROW1},  {"NCLRTROW2", NCLRTROW2},  {"NCLRPROW2", NCLRPROW2},
    {"NCLRTFOCUS", NCLRFOREFOCUS}, {"NCLRPFOCUS", NCLRBACKFOCUS},
};

Value ColorValue(uint32_t c) { return Value::Number(static_cast<double>(c)); }

// Writes the new-user defaults into the current record.
void PutNewUserDefaults(const std::string& cUser) {
  // Fills every field of a freshly appended user record. All four report parts start on font code
  // 1, and the face and sizes come from the CFONTNAME, NFONTVSIZE and NFONTHSIZE accessors.
  tables::WorkAreas& w = W();
  w.PutField("CCODIGO", Value::Text(cUser));
  w.PutField("DESKTOP", ColorValue(12632256));
  w.PutField("ENABLE1", ColorValue(SystemColor(8)));
  w.PutField("ENABLE2", ColorValue(16777215));
  w.PutField("DISABLE1", ColorValue(SystemColor(17)));
  w.PutField("DISABLE2", ColorValue(SystemColor(15)));
  w.PutField("SAY", ColorValue(SystemColor(8)));
  for (const char* f : {"TITULO", "LINEA", "TOTAL", "STOTAL"}) w.PutField(f, Value::Number(1));
  w.PutField("CFACENAME", Value::Text(CFONTNAME()));
  w.PutField("NWIDTH", Value::Number(NFONTVSIZE()));
  w.PutField("NHEIGHT", Value::Number(NFONTHSIZE()));
  w.PutField("LBOLD", Value::Logical(false));
  w.PutField("LITALIC", Value::Logical(false));
  w.PutField("COLORBRW", Value::Logical(false));
  w.PutField("LINESTYLE", Value::Number(5));
  w.PutField("LCLASSLOOK", Value::Logical(LCLASSIC()));
  w.PutField("NCLRLINE", ColorValue(6842472));
  w.PutField("NCLRFOREHD", ColorValue(0));
  w.PutField("NCLRBACKHD", ColorValue(13292503));
  w.PutField("NCLRTEXT", ColorValue(0));
  w.PutField("NCLRPANE", ColorValue(16777215));
  w.PutField("NCLRTROW1", ColorValue(0));
  w.PutField("NCLRPROW1", ColorValue(16777215));
  w.PutField("NCLRTROW2", ColorValue(0));
  w.PutField("NCLRPROW2", ColorValue(15396845));
  w.PutField("LALTERCLR", Value::Logical(true));
  w.PutField("NHLINE", Value::Number(5));
  w.PutField("NCLRTFOCUS", ColorValue(16777215));
  w.PutField("NCLRPFOCUS", ColorValue(8750724));
}

// Writes every setting into the current record.
void PutSettings() {
  // A colour or font code that is still an empty Value is skipped, so the record keeps what it
  // held. The font fields are written only once a user font has been set.
  tables::WorkAreas& w = W();
  for (const ColorSetting& c : kColorSettings) {
    Value v = c.get_set(std::nullopt);
    if (v.IsNumber()) w.PutField(c.field, v);
  }
  for (const ReportFont& f : kReportFonts) {
    Value v = f.code(std::nullopt);
    if (v.IsNumber()) w.PutField(f.field, v);
  }
  if (auto font = OUSERFONT()) {
    w.PutField("CFACENAME", Value::Text(font->face));
    w.PutField("NWIDTH", Value::Number(font->width));
    w.PutField("NHEIGHT", Value::Number(font->height));
    w.PutField("LBOLD", Value::Logical(font->bold));
    w.PutField("LITALIC", Value::Logical(font->italic));
  }
  w.PutField("LINESTYLE", Value::Number(NLINESTYLE()));
  w.PutField("COLORBRW", Value::Logical(LCOLORBRW()));
  w.PutField("LCLASSLOOK", Value::Logical(LCLASSIC()));
  for (const ListColor& c : kListColors) w.PutField(c.field, ColorValue(c.get_set(std::nullopt)));
  w.PutField("LALTERCLR", Value::Logical(LALTERCLR()));
  w.PutField("NHLINE", Value::Number(NHLINE()));
}

const char* kLockedRecord = "El registro que se intenta procesar está bloqueado";

// Uses natural order (order 0) so every record is visited whatever the index, then puts the
// previous order back. On an empty table it answers 0, so the first appended font gets code 1.
int HighestFontCode() {
  int highest = 0;
  int order = W().Order();
  W().SetOrder(0);
  for (W().GoTop(); !W().Eof(); W().Skip(1))
    highest = std::max(highest, static_cast<int>(W().GetField("NFONT").number()));
  W().SetOrder(order);
  return highest;
}

// Appends a font record (fields by position) and answers its code.
int AppendFont(const UserFont& f, uint32_t color) {
  // Answers 0 when the append fails. Otherwise it commits and releases all locks so that the new
  // record is visible.
  int code = HighestFontCode() + 1;
  if (!W().AppendBlank()) return 0;
  W().PutField("NFONT", Value::Number(code));
  W().PutField("CFACENAME", Value::Text(f.face));
  W().PutField("LBOLD", Value::Logical(f.bold));
  W().PutField("LITALIC", Value::Logical(f.italic));
  W().PutField("NWIDTH", Value::Number(f.width));
  W().PutField("NHEIGHT", Value::Number(f.height));
  W().PutField("NCOLOR", ColorValue(color));
  W().Commit();
  W().UnlockAll();
  return code;
}

UserFont FontOfRecord() {
  UserFont f;
  // Right-trimmed, so a face read from a padded field compares equal to the same face coming from
  // the chooser.
  f.face = std::string(TrimRight(W().GetField("CFACENAME").text()));
  f.width = static_cast<int>(W().GetField("NWIDTH").number());
  f.height = static_cast<int>(W().GetField("NHEIGHT").number());
  f.bold = W().GetField("LBOLD").logical();
  f.italic = W().GetField("LITALIC").logical();
  return f;
}

// The view of both tables; closed when it goes.
class ColorView {
 public:
  // Opens ColorW from CPATHSTART and Fonts from CPATHINFORME as one view; the aliases are written
  // into color and fonts. NOPENVIEW answering 0 means the view did not open, and the destructor
  // then has nothing to restore.
  ColorView() {
    VIEWBEGIN(true);
    VIEWADD("ColorW", &color, {}, "", false, false, CPATHSTART());
    VIEWADD("Fonts", &fonts, {}, "", false, false, CPATHINFORME());
    env_ = NOPENVIEW();
  }
  ~ColorView() {
    if (env_) RESTOREVIEW(env_);
  }
  bool open() const { return env_ != 0; }
  std::string color, fonts;

 private:
  int env_ = 0;
};

}  // namespace

Value NCLRDESKTOP(std::optional<Value> x) { return GetSet(S().desktop, x); }
Value NCLRENA1(std::optional<Value> x) { return GetSet(S().ena1, x); }
Value NCLRENA2(std::optional<Value> x) { return GetSet(S().ena2, x); }
Value NCLRDISA1(std::optional<Value> x) { return GetSet(S().disa1, x); }
Value NCLRDISA2(std::optional<Value> x) { return GetSet(S().disa2, x); }
Value NCLRSAY(std::optional<Value> x) { return GetSet(S().say, x); }
Value NFONTTITULO(std::optional<Value> x) { return GetSet(S().font_titulo, x); }
Value NFONTLINEA(std::optional<Value> x) { return GetSet(S().font_linea, x); }
Value NFONTSTOTAL(std::optional<Value> x) { return GetSet(S().font_stotal, x); }
Value NFONTTOTAL(std::optional<Value> x) { return GetSet(S().font_total, x); }
// These colours are plain numbers that start at 0, unlike the Value settings above.
uint32_t NCLRTITULO(std::optional<uint32_t> x) { return S().clr_titulo(x); }
uint32_t NCLRLINEA(std::optional<uint32_t> x) { return S().clr_linea(x); }
uint32_t NCLRSTOTAL(std::optional<uint32_t> x) { return S().clr_stotal(x); }
uint32_t NCLRTOTAL(std::optional<uint32_t> x) { return S().clr_total(x); }

// Once a font has been given, it stays set until ResetAppearance.
std::optional<UserFont> OUSERFONT(std::optional<UserFont> x) {
  if (x) {
    S().user_font = *x;
    S().has_user_font = true;
  }
  if (!S().has_user_font) return std::nullopt;
  return S().user_font;
}

std::optional<UserFont> UserFontBuilt() {
  if (!S().has_user_font) return std::nullopt;
  UserFont f = S().user_font;
  // Flips the signs only when both sizes are negative: -8 and -16 become 8 and 16, while mixed
  // signs are left as they are.
  if (f.width < 0 && f.height < 0) {
    f.width = -f.width;
    f.height = -f.height;
  }
  return f;
}

void ResetAppearance() {
  // The chooser is moved out before the store is rebuilt and moved back afterwards, so an
  // installed font dialog survives the reset.
  FontChooser chooser = std::move(S().chooser);
  S() = Store();
  S().chooser = std::move(chooser);
  ResetBrowseLook();
}

namespace {

struct FieldSpec {
  const char* name;
  char type;
  int length;
};

std::vector<tables::FieldInfo> Fields(const FieldSpec* specs, size_t n) {
  std::vector<tables::FieldInfo> out;
  for (size_t i = 0; i < n; ++i) {
    tables::FieldInfo f;
    f.name = specs[i].name;
    f.type = specs[i].type;
    f.length = specs[i].length;
    out.push_back(f);
  }
  return out;
}

// CFACENAME is 32 characters wide here but 25 in the fonts table. FindUser and USETCOLORFONT pad
// keys to the width of the table they are searching.
const FieldSpec kColorFields[] = {
    {"CCODIGO", 'C', 10},   {"DESKTOP", 'N', 10},    {"ENABLE1", 'N', 10},    {"ENABLE2", 'N', 10},
    {"DISABLE1", 'N', 10},  {"DISABLE2", 'N', 10},   {"SAY", 'N', 10},        {"TITULO", 'N', 5},
    {"LINEA", 'N', 5},      {"STOTAL", 'N', 5},      {"TOTAL", 'N', 5},       {"CFACENAME", 'C', 32},
    {"NWIDTH", 'N', 5},     {"NHEIGHT", 'N', 5},     {"LBOLD", 'L', 1},       {"LITALIC", 'L', 1},
    {"LINESTYLE", 'N', 2},  {"COLORBRW", 'L', 1},    {"LCLASSLOOK", 'L', 1},  {"NCLRLINE", 'N', 10},
    {"NCLRFOREHD", 'N', 10}, {"NCLRBACKHD", 'N', 10}, {"NCLRTEXT", 'N', 10},  {"NCLRPANE", 'N', 10},
    {"NCLRTROW1", 'N', 10}, {"NCLRPROW1", 'N', 10},  {"NCLRTROW2", 'N', 10},  {"NCLRPROW2", 'N', 10},
    {"LALTERCLR", 'L', 1},  {"NHLINE", 'N', 3},      {"NCLRTFOCUS", 'N', 10}, {"NCLRPFOCUS", 'N', 10},
};
const FieldSpec kFontFields[] = {
    {"NFONT", 'N', 5},  {"CFACENAME", 'C', 25}, {"LBOLD", 'L', 1}, {"LITALIC", 'L', 1},
    {"NWIDTH", 'N', 5}, {"NHEIGHT", 'N', 5},    {"NCOLOR", 'N', 10},
};

}  // namespace

// The fonts table is created only after the colour table succeeds. Its order 2 key is the
// upper-case face followed by the colour right-aligned in 10 characters, and USETCOLORFONT
// rebuilds that key by hand.
bool CREATECOLORTABLES(const std::string& color_folder, const std::string& fonts_folder, tables::WorkAreas& w) {
  std::vector<OrderSpec> color_orders(1);
  color_orders[0].tag = "CODIGO";
  color_orders[0].key = "CCODIGO";
  std::vector<OrderSpec> font_orders(2);
  font_orders[0].tag = "NFONT";
  font_orders[0].key = "NFONT";
  font_orders[1].tag = "FACECOLOR";
  font_orders[1].key = "UPPER(CFACENAME)+STR(NCOLOR,10)";
  return CreateIndexedTable(w, color_folder + "ColorW", Fields(kColorFields, std::size(kColorFields)), color_orders) &&
         CreateIndexedTable(w, fonts_folder + "Fonts", Fields(kFontFields, std::size(kFontFields)), font_orders);
}

bool CARGACOLORES() {
  // keep is declared before view, so the view closes its tables first and the selection is
  // restored afterwards.
  KeepSelection keep;
  ColorView view;
  if (!view.open()) return false;
  if (!FindUser(view.color, CCODUSER())) {
    if (!SAVECOLORS(view.color, true, CCODUSER(), view.fonts)) return false;
  }
  // Searches again so that the record just appended is the current one before loading.
  if (!FindUser(view.color, CCODUSER())) return false;
  LOADCOLORS(view.color, view.fonts);
  return true;
}

bool SAVECOLORS(const std::string& cColorAlias, bool lNew, const std::string& cUser, const std::string& cFontsAlias) {
  KeepSelection keep;
  if (lNew) {
    if (!W().Select(cColorAlias) || !W().AppendBlank()) return false;
    PutNewUserDefaults(cUser);
    W().Commit();
    W().UnlockAll();
    LOADCOLORS(cColorAlias, cFontsAlias);
    return true;
  }
  for (const ReportFont& f : kReportFonts) {
    Value code = f.code(std::nullopt);
    if (!code.IsNumber()) continue;
    // Replaces a code only when USETCOLORFONT answers a positive code, meaning a font record
    // carries this part's current colour; a code of 0 leaves the setting as it was.
    int resolved = USETCOLORFONT(static_cast<int>(code.number()), f.color(std::nullopt), cFontsAlias);
    if (resolved > 0) f.code(Value::Number(resolved));
  }
  if (!FindUser(cColorAlias, cUser)) return false;
  // Kept so that the same record is unlocked after PutSettings has written its fields.
  uint32_t recno = W().RecNo();
  // Waited for as the suite's other programs may hold it for a moment; a
  // lock still refused is told by LNETRECLOCK, and nothing is written.
  if (!LNETRECLOCK()) return false;
  PutSettings();
  W().Commit();
  W().UnlockRecord(recno);
  LOADCOLORS(cColorAlias, cFontsAlias);
  return true;
}

void LOADCOLORS(const std::string& cColorAlias, const std::string& cFontsAlias) {
  KeepSelection keep;
  // No current record, or a colour alias that cannot be selected, leaves the store untouched.
  if (!W().Select(cColorAlias) || W().Eof()) return;
  for (const ColorSetting& c : kColorSettings)
    if (auto v = ColorField(c.field)) c.get_set(ColorValue(*v));
  // Font codes are collected here, but their colours are looked up only at the end. FontColor
  // selects the fonts table, and every field of the colour record must be read before that
  // happens.
  std::vector<std::pair<const ReportFont*, int>> fonts;
  for (const ReportFont& f : kReportFonts)
    if (auto v = NumberField(f.field, 0, 99999)) fonts.emplace_back(&f, static_cast<int>(*v));
  Value face = W().GetField("CFACENAME");
  auto width = NumberField("NWIDTH", -9999, 9999);
  auto height = NumberField("NHEIGHT", -9999, 9999);
  if (face.IsText() && width && height) {
    UserFont font;
    font.face = std::string(Trim(face.text()));
    // Sizes are stored negative whatever their sign in the table, so 16 and -16 both load as -16.
    font.width = -static_cast<int>(std::fabs(*width));
    font.height = -static_cast<int>(std::fabs(*height));
    font.bold = LogicalField("LBOLD").value_or(false);
    font.italic = LogicalField("LITALIC").value_or(false);
    OUSERFONT(font);
  }
  // Only the line styles 0, 3, 4 and 5 are taken; a stored 2 leaves the current style in place.
  if (auto v = NumberField("LINESTYLE", 0, 5); v && (*v == 0 || *v == 3 || *v == 4 || *v == 5))
    NLINESTYLE(static_cast<int>(*v));
  if (auto v = LogicalField("COLORBRW")) LCOLORBRW(*v);
  if (auto v = LogicalField("LCLASSLOOK")) LCLASSIC(*v);
  for (const ListColor& c : kListColors)
    if (auto v = ColorField(c.field)) c.get_set(*v);
  if (auto v = LogicalField("LALTERCLR")) LALTERCLR(*v);
  if (auto v = NumberField("NHLINE", 0, 40)) NHLINE(static_cast<int>(*v));
  for (const auto& [f, code] : fonts) {
    f->code(Value::Number(code));
    f->color(FontColor(cFontsAlias, code));
  }
}

bool RESTAURAFONTS(const std::string& cUser) {
  KeepSelection keep;
  ColorView view;
  if (!view.open() || !FindUser(view.color, cUser)) return false;
  LOADCOLORS(view.color, view.fonts);
  return true;
}

bool DELCOLORES(const std::string& cUser, const std::string& cColorAlias) {
  KeepSelection keep;
  if (!FindUser(cColorAlias, cUser)) return false;
  uint32_t recno = W().RecNo();
  // Unlike SAVECOLORS, there is no waiting here: a refused lock shows the message at once and
  // nothing is deleted.
  if (!W().LockRecord(recno)) {
    MSGALERT(Value::Text(kLockedRecord), "Acceso denegado");
    return false;
  }
  W().Delete();
  W().Commit();
  W().UnlockRecord(recno);
  return true;
}

int USETCOLORFONT(int nCode, uint32_t nColor, const std::string& cFontsAlias) {
  KeepSelection keep;
  // Answers 0 when font nCode does not exist, and nCode itself when its colour already matches.
  if (!FindFont(cFontsAlias, nCode)) return 0;
  auto color = ColorField("NCOLOR");
  if (color && *color == nColor) return nCode;
  UserFont font = FontOfRecord();
  if (W().OrderCount() >= 2) {
    W().SetOrder(2);
    char number[16];
    // Rebuilds the order 2 key. For face "abc" in a 25-wide field and colour 255000 the key is
    // "ABC", then 22 spaces, then "    255000".
    std::snprintf(number, sizeof number, "%10u", static_cast<unsigned>(nColor));
    std::string key = Upper(font.face);
    int width = W().Field(W().FieldPos("CFACENAME")).length;
    if (static_cast<int>(key.size()) < width) key.append(size_t(width) - key.size(), ' ');
    key += number;
    bool found = W().Seek(Value::Text(key)) && !W().Eof();
    // Returns to order 1 whether or not the seek found a record, so later lookups by code still
    // work.
    W().SetOrder(1);
    if (found) return static_cast<int>(W().GetField("NFONT").number());
  }
  // Reached when no record has this face with this colour. It appends one, or gives 0 if the
  // append fails.
  return AppendFont(font, nColor);
}

// Points are -nHeight * 72 / nDpi, and a dpi of zero or less falls back to the screen's. A
// fraction of exactly .25 is dropped and any other fraction gains .25. At 96 dpi, height -16 gives
// 12, -11 gives 8.25 and then 8, and -13 gives 9.75 and then 10.
double NSIZE(int nHeight, int nDpi) {
  if (nDpi <= 0) nDpi = ScreenDpi();
  double size = -static_cast<double>(nHeight) * 72.0 / nDpi;
  double fraction = size - std::trunc(size);
  if (std::fabs(fraction - 0.25) < 1e-9) {
    size -= 0.25;
  } else if (fraction != 0) {
    size += 0.25;
  }
  return std::fabs(size);
}

std::string FontDescription(const std::string& face, int height, bool bold, bool italic, int dpi) {
  double size = NSIZE(height, dpi);
  char number[32];
  // Whole sizes print without decimals; others use %g, so 10.75 prints as "10.75".
  if (size == std::floor(size)) {
    std::snprintf(number, sizeof number, "%d", static_cast<int>(size));
  } else {
    std::snprintf(number, sizeof number, "%g", size);
  }
  std::string out = std::string(Trim(face)) + ", " + number;
  if (bold) out += " Negrita";
  if (italic) out += " Cursiva";
  return out;
}

FontChooser SetFontChooser(FontChooser chooser) {
  FontChooser previous = std::move(S().chooser);
  S().chooser = std::move(chooser);
  return previous;
}

FontChooser SystemFontChooser();  // appearance_os_*.cpp

int SELECTFONT(int nCode, const std::string& cFontsAlias, std::string* cLabel, bool lAsk, uint32_t* nLabelColor) {
  KeepSelection keep;
  // An unknown code falls back to font 1. If font 1 is missing too, the answer is 1 and the label
  // outputs are left untouched.
  if (!FindFont(cFontsAlias, nCode)) {
    nCode = 1;
    if (!FindFont(cFontsAlias, nCode)) return nCode;
  }
  UserFont font = FontOfRecord();
  uint32_t color = ColorField("NCOLOR").value_or(0);
  if (lAsk) {
    // The store's chooser wins over the system's. A cancelled or missing chooser keeps the found
    // font, its colour and the code.
    FontChooser chooser = S().chooser ? S().chooser : SystemFontChooser();
    if (chooser && chooser(&font, &color)) {
      // An identical record, else a new one.
      int found = 0;
      // Natural order, so the search for an identical font and colour visits every record. Order 1
      // is set again afterwards for the code lookups.
      W().SetOrder(0);
      for (W().GoTop(); !W().Eof(); W().Skip(1)) {
        if (FontOfRecord() == font && ColorField("NCOLOR").value_or(0) == color) {
          found = static_cast<int>(W().GetField("NFONT").number());
          break;
        }
      }
      W().SetOrder(1);
      nCode = found ? found : AppendFont(font, color);
    }
  }
  // The label describes the font as found, or as chosen in the dialog when one was confirmed.
  if (cLabel) *cLabel = FontDescription(font.face, font.height, font.bold, font.italic);
  if (nLabelColor) *nLabelColor = color;
  return nCode;
}

}  // namespace kx::framework
