/*
 * Tests the INI engine that paneltool reads and edits icon files through. Reads follow profile
 * rules: names ignore case, blanks are trimmed, one pair of quotes is stripped, and the first copy
 * of a key or section wins. Writes touch only the lines they change and keep the file's line ends
 * and encoding. Each test writes a file into its own scratch folder, opens it with OpenIniFile,
 * makes changes in memory and checks the bytes Flush leaves on disk. BreakingFileSystem fails
 * chosen steps of a flush, and Encoded turns one Windows-1252 text into UTF-8 or UTF-16 files with
 * a mark.
 */
#include "paneltool/ini/ini_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/cp1252.h"

#include "paneltool/ini/ini_text.h"
#include "platform/file_system.h"
#include "tests/support/paths.h"

namespace kx::ini {
namespace {

using platform::DefaultFileSystem;
using platform::Status;

// EXPECT rather than ASSERT lets the test go on after a failed read, so the comparison that
// follows still reports the difference.
std::string Slurp(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(platform::ReadWholeFile(DefaultFileSystem(), path, &bytes).ok()) << path;
  return bytes;
}

// ASSERT inside a helper only returns from the helper; the test itself carries on, and the open
// that follows sees whatever is on disk.
void Put(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(platform::WriteWholeFile(DefaultFileSystem(), path, bytes).ok()) << path;
}

// Each test and each case passes its own name, so each works in a separate folder under ini/ and
// no file from another run of the table can leak in.
std::string Folder(const std::string& name) { return kx::test::ScratchFolder("ini/" + name); }

// The file system is a parameter so the flush-failure tests can pass a BreakingFileSystem; on
// failure the status message is recorded and the pointer is returned as OpenIniFile left it.
std::unique_ptr<IniFile> Open(const std::string& path, platform::FileSystem* fs = DefaultFileSystem()) {
  std::unique_ptr<IniFile> f;
  Status s = OpenIniFile(fs, path, &f);
  EXPECT_TRUE(s.ok()) << s.message();
  return f;
}

// A file holding `bytes`, opened.
std::unique_ptr<IniFile> OpenWith(const std::string& test, const std::string& bytes, std::string* path = nullptr) {
  // The file name is fixed, so two calls with the same test name write the same file; callers keep
  // their names distinct.
  std::string p = Folder(test) + "/ICONOS.INI";
  Put(p, bytes);
  if (path) *path = p;
  return Open(p);
}

// One change, flushed; the file's bytes after it.
std::string AfterChange(const std::string& test, const std::string& before,
                        const std::function<Status(IniFile&)>& change) {
  // Both the change's status and the flush's status are checked, but the bytes are returned either
  // way, so a failure still shows what reached the disk.
  std::string path;
  auto f = OpenWith(test, before, &path);
  Status s = change(*f);
  EXPECT_TRUE(s.ok()) << s.message();
  s = f->Flush();
  EXPECT_TRUE(s.ok()) << s.message();
  return Slurp(path);
}

// One file for every read rule: blanks around '=' and after a value, quoted values, a key listed
// twice in another case, an empty value, a line without '=', a commented key, a section repeated
// in lower case, a header with no keys, and a last section with LF ends and no final line end.
const char kSample[] =
    "; icon file\r\n"
    "\r\n"
    "[PANEL]\r\n"
    "VAVU_INFO = 1A2B3C4D1FC7D73B   \r\n"
    "SECCIONES=2\r\n"
    "\r\n"
    "[PRINCIPAL_1]\r\n"
    "TITULO=  \"  Gestión  \"  \r\n"
    "NOMBRE='Gestion_ABC'\r\n"
    "titulo=second copy\r\n"
    "Vacía=\r\n"
    "no equals sign here\r\n"
    ";TITULO=commented\r\n"
    "\r\n"
    "[principal_1]\r\n"
    "EXTRA=only in the second occurrence\r\n"
    "[PRINCIPAL_3]\r\n"
    "\r\n"
    "[ÑANDÚ]\n"
    "Clave Ñ=\"half\n"
    "Q='x\"";

TEST(IniRead, ValuesAndPresenceFollowTheProfileRules) {
  auto f = OpenWith("read", kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"PANEL", "VAVU_INFO", "1A2B3C4D1FC7D73B"},        // blanks around '=' and at the end
      {"panel", "vavu_info", "1A2B3C4D1FC7D73B"},        // names without regard to case
      {"  PANEL ", " SECCIONES  ", "2"},                 // names given with blanks
      {"PRINCIPAL_1", "TITULO", "  Gestión  "},          // one pair of quotes, inner blanks kept
      {"PRINCIPAL_1", "NOMBRE", "Gestion_ABC"},          // single quotes too
      {"PRINCIPAL_1", "Titulo", "  Gestión  "},          // a key listed twice reads as its first
      {"PRINCIPAL_1", "VACÍA", ""},                      // accented letters fold too
      {"PRINCIPAL_1", "no equals sign here", "dflt"},    // a line without '=' is no key
      {"PRINCIPAL_1", ";TITULO", "dflt"},                // nor is a comment
      {"PRINCIPAL_1", "EXTRA", "dflt"},                  // the second occurrence is not seen
      {"ñandú", "clave ñ", "\"half"},                    // an unmatched quote stays
      {"ÑANDÚ", "Q", "'x\""},                            // so do mismatched quotes (no final line end)
      {"MISSING", "X", "dflt"},
      {"PANEL", "", ""},                                 // an empty key name reads empty
  };
  for (const Case& c : cases)
    EXPECT_EQ(f->ReadString(c.section, c.key, "dflt"), c.expected) << c.section << " / " << c.key;

