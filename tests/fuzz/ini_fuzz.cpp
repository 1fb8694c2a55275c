// Fuzz target: an INI file of arbitrary bytes (with or without a byte-order
// mark). It is opened, its sections and keys looked up, then edited (values
// written in place and appended, keys and sections erased, sections written
// whole and added), flushed and opened again. Oracles:
//   - every edit reads back as written, at once and after the reopen; the
//     reopened file answers every section read as the edited one did;
//   - every line of a section the edits did not name (and of the part before
//     the first section) is in the written file byte for byte, in order;
//   - a file the engine refuses to change (characters Windows-1252 lacks in a
//     key) refuses every edit with a message and is written back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "paneltool/ini/ini_encoding.h"
#include "paneltool/ini/ini_file.h"
#include "paneltool/ini/ini_text.h"
#include "tests/fuzz/mem_fs.h"

namespace {

using namespace kx;
using platform::Status;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz oracle failed: %s\n", what.c_str());
  std::abort();
}

// The in-memory file system with renames and Stat that tell a missing file,
// as the flush's replace needs.
class IniFs : public fuzz::MemFs {
 public:
  Status Rename(const std::string& from, const std::string& to) override {
    auto it = files.find(from);
    if (it == files.end()) return Status::Error(platform::kErrFileNotFound, from);
    std::string bytes = std::move(it->second);
    files.erase(it);
    files[to] = std::move(bytes);
    return Status::Ok();
  }
  Status Stat(const std::string& path, platform::FileInfo* info) override {
    auto it = files.find(path);
    if (it == files.end()) return Status::Error(platform::kErrFileNotFound, path);
    *info = platform::FileInfo();
    info->size = it->second.size();
    return Status::Ok();
  }
};

// A line of a file in its own encoding: its bytes and line end, and its text
// in Windows-1252 for classifying it.
struct RawLine {
  std::string bytes, eol, text;
};

std::vector<RawLine> SplitLines(const std::string& file) {
  ini::DecodedText whole = ini::DecodeIniBytes(file);
  std::string_view mark = ini::ByteOrderMark(whole.encoding);
  bool wide = whole.encoding == ini::TextEncoding::Utf16Le || whole.encoding == ini::TextEncoding::Utf16Be;
  size_t unit = wide ? 2 : 1;
  auto is = [&](size_t at, char c) {
    if (!wide) return file[at] == c;
    if (at + 1 >= file.size()) return false;
    return whole.encoding == ini::TextEncoding::Utf16Le ? file[at] == c && file[at + 1] == 0
                                                         : file[at] == 0 && file[at + 1] == c;
  };
  std::vector<RawLine> out;
  size_t start = mark.size(), at = start;
  for (; at + unit <= file.size(); at += unit) {
    if (!is(at, '\n')) continue;
    size_t end = at;
    if (end >= start + unit && is(end - unit, '\r')) end -= unit;
    RawLine l;
    l.bytes = file.substr(start, end - start);
    l.eol = file.substr(end, at + unit - end);
    out.push_back(std::move(l));
    start = at + unit;
  }
  if (start < file.size()) out.push_back({file.substr(start), "", ""});
  for (RawLine& l : out)
    l.text = whole.encoding == ini::TextEncoding::Ansi ? l.bytes : ini::DecodeIniBytes(std::string(mark) + l.bytes).text;
  return out;
}

// The lines outside the named sections (folded, trimmed names), in order.
std::vector<RawLine> Untouched(const std::vector<RawLine>& lines, const std::set<std::string>& touched) {
  std::vector<RawLine> out;
  bool skip = false;
  for (const RawLine& l : lines) {
    ini::ParsedLine p = ini::ParseLine(l.text);
    if (p.kind == ini::LineKind::Header) skip = touched.count(ini::FoldName(ini::TrimBlanks(p.name))) != 0;
    if (!skip) out.push_back(l);
  }
  return out;
}

struct Rng {
  uint64_t s;
  uint32_t operator()() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(s >> 33);
  }
};

