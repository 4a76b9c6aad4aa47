// Prints the version resource of a module as Windows reads it
// (GetFileVersionInfo, VerQueryValue), one "Name=value" line each: the
// fixed file and product versions, the file type, the first translation,
// and the strings of that translation.
//
//   version_info.exe MODULE >OUT
//
// Exit status: 0 when the module has a version resource, 1 otherwise.
#include <stdio.h>
#include <windows.h>

#include <vector>

namespace {

void printVersion(const char* name, DWORD high, DWORD low) {
  printf("%s=%lu.%lu.%lu.%lu\n", name, HIWORD(high), LOWORD(high), HIWORD(low),
         LOWORD(low));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: version_info MODULE\n");
    return 2;
  }
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
  std::vector<char> data(size ? size : 1);
  if (size == 0 || !GetFileVersionInfoA(argv[1], 0, size, data.data())) {
    printf("error=no version resource (%lu)\n", GetLastError());
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed),
                     &length) &&
      length >= sizeof *fixed) {
    printVersion("FixedFileVersion", fixed->dwFileVersionMS,
                 fixed->dwFileVersionLS);
    printVersion("FixedProductVersion", fixed->dwProductVersionMS,
                 fixed->dwProductVersionLS);
    printf("FileType=%lu\n", fixed->dwFileType);
  }
  struct Translation {
    WORD language;
    WORD codePage;
  }* translation = nullptr;
  if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &length) ||
      length < sizeof *translation) {
    printf("error=no translation\n");
    return 1;
  }
  printf("Translation=%04x%04x\n", translation->language,
         translation->codePage);
  const char* names[] = {"FileDescription", "FileVersion", "LegalCopyright",
                         "ProductName", "ProductVersion"};
  for (const char* name : names) {
    char path[128];
    snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s",
             translation->language, translation->codePage, name);
    char* value = nullptr;
    if (VerQueryValueA(data.data(), path, reinterpret_cast<void**>(&value),
                       &length)) {
      printf("%s=%s\n", name, value);
    }
  }
  return 0;
}
