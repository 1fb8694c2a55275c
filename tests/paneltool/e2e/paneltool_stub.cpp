// Stands for the programs paneltool starts (the panel's ICONOS.EXE, the
// program the system opens .INI files with): appends its command line and
// working folder to C:\stub.log and ends.
#include <windows.h>

#include <cstdio>

int main() {
  char carpeta[MAX_PATH] = "";
  GetCurrentDirectoryA(MAX_PATH, carpeta);
  FILE* f = std::fopen("C:\\stub.log", "ab");
  if (!f) return 1;
  std::fprintf(f, "%s|%s\n", GetCommandLineA(), carpeta);
  std::fclose(f);
  return 0;
}
