/*
 * Builds a sample installation on disk through one table engine: a DBF folder with the release's
 * empty tables and a company list, one folder per company with journals, link settings, invoices
 * and VAT rates, and a ZELBAR folder holding each company code's accounting journal. The *Fields
 * functions give each table's layout, and a release flag chooses the newer one. CreateTable makes
 * each table together with a structural index built from its tags. Row values come from a seeded
 * generator that is drawn in a fixed order, so the same options always give the same data. The
 * first failing step stores its message through Fail and returns false, and *out is filled only
 * when every step succeeds.
 */
#include "tools/mkinstall/mkinstall.h"

#include <algorithm>
#include <cstdio>

#include "base/cp1252.h"
#include "base/date.h"
#include "tables/cdx/cdx.h"
#include "tables/structural_index.h"

namespace kx::mkinstall {

namespace {

using tables::FieldInfo;
using tables::WorkAreas;

// The decimals default to 0, so only numeric fields with cents pass a fourth argument.
FieldInfo F(const char* name, char type, int length, int decimals = 0) {
  FieldInfo f;
  f.name = name;
  f.type = type;
  f.length = length;
  f.decimals = decimals;
  return f;
}

// A small deterministic generator (the standard distributions differ between
// libraries, and a seed must give the same installation everywhere).
class Random {
 public:
  // The seed is mixed by a multiply and an add, wrapping modulo 2^32, before the xorshift steps
  // take over.
  explicit Random(uint32_t seed) : s_(seed * 2654435761u + 12345u) {}
  // This is a 32-bit xorshift step with shifts 13, 17 and 5. Every call moves the shared state, so
  // adding or reordering a draw anywhere changes every value drawn after it.
  uint32_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }
  // Returns 0..n-1 as a remainder, so n must be positive. Every caller here passes a constant.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

 private:
  uint32_t s_;
};

// Returns false so that callers can write `return Fail(...)`. A null error pointer only drops the
// message.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Zero-pads to the given width without cutting: Pad(7, 3) gives "007", and Pad(1234, 3) gives
// "1234".
std::string Pad(int n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*d", width, n);
  return buf;
}

// Binds the engine and the error string so that a chain of Put calls joined by && stops at the
// first field that cannot be written. The message names both the field and the table's path.
struct Writer {
  WorkAreas& db;
  std::string* error;
  bool Put(const char* field, const Value& v) {
    if (!db.PutField(field, v)) return Fail(error, std::string("no se puede escribir ") + field + " en " + db.TablePath());
    return true;
  }
};

}  // namespace

// L340 goes last, so journals with and without it share the same leading fields.
std::vector<FieldInfo> JournalFields(bool with_l340) {
  std::vector<FieldInfo> f = {F("ASIENTO", 'N', 6),     F("FECHA", 'D', 8),       F("SUBCTA", 'C', 12),
                              F("CONTRA", 'C', 20),     F("CONCEPTO", 'C', 25),   F("EURODEBE", 'N', 14, 2),
                              F("EUROHABER", 'N', 14, 2), F("FACTURA", 'N', 8),   F("NFACTICK", 'N', 8),
                              F("DOCUMENTO", 'C', 10),  F("SERIE", 'C', 2)};
  if (with_l340) f.push_back(F("L340", 'L', 1));
  return f;
}

// The release layout widens CSUBCLI from 12 to 15 and appends LIVAREPER. Company folders use the
// older layout, and the DBF folder uses the release one.
std::vector<FieldInfo> ClavesFields(bool release) {
  std::vector<FieldInfo> f = {F("NTIPENLACE", 'N', 1), F("CPATHZELBA", 'C', 120), F("CCODEMP", 'C', 5),
                              F("CCODEMP2", 'C', 5), F("CSUBCLI", 'C', release ? 15 : 12)};
  if (release) f.push_back(F("LIVAREPER", 'L', 1));
  return f;
}