  // Only the end of a default is trimmed: its two leading blanks stay, while a stored value such
  // as VAVU_INFO loses the blank after '=' as well.
  EXPECT_EQ(f->ReadString("X", "Y", "  de fault  "), "  de fault");  // trailing blanks of a default go
  EXPECT_EQ(f->ReadString("X", "Y", "\"q\""), "q");                   // and its quotes, as the system does

  EXPECT_TRUE(f->HasSection("Principal_1"));
  EXPECT_FALSE(f->HasSection("PRINCIPAL_3"));  // a header without keys is absent
  EXPECT_FALSE(f->HasSection("PRINCIPAL_2"));
  EXPECT_TRUE(f->HasKey("PRINCIPAL_1", "vacía"));  // present whatever its value
  EXPECT_FALSE(f->HasKey("PRINCIPAL_1", "no equals sign here"));

  // Keys come in file order with the file's spelling, from the first occurrence of the section
  // only; titulo, the line without '=', the comment and EXTRA are all left out.
  EXPECT_EQ(f->ReadSectionKeys("principal_1"), (std::vector<std::string>{"TITULO", "NOMBRE", "Vacía"}));
  // Pairs hold the value as stored, trimmed of outer blanks but with its quotes, unlike
  // ReadString; copying pairs elsewhere therefore writes them back unchanged.
  EXPECT_EQ(f->ReadSectionPairs("PRINCIPAL_1"),
            (std::vector<IniPair>{{"TITULO", "\"  Gestión  \""}, {"NOMBRE", "'Gestion_ABC'"}, {"Vacía", ""}}));
  // Each section is named once in its first spelling, and PRINCIPAL_3 is listed although
  // HasSection treats it as absent.
  EXPECT_EQ(f->ReadSectionNames(), (std::vector<std::string>{"PANEL", "PRINCIPAL_1", "PRINCIPAL_3", "ÑANDÚ"}));
}

// The two marked bytes show where reads cut: the read string ends at 'A', so kMaxRead is 2047 and
// 'B' is the first byte dropped.
TEST(IniRead, LongValuesAreCutOnlyWhenRead) {
  std::string big(3000, 'x');
  big[2046] = 'A';
  big[2047] = 'B';
  // Q is quoted and still too long; reading it gives the same 2047 bytes as K, so the quotes are
  // stripped before the cut, not after.
  auto f = OpenWith("long", "[S]\r\nK=" + big + "\r\nQ=\"" + big + "\"\r\n");
  std::string read = f->ReadString("S", "K", "");
  EXPECT_EQ(read.size(), kMaxRead);
  EXPECT_EQ(read.back(), 'A');
  EXPECT_EQ(f->ReadString("S", "Q", ""), big.substr(0, kMaxRead));
  std::vector<IniPair> pairs = f->ReadSectionPairs("S");
  ASSERT_EQ(pairs.size(), 2u);
  // Pairs are never cut, so a section moved through them keeps long values whole; ReadableValue
  // applies the read-time rules to one raw value.
  EXPECT_EQ(pairs[0].value, big);  // whole
  EXPECT_EQ(pairs[1].value, "\"" + big + "\"");
  EXPECT_EQ(ReadableValue(pairs[1].value), big.substr(0, kMaxRead));
}

// Every change leaves the lines it does not touch byte for byte.
TEST(IniWrite, ChangesTouchOnlyTheirLines) {
  // Expected results show where changes land: a replaced value keeps the indentation and blanks
  // before it but loses its trailing blanks, a new key goes after the section's last non-blank
  // line, a section erase takes everything up to the next header, and WriteSection swaps the keys,
  // keeps the comment and drops the second P.
  const std::string before =
      "; head\r\n"
      "[A]\r\n"
      "  Key1 =  old   \r\n"
      "key1=dup\r\n"
      "; trailing comment of A\r\n"
      "\r\n"
      "\r\n"
      "[B]\n"
      "x=1\n"
      "[C]\r\n"
      "c=3";  // no final line end
  struct Case {
    const char* name;
    std::function<Status(IniFile&)> change;
    std::string after;
  } cases[] = {
      {"replace_in_place", [](IniFile& f) { return f.WriteString("a", "KEY1", "new"); },
       "; head\r\n[A]\r\n  Key1 =  new\r\nkey1=dup\r\n; trailing comment of A\r\n\r\n\r\n[B]\nx=1\n[C]\r\nc=3"},
      {"append_key_before_trailing_blanks", [](IniFile& f) { return f.WriteString("A", "K2", "v"); },
       "; head\r\n[A]\r\n  Key1 =  old   \r\nkey1=dup\r\n; trailing comment of A\r\nK2=v\r\n\r\n\r\n"
       "[B]\nx=1\n[C]\r\nc=3"},
      {"append_key_after_last_line_without_end", [](IniFile& f) { return f.WriteString("C", "d", "4"); },
       "; head\r\n[A]\r\n  Key1 =  old   \r\nkey1=dup\r\n; trailing comment of A\r\n\r\n\r\n[B]\nx=1\n"
       "[C]\r\nc=3\r\nd=4\r\n"},
      {"append_section", [](IniFile& f) { return f.WriteString("New", "k", "v"); },
       "; head\r\n[A]\r\n  Key1 =  old   \r\nkey1=dup\r\n; trailing comment of A\r\n\r\n\r\n[B]\nx=1\n"
       "[C]\r\nc=3\r\n[New]\r\nk=v\r\n"},
      {"erase_section", [](IniFile& f) { return f.EraseSection("a"); }, "; head\r\n[B]\nx=1\n[C]\r\nc=3"},
      {"erase_last_section", [](IniFile& f) { return f.EraseSection("C"); },
       "; head\r\n[A]\r\n  Key1 =  old   \r\nkey1=dup\r\n; trailing comment of A\r\n\r\n\r\n[B]\nx=1\n"},
      {"erase_key_every_copy", [](IniFile& f) { return f.EraseKey("A", "key1"); },
       "; head\r\n[A]\r\n; trailing comment of A\r\n\r\n\r\n[B]\nx=1\n[C]\r\nc=3"},
      {"same_value_changes_nothing", [](IniFile& f) { return f.WriteString("A", "Key1", "old"); }, before},
      {"write_section", [](IniFile& f) { return f.WriteSection("A", {{"p", "1"}, {"q", "\"2\""}, {"P", "dup"}}); },
       "; head\r\n[A]\r\np=1\r\nq=\"2\"\r\n; trailing comment of A\r\n\r\n\r\n[B]\nx=1\n[C]\r\nc=3"},
      {"erase_missing_is_nothing", [](IniFile& f) { return f.EraseSection("Z"); }, before},
  };
  // Each case runs on a fresh copy of before in a folder named after the case, so one case's
  // change never shows in another.
  for (const Case& c : cases) EXPECT_EQ(AfterChange(c.name, before, c.change), c.after) << c.name;
}

TEST(IniWrite, DuplicateSectionsAreWrittenInTheFirstAndErasedWhole) {
  const std::string before = "[A]\r\nk=1\r\n[B]\r\nb=1\r\n[a]\r\nk=2\r\nz=9\r\n";
  // The second [a] already holds z, yet the write goes into the first [A], the only copy reads
  // see.
  EXPECT_EQ(AfterChange("dup_write", before, [](IniFile& f) { return f.WriteString("A", "z", "new"); }),
            "[A]\r\nk=1\r\nz=new\r\n[B]\r\nb=1\r\n[a]\r\nk=2\r\nz=9\r\n");
  std::string path;
  auto f = OpenWith("dup_erase", before, &path);
  ASSERT_TRUE(f->EraseSection("A").ok());
  EXPECT_FALSE(f->HasSection("A"));  // no stale second copy shows up
  EXPECT_EQ(f->ReadString("A", "z", "gone"), "gone");
  ASSERT_TRUE(f->Flush().ok());
  EXPECT_EQ(Slurp(path), "[B]\r\nb=1\r\n");
}

TEST(IniWrite, LinesAddedFollowTheFilesLineEnds) {
  // A file with LF ends gets LF in the added lines; an empty file has no ends to follow and gets
  // CRLF.
  EXPECT_EQ(AfterChange("lf", "[A]\na=1\n", [](IniFile& f) { return f.WriteString("B", "b", "2"); }),
            "[A]\na=1\n[B]\nb=2\n");
  EXPECT_EQ(AfterChange("empty", "", [](IniFile& f) { return f.WriteString("B", "b", "2"); }), "[B]\r\nb=2\r\n");
}

TEST(IniWrite, RefusesNamesAndValuesThatWouldBreakTheFile) {
  auto f = OpenWith("refuse", "[A]\r\na=1\r\n");
  // Each triple would break a line or change how it reads back: CR/LF splits the line, an empty
  // name has nothing to find, '=' in a key moves the split, a leading ';' makes a comment, ']'
  // ends a header early and a leading '[' makes a header.
  for (auto [s, k, v] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"A", "x", "two\r\nlines"}, {"A", "", "v"}, {"", "k", "v"}, {"A", "k=v", "1"},
           {"A", ";k", "1"}, {"A]", "k", "1"}, {"A", "[k", "1"}}) {
    Status st = f->WriteString(s, k, v);
    EXPECT_FALSE(st.ok()) << s << "/" << k;
    EXPECT_EQ(st.message().rfind("Unable to write to ", 0), 0u) << st.message();
  }
  // The refusals changed nothing: the section still holds only its original pair.
  EXPECT_EQ(f->ReadSectionPairs("A"), (std::vector<IniPair>{{"a", "1"}}));
}

