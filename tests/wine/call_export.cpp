// Calls one export of an NSIS plug-in the way an installer does, without
// NSIS: builds a string stack, calls the export, prints what is left.
//
//   call_export [options] DLL EXPORT [STRING...]
//
// The STRINGs make the stack, top first. After the (last) call the stack is
// printed top first, one string per line.
//
//   --out FILE        print there instead of to stdout
//   --string-size N   size of every entry's text field (1024)
//   --extra MODE      fifth argument: none (a null pointer, the default),
//                     loud or silent (a block of installer flags that says
//                     so), unmapped (an address of reserved, uncommitted
//                     memory) or noaccess (a block whose flags pointer
//                     addresses a page that cannot be read)
//   --null-stack      pass a null stack address
//   --repeat N        call N times with the module kept loaded (/NOUNLOAD),
//                     each call on a fresh stack
//   --reload          load and free the module around every call
//   --time            per-call milliseconds on stderr
//
// Exit status: 0 done; 2 bad usage or the module or export cannot be had;
// 3 an entry that the module pushed is shorter than stringSize + 8 bytes or
// holds anything but zeros after its text.
#include <windows.h>

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct Entry {
  Entry* next;
  char text[1];
};

struct InstallerFlags {
  int autoClose;
  int allUserVar;
  int execError;
  int abort;
  int execReboot;
  int rebootCalled;
  int currentInstallType;
  int pluginApiVersion;
  int silent;
};

// The installer's extra block; only its first member is looked at.
struct ExtraParameters {
  InstallerFlags* flags;
  void* unused[3];
};

using PluginFunction = void(__cdecl*)(HWND, int, char*, Entry**, void*);

struct Options {
  const char* out = nullptr;
  int stringSize = 1024;
  const char* extra = "none";
  bool nullStack = false;
  long repeat = 1;
  bool reload = false;
  bool time = false;
  const char* dll = nullptr;
  const char* exportName = nullptr;
  char** strings = nullptr;
  int stringCount = 0;
};

int usage(const char* why) {
  fprintf(stderr, "call_export: %s\n", why);
  fprintf(stderr,
          "usage: call_export [--out FILE] [--string-size N] "
          "[--extra none|loud|silent|unmapped|noaccess] [--null-stack] [--repeat N] [--reload] "
          "[--time] DLL EXPORT [STRING...]\n");
  return 2;
}

bool parseOptions(int argc, char** argv, Options* options) {
  int i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
    const char* name = argv[i];
    bool hasValue = i + 1 < argc;
    if (strcmp(name, "--out") == 0 && hasValue) {
      options->out = argv[++i];
    } else if (strcmp(name, "--string-size") == 0 && hasValue) {
      options->stringSize = atoi(argv[++i]);
    } else if (strcmp(name, "--extra") == 0 && hasValue) {
      options->extra = argv[++i];
    } else if (strcmp(name, "--repeat") == 0 && hasValue) {
      options->repeat = atol(argv[++i]);
    } else if (strcmp(name, "--null-stack") == 0) {
      options->nullStack = true;
    } else if (strcmp(name, "--reload") == 0) {
      options->reload = true;
    } else if (strcmp(name, "--time") == 0) {
      options->time = true;
    } else {
      return false;
    }
  }
  if (argc - i < 2 || options->repeat < 1) return false;
  static const char* const kModes[] = {"none", "loud", "silent", "unmapped",
                                        "noaccess"};
  bool known = false;
  for (const char* mode : kModes) known = known || strcmp(options->extra, mode) == 0;
  if (!known) return false;
  options->dll = argv[i];
  options->exportName = argv[i + 1];
  options->strings = argv + i + 2;
  options->stringCount = argc - i - 2;
  return true;
}

Entry* makeEntry(const char* text, int stringSize) {
  auto* entry = static_cast<Entry*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT,
                                                stringSize + 8));
  if (!entry) return nullptr;
  lstrcpynA(entry->text, text, stringSize);
  return entry;
}