// In the release layout NIF sits between CODCLI and BASE, and TOTAL grows to 16. The memo OBSERV
// is always the last field.
std::vector<FieldInfo> FacCliTFields(bool release) {
  std::vector<FieldInfo> f = {F("SERIE", 'C', 2), F("NUMFAC", 'N', 8), F("FECHA", 'D', 8), F("CODCLI", 'C', 8)};
  if (release) f.push_back(F("NIF", 'C', 15));
  f.push_back(F("BASE", 'N', 14, 2));
  f.push_back(F("CUOTAIVA", 'N', 14, 2));
  f.push_back(F("TOTAL", 'N', release ? 16 : 14, 2));
  f.push_back(F("OBSERV", 'M', 4));
  return f;
}

// Unlike FacCliT, the release's extra fields here are appended after TOTAL.
std::vector<FieldInfo> FacProTFields(bool release) {
  std::vector<FieldInfo> f = {F("SERIE", 'C', 2), F("NUMFAC", 'N', 8), F("FECHA", 'D', 8), F("CODPRO", 'C', 8),
                              F("BASE", 'N', 14, 2), F("CUOTAIVA", 'N', 14, 2), F("TOTAL", 'N', 14, 2)};
  if (release) {
    f.push_back(F("NIF", 'C', 15));
    f.push_back(F("LRECC", 'L', 1));
  }
  return f;
}

std::vector<FieldInfo> IvasFields(bool release) {
  std::vector<FieldInfo> f = {F("TIPO", 'N', 2), F("PORCEN", 'N', 5, 2), F("RECARGO", 'N', 5, 2)};
  if (release) f.push_back(F("DESCRIP", 'C', 30));
  return f;
}

std::vector<FieldInfo> EmpresaFields() { return {F("CODEMP", 'C', 3), F("CNOMBRE", 'C', 40), F("CNIF", 'C', 15)}; }

// These are the fixed rows that WriteJournal writes first, giving CONTRA, FACTURA, NFACTICK,
// DOCUMENTO and SERIE in that order. They cover padded, shortened, blank and tab-only CONTRA,
// lower-case, blank, two-letter and padded series, and a blank DOCUMENTO. A journal with fewer
// rows than the cases gets only the first ones.
const std::vector<JournalCase>& MarkingCases() {
  static const std::vector<JournalCase> cases = {
      {"REGULARIZACION", 10, 0, "F-1", "A", false},
      {"  REGULARIZACION  ", 10, 0, "F-2", "A", false},
      {"REGULAR", 10, 0, "F-3", "A", true},
      {"4300000001", 0, 5, "T-5", "R", true},   // FACTURA 0, NFACTICK set
      {"4300000001", 0, 0, "T-6", "R", false},  // both 0
      {"4300000002", 7, 0, "F-7", "B", true},
      {"4300000003", 8, 0, "F-8", "C", true},
      {"4300000004", 9, 0, "F-9", "Z", true},
      {"4300000005", 0, 5, "T-10", "r", false},
      {"4300000006", 11, 0, "F-11", "D", false},
      {"4300000007", 12, 0, "F-12", "  ", false},  // blank series
      {"4300000008", 13, 0, "F-13", "AB", true},
      {"4300000009", 14, 0, "F-14", "AC", false},
      {"4300000010", 15, 0, "", "A", false},        // blank DOCUMENTO
      {"\t\t\t", 16, 0, "F-16", "A", false},        // CONTRA of tabs only
      {"", 17, 0, "F-17", "A", false},              // blank CONTRA
      {" 4720000001 ", 18, 0, "F-18", " A", true},  // blanks around
  };
  return cases;
}

