// Runs a program, reads every message box that the program shows and
// dismisses it with its OK button, so that an installer with a window can
// run unattended while a test learns what each box said.
//
//   box_watcher [--log FILE] [--timeout-ms N] [--watch-file PATH]
//               [--watch-box-path PREFIX] -- COMMAND LINE
//
// The log (stdout by default) has one line per event, tab-separated
// key=value fields. Texts are read from the screen in UTF-16, whatever the
// program's flavour, and escaped: \\ \t \n \r, \xHH for the other
// control characters, \uHHHH beyond ASCII, \UHHHHHHHH for a surrogate
// pair:
//
//   box  n= ms= caption= text= buttons=ID:TEXT,... icon= icondiff=
//        owner= topmost= align= others_enabled= [file=]
//   window  ms= class= caption=      (any other top-level window)
//   stuck  n=                        (a box that did not go away)
//   timeout  ms=                     (the program was killed)
//   exit  code= ms=
//
// icon names the standard icon that the box's icon control shows, found by
// comparing its pixels on the screen with each standard icon drawn here:
// exclamation, hand, question, asterisk, none (the control is empty) or
// unknown; icondiff lists the distances. owner is the box's owner window
// (0: none). others_enabled is 0 when another window of the program was
// disabled while the box was up. file is 1 when PATH (--watch-file)
// existed while the box was up, 0 when not. With --watch-box-path, a box
// whose text begins with PREFIX names the path watched from that box on:
// a program that shows a path it chose when it ran.
//
// Exit status: the program's own, 124 after the timeout, 2 on bad usage.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