std::string Pick(Rng& rng, const std::vector<std::string>& v) { return v[rng() % v.size()]; }

// Values that read back exactly as written (no blanks at the ends, no
// enclosing quotes), but one longer than a read returns.
std::string Value(Rng& rng) {
  static const std::vector<std::string> values = {"", "1", "abc", "a=b", "C:\\Apps\\X.exe,2", "\xC1\xC9\xCD \xF1",
                                                  "\x80\x81\x9F", "\"half", "in  side", "12345678ABCDEFGH", "[x]",
                                                  ";no"};
  if (rng() % 16 == 0) return std::string(2100 + rng() % 50, 'z');
  return Pick(rng, values);
}

using State = std::vector<std::pair<std::string, std::vector<ini::IniPair>>>;
State Snapshot(ini::IniFile& f) {
  State out;
  for (const std::string& name : f.ReadSectionNames()) out.emplace_back(name, f.ReadSectionPairs(name));
  return out;
}

void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = "ICONOS.INI";
  const std::string original(reinterpret_cast<const char*>(data), size);
  IniFs fs;
  fs.files[path] = original;
  std::unique_ptr<ini::IniFile> f;
  if (!ini::OpenIniFile(&fs, path, &f).ok() || !f) Fail("a file in memory does not open");

  // Look-ups of every section and key the file names.
  std::vector<std::string> sections = {"PANEL", "PRINCIPAL_1", "ACCESO1_1", "NUEVA", "\xD1" "AND\xDA"};
  std::vector<std::string> keys = {"VAVU_INFO", "SECCIONES", "TITULO", "ID", "DESINSTA", "Clave \xD1"};
  for (const std::string& s : f->ReadSectionNames()) {
    std::string name = ini::TrimBlanks(s);
    if (!name.empty()) sections.push_back(name);
    bool present = f->HasSection(s);
    std::vector<std::string> names = f->ReadSectionKeys(s);
    std::vector<ini::IniPair> pairs = f->ReadSectionPairs(s);
    Check(names.size() == pairs.size() && present == !pairs.empty(), "keys and pairs of a section disagree");
    for (size_t i = 0; i < pairs.size(); ++i) {
      Check(names[i] == pairs[i].key, "keys and pairs of a section disagree");
      Check(f->HasKey(s, pairs[i].key), "a listed key is not present");
      Check(f->ReadString(s, pairs[i].key, "\x01") == ini::ReadableValue(pairs[i].value),
            "a key reads other than its pair");
      if (keys.size() < 64) keys.push_back(pairs[i].key);
    }
  }

  // Edits. The names an edit may change are remembered (folded, trimmed).
  Rng rng{0x9E3779B97F4A7C15ull ^ size};
  for (size_t i = 0; i < size && i < 64; ++i) rng.s = rng.s * 31 + data[i];
  std::set<std::string> touched;
  auto touch = [&](const std::string& s) { touched.insert(ini::FoldName(ini::TrimBlanks(s))); };
  bool refused = false;
  int edits = 4 + static_cast<int>(rng() % 12);
  for (int n = 0; n < edits; ++n) {
    std::string sec = Pick(rng, sections), key = Pick(rng, keys);
    Status st;
    switch (rng() % 5) {
      case 0:
      case 1: {
        std::string v = Value(rng);
        st = f->WriteString(sec, key, v);
        if (st.ok()) {
          touch(sec);
          Check(f->ReadString(sec, key, "\x01") == v.substr(0, ini::kMaxRead), "a written value reads otherwise");
          Check(f->HasKey(sec, key), "a written key is not present");
        }
        break;
      }
      case 2:
        st = f->EraseKey(sec, key);
        if (st.ok()) {
          touch(sec);
          Check(!f->HasKey(sec, key), "an erased key is still present");
        }
        break;
      case 3:
        st = f->EraseSection(sec);
        if (st.ok()) {
          touch(sec);
          Check(!f->HasSection(sec) && f->ReadSectionPairs(sec).empty(), "an erased section is still present");
        }
        break;
      default: {
        // A section move as the renumbering does it.
        std::string to = Pick(rng, sections);
        std::vector<ini::IniPair> pairs = f->ReadSectionPairs(sec);
        // The erasures stand even when the write is refused.
        touch(sec);
        touch(to);
        st = f->EraseSection(to);
        if (st.ok()) st = f->EraseSection(sec);
        if (st.ok()) st = f->WriteSection(to, pairs);
        if (st.ok()) {
          Check(f->ReadSectionPairs(to) == pairs, "a moved section reads otherwise");
        }
        break;
      }
    }
    if (std::getenv("KX_FUZZ_TRACE"))
      std::fprintf(stderr, "edit %d [%s] %s -> %s; names now:", n, sec.c_str(), key.c_str(), st.message().c_str());
    if (std::getenv("KX_FUZZ_TRACE")) {
      for (const std::string& x : f->ReadSectionNames()) std::fprintf(stderr, " [%s]", x.c_str());
      std::fprintf(stderr, "\n");
    }
    if (!st.ok()) {
      Check(st.message().rfind("Unable to write to " + path, 0) == 0, "a refusal without the message");
      // A refusal of the whole file: every later edit is refused as well.
      if (st.message().find("cannot represent") != std::string::npos ||
          st.message().find("half a character") != std::string::npos)
        refused = true;
    } else {
      Check(!refused, "an edit went through in a file that refused one");
    }
  }

  State before = Snapshot(*f);
  Status st = f->Flush();
  if (!st.ok()) Fail("a flush to memory failed: " + st.message());
  const std::string written = fs.files[path];
  if (fs.files.size() != 1) Fail("the flush left a file beside the INI file");
  if (refused && written != original) Fail("a file that refused its edits was written otherwise");

  // Untouched lines, byte for byte. Only the original last line may have
  // gained a line end (lines were appended after it).
  std::vector<RawLine> a = Untouched(SplitLines(original), touched), b = Untouched(SplitLines(written), touched);
  // With KX_FUZZ_TRACE set: what the edits named and the lines compared.
  if (std::getenv("KX_FUZZ_TRACE")) {
    for (const std::string& t : touched) std::fprintf(stderr, "touched [%s]\n", t.c_str());
    for (const RawLine& l : a) std::fprintf(stderr, "before: %s\n", l.text.c_str());
    for (const RawLine& l : b) std::fprintf(stderr, "after:  %s\n", l.text.c_str());
  }
  if (a.size() != b.size()) Fail("untouched lines were added or lost");
  for (size_t i = 0; i < a.size(); ++i) {
    if (i + 1 == a.size() && a[i].eol.empty()) {
      // The last line may have gained a line end after its bytes (a CR at
      // its end then makes a CR LF with it).
      if ((b[i].bytes + b[i].eol).compare(0, a[i].bytes.size(), a[i].bytes) != 0) Fail("the last line changed");
      continue;
    }
    if (a[i].bytes != b[i].bytes) {
      if (std::getenv("KX_FUZZ_TRACE")) {
        for (const RawLine* l : {&a[i], &b[i]}) {
          for (unsigned char c : l->bytes) std::fprintf(stderr, "%02X ", c);
          std::fprintf(stderr, "| ");
          for (unsigned char c : l->eol) std::fprintf(stderr, "%02X ", c);
          std::fprintf(stderr, "\n");
        }
      }
      Fail("an untouched line changed");
    }
    if (a[i].eol != b[i].eol) Fail("an untouched line end changed");
  }
  if (ini::DecodeIniBytes(original).encoding != ini::DecodeIniBytes(written).encoding)
    Fail("the file changed its encoding");

  // The written file reads as the edited one.
  std::unique_ptr<ini::IniFile> g;
  if (!ini::OpenIniFile(&fs, path, &g).ok() || !g) Fail("the written file does not open");
  if (Snapshot(*g) != before) Fail("the written file reads otherwise than the edited one");
  return 0;
}