// Each Tag becomes one index tag with its name and key expression. With no tags, no index file is
// made. An index failure reports the status message of the index step.
bool CreateTable(WorkAreas& db, const std::string& path, const std::vector<FieldInfo>& fields,
                 const std::vector<Tag>& tags, std::string* error) {
  if (!db.Create(path, fields)) return Fail(error, "no se puede crear " + path);
  if (tags.empty()) return true;
  std::vector<cdx::TagSpec> specs;
  for (const Tag& t : tags) {
    cdx::TagSpec spec;
    spec.name = t.name;
    spec.key_expr = t.key;
    specs.push_back(spec);
  }
  auto st = tables::CreateStructuralIndex(db.file_system(), path, fields, specs);
  if (!st.ok()) return Fail(error, st.message());
  return true;
}

namespace {

// A folder that already exists counts as made, so the installation can be written again over the
// same root.
bool MakeFolder(platform::FileSystem* fs, const std::string& path, std::string* error) {
  if (fs->Exists(path)) return true;
  auto st = fs->MakeFolder(path);
  if (!st.ok()) return Fail(error, "no se puede crear la carpeta " + path + ": " + st.message());
  return true;
}

// Journal rows: first the marking cases, then varied rows; every 9th of the
// varied rows is marked deleted.
bool WriteJournal(WorkAreas& db, const std::string& path, bool with_l340, int rows, Random& rnd,
                  std::string* error) {
  // Each journal gets indexes on ASIENTO and SUBCTA, whatever the number of rows.
  if (!CreateTable(db, path, JournalFields(with_l340), {{"ASIENTO", "ASIENTO"}, {"SUBCTA", "SUBCTA"}}, error))
    return false;
  if (!db.Open(path, "GENJOUR")) return Fail(error, "no se puede abrir " + path);
  Writer w{db, error};
  const auto& cases = MarkingCases();
  static const char* const series[] = {"A", "B", "C", "R", "Z", "r", "D", "  ", "AB", "BC", "RZ", "CR"};
  for (int i = 0; i < rows; ++i) {
    if (!db.AppendBlank()) return Fail(error, "no se puede añadir a " + path);
    std::string contra, documento, serie;
    double factura, nfactick;
    if (i < static_cast<int>(cases.size())) {
      const auto& c = cases[i];
      contra = c.contra;
      factura = c.factura;
      nfactick = c.nfactick;
      documento = c.documento;
      serie = c.serie;
    } else {
      // Varied rows draw CONTRA as REGULARIZACION about one time in ten and otherwise as "43" plus
      // 8 digits. FACTURA is 0 about a third of the time, NFACTICK is set about a quarter of the
      // time, and DOCUMENTO is blank about an eighth of the time.
      contra = rnd.Below(10) == 0 ? "REGULARIZACION" : "43" + Pad(rnd.Below(100000000), 8);
      factura = rnd.Below(3) == 0 ? 0 : 1 + rnd.Below(99999);
      nfactick = rnd.Below(4) == 0 ? 1 + rnd.Below(999) : 0;
      documento = rnd.Below(8) == 0 ? "" : "D-" + std::to_string(i);
      serie = series[rnd.Below(12)];
    }
    // ASIENTO is i/2+1, so rows come in pairs (i 0 and 1 give 1, i 2 and 3 give 2). The day 1+i%28
    // is valid in every month. SUBCTA is "57" plus 10 digits, exactly the field's 12 characters.
    bool ok = w.Put("ASIENTO", Value::Number(i / 2 + 1)) &&
              w.Put("FECHA", Value::FromDate(DateFromYmd(2025, 1 + i % 12, 1 + i % 28))) &&
              w.Put("SUBCTA", Value::Text("57" + Pad(i % 1000, 10))) && w.Put("CONTRA", Value::Text(contra)) &&
              w.Put("CONCEPTO", Value::Text("Asiento nº " + std::to_string(i + 1) + " línea")) &&
              w.Put("EURODEBE", Value::Number((i % 7) * 100.25, 2)) &&
              w.Put("EUROHABER", Value::Number((i % 5) * 10.5, 2)) && w.Put("FACTURA", Value::Number(factura)) &&
              w.Put("NFACTICK", Value::Number(nfactick)) && w.Put("DOCUMENTO", Value::Text(documento)) &&
              w.Put("SERIE", Value::Text(serie));
    if (!ok) return false;
    // L340 is written only when the table was created with it, because Put fails on a missing
    // field.
    if (with_l340 && !w.Put("L340", Value::Logical(false))) return false;
    // The fixed cases are never deleted. With the 17 cases, the first varied row (i 17) stays, and
    // rows 18, 27, 36 and so on are marked deleted.
    if (i >= static_cast<int>(cases.size()) && i % 9 == 0) db.Delete();
  }
  db.Close();
  return true;
}

bool WriteClaves(WorkAreas& db, const std::string& path, int type, const std::string& zelba, const std::string& c1,
                 const std::string& c2, std::string* error) {
  // Company-folder settings use the older layout and hold exactly one row.
  if (!CreateTable(db, path, ClavesFields(false), {{"CCODEMP", "CCODEMP"}}, error)) return false;
  if (!db.Open(path, "GENCLAV")) return Fail(error, "no se puede abrir " + path);
  Writer w{db, error};
  bool ok = db.AppendBlank() && w.Put("NTIPENLACE", Value::Number(type)) && w.Put("CPATHZELBA", Value::Text(zelba)) &&
            w.Put("CCODEMP", Value::Text(c1)) && w.Put("CCODEMP2", Value::Text(c2)) &&
            w.Put("CSUBCLI", Value::Text("430000000001"));
  db.Close();
  return ok;
}

bool WriteInvoices(WorkAreas& db, const std::string& path, bool customers, int rows, Random& rnd,
                   std::string* error) {
  // Customer invoices take the layout with CODCLI and the OBSERV memo, and supplier invoices take
  // CODPRO. Both use the older layout.
  auto fields = customers ? FacCliTFields(false) : FacProTFields(false);
  if (!CreateTable(db, path, fields, {{"NUMFAC", "NUMFAC"}}, error)) return false;
  if (!db.Open(path, "GENFAC")) return Fail(error, "no se puede abrir " + path);
  Writer w{db, error};
  for (int i = 0; i < rows; ++i) {
    // Below(100000)/100 is 0..999.99, so the base lies between 100 and 1099.99.
    double base = 100 + rnd.Below(100000) / 100.0;
    bool ok = db.AppendBlank() && w.Put("SERIE", Value::Text(i % 2 ? "A" : "B")) &&
              w.Put("NUMFAC", Value::Number(i + 1)) &&
              w.Put("FECHA", Value::FromDate(DateFromYmd(2025, 1 + i % 12, 1 + i % 28))) &&
              w.Put(customers ? "CODCLI" : "CODPRO", Value::Text(Pad(1 + rnd.Below(9999), 8))) &&
              w.Put("BASE", Value::Number(base, 2)) && w.Put("CUOTAIVA", Value::Number(base * 0.21, 2)) &&
              w.Put("TOTAL", Value::Number(base * 1.21, 2));
    if (ok && customers)
      ok = w.Put("OBSERV", Value::Memo(i % 3 == 2 ? std::string()
                                                  : "Factura " + std::to_string(i + 1) +
                                                        ": entrega en almacén, pago a 30 días.\r\nAño " +
                                                        std::to_string(2025) + "; línea " + std::string(i % 5 * 30, '*')));
    if (!ok) return false;
    // The fourth invoice is deleted, and it exists because the callers always write 12 or 9 rows.
    if (i == 3) db.Delete();  // a deleted invoice is not carried over
  }
  db.Close();
  return true;
}

bool WriteIvas(WorkAreas& db, const std::string& path, std::string* error) {
  if (!CreateTable(db, path, IvasFields(false), {{"TIPO", "TIPO"}}, error)) return false;
  if (!db.Open(path, "GENIVA")) return Fail(error, "no se puede abrir " + path);
  Writer w{db, error};
  // Each pair is PORCEN then RECARGO, for TIPO 1 to 4.
  const double rates[][2] = {{21, 5.2}, {10, 1.4}, {4, 0.5}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    bool ok = db.AppendBlank() && w.Put("TIPO", Value::Number(i + 1)) &&
              w.Put("PORCEN", Value::Number(rates[i][0], 2)) && w.Put("RECARGO", Value::Number(rates[i][1], 2));
    if (!ok) return false;
  }
  db.Close();
  return true;
}

}  // namespace