// What a section move needs: the target erased first, the pairs whole.
TEST(IniWrite, SectionMoveCarriesExactlyTheMovedPairs) {
  // At 2500 bytes the EXE value is longer than kMaxRead, so a move that went through ReadString
  // would show up as a cut value.
  std::string big(2500, 'v');
  std::string path;
  auto f = OpenWith("move",
                    "[ACCESO1_2]\r\nTITULO=stale\r\nEXE=old.exe\r\nSTALE=1\r\n"
                    "[ACCESO1_7]\r\nTITULO=\"  moved  \"\r\nEXE=" + big + "\r\nEXE=dup\r\n",
                    &path);
  // Pairs are taken before any erase; only the first EXE is among them, so EXE=dup does not
  // travel.
  std::vector<IniPair> pairs = f->ReadSectionPairs("ACCESO1_7");
  // The target is erased before the source and before WriteSection, so the result holds exactly
  // the source's pairs and no STALE or old EXE.
  ASSERT_TRUE(f->EraseSection("ACCESO1_2").ok());
  ASSERT_TRUE(f->EraseSection("ACCESO1_7").ok());
  ASSERT_TRUE(f->WriteSection("ACCESO1_2", pairs).ok());
  EXPECT_EQ(f->ReadSectionPairs("ACCESO1_2"), (std::vector<IniPair>{{"TITULO", "\"  moved  \""}, {"EXE", big}}));
  EXPECT_EQ(f->ReadString("ACCESO1_2", "TITULO", ""), "  moved  ");
  EXPECT_FALSE(f->HasKey("ACCESO1_2", "STALE"));
  ASSERT_TRUE(f->Flush().ok());
  EXPECT_EQ(Slurp(path), "[ACCESO1_2]\r\nTITULO=\"  moved  \"\r\nEXE=" + big + "\r\n");
}

