// The framework sample: fwsample [DATA-FOLDER]
//
// Starts as a program of the suite would, with user "01": makes its sample
// tables in the data folder when they are missing (Clientes, Usuarios, ColorW,
// Fonts), loads the user's colours, opens Clientes in a first view, then a
// second view that joins it (reused, put back on its record when the view
// closes) with Fonts and a temporary work table made like Clientes, filled
// from it and ordered by name. It shows the work table in a list drawn with
// the user's colours, lets the user change them in the appearance dialog,
// shows the list again with the new ones, closes both views (the work table's
// files go) and ends the session (question, backup reminder, user marked
// inactive). On Linux the list is printed and the questions are asked on the
// terminal.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "errors/record/error_record.h"  // ProgramExit
#include "framework/appearance.h"
#include "framework/appearance_dialog.h"
#include "framework/browse_look.h"
#include "framework/indexed_table.h"
#include "framework/record_transfer.h"
#include "framework/session.h"
#include "framework/startup.h"
#include "framework/views.h"
#include "gui/appearance_dialogs.h"
#include "gui/toolkit.h"
#include "tables/workareas.h"
#ifdef _WIN32
#include "gui/win32/win32_toolkit.h"
#endif

using namespace kx;
using namespace kx::framework;

namespace {

const char* const kNames[] = {"ALMACENES RUIZ", "BODEGAS MARTIN", "CAFES DEL NORTE", "DISTRIBUCIONES GIL",
                              "ELECTRICIDAD PEREZ", "FERRETERIA LOPEZ", "GRANJA SAN JUAN", "HIERROS DIAZ",
                              "IMPRENTA SOL", "JOYERIA ORO", "LIBRERIA CENTRO", "MUEBLES GARCIA"};

bool MakeSampleTables(const std::string& folder) {
  auto& w = tables::Engine();
  platform::FileSystem* fs = w.file_system();
  if (!fs->Exists(folder + "ColorW.dbf")) {
    if (!CREATECOLORTABLES(folder, folder)) return false;
    // Font 1, the one every report font starts on.
    if (!w.Open(folder + "Fonts", "MAKING")) return false;
    w.AppendBlank();
    w.PutField("NFONT", Value::Number(1));
    w.PutField("CFACENAME", Value::Text("Arial"));
    w.PutField("NHEIGHT", Value::Number(-13));
    w.PutField("NCOLOR", Value::Number(0x800000));
    w.Close();
  }
  if (!fs->Exists(folder + "Usuarios.dbf")) {
    if (!CreateIndexedTable(w, folder + "Usuarios", {{"CCODIGO", 'C', 10}, {"LACTIVO", 'L', 1}, {"NOCOPIAS", 'L', 1}},
                            {{"CODIGO", "CCODIGO", "", false}}))
      return false;
    if (!w.Open(folder + "Usuarios", "MAKING")) return false;
    w.AppendBlank();
    w.PutField("CCODIGO", Value::Text("01"));
    w.PutField("LACTIVO", Value::Logical(true));
    w.Close();
  }
  if (!fs->Exists(folder + "Clientes.dbf")) {
    if (!CreateIndexedTable(w, folder + "Clientes", {{"CODIGO", 'C', 4}, {"NOMBRE", 'C', 30}},
                            {{"CODIGO", "CODIGO", "", false}}))
      return false;
    if (!w.Open(folder + "Clientes", "MAKING")) return false;
    // Codes in the opposite order of the names, so that the work table's
    // order shows.
    for (int i = 0; i < 12; ++i) {
      char code[8];
      std::snprintf(code, sizeof code, "%04d", 12 - i);
      w.AppendBlank();
      w.PutField("CODIGO", Value::Text(code));
      w.PutField("NOMBRE", Value::Text(kNames[i]));
    }
    w.Close();
  }
  return true;
}

// The rows of a table from its current record on.
class TableRows : public gui::ListSource {
 public:
  explicit TableRows(std::string alias) : alias_(std::move(alias)) {}
  std::vector<gui::ListRow> RowsFromCurrent(size_t max_rows) override {
    auto& w = tables::Engine();
    std::string selected = w.SelectedAlias();
    std::vector<gui::ListRow> rows;
    if (!w.Select(alias_)) return rows;
    uint32_t recno = w.RecNo();
    for (; !w.Eof() && rows.size() < max_rows; w.Skip(1))
      rows.push_back({{std::string(TrimRight(w.GetField("CODIGO").text())), ""},
                      {std::string(TrimRight(w.GetField("NOMBRE").text())), ""}});
    w.GoTo(recno);
    if (!selected.empty()) w.Select(selected);
    return rows;
  }

