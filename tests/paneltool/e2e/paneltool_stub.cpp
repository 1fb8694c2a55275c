// Stands for the programs paneltool starts (the panel's ICONOS.EXE, the
// program the system opens .INI files with): appends its command line and
// working folder to C:\stub.log and ends.
//
// "paneltool_stub /HOLD FILE" stands for a running panel instead: it holds
// FILE open (shared, as the panel holds its VAVU.TAG) while C:\stub.hold
// exists, then ends, writing nothing.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "/HOLD") == 0) {
    HANDLE h = CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    while (GetFileAttributesA("C:\\stub.hold") != INVALID_FILE_ATTRIBUTES) Sleep(100);
    CloseHandle(h);
    return 0;
  }
  char carpeta[MAX_PATH] = "";
  GetCurrentDirectoryA(MAX_PATH, carpeta);
  FILE* f = std::fopen("C:\\stub.log", "ab");
  if (!f) return 1;
  std::fprintf(f, "%s|%s\n", GetCommandLineA(), carpeta);
  std::fclose(f);
  return 0;
}