TEST(IniFileOnDisk, MissingFileReadsEmptyAndIsCreatedByTheFirstWrite) {
  std::string path = Folder("missing") + "/DESINSTA.INI";
  auto f = Open(path);
  // A missing file opens without error and reads as empty.
  EXPECT_EQ(f->ReadString("DESINSTALAR", "REG_KEY", "none"), "none");
  EXPECT_TRUE(f->ReadSectionNames().empty());
  ASSERT_TRUE(f->Flush().ok());
  EXPECT_FALSE(DefaultFileSystem()->Exists(path));  // reads alone create nothing
  ASSERT_TRUE(f->WriteString("DESINSTALAR", "REG_KEY", "Roroz OR\\VAVU_X").ok());
  EXPECT_FALSE(DefaultFileSystem()->Exists(path));  // not before the flush
  ASSERT_TRUE(f->Flush().ok());
  // The first write on a missing file creates the section and key with CRLF ends, as in an empty
  // file.
  EXPECT_EQ(Slurp(path), "[DESINSTALAR]\r\nREG_KEY=Roroz OR\\VAVU_X\r\n");
  // A successful flush leaves neither the temporary file nor the backup copy next to the target.
  EXPECT_FALSE(DefaultFileSystem()->Exists(path + kTempSuffix));
  EXPECT_FALSE(DefaultFileSystem()->Exists(path + kBackupSuffix));
}

// A file system that breaks chosen steps of a flush.
class BreakingFileSystem : public platform::FileSystemWrapper {
 public:
  // Wraps the real file system, so any call not overridden here, and any call while the flags are
  // off, reaches the disk unchanged.
  BreakingFileSystem() : FileSystemWrapper(DefaultFileSystem()) {}
  // Turns writes to a file ending in kTempSuffix into half writes that report a full disk.
  bool fail_temp_write = false;
  // Fails any rename whose source ends in kTempSuffix, the step that puts the new file in place.
  bool fail_rename_into_place = false;
  // Fails any rename whose source ends in kBackupSuffix, the step that restores the kept copy
  // after a failed replace.
  bool fail_restore = false;

  Status Open(const std::string& path, platform::Access access, platform::Share share,
              platform::Disposition disposition, std::unique_ptr<platform::File>* result) override {
    Status s = target()->Open(path, access, share, disposition, result);
    // The last five characters of the path are compared with the suffix; only a successful open is
    // wrapped, so open errors pass through as they are.
    if (s.ok() && fail_temp_write && path.size() > 5 && path.substr(path.size() - 5) == kTempSuffix) {
      // Half the bytes reach the disk, then the disk is full.
      struct HalfFile : platform::File {
        std::unique_ptr<platform::File> inner;
        Status ReadAt(uint64_t o, void* b, size_t n, size_t* g) override { return inner->ReadAt(o, b, n, g); }
        Status WriteAt(uint64_t o, const void* b, size_t n) override {
          // Half of n is written and the inner result dropped, so a partly written temporary file
          // is left behind, as a full disk would leave it.
          inner->WriteAt(o, b, n / 2);
          return Status::Error(platform::kErrDiskFull, "disk full");
        }
        Status Size(uint64_t* s) override { return inner->Size(s); }
        Status Truncate(uint64_t s) override { return inner->Truncate(s); }
        Status Flush() override { return inner->Flush(); }
        Status Lock(uint64_t o, uint64_t l) override { return inner->Lock(o, l); }
        Status Unlock(uint64_t o, uint64_t l) override { return inner->Unlock(o, l); }
      };
      // The real file moves into the wrapper, which owns it from here on and forwards every other
      // call to it.
      auto half = std::make_unique<HalfFile>();
      half->inner = std::move(*result);
      *result = std::move(half);
    }
    return s;
  }
  Status Rename(const std::string& from, const std::string& to) override {
    // The same five-character suffix test as in Open decides which step of the flush a rename
    // belongs to.
    bool from_temp = from.size() > 5 && from.substr(from.size() - 5) == kTempSuffix;
    bool from_backup = from.size() > 5 && from.substr(from.size() - 5) == kBackupSuffix;
    if (fail_rename_into_place && from_temp) return Status::Error(platform::kErrAccessDenied, "denied");
    if (fail_restore && from_backup) return Status::Error(platform::kErrAccessDenied, "denied");
    return target()->Rename(from, to);
  }
};

