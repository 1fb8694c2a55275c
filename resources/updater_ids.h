// Resource identifiers of updater.exe, shared by updater.rc and the code.
#pragma once
#define IDI_APP 1

// The progress dialog "DLGINS" and its numbered controls.
#define IDC_ROOT_LABEL 100
#define IDC_COMPANY_LIST 110
#define IDC_OVERALL_METER 120
#define IDC_COMPANY_METER 130
#define IDC_ANIMATION 150
#define IDC_BANNER 160
#define IDC_LOGO 170

// Window classes of the custom controls the dialog template names.
#include "gui/win32/control_classes.h"
