// The layout of Error.log.
#include <gtest/gtest.h>

#include <memory>

#include "base/date.h"
#include "errors/error_report.h"
#include "platform/file_system.h"
#include "tests/support/paths.h"
#include "tables/workareas.h"

namespace kx {
namespace {

// The report prints an object parameter by its class name, so the expected line " Param   1: O
// Clase: TDIALOG" comes from this override.
struct Item : Object {
  std::string ClassName() const override { return "TDIALOG"; }
};

// One fixed scenario: an error in the refresh of a company, two tables open.
ReportState Scenario() {
  // Every fact is fixed, including today's date and the time text, so that the composed report can
  // match the golden file byte for byte.
  ReportState s;
  SystemFacts& f = s.facts;
  f.exe_path = "C:\\KX\\UPDATER.EXE";
  f.exe_size = 1234567;
  f.exe_date = DateFromYmd(2024, 3, 5);
  f.handle_count = 0;
  f.today = DateFromYmd(2026, 12, 11);
  f.time_text = "07:05:09";
  f.cpu_name = "x86-64";
  // This is 1 GiB, yet the expected text prints 1073742592 (768 more) with "(1024 megas)", so the
  // printed figure is not this field taken as it stands.
  f.total_physical = 1073741824;
  // The build 7601 does not fit its field and prints as "**", while major 6 and minor 1 print
  // right-aligned as " 6." and " 1,".
  f.os_major = 6, f.os_minor = 1, f.os_build = 7601, f.os_platform = 2;
  f.window_titles = {"Actualizando", "Actualizando empresas", "", "Program Manager"};
  // Each frame holds a name, a line, its parameters and its locals. The report numbers parameters
  // and locals from 1 and prints a type letter for each, such as A for a list with its length.
  s.frames = {{"TABLAS", 212, {Value::Text("C:\\KX\\DBF\\EMP00001\\"), Value::Logical(true)},
               {Value::Number(3), Value::List({Value(), Value(), Value()})}},
              {"ACTUA", 97, {Value::FromObject(std::make_shared<Item>())}, {Value::Text("abc")}},
              {"MAIN", 40, {Value::Text("C:\\KX\\UPD.EXE"), Value::Text("")}, {}}};
  s.drivers = {"DBFCDX"};
  tables::AreaInfo a;
  a.slot = 1, a.alias = "EMPRESA", a.recno = 2, a.reccount = 3, a.order = 1, a.driver = "DBFCDX";
  // The second key expression is longer than 35 characters. The report keeps
  // "UPPER(NOMBRE)+CODEMPRESALARGAQUENOC" (13 + 1 + 21 = 35) and puts the tag name NOMBRE right
  // after it.
  a.orders = {{"CODEMP", "CODEMP", "", false, false}, {"NOMBRE", "UPPER(NOMBRE)+CODEMPRESALARGAQUENOCABEENTREINTA", "", false, false}};
  tables::AreaInfo b;
  // The 23-character alias is cut to "TEMPDIA_DE_NOMB". A recno of 100000 overflows its five-wide
  // field as "*****", while 99999 fits. current = true puts the "=>" mark on this area.
  b.slot = 2, b.alias = "TEMPDIA_DE_NOMBRE_LARGO", b.current = true, b.recno = 100000, b.reccount = 99999, b.eof = true,
  b.driver = "DBFCDX";
  s.areas = {a, b};
  // The expected line gives 168 bytes for these 12 variables.
  s.module_variables = 12;
  return s;
}

ErrorRecord Failure() {
  ErrorRecord e;
  // The error carries arguments, so the report has an Args block listing them as " [   1] = N 7"
  // and " [   2] = L .f.".
  e.gen_code = kGenWrite;
  e.os_code = 5;
  e.sub_system = "DBFCDX";
  e.sub_code = 1011;
  e.description = "Write error";
  e.file_name = "C:\\KX\\DBF\\EMP00001\\TEMPDIA.DBF";
  e.args = ValueList{Value::Number(7), Value::Logical(false)};
  return e;
}

// Splits on CR LF only. A blank line becomes an empty string. A trailing piece with no CR LF is
// dropped and fails the check below.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  // Moving at past both bytes of the separator makes the next search start on the next line.
  for (size_t n; (n = text.find("\r\n", at)) != std::string::npos; at = n + 2) out.push_back(text.substr(at, n - at));
  EXPECT_EQ(at, text.size()) << "every line ends with CR LF";
  return out;
}

// Only a whole-line match counts, so a test can tell "   1 " apart from "   1 Actualizando".
bool Has(const std::vector<std::string>& lines, const std::string& l) {
  for (const auto& x : lines)
    if (x == l) return true;
  return false;
}

// The report goes through WriteErrorLog and is read back, so the file's exact bytes are compared
// with the golden file, not just the composed text.
TEST(ErrorReport, GoldenFileOfAFixedScenario) {
  std::string text = ComposeReport(Failure(), Scenario());
  std::string folder = test::ScratchFolder("error_report");
#ifdef _WIN32
  std::string path = folder + "\\Error.log";
#else
  std::string path = folder + "/Error.log";
#endif
  ASSERT_TRUE(WriteErrorLog(platform::DefaultFileSystem(), path, text));
  std::string written, golden;
  ASSERT_TRUE(platform::ReadWholeFile(platform::DefaultFileSystem(), path, &written).ok());
  ASSERT_TRUE(platform::ReadWholeFile(platform::DefaultFileSystem(), test::SourcePath("tests/errors/golden/Error.log"),
                                      &golden).ok());
  EXPECT_EQ(written, golden);
  ASSERT_FALSE(written.empty());
  // The file must end with CR LF followed by the single end-of-file byte 0x1A.
  EXPECT_EQ(written.substr(written.size() - 3), "\r\n\x1A");
}

TEST(ErrorReport, ValueAndFigureCases) {
  std::vector<std::string> l = Lines(ComposeReport(Failure(), Scenario()));
  for (const char* want : {
           " [   1] = N 7", " [   2] = L .f.",                       // args with their own letters
           " Param   2: L .t.", " Local   2: A Longitud:    3",       // type letters, report texts
           " Local   1: C \"abc\"", " Param   1: O Clase: TDIALOG", " Param   2: C \"\"",
           " Memoria Hardware : 1073742592 (1024 megas)",            // 1 GB plus 768
           " Versiones Windows y MsDos:  6. 1, **. 2",               // build of 100 or more
           " Stack : 65367 bytes", " 12 Variables estáticas: 168 bytes",
           "   1 Actualizando", "   2 Actualizando empresas", "   3 Program Manager",
           "  2: => TEMPDIA_DE_NOMB                    RddName: DBFCDX",  // alias cut to 15
           "         UPPER(NOMBRE)+CODEMPRESALARGAQUENOCNOMBRE",          // key cut to 35
           " ***** 99999 .f. .t.",
       })
    EXPECT_TRUE(Has(l, want)) << want;
  // Had the empty title been listed, it would show as "   3 " and push "Program Manager" to 4.
  EXPECT_FALSE(Has(l, "   4 "));  // the empty title is covered by those listed before it
}

TEST(ErrorReport, EmptyBlocksAndFigures) {
  ReportState s = Scenario();
  s.areas.clear();
  // 10000000 needs more than the nine places SizeText allows, so the size prints as stars.
  s.facts.exe_size = 10000000;
  s.facts.window_titles = {"", "Actualizando"};
  ErrorRecord e = Failure();
  // Without arguments, the whole Args block is left out, not printed empty.
  e.args.reset();
  std::vector<std::string> l = Lines(ComposeReport(e, s));
  EXPECT_FALSE(Has(l, " Args:"));
  EXPECT_TRUE(Has(l, " Tamaño: ********* bytes Fecha : " + DTOC(DateFromYmd(2024, 3, 5))));
  EXPECT_TRUE(Has(l, "   1 "));  // an empty title is listed when it comes first
  EXPECT_TRUE(Has(l, "   2 Actualizando"));
  // Finds the heading, then checks that an empty list of areas leaves only its underline and a
  // blank line before the next block.
  size_t at = 0;
  while (at < l.size() && l[at] != "Bases de datos en uso") ++at;
  ASSERT_LT(at + 3, l.size());
  EXPECT_EQ(l[at + 1], "=====================");
  EXPECT_EQ(l[at + 2], "");
  EXPECT_EQ(l[at + 3], "Clases en uso :");
}

TEST(ErrorReport, Pieces) {
  // StrN right-aligns a number in the given width and fills the width with stars on overflow.
  EXPECT_EQ(StrN(7, 3), "  7");
  EXPECT_EQ(StrN(1000, 3), "***");
  EXPECT_EQ(SizeText(0), "        0");
  EXPECT_EQ(SizeText(1234), "    1,234");
  // 9,999,999 exactly fills the nine places, and one more digit overflows.
  EXPECT_EQ(SizeText(9999999), "9,999,999");
  EXPECT_EQ(SizeText(10000000), "*********");
}

// Reads the real machine, so only loose properties are checked. The time text is eight characters,
// in the form hh:mm:ss.
TEST(ErrorReport, FactsOfThisMachine) {
  SystemFacts f = GatherSystemFacts();
  EXPECT_FALSE(f.exe_path.empty());
  EXPECT_GT(f.exe_size, 0u);
  EXPECT_GT(f.total_physical, 0u);
  EXPECT_EQ(f.time_text.size(), 8u);
}

// The open-tables block as the engine describes its tables: slot, alias,
// driver, positions, every tag with its key expression.
TEST(ErrorReport, OpenTablesComeFromTheEngine) {
  tables::WorkAreas engine;
  // A real table from the fixtures is opened exclusively and positioned, so that GatherReportState
  // reads slot, driver, positions and tags from the engine itself.
  ASSERT_TRUE(engine.Open(test::FixturePath("reference-tables/Empresa"), "EMPRESA", tables::OpenMode::Exclusive, true));
  ASSERT_TRUE(engine.SetOrder(1));
  ASSERT_TRUE(engine.GoTop());
  ReportState st = GatherReportState(engine);
  EXPECT_EQ(st.drivers, std::vector<std::string>{"DBFCDX"});
  ASSERT_EQ(st.areas.size(), 1u);
  EXPECT_EQ(st.areas[0].driver, "DBFCDX");
  std::string text = ComposeReport(Failure(), st);
  EXPECT_NE(text.find("RDDs Enlazados\r\n==============\r\n DBFCDX\r\n"), std::string::npos);
  // The alias is padded with spaces before "RddName:".
  EXPECT_NE(text.find("  1: => EMPRESA" + std::string(28, ' ') + "RddName: DBFCDX\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    2     5"), std::string::npos) << text;  // RecNo RecCount: the top of CODEMP is record 2
  EXPECT_NE(text.find("=> CODEMP"), std::string::npos) << text;
}

}  // namespace
}  // namespace kx