TEST(IniFileOnDisk, AFailedFlushLeavesTheOldFileAndKeepsTheChanges) {
  const std::string old_bytes = "[PANEL]\r\nSECCIONES=1\r\n";
  // Mode 0 breaks the temporary write and mode 1 the rename into place; both must give the same
  // message and leave the old bytes and no stray files.
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode == 0 ? "temporary file write fails" : "rename into place fails");
    std::string path = Folder("flush_fail" + std::to_string(mode)) + "/ICONOS.INI";
    Put(path, old_bytes);
    BreakingFileSystem fs;
    (mode == 0 ? fs.fail_temp_write : fs.fail_rename_into_place) = true;
    auto f = Open(path, &fs);
    ASSERT_TRUE(f->WriteString("PANEL", "SECCIONES", "2").ok());
    Status s = f->Flush();
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.message(), "Unable to write to " + path);
    EXPECT_EQ(Slurp(path), old_bytes);
    EXPECT_FALSE(DefaultFileSystem()->Exists(path + kTempSuffix));
    EXPECT_FALSE(DefaultFileSystem()->Exists(path + kBackupSuffix));
    // With the faults off, the same object flushes again; the change made before the failed flush
    // is still pending and now reaches the disk.
    fs.fail_temp_write = fs.fail_rename_into_place = false;
    ASSERT_TRUE(f->Flush().ok());  // the change was kept and goes out now
    EXPECT_EQ(Slurp(path), "[PANEL]\r\nSECCIONES=2\r\n");
  }
}

TEST(IniFileOnDisk, AnInterruptedReplaceIsRecoveredFromTheKeptCopy) {
  std::string path = Folder("interrupted") + "/ICONOS.INI";
  Put(path, "[PANEL]\r\nSECCIONES=1\r\n");
  BreakingFileSystem fs;
  fs.fail_rename_into_place = true;
  fs.fail_restore = true;  // as if the machine stopped between the two renames
  auto f = Open(path, &fs);
  ASSERT_TRUE(f->WriteString("PANEL", "SECCIONES", "2").ok());
  EXPECT_FALSE(f->Flush().ok());
  // The original had already been renamed to the backup when the rename into place failed, and the
  // restore failed too, so the target is gone and only the backup holds the old bytes.
  EXPECT_FALSE(DefaultFileSystem()->Exists(path));
  EXPECT_EQ(Slurp(path + kBackupSuffix), "[PANEL]\r\nSECCIONES=1\r\n");
  // The next open reads the kept copy, and its first flush puts a file back.
  auto g = Open(path);
  EXPECT_EQ(g->ReadString("PANEL", "SECCIONES", ""), "1");
  ASSERT_TRUE(g->Flush().ok());
  EXPECT_EQ(Slurp(path), "[PANEL]\r\nSECCIONES=1\r\n");
  // Once the target is back, the backup is removed.
  EXPECT_FALSE(DefaultFileSystem()->Exists(path + kBackupSuffix));
}

TEST(IniFileOnDisk, AReadOnlyFileIsNotReplaced) {
  std::string path = Folder("readonly") + "/ICONOS.INI";
  Put(path, "[A]\r\na=1\r\n");
  // Read-only is set after Put, so only the flush meets it and must report the failure without
  // replacing the file.
  ASSERT_TRUE(DefaultFileSystem()->SetReadOnly(path, true).ok());
  auto f = Open(path);
  ASSERT_TRUE(f->WriteString("A", "a", "2").ok());
  Status s = f->Flush();
  EXPECT_EQ(s.message(), "Unable to write to " + path);
  EXPECT_EQ(Slurp(path), "[A]\r\na=1\r\n");
  // The flag is cleared so the scratch file is not left read-only.
  DefaultFileSystem()->SetReadOnly(path, false);
}

// Files saved with a byte-order mark (Notepad's "Unicode" and "UTF-8").
enum class Mark { Utf8, Utf16Le, Utf16Be };
const char kForeign = '\x01';  // stands for U+4E2D, which Windows-1252 lacks