namespace {

// Child identifiers of the message box dialog as the system builds it.
const int kBoxTextId = 0xFFFF;
const int kBoxIconId = 0x0440;

std::string escape(const std::wstring& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned c = text[i];
    char hex[16];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() &&
            text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
          unsigned low = text[++i];
          snprintf(hex, sizeof hex, "\\U%08x",
                   0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
          out += hex;
        } else if (c < 0x20 || c == 0x7F) {
          snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else if (c > 0x7F) {
          snprintf(hex, sizeof hex, "\\u%04x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// Class names: ASCII.
std::string escape(const std::string& ascii) {
  std::wstring wide;
  for (unsigned char c : ascii) wide += static_cast<wchar_t>(c);
  return escape(wide);
}

std::wstring windowText(HWND hwnd) {
  wchar_t buffer[4096] = {};
  GetWindowTextW(hwnd, buffer, sizeof buffer / sizeof buffer[0]);
  return buffer;
}

std::string className(HWND hwnd) {
  char buffer[256] = {};
  GetClassNameA(hwnd, buffer, sizeof buffer);
  return buffer;
}

BOOL CALLBACK collectChild(HWND hwnd, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

std::vector<HWND> children(HWND parent) {
  std::vector<HWND> found;
  EnumChildWindows(parent, collectChild, reinterpret_cast<LPARAM>(&found));
  return found;
}

struct TopLevel {
  DWORD processId;
  std::vector<HWND> windows;
};

BOOL CALLBACK collectTopLevel(HWND hwnd, LPARAM data) {
  auto* query = reinterpret_cast<TopLevel*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == query->processId && IsWindowVisible(hwnd)) {
    query->windows.push_back(hwnd);
  }
  return TRUE;
}

// The visible top-level windows of one process.
std::vector<HWND> windowsOf(DWORD processId) {
  TopLevel query = {processId, {}};
  EnumWindows(collectTopLevel, reinterpret_cast<LPARAM>(&query));
  return query.windows;
}

// A message box: a dialog with the box's text control and no dialog inside
// it (the installer's own window holds its pages as child dialogs).
bool isMessageBox(HWND hwnd) {
  if (className(hwnd) != "#32770") return false;
  bool hasText = false;
  for (HWND child : children(hwnd)) {
    std::string kind = className(child);
    if (kind == "#32770") return false;
    if (GetDlgCtrlID(child) == kBoxTextId && kind == "Static") hasText = true;
  }
  return hasText;
}

// ----- the icon, by its pixels -----

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<unsigned> data;  // 0x00RRGGBB, top row first
};

HBITMAP makeDib(HDC dc, int width, int height, unsigned** bits) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* data = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(dc, &info, DIB_RGB_COLORS, &data, nullptr, 0);
  *bits = static_cast<unsigned*>(data);
  return bitmap;
}

Pixels copyOut(const unsigned* bits, int width, int height) {
  Pixels p;
  p.width = width;
  p.height = height;
  p.data.assign(bits, bits + width * height);
  for (unsigned& v : p.data) v &= 0xFFFFFF;
  return p;
}

bool grabScreen(const RECT& rect, Pixels* out) {
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  unsigned* bits = nullptr;
  HBITMAP bitmap = makeDib(screen, width, height, &bits);
  bool ok = false;
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top,
                SRCCOPY) != 0;
    GdiFlush();
    if (ok) *out = copyOut(bits, width, height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

// The icon drawn the way a static icon control draws it, over background.
Pixels drawIcon(HICON icon, int width, int height, unsigned background) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  unsigned* bits = nullptr;
  HBITMAP bitmap = makeDib(screen, width, height, &bits);
  Pixels p;
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    for (int i = 0; i < width * height; ++i) bits[i] = background;
    if (icon) {
      DrawIconEx(memory, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
    }
    GdiFlush();
    p = copyOut(bits, width, height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return p;
}

long distance(const Pixels& a, const Pixels& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  long sum = 0;
  for (size_t i = 0; i < a.data.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      int x = static_cast<int>((a.data[i] >> shift) & 0xFF);
      int y = static_cast<int>((b.data[i] >> shift) & 0xFF);
      sum += x > y ? x - y : y - x;
    }
  }
  return sum;
}

struct IconGuess {
  std::string name = "unknown";
  std::string distances;
};

// Compares the icon control's pixels with each standard icon until one
// matches exactly; the box may not have painted yet on the first looks.
IconGuess identifyIcon(HWND box) {
  IconGuess guess;
  HWND control = GetDlgItem(box, kBoxIconId);
  if (!control || !IsWindowVisible(control)) {
    guess.name = "none";
    guess.distances = "no-control";
    return guess;
  }
  // A box wider than the screen (a long line without blanks) is centred
  // with its left part, icon and all, off the screen: it moves to the left
  // edge so that the icon can be seen.
  RECT boxRect;
  if (GetWindowRect(box, &boxRect) && (boxRect.left < 0 || boxRect.top < 0)) {
    SetWindowPos(box, nullptr, boxRect.left < 0 ? 0 : boxRect.left,
                 boxRect.top < 0 ? 0 : boxRect.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT rect;
  GetClientRect(control, &rect);
  MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  struct Candidate {
    const char* name;
    LPCSTR id;
  };
  const Candidate candidates[] = {{"exclamation", IDI_EXCLAMATION},
                                  {"hand", IDI_HAND},
                                  {"question", IDI_QUESTION},
                                  {"asterisk", IDI_ASTERISK},
                                  {"none", nullptr}};
  DWORD start = GetTickCount();
  for (;;) {
    Pixels shown;
    if (grabScreen(rect, &shown) && !shown.data.empty()) {
      // Every standard icon leaves its top-left corner transparent.
      unsigned background = shown.data[0];
      guess.distances.clear();
      long best = -1;
      for (const Candidate& c : candidates) {
        HICON icon = c.id ? LoadIconA(nullptr, c.id) : nullptr;
        long d = distance(shown, drawIcon(icon, shown.width, shown.height,
                                          background));
        if (!guess.distances.empty()) guess.distances += ",";
        guess.distances += c.name;
        guess.distances += ":" + std::to_string(d);
        if (d == 0 && (best < 0 || d < best)) {
          best = d;
          guess.name = c.name;
        }
      }
      // "none" alone may only mean that nothing is painted yet.
      if (best == 0 && guess.name != "none") return guess;
    }
    if (GetTickCount() - start > 1500) return guess;
    Sleep(20);
  }
}

// ----- the watch -----

// An argument in the ANSI code page, as the program's paths are given.
std::wstring wideOf(const char* text) {
  int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], size);
  wide.resize(static_cast<size_t>(size - 1));
  return wide;
}

struct BoxRecord {
  std::string line;
  HWND ok = nullptr;
};

// The file that the boxes are checked against: the one given, or the last
// box text that began with the prefix.
struct Watch {
  std::wstring path;
  std::wstring boxPrefix;
};

BoxRecord readBox(HWND box, DWORD processId, int number, DWORD ms,
                  Watch* watch) {
  BoxRecord record;
  std::string buttons;
  for (HWND child : children(box)) {
    if (className(child) != "Button" || !IsWindowVisible(child)) continue;
    int id = GetDlgCtrlID(child);
    if (id == IDOK) record.ok = child;
    if (!buttons.empty()) buttons += ",";
    buttons += std::to_string(id) + ":" + escape(windowText(child));
  }
  wchar_t text[4096] = {};
  GetDlgItemTextW(box, kBoxTextId, text, sizeof text / sizeof text[0]);
  HWND textControl = GetDlgItem(box, kBoxTextId);
  LONG textStyle = textControl ? GetWindowLongA(textControl, GWL_STYLE) : 0;
  bool othersEnabled = true;
  for (HWND other : windowsOf(processId)) {
    if (other != box && !IsWindowEnabled(other)) othersEnabled = false;
  }
  IconGuess icon = identifyIcon(box);
  char head[128];
  snprintf(head, sizeof head, "box\tn=%d\tms=%lu", number,
           static_cast<unsigned long>(ms));
  char tail[160];
  snprintf(tail, sizeof tail, "\towner=%lx\ttopmost=%d\talign=%ld"
           "\tothers_enabled=%d",
           static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(
               GetWindow(box, GW_OWNER))),
           (GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0,
           static_cast<long>(textStyle & SS_TYPEMASK), othersEnabled ? 1 : 0);
  record.line = std::string(head) + "\tcaption=" +
                escape(windowText(box)) + "\ttext=" + escape(text) +
                "\tbuttons=" + buttons + "\ticon=" + icon.name +
                "\ticondiff=" + icon.distances + tail;
  if (!watch->boxPrefix.empty() &&
      wcsncmp(text, watch->boxPrefix.c_str(), watch->boxPrefix.size()) == 0) {
    watch->path = text;
  }
  if (!watch->path.empty()) {
    bool exists =
        GetFileAttributesW(watch->path.c_str()) != INVALID_FILE_ATTRIBUTES;
    record.line += exists ? "\tfile=1" : "\tfile=0";
  }
  return record;
}

bool waitGone(HWND hwnd, DWORD milliseconds) {
  DWORD start = GetTickCount();
  while (IsWindow(hwnd) && IsWindowVisible(hwnd)) {
    if (GetTickCount() - start > milliseconds) return false;
    Sleep(2);
  }
  return true;
}

void dismiss(HWND box, HWND ok) {
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(ok));
}

int usage() {
  fprintf(stderr,
          "usage: box_watcher [--log FILE] [--timeout-ms N] "
          "[--watch-file PATH] [--watch-box-path PREFIX] -- COMMAND LINE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* logPath = nullptr;
  Watch watch;
  DWORD timeout = 60000;
  int i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
    if (strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
      logPath = argv[++i];
    } else if (strcmp(argv[i], "--timeout-ms") == 0 && i + 1 < argc) {
      timeout = strtoul(argv[++i], nullptr, 10);
    } else if (strcmp(argv[i], "--watch-file") == 0 && i + 1 < argc) {
      watch.path = wideOf(argv[++i]);
    } else if (strcmp(argv[i], "--watch-box-path") == 0 && i + 1 < argc) {
      watch.boxPrefix = wideOf(argv[++i]);
    } else {
      return usage();
    }
  }
  if (i + 1 >= argc) return usage();
  // The program's command line exactly as given after " -- ".
  const char* whole = GetCommandLineA();
  const char* rest = strstr(whole, " -- ");
  if (!rest) return usage();
  std::string commandLine = rest + 4;

  FILE* log = logPath ? fopen(logPath, "wb") : stdout;
  if (!log) {
    fprintf(stderr, "box_watcher: cannot write %s\n", logPath);
    return 2;
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process)) {
    fprintf(stderr, "box_watcher: cannot start %s (error %lu)\n",
            commandLine.c_str(), GetLastError());
    return 2;
  }
  CloseHandle(process.hThread);

  DWORD start = GetTickCount();
  std::vector<HWND> seen;
  int boxes = 0;
  bool timedOut = false;
  while (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
    DWORD now = GetTickCount() - start;
    if (now > timeout) {
      fprintf(log, "timeout\tms=%lu\n", static_cast<unsigned long>(now));
      TerminateProcess(process.hProcess, 124);
      WaitForSingleObject(process.hProcess, 5000);
      timedOut = true;
      break;
    }
    bool acted = false;
    for (HWND hwnd : windowsOf(process.dwProcessId)) {
      bool known = false;
      for (HWND s : seen) known = known || s == hwnd;
      if (known) continue;
      seen.push_back(hwnd);
      if (!isMessageBox(hwnd)) {
        fprintf(log, "window\tms=%lu\tclass=%s\tcaption=%s\n",
                static_cast<unsigned long>(now),
                escape(className(hwnd)).c_str(),
                escape(windowText(hwnd)).c_str());
        fflush(log);
        continue;
      }
      BoxRecord record = readBox(hwnd, process.dwProcessId, ++boxes, now,
                                 &watch);
      fprintf(log, "%s\n", record.line.c_str());
      fflush(log);
      dismiss(hwnd, record.ok);
      if (!waitGone(hwnd, 3000)) {
        // Not an OK box after all: try the other ways out.
        PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        if (!waitGone(hwnd, 3000)) {
          fprintf(log, "stuck\tn=%d\n", boxes);
          fflush(log);
        }
      }
      acted = true;
      break;  // look again: the next box may be up already
    }
    if (!acted) Sleep(5);
  }
  DWORD code = 124;
  if (!timedOut) GetExitCodeProcess(process.hProcess, &code);
  fprintf(log, "exit\tcode=%lu\tms=%lu\n", static_cast<unsigned long>(code),
          static_cast<unsigned long>(GetTickCount() - start));
  if (log != stdout) fclose(log);
  CloseHandle(process.hProcess);
  return timedOut ? 124 : static_cast<int>(code);
}
