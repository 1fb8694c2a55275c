// Resource identifiers of paneltool.exe, shared by paneltool.rc and the code.
#pragma once
#define IDI_APP 1

// Wait window of the automatic run.
#define IDD_ESPERE 100
#define IDC_ESPERE_ANIMACION 101
#define IDC_ESPERE_TEXTO 102

// Window icon of the icon file viewer.
#define IDI_VISOR 2

// Access-code dialog (frmClave).
#define IDD_CLAVE 200
#define IDC_CLAVE_IMAGEN 201
#define IDC_CLAVE_ETIQUETA 202
#define IDC_CLAVE_EDIT 203

// Main form (frmPrincipal). The hint of each control is the string of the
// same number.
#define IDD_PRINCIPAL 300
#define IDC_PNL_IZQUIERDO 301
#define IDC_IMG_TITULO 302
#define IDC_IMG_LOGO 303
#define IDC_LBL_PANELES 304
#define IDC_CBO_PANELES 305
#define IDC_GRP_OPCIONES 306
#define IDC_CHK_VAVU_INFO 311
#define IDC_CHK_SECCIONES 312
#define IDC_CHK_SECCIONES_ACTUALES 313
#define IDC_CHK_RENUMERAR_PRINCIPAL 314
#define IDC_CHK_RENUMERAR_ACCESO 315
#define IDC_CHK_DESINSTA 316
#define IDC_BTN_REPARAR_ICONOS 321
#define IDC_BTN_REPARAR_ICONOS_P 322
#define IDC_BTN_VISUALIZAR_ICONOS 323
#define IDC_BTN_VISUALIZAR_ICONOS_P 324
#define IDC_BTN_LANZAR_ICONOS 325
#define IDC_BTN_LANZAR_ICONOS_P 326
#define IDC_BTN_REPARAR_DESINSTA 327
#define IDC_BTN_ACTUALIZAR_VALORES 328
#define IDC_BTN_LIMPIAR_REGISTRO 329

// Log window (frmLog).
#define IDD_LOG 400
#define IDC_LV_LOG 401

// Icon file viewer (frmVisorIconosINI).
#define IDD_VISOR 500
#define IDC_TV_ICONOS 501

// Pictures.
#define IDB_CLAVE 600
#define IDB_TITULO 601
#define IDB_LOGO 602
#define IDB_LOG_EXITO 603
#define IDB_LOG_AVISO 604
#define IDB_ARBOL_PANEL 605
#define IDB_ARBOL_DOCUMENTO 606
