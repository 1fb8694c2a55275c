// Data views: sets of tables opened together, each under an alias unique in
// the process, and closed again together by one number (the environment
// number). The view manager also keeps count of the files the process holds
// open against the limit that start-up hands it (NHANDLERS), and holds the
// path settings that name where the framework's tables live.
//
// Use:
//   VIEWBEGIN();
//   std::string cColor, cFonts;
//   VIEWADD("ColorW", &cColor, {}, "", false, false, CPATHSTART());
//   VIEWADD("Fonts", &cFonts, {}, "", false, false, CPATHINFORME());
//   int nEnv = NOPENVIEW();
//   if (nEnv == 0) return;          // nothing of the view is open
//   ... work on cColor and cFonts ...
//   RESTOREVIEW(nEnv);
//
// Every table of a view is opened in the process's work areas
// (tables::Engine()). One thread; nothing here is synchronised.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/value.h"

namespace kx::framework {

// ---- Path settings (get/set: with a value they store it; they always answer
// the current value) ----------------------------------------------------------

std::string CPATHDBF(std::optional<std::string> x = std::nullopt);    // the framework's own tables, ""
std::string CPATHTMP(std::optional<std::string> x = std::nullopt);    // temporary tables, ""
std::string CCODEMP(std::optional<std::string> x = std::nullopt);     // first company's code, ""
std::string CCODEMP2(std::optional<std::string> x = std::nullopt);    // second company's code, ""
// Folders of the first and second company's accounting data, and the newer
// accounting layout (table files without the company code in their names).
std::string CPATHCONTA(std::optional<std::string> x = std::nullopt);   // ""
std::string CPATHCONTA2(std::optional<std::string> x = std::nullopt);  // ""
bool LCONTANUEVA(std::optional<bool> x = std::nullopt);                // false
// The process runs inside the accounting product: its tables are
// "EMP" + CCODEMP + "\" + name + CCODEMP, relative to the current folder.
bool LZELBAR(std::optional<bool> x = std::nullopt);                   // false
// The current user's code, as the user identification leaves it ("" when no
// user was identified, as in the updater).
std::string CCODUSER(std::optional<std::string> x = std::nullopt);

// ---- Open-file count ---------------------------------------------------------

// The open-file limit (the file handles start-up was granted); 0 before
// start-up. Declared with the start-up settings (framework/startup.h):
//   int NHANDLERS(std::optional<int> limit = std::nullopt);
// The open-file count after adding `n` (may be negative).
int NCHGFILES(int n = 0);

// ---- Views -------------------------------------------------------------------

// Starts a new pending list (the tables of the next NOPENVIEW). Quiet: open
// failures are not reported to the user. True.
bool VIEWBEGIN(bool lQuiet = false);

// Adds a table to the pending list and writes the alias it will have into
// *cAlias: the table name as passed followed by a counter unique for that
// name (ColorW1, ColorW2 ...). The file:
//   - with `cFolder`: cFolder + name;
//   - inside the accounting product (LZELBAR): "EMP" + CCODEMP + "\" + name + CCODEMP;
//   - an accounting table: CPATHCONTA (CPATHCONTA2 for the second company,
//     which implies the accounting flag) + name, + the company code unless
//     LCONTANUEVA;
//   - otherwise CPATHDBF + name.
// `aIndexes`: index names (each gets the same folder, prefix and suffix); with
// `lChain` they come from the product's index chain (the AINDEXCHAIN hook):
// the first entry starting with the table name gives, after its first comma,
// the comma-separated index names. `cMode` "EXCLUSIVE" (any case) opens the
// table exclusively, anything else shared. `cDriver` "" is the engine's
// driver. True.
bool VIEWADD(const std::string& cTable, std::string* cAlias, std::vector<std::string> aIndexes = {},
             const std::string& cMode = "", bool lAccounting = false, bool lChain = false,
             std::optional<std::string> cFolder = std::nullopt, bool lSecondCompany = false,
             const std::string& cDriver = "");

// Adds a temporary table to the pending list: the name with the trimmed user
// code (CCODUSER) appended, in `cFolder` (trimmed, with a trailing
// backslash), else in "EMP" + CCODEMP + "\" inside the accounting product,
// else in CPATHTMP; its alias base is the name with the user code. When the
// view opens, the table is created as name + n (the first n from 0 whose
// files can be cleared) with the structure of `xSource` (an alias, or the
// 1-based position in the pending list of a table added before it), opened
// exclusively, and given one order per key expression ("Tag" + position +
// k, over the records not marked deleted). Unless `lKeep`, its files are
// deleted when the view closes. True.
bool VIEWADDTEMP(const std::string& cTable, std::string* cAlias, const Value& xSource, bool lKeep = false,
                 std::vector<std::string> aKeys = {}, std::optional<std::string> cFolder = std::nullopt,
                 const std::string& cDriver = "");

// Opens the pending list as one view and empties it. Each table is opened in
// a new slot and positioned on its first record (first order active when it
// has an index). With `nJoin`, a table that environment already has open is
// reused under its alias; its record and order are restored when this view
// closes. Before each open the open-file count is checked: above
// NHANDLERS() - 16 the view fails with the warning about the open-file
// maximum. On any failure everything this view opened is closed again, the
// failure is reported (unless VIEWBEGIN was quiet) and the answer is 0;
// otherwise the first table of the view is selected and the answer is the
// new environment number. `aAliases`, when given, receives the aliases in
// pending order; a reused table is there under the alias it already had, not
// the one VIEWADD wrote.
int NOPENVIEW(std::vector<std::string>* aAliases = nullptr, int nJoin = 0);

// Closes view `nEnv`: every table it opened (their handles leave the count;
// temporary ones have their files deleted unless kept; the others give their
// alias counter back for reuse), and puts every table it reused back on its
// record and order. False, and nothing changes, for a number not in use.
bool RESTOREVIEW(int nEnv);

// For tests and tools: the environment numbers in use, and a reset of the
// whole manager (views are forgotten, not closed; the count goes to 0).
std::vector<int> OpenViews();
void ResetViews();

}  // namespace kx::framework
