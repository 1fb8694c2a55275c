// The icon file viewer's tree, built without windows: the panel, its
// applications with their icons and keys, and each application's accesses;
// or, for a file whose application sections are not numbered 1 ... SECCIONES
// without a gap, the warning and the node that opens the file in the editor.
// The Win32 viewer shows this tree; the native tests check it directly.
#pragma once

#include <string>
#include <vector>

#include "paneltool/entorno.h"
#include "paneltool/utils.h"

namespace kx::paneltool {

// The first three pictures of the viewer's image list; the icons of the
// applications and accesses follow them.
enum ImagenArbol : int {
  kImagenPanel = 0,
  kImagenAvisoArbol = 1,
  kImagenDocumento = 2,
};

// What marks the node that opens the file on a double click.
extern const char kMarcaDobleClick[];  // "Bloc de Notas"

struct NodoVisor {
  std::string texto;
  int imagen = -1;  // -1: no picture
  bool negrita = false;
  std::vector<NodoVisor> hijos;
};

// SECCIONES of PANEL as a whole number; 0 when missing or not a number.
int LeerEnteroIni(ini::IniFile& fichero, const std::string& seccion, const std::string& clave);

// Builds the tree of the icon file at `ruta`. Application and access icons are
// appended to `lista` (which already holds the three pictures above); the
// registry is read for each application's RutaIcono. Reads only.
NodoVisor ConstruirArbolIconos(const Entorno& e, const std::string& ruta, ListaImagenes* lista);

// True when the node's text names the editor (the double-click node).
bool EsNodoDobleClick(const std::string& texto);

}  // namespace kx::paneltool