// Windows-1252 text as a file of that encoding, mark first, kForeign as U+4E2D.
std::string Encoded(Mark mark, const std::string& text) {
  // The UTF-8 mark comes first; the text is converted from Windows-1252 and each kForeign byte is
  // replaced by U+4E2D in UTF-8.
  if (mark == Mark::Utf8) {
    std::string out = "\xEF\xBB\xBF";
    for (char c : Cp1252ToUtf8(text)) out += c == kForeign ? std::string("\xE4\xB8\xAD") : std::string(1, c);
    return out;
  }
  // Each unit follows the byte order of its mark: low byte first for little-endian, high byte
  // first for big-endian.
  std::string out = mark == Mark::Utf16Le ? "\xFF\xFE" : "\xFE\xFF";
  for (wchar_t w : Cp1252ToWide(text)) {
    // Each character becomes one 16-bit unit, so it gives exactly two bytes; kForeign becomes
    // 0x4E2D.
    unsigned u = w == kForeign ? 0x4E2D : static_cast<unsigned>(w);
    char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += mark == Mark::Utf16Le ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

const char* MarkName(Mark m) { return m == Mark::Utf8 ? "utf8" : m == Mark::Utf16Le ? "utf16le" : "utf16be"; }

TEST(IniEncoding, MarkedFilesReadConvertedAndKeepTheirEncoding) {
  // before keeps a foreign character in a comment and on a line without '=', mixes CRLF and LF and
  // has no final line end; every expected text keeps those lines and the mark byte for byte.
  const std::string before =
      "; icono \x01 de la aplicación\r\n"  // a comment with a character the code page lacks
      "[PANEL]\r\n"
      "VAVU_INFO = 1A2B3C4D1FC7D73B\r\n"
      "\r\n"
      "[PRINCIPAL_1]\n"
      "TITULO=\"Gestión € …\"\n"
      "\x01 sin igual\n"
      "[ÑANDÚ]\r\n"
      "Clave Ñ=áéí";  // no final line end
  struct Case {
    const char* name;
    std::function<Status(IniFile&)> change;
    std::string after;
  } cases[] = {
      {"replace", [](IniFile& f) { return f.WriteString("principal_1", "titulo", "Contabilidad €"); },
       "; icono \x01 de la aplicación\r\n[PANEL]\r\nVAVU_INFO = 1A2B3C4D1FC7D73B\r\n\r\n[PRINCIPAL_1]\n"
       "TITULO=Contabilidad €\n\x01 sin igual\n[ÑANDÚ]\r\nClave Ñ=áéí"},
      {"append_key_and_section",
       [](IniFile& f) {
         Status s = f.WriteString("ñandú", "Nueva", "¿ü?");
         // The second write runs only if the first succeeded, so a refused first write shows as
         // the status of the case.
         return s.ok() ? f.WriteString("DESINSTALAR", "REG_KEY", "Roroz OR\\VAVU_X") : s;
       },
       "; icono \x01 de la aplicación\r\n[PANEL]\r\nVAVU_INFO = 1A2B3C4D1FC7D73B\r\n\r\n[PRINCIPAL_1]\n"
       "TITULO=\"Gestión € …\"\n\x01 sin igual\n[ÑANDÚ]\r\nClave Ñ=áéí\r\nNueva=¿ü?\r\n"
       "[DESINSTALAR]\r\nREG_KEY=Roroz OR\\VAVU_X\r\n"},
      {"move_section",
       [](IniFile& f) {
         // The line with the foreign character has no '=', so it is no pair; it leaves with the
         // erased section and does not reach PRINCIPAL_2.
         std::vector<IniPair> pairs = f.ReadSectionPairs("PRINCIPAL_1");
         Status s = f.EraseSection("PRINCIPAL_1");
         return s.ok() ? f.WriteSection("PRINCIPAL_2", pairs) : s;
       },
       "; icono \x01 de la aplicación\r\n[PANEL]\r\nVAVU_INFO = 1A2B3C4D1FC7D73B\r\n\r\n"
       "[ÑANDÚ]\r\nClave Ñ=áéí\r\n[PRINCIPAL_2]\r\nTITULO=\"Gestión € …\"\r\n"},
  };
  // The same reads and cases run for each mark, with input and expected text both passed through
  // Encoded, so all three encodings must round-trip alike.
  for (Mark mark : {Mark::Utf8, Mark::Utf16Le, Mark::Utf16Be}) {
    SCOPED_TRACE(MarkName(mark));
    auto f = OpenWith(std::string("enc_read_") + MarkName(mark), Encoded(mark, before));
    EXPECT_EQ(f->ReadString("PRINCIPAL_1", "TITULO", ""), "Gestión € …");
    EXPECT_EQ(f->ReadString("ñandú", "clave ñ", ""), "áéí");
    EXPECT_EQ(f->ReadString("PANEL", "VAVU_INFO", ""), "1A2B3C4D1FC7D73B");  // the mark is not part of a name
    EXPECT_EQ(f->ReadSectionNames(), (std::vector<std::string>{"PANEL", "PRINCIPAL_1", "ÑANDÚ"}));
    EXPECT_EQ(f->ReadSectionKeys("PRINCIPAL_1"), (std::vector<std::string>{"TITULO"}));
    for (const Case& c : cases)
      EXPECT_EQ(AfterChange(std::string("enc_") + c.name + MarkName(mark), Encoded(mark, before), c.change),
                Encoded(mark, c.after))
          << c.name;
  }
}

// Bytes that are no character of the encoding stay as they were on lines the
// engine keeps whole; a mark alone is an empty file of that encoding.
TEST(IniEncoding, UndecodableBytesOnKeptLinesSurviveAWrite) {
  // The invalid bytes sit in a comment and on a line without '=', which are kept whole; only the
  // value of k is written anew, in the file's encoding.
  const std::string utf8 = "\xEF\xBB\xBF;\xFF\xC3 bad\r\n[A]\r\nx\xC0\xAF no key\r\nk=1\r\n";
  EXPECT_EQ(AfterChange("enc_bad_utf8", utf8, [](IniFile& f) { return f.WriteString("A", "k", "ñ"); }),
            "\xEF\xBB\xBF;\xFF\xC3 bad\r\n[A]\r\nx\xC0\xAF no key\r\nk=\xC3\xB1\r\n");
  // A lone surrogate (DC00) in a comment of a UTF-16 file.
  const std::string utf16 = std::string("\xFF\xFE;\0\x00\xDC\r\0\n\0[\0A\0]\0", 16);
  EXPECT_EQ(AfterChange("enc_bad_utf16", utf16, [](IniFile& f) { return f.WriteString("A", "k", "v"); }),
            utf16 + std::string("\r\0\n\0k\0=\0v\0\r\0\n\0", 14));
  // A mark alone counts as an empty UTF-16LE file: the new section gets CRLF ends and the mark
  // stays first.
  EXPECT_EQ(AfterChange("enc_mark_only", "\xFF\xFE", [](IniFile& f) { return f.WriteString("S", "k", "\xE9"); }),
            Encoded(Mark::Utf16Le, "[S]\r\nk=é\r\n"));
  auto f = OpenWith("enc_header", Encoded(Mark::Utf8, "[\x01]\r\nk=1\r\n"));
  EXPECT_EQ(f->ReadString("?", "k", ""), "1");  // a header reads with '?' for what the code page lacks
}

// A key that holds a character Windows-1252 lacks would go back changed: the
// file is read, but every change is refused and nothing is written.
TEST(IniEncoding, FilesWhoseKeysCannotBeRepresentedAreNotWritten) {
  // Each case puts an unrepresentable or undecodable character on a key line, or leaves a stray
  // byte at the end; the line number in the reason counts from the first line after the mark.
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"key_utf8", Encoded(Mark::Utf8, "[PANEL]\r\nA=1\r\n[S]\r\nT=Café \x01\r\n"),
       "line 4 holds characters that Windows-1252 cannot represent"},
      {"name_utf16", Encoded(Mark::Utf16Le, "[PANEL]\r\n\x01=x\r\nA=1\r\n"),
       "line 2 holds characters that Windows-1252 cannot represent"},
      {"bad_utf8_value", "\xEF\xBB\xBF[PANEL]\nA=1\nB=\xE9\n", "line 3 holds characters that Windows-1252 cannot represent"},
      {"odd_length", Encoded(Mark::Utf16Le, "[PANEL]\r\nA=1\r\n") + "X", "it ends in half a character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path;
    auto f = OpenWith(std::string("enc_refuse_") + c.name, c.bytes, &path);
    EXPECT_EQ(f->ReadString("PANEL", "A", ""), "1");  // reads work
    // All four kinds of change are tried and each is refused with the same reason; the read
    // afterwards shows no partial change.
    for (Status s : {f->WriteString("PANEL", "A", "2"), f->EraseKey("PANEL", "A"), f->EraseSection("S"),
                     f->WriteSection("N", {{"k", "v"}})}) {
      EXPECT_FALSE(s.ok());
      EXPECT_EQ(s.message(), "Unable to write to " + path + ": " + c.reason);
    }
    EXPECT_EQ(f->ReadString("PANEL", "A", ""), "1");
    // Flush succeeds because nothing is pending, and the file keeps its original bytes.
    EXPECT_TRUE(f->Flush().ok());
    EXPECT_EQ(Slurp(path), c.bytes);
  }
  // A character the code page lacks reads as '?'.
  auto g = OpenWith("enc_refuse_read", Encoded(Mark::Utf16Be, "[S]\r\nT=a\x01" "b\r\n"));
  EXPECT_EQ(g->ReadString("S", "T", ""), "a?b");
}

// A file the size of the largest icon file: every call stays cheap (the
// program would take minutes here if a call scanned the file).
TEST(IniScale, LargeIconFileRoundTrips) {
  // 2500 entries of 50 access sections each: 127501 sections and 507502 lines.
  std::string text = "[PANEL]\r\nSECCIONES=2500\r\n";
  for (int n = 1; n <= 2500; ++n) {
    text += "[PRINCIPAL_" + std::to_string(n) + "]\r\nTITULO=App " + std::to_string(n) + "\r\nNOMBRE=APP_" +
            std::to_string(n) + "\r\n";
    for (int m = 1; m <= 50; ++m)
      text += "[ACCESO" + std::to_string(m) + "_" + std::to_string(n) + "]\r\nTITULO=t\r\nEXE=x.exe\r\nID=12345678ABCDEFGH\r\n";
  }
  std::string path;
  auto f = OpenWith("large", text, &path);
  int present = 0;
  // n runs from 0 to 2501, so sections that do not exist are asked for at both ends; only the 2500
  // × 50 real ones count.
  for (int n = 0; n <= 2501; ++n)
    for (int m = 1; m <= 50; ++m) present += f->HasSection("ACCESO" + std::to_string(m) + "_" + std::to_string(n));
  EXPECT_EQ(present, 2500 * 50);
  // Every seventh entry from 1 moves ACCESO50 onto ACCESO1: target erased, source erased, pairs
  // written under the target name.
  for (int n = 1; n <= 2500; n += 7) {
    std::string from = "ACCESO50_" + std::to_string(n), to = "ACCESO1_" + std::to_string(n);
    std::vector<IniPair> pairs = f->ReadSectionPairs(from);
    ASSERT_TRUE(f->EraseSection(to).ok());
    ASSERT_TRUE(f->EraseSection(from).ok());
    ASSERT_TRUE(f->WriteSection(to, pairs).ok());
  }
  ASSERT_TRUE(f->Flush().ok());
  auto g = Open(path);
  // ACCESO50_1 was the first source moved, so a fresh open no longer finds it.
  EXPECT_FALSE(g->HasSection("ACCESO50_1"));
  EXPECT_EQ(g->ReadString("ACCESO1_1", "ID", ""), "12345678ABCDEFGH");
  // PANEL plus 2500 × 51 sections, less one for each move: n = 1, 8, ..., 2500 gives (2500 + 6) /
  // 7 = 358 moves.
  EXPECT_EQ(g->ReadSectionNames().size(), 1u + 2500u * 51u - (2500u + 6u) / 7u);
}

// A section of many keys is looked up through an index of its own: reads,
// appends, in-place writes and erasures must agree with the small-section
// rules, also after the index has been rebuilt.
TEST(IniScale, ManyKeysInOneSectionFollowTheSameRules) {
  // Sixty keys make this a many-key section, so these calls go through its own index.
  std::string text = "[BIG]\r\n";
  for (int i = 0; i < 60; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  // K7 repeats k7 in another case, and the section ends in a comment and two blank lines, the same
  // shape as [A] in ChangesTouchOnlyTheirLines.
  text += "K7=dup\r\n; note\r\n\r\n\r\n[NEXT]\r\nx=1\r\n";
  std::string path;
  auto f = OpenWith("many_keys", text, &path);
  EXPECT_EQ(f->ReadString("big", "K7", ""), "7");  // first occurrence
  // 60 names, not 61: the second K7 is the same key.
  EXPECT_EQ(f->ReadSectionKeys("BIG").size(), 60u);
  ASSERT_TRUE(f->WriteString("BIG", "new", "n").ok());  // after "; note", before the blank lines
  EXPECT_EQ(f->ReadString("BIG", "NEW", ""), "n");
  ASSERT_TRUE(f->EraseKey("BIG", "k7").ok());  // both copies
  EXPECT_FALSE(f->HasKey("BIG", "K7"));
  // k59 sits after the two erased lines, so this checks that the lookup still finds it once they
  // are gone.
  EXPECT_EQ(f->ReadString("BIG", "k59", ""), "59");  // positions after the erasure
  ASSERT_TRUE(f->WriteString("BIG", "k59", "changed").ok());
  ASSERT_TRUE(f->Flush().ok());
  std::string expected = "[BIG]\r\n";
  for (int i = 0; i < 60; ++i)
    if (i != 7) expected += "k" + std::to_string(i) + "=" + (i == 59 ? "changed" : std::to_string(i)) + "\r\n";
  // The added key lands after '; note' and before the blank lines, where a small section would put
  // it.
  expected += "; note\r\nnew=n\r\n\r\n\r\n[NEXT]\r\nx=1\r\n";
  EXPECT_EQ(Slurp(path), expected);
}

// Many rewrites between flushes: what a flush writes stays exact, and so do
// the changes made after it.
TEST(IniScale, RepeatedRewritesAndFlushesKeepTheBytes) {
  std::string path;
  // Lines end in LF and the last has no line end, so every flush must keep both.
  auto f = OpenWith("rewrites", "; head\n[A]\nv=0\n[B]\nw=start", &path);
  std::string big(1000, 'x');
  for (int round = 0; round < 3; ++round) {
    // 300 writes of values of 1001 to 1003 bytes between flushes; only the last one survives, and
    // the line stays in place.
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(f->WriteString("A", "v", big + std::to_string(i)).ok());
    ASSERT_TRUE(f->Flush().ok());
    EXPECT_EQ(Slurp(path), "; head\n[A]\nv=" + big + "299\n[B]\nw=start");
  }
  // w=start had no line end; replacing it keeps that, and the section added after gets an LF
  // before it and after each of its lines.
  ASSERT_TRUE(f->WriteString("B", "w", "end").ok());
  ASSERT_TRUE(f->WriteSection("C", {{"c", "1"}}).ok());
  ASSERT_TRUE(f->Flush().ok());
  EXPECT_EQ(Slurp(path), "; head\n[A]\nv=" + big + "299\n[B]\nw=end\n[C]\nc=1\n");
  // A fresh open reads the flushed file, with the key asked for in another case.
  EXPECT_EQ(Open(path)->ReadString("A", "V", ""), big + "299");
}

}  // namespace
}  // namespace kx::ini
