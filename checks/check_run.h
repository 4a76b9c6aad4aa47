// The sequence that every check follows, and what a check takes in.
#pragma once

#include <stdint.h>

#include "checks/check_events.h"
#include "checks/check_outcome.h"
#include "list/check_list.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/user_messages.h"

QUORVEN_BEGIN_NAMESPACE

// The services a check uses, passed in by its caller.
struct CheckServices {
  Files& files;
  Registry& registry;
  Clock& clock;
  UserMessages& messages;
  CodePage& codePage;
  CheckEvents* events;  // may be null; always null in the DLL
};

// The checks' share of the system's services, reporting to events.
inline CheckServices checkServices(const SystemServices& system,
                                   CheckEvents* events) {
  return {system.files,    system.registry, system.clock,
          system.messages, system.codePage, events};
}

// What the installer hands to a check.
struct CheckRequest {
  const Char* url;  // as popped; empty when nothing could be taken
  bool silent;      // the installer shows nothing: no message boxes
  // The registry view that the installer selected (SetRegView), as the
  // access-mask bits that every key open adds; 0 for the process's own.
  uint32_t registryView;
  // The text that the last check of this module reported (the empty text
  // after loading): the tenth box of a reset check shows it.
  const Char* earlierText;
};

// The message boxes of a check, left out when the installer runs silent.
class Diagnostics {
 public:
  Diagnostics(UserMessages& messages, bool silent)
      : messages_(messages), silent_(silent) {}
  void show(const Char* text) const;

 private:
  UserMessages& messages_;
  bool silent_;
};

struct CheckPlan;

// What one probe works with: the fetched list and the services.
struct ProbeContext {
  const CheckPlan& plan;
  const CheckRequest& request;
  const CheckServices& services;
  CheckList& list;
  const Diagnostics& boxes;
};

// What a check reports when its list cannot be fetched (the error flag is
// set either way).
enum class FetchFailureText : uint8_t { None, NetworkError };

// Whether a check shows a box before the download and one once its outcome
// is known.
enum class ProgressBoxes : uint8_t { Hidden, Shown };

// What makes one check differ from the others.
struct CheckPlan {
  const Char* listFileName;
  // Runs after a successful fetch; sets the verdict and what is reported.
  void (*probe)(const ProbeContext& context, CheckOutcome* outcome);
  // When no entry matches, the uninstall history is read with this window;
  // kNoHistory to read none.
  int16_t historyWindow;
  FetchFailureText onFetchFailure;
  ProgressBoxes progress;
};
constexpr int16_t kNoHistory = 0;

// Fetch, probe or fetch-failure outcome, deletion of the list.
CheckOutcome runCheck(const CheckPlan& plan, const CheckRequest& request,
                      const CheckServices& services);

// Sets the text that outcome reports.
void reportText(CheckOutcome* outcome, const Char* text);

QUORVEN_END_NAMESPACE
