/* Window classes of the toolkit's custom controls, as a program's dialog
   templates name them; RegisterControlClasses (win32_toolkit.h) registers
   them before a dialog is created. Plain defines: resource scripts include
   this file too. */
#pragma once

#define KX_METER_CLASS "KxMeter"
#define KX_LIST_CLASS "KxList"
#define KX_PICTURE_CLASS "KxPicture"
