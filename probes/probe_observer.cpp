#include "probes/probe_observer.h"

namespace quorven {

#if !defined(QUORVEN_WITHOUT_OBSERVER)
ProbeObserver* probeObserver;
#endif

}  // namespace quorven