bool MakeInstallation(WorkAreas& db, const std::string& root_in, const Options& opt, Installation* out,
                      std::string* error) {
  platform::FileSystem* fs = db.file_system();
  std::string root = root_in;
  while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
  Installation inst;
  inst.root = root;
  Random rnd(opt.seed);
  // Every path is built with backslashes, as the installation's own programs expect.
  const std::string dbf = root + "\\DBF\\";
  if (!MakeFolder(fs, root + "\\DBF", error) || !MakeFolder(fs, root + "\\ZELBAR", error)) return false;

  // The release's fresh tables.
  if (!CreateTable(db, dbf + "TDiaNew", JournalFields(true), {{"ASIENTO", "ASIENTO"}, {"SUBCTA", "SUBCTA"}}, error) ||
      !CreateTable(db, dbf + "TempDia", JournalFields(true), {{"ASIENTO", "ASIENTO"}, {"SUBCTA", "SUBCTA"}}, error) ||
      !CreateTable(db, dbf + "Claves", ClavesFields(true), {{"CCODEMP", "CCODEMP"}}, error) ||
      !CreateTable(db, dbf + "FacCliT", FacCliTFields(true), {{"NUMFAC", "NUMFAC"}}, error) ||
      !CreateTable(db, dbf + "FacProT", FacProTFields(true), {{"NUMFAC", "NUMFAC"}}, error) ||
      !CreateTable(db, dbf + "Ivas", IvasFields(true), {{"TIPO", "TIPO"}}, error))
    return false;

  // Where the link settings say the accounting product lives.
  std::string zelba;
  // With a drive letter, the link settings point to "X:\ZELBAR\", and drive_mapping pairs that
  // letter with the root so the updater can resolve it. Without one, the settings point inside the
  // root and drive_mapping is not set.
  if (!opt.accounting_drive.empty()) {
    zelba = opt.accounting_drive + ":\\ZELBAR\\";
    inst.drive_mapping = "UPDATER_DRIVE_" + opt.accounting_drive + "=" + root;
  } else {
    zelba = root + "\\ZELBAR\\";
  }
  // The journals are always written here under the root, whatever path the link settings hold.
  const std::string zelbar = root + "\\ZELBAR\\";
  // 120 is the width of CPATHZELBA in the settings layout.
  if (zelba.size() > 120) return Fail(error, "la ruta " + zelba + " no cabe en CPATHZELBA");

  // Companies: codes with blanks first, then plain numbers.
  for (int i = 1; i <= opt.companies; ++i) {
    Company c;
    // Company 1 gets "  1", company 2 gets " 02", and later companies get plain three digits.
    // Replacing blanks with zeros gives folder names such as DBF001 and DBF002.
    c.code = i == 1 ? "  1" : i == 2 ? " 02" : Pad(i, 3);
    std::string digits = c.code;
    std::replace(digits.begin(), digits.end(), ' ', '0');
    c.folder = root + "\\DBF" + digits + "\\";
    c.name = "Empresa de prueba número " + std::to_string(i) + (i % 2 ? " s.l." : " s.a.");
    // Only company 3 has L340 in its journals. Companies 1 and the even ones get TDiaNic, and
    // every company except multiples of 4 is linked.
    c.has_l340 = opt.companies >= 3 && i == 3;
    c.has_nic = i % 2 == 0 || i == 1;
    c.linked = i % 4 != 0;
    inst.companies.push_back(c);
  }
  // Company 990 is listed as deleted and never gets a folder, because the folder loop skips it.
  if (opt.companies > 0) {
    Company gone;
    gone.code = Pad(990, 3);
    gone.name = "Empresa dada de baja";
    gone.deleted = true;
    gone.folder = root + "\\DBF990\\";
    inst.companies.push_back(gone);
  }

  if (!CreateTable(db, dbf + "Empresa", EmpresaFields(), {{"CODEMP", "CODEMP"}}, error)) return false;
  if (!db.Open(dbf + "Empresa", "GENEMP")) return Fail(error, "no se puede abrir Empresa");
  // Written out of code order, so that only the index gives the run's order.
  std::vector<const Company*> order;
  for (const auto& c : inst.companies) order.push_back(&c);
  // The companies are appended in reverse (990 first, then descending), so the index is the only
  // thing that puts Empresa in code order.
  std::reverse(order.begin(), order.end());
  for (const Company* c : order) {
    Writer w{db, error};
    if (!db.AppendBlank() || !w.Put("CODEMP", Value::Text(c->code)) || !w.Put("CNOMBRE", Value::Text(c->name)) ||
        !w.Put("CNIF", Value::Text("B" + Pad(static_cast<int>(rnd.Below(99999999)), 8)))) {
      db.Close();
      return false;
    }
    // The deleted company's row stays in the table, marked deleted.
    if (c->deleted) db.Delete();
  }
  db.Close();

  for (Company& c : inst.companies) {
    if (c.deleted) continue;
    std::string f = c.folder;
    // The trailing backslash is dropped before the folder is made.
    if (!MakeFolder(fs, f.substr(0, f.size() - 1), error)) return false;
    // The folder is root, then "\DBF", the digits and "\", so the digits start at root.size()+4
    // and are 5 characters shorter. With root "C:\i", "C:\i\DBF001\" gives "001".
    std::string digits = c.folder.substr(root.size() + 4, c.folder.size() - root.size() - 5);
    int rows = opt.journal_rows;
    // With journal_rows 100, TempDia gets 100 rows, TDiaNew 26 and TDiaNic 13. The +1 keeps each
    // table non-empty when the count is 0.
    if (!WriteJournal(db, f + "TempDia", c.has_l340, rows, rnd, error) ||
        !WriteJournal(db, f + "TDiaNew", c.has_l340, rows / 4 + 1, rnd, error))
      return false;
    if (c.has_nic && !WriteJournal(db, f + "TDiaNic", false, rows / 8 + 1, rnd, error)) return false;
    // The accounting code is the zero-filled digits. Company " 02" also gets "02B", so it owns two
    // accounting journals.
    std::string code1 = digits, code2 = c.code == " 02" ? "02B" : "";
    std::string path = zelba;
    if (c.code == " 02") path.pop_back();  // stored without its final backslash
    // An unlinked company's settings have type 0 and a blank path.
    if (!WriteClaves(db, f + "Claves", c.linked ? 1 : 0, c.linked ? path : "", code1, code2, error)) return false;
    if (!WriteInvoices(db, f + "FacCliT", true, 12, rnd, error) ||
        !WriteInvoices(db, f + "FacProT", false, 9, rnd, error) || !WriteIvas(db, f + "Ivas", error))
      return false;
    // The accounting journals, also for companies not linked (then nothing
    // points to them and they must stay untouched).
    for (const std::string& code : {code1, code2}) {
      if (code.empty()) continue;
      // For example, code "002" gives root\ZELBAR\Emp002\Diario, written with L340 and rows/2+1
      // rows.
      std::string folder = zelbar + "Emp" + code;
      if (!MakeFolder(fs, folder, error)) return false;
      if (!WriteJournal(db, folder + "\\Diario", true, rows / 2 + 1, rnd, error)) return false;
      // Only linked companies list their journals, though unlinked ones are written too.
      if (c.linked) c.journals.push_back(folder + "\\Diario");
    }
  }
  // The result is moved out only after every company is complete.
  if (out) *out = std::move(inst);
  return true;
}

}  // namespace kx::mkinstall
