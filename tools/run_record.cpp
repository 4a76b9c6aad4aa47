#include "tools/run_record.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

void EventRecorder::onListFetch(const ListFetchEvent& event) {
  record_->fetch = event;
}

void EventRecorder::onCounter(const CounterEvent& event) {
  record_->counter = event;
}

void EventRecorder::onEntry(const EntryEvent& event) {
  record_->entries.emplace_back(event);
}

void EventRecorder::onMissingEntries(const MissingEntriesEvent& event) {
  record_->entries.emplace_back(event);
}

void EventRecorder::onProfileCandidate(const ProfileCandidateEvent& event) {
  record_->candidates.push_back(event);
}

void EventRecorder::onProfileEnumerationEnd(
    const ProfileEnumerationEndEvent& event) {
  record_->enumerationEnd = event;
}

void EventRecorder::onHistory(const HistoryEvent& event) {
  record_->history = event;
}

void EventRecorder::onReset(const ResetEvent& event) {
  record_->reset = event;
}

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