 private:
  std::string alias_;
};

gui::Color ToColor(uint32_t c) {
  return gui::Color{static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                    static_cast<uint8_t>((c >> 16) & 0xFF)};
}

// The list of the work table, made anew so that it takes the current look.
void ShowList(gui::Toolkit* toolkit, const std::string& alias, const std::string& title) {
  tables::Engine().Select(alias);
  tables::Engine().GoTop();
  TableRows rows(alias);
  if (!toolkit) {
    std::printf("%s\n", title.c_str());
    for (const gui::ListRow& row : rows.RowsFromCurrent(100)) std::printf("  %s  %s\n", row[0].text.c_str(), row[1].text.c_str());
    return;
  }
  std::unique_ptr<gui::Dialog> dialog = toolkit->LoadDialog("FWSAMPLE", nullptr);
  if (!dialog) return;
  gui::TableList* list = dialog->BindList(110);
  list->SetColumns({{"Código", 60, gui::ListColumn::Kind::Text}, {"Nombre", 300, gui::ListColumn::Kind::Text}});
  list->SetSource(&rows);
  gui::ListLook look;
  look.text = ToColor(NCLRTEXT());
  look.background = LCLASSIC() ? gui::Brush::ButtonFace() : gui::Brush::Of(ToColor(NCLRPANE()));
  look.line_style = NLINESTYLE();
  list->SetLook(look);
  dialog->BindLabel(100)->SetText(title);
  dialog->SetInitAction([list] { list->Repaint(); });
  dialog->RunModal(true);
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : ".";
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  try {
    ARRANQUE(folder);
    CPATHSTART(folder);
    CPATHINFORME(folder);
    CPATHDBF(folder);
    CPATHTMP(folder);
    CCODUSER("01");
    LMARCARSALIDA(true);
    if (!MakeSampleTables(folder)) {
      std::fprintf(stderr, "no se pueden crear las tablas de ejemplo en %s\n", folder.c_str());
      return 1;
    }
    CARGACOLORES();
    std::unique_ptr<gui::Toolkit> toolkit;
#ifdef _WIN32
    toolkit = gui::win32::NewToolkit();
    gui::InstallAppearanceDialogs();
#endif

    // A first view holds Clientes, on its fifth record.
    std::string clientes;
    VIEWBEGIN();
    VIEWADD("Clientes", &clientes);
    int outer = NOPENVIEW();
    if (outer == 0) return 1;
    tables::Engine().Select(clientes);
    tables::Engine().GoTo(5);

    // The second view reuses it and adds Fonts and a work table like it.
    std::vector<std::string> aliases;
    std::string joined, fonts, work;
    VIEWBEGIN();
    VIEWADD("Clientes", &joined);
    VIEWADD("Fonts", &fonts);
    VIEWADDTEMP("Trabajo", &work, Value::Number(1), false, {"NOMBRE"});
    int inner = NOPENVIEW(&aliases, outer);
    if (inner == 0) {
      RESTOREVIEW(outer);
      return 1;
    }
    // A reused table keeps the alias it had: the view's list gives it.
    joined = aliases[0];
    auto& w = tables::Engine();
    std::vector<ValueList> images;
    w.Select(joined);
    for (w.GoTop(); !w.Eof(); w.Skip(1)) images.push_back(ACAMPOSLEE());
    w.Select(work);
    for (const ValueList& image : images) {
      w.AppendBlank();
      ACAMPOSGRABA(image);
    }
    ShowList(toolkit.get(), work, "Clientes por nombre (" + work + ")");
    COLORES();
    ShowList(toolkit.get(), work, "Los mismos, con los colores guardados");
    RESTOREVIEW(inner);
    w.Select(clientes);
    std::printf("%s vuelve al registro %u; la tabla de trabajo %s\n", clientes.c_str(), static_cast<unsigned>(w.RecNo()),
                w.file_system()->Exists(folder + "Trabajo010.dbf") ? "sigue" : "ya no existe");
    RESTOREVIEW(outer);

    if (LTERMINAR()) {
      LOGOUT();
      CIERRE();
    }
    return 0;
  } catch (const ProgramExit& e) {
    tables::Engine().CloseAll();
    return e.code;
  }
}
