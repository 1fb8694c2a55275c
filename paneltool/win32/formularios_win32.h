// The technician's windows: the access-code dialog (frmClave), the main form
// (frmPrincipal), the log window (frmLog) and the icon file viewer
// (frmVisorIconosINI). One window procedure per window; the logic they show
// lives in FormularioPrincipal, the repairs and ConstruirArbolIconos.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "paneltool/entorno.h"
#include "paneltool/principal.h"
#include "paneltool/visor.h"

namespace kx::paneltool {

// Shows frmClave modally. True when it closed with OK and the typed code is
// the access code.
bool PedirClave(HINSTANCE instancia);

// frmLog: created hidden, owned by the main form, alive until the program
// ends. Closing it only hides it.
class LogWin32 : public Log {
 public:
  LogWin32(HINSTANCE instancia, HWND propietario, Ventanas* ventanas);
  ~LogWin32() override;
  // Deletes every line and shows the window without taking the focus.
  void Vaciar() override;
  // Appends "[date time] -> text" with its image, repaints the list at once
  // and lets pending messages through.
  void AnadirLineaLog(const std::string& texto, int imagen) override;
  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
  HIMAGELIST imagenes_ = nullptr;
  Ventanas* ventanas_;
};

// frmPrincipal over a FormularioPrincipal. Create() runs the technician's
// start-up (panel list, count text, selection, enabled states); the program's
// message loop runs it until the technician closes it, which posts WM_QUIT.
class PrincipalWin32 {
 public:
  PrincipalWin32(HINSTANCE instancia, FormularioPrincipal* form) : instancia_(instancia), form_(form) {}
  // Creates the form hidden. False when the window can't be made.
  bool Crear();
  // Detects the panels, fills the list and sets the enabled states (the
  // technician's part of the start-up), then shows the form.
  void Iniciar();
  HWND hwnd() const { return hwnd_; }
  // True while an action of a button runs.
  bool Ocupado() const { return ocupado_; }
  // The exit code when an action ended the program through the trap.
  int CodigoSalida() const { return codigo_salida_; }

 private:
  static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  INT_PTR Mensaje(UINT msg, WPARAM wp, LPARAM lp);
  void Colocar();
  void CrearSugerencias();
  void AplicarEstado();
  void AlCambiarSeleccion();
  void AlMarcarOpcion(int id);
  void AlPulsar(int id);
  // Runs one action; a click while another one runs is ignored.
  template <typename F>
  void Accion(F&& f);

  HINSTANCE instancia_;
  FormularioPrincipal* form_;
  HWND hwnd_ = nullptr;
  HWND sugerencias_ = nullptr;
  bool ocupado_ = false;
  bool cerrar_ = false;
  int codigo_salida_ = 0;
};

// frmVisorIconosINI: shows the icon file at `ruta` as a tree, modally, owned
// by `propietario`.
void VisualizarFicheroIconos(HINSTANCE instancia, HWND propietario, const Entorno& e, const std::string& ruta);

}  // namespace kx::paneltool