// The stack with the given strings, top first.
Entry* buildStack(const Options& options) {
  Entry* top = nullptr;
  for (int i = options.stringCount - 1; i >= 0; --i) {
    Entry* entry = makeEntry(options.strings[i], options.stringSize);
    if (!entry) break;
    entry->next = top;
    top = entry;
  }
  return top;
}

void freeStack(Entry* top) {
  while (top) {
    Entry* next = top->next;
    GlobalFree(top);
    top = next;
  }
}

// An entry of ours, pushed by the module or not, must be a whole,
// zero-padded block.
bool entryIsWellFormed(const Entry* entry, int stringSize) {
  SIZE_T size = GlobalSize(const_cast<Entry*>(entry));
  SIZE_T wanted = static_cast<SIZE_T>(stringSize) + 8;
  if (size < wanted) {
    fprintf(stderr, "call_export: entry of %lu bytes, %lu expected\n",
            static_cast<unsigned long>(size), static_cast<unsigned long>(wanted));
    return false;
  }
  const char* bytes = reinterpret_cast<const char*>(entry);
  size_t textEnd = offsetof(Entry, text) + strnlen(entry->text, stringSize);
  for (size_t i = textEnd; i < wanted; ++i) {
    if (bytes[i] != 0) {
      fprintf(stderr, "call_export: entry \"%.40s\" has byte %d at %lu\n",
              entry->text, bytes[i], static_cast<unsigned long>(i));
      return false;
    }
  }
  return true;
}

bool printStack(const Entry* top, const Options& options) {
  FILE* out = stdout;
  if (options.out) {
    out = fopen(options.out, "wb");
    if (!out) {
      fprintf(stderr, "call_export: cannot write %s\n", options.out);
      return false;
    }
  }
  bool wellFormed = true;
  for (const Entry* entry = top; entry; entry = entry->next) {
    if (!entryIsWellFormed(entry, options.stringSize)) wellFormed = false;
    fwrite(entry->text, 1, strnlen(entry->text, options.stringSize), out);
    fputc('\n', out);
  }
  if (out != stdout) fclose(out);
  return wellFormed;
}

double nowMilliseconds() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return 1000.0 * static_cast<double>(counter.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, &options)) return usage("bad arguments");

  InstallerFlags flags = {};
  flags.pluginApiVersion = 0x00010000;
  flags.silent = strcmp(options.extra, "silent") == 0;
  ExtraParameters extraBlock = {&flags, {}};
  void* extra = strcmp(options.extra, "none") == 0 ? nullptr : &extraBlock;
  if (strcmp(options.extra, "unmapped") == 0) {
    extra = VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS);
  } else if (strcmp(options.extra, "noaccess") == 0) {
    extraBlock.flags = static_cast<InstallerFlags*>(
        VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS));
  }

  char variables[1024 * 25] = {};
  HMODULE module = nullptr;
  Entry* top = nullptr;
  bool first = true;
  for (long call = 0; call < options.repeat; ++call) {
    if (!module) {
      module = LoadLibraryA(options.dll);
      if (!module) {
        fprintf(stderr, "call_export: cannot load %s (error %lu)\n",
                options.dll, GetLastError());
        return 2;
      }
    }
    auto function = reinterpret_cast<PluginFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, options.exportName)));
    if (!function) {
      fprintf(stderr, "call_export: %s has no export %s\n", options.dll,
              options.exportName);
      return 2;
    }
    if (!first) freeStack(top);
    first = false;
    top = buildStack(options);
    double start = nowMilliseconds();
    function(nullptr, options.stringSize, variables,
             options.nullStack ? nullptr : &top, extra);
    double elapsed = nowMilliseconds() - start;
    if (options.time) {
      fprintf(stderr, "call %ld: %.1f ms\n", call + 1, elapsed);
    }
    if (options.reload) {
      FreeLibrary(module);
      module = nullptr;
    }
  }
  bool wellFormed = printStack(top, options);
  freeStack(top);
  if (module) FreeLibrary(module);
  return wellFormed ? 0 : 3;
}
