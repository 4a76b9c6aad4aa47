// quorven.exe: the tool's entry on Windows, which takes its arguments in
// UTF-16, so that file names beyond the code page reach the tool as they are.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tools/cli.h"
#include "tools/windows.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.push_back(quorven::tool::utf8Text(argv[i], wcslen(argv[i])));
  // The bytes the tool writes, as on Linux: no CR before each LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  quorven::tool::startConsoleOutput();
  const int status = quorven::tool::toolMain(args);
  quorven::tool::endConsoleOutput();
  return status;
}
