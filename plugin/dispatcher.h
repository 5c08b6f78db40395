// The customer dispatcher of the brevandil plug-in: four dispatch rules over the
// engine's priority lists, selected by the tool set's dispatch type.
//
// The engine owns every object passed in. The dispatcher keeps pointers to the
// engine's priority lists (valid until the engine resets and unloads this
// library) and copies everything else it needs; the only engine data it changes
// is the order of the list shown to it in a Dispatch call.
#pragma once

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "shared/tavrin_records.h"

namespace brevandil {

using tavrin::LotMap;
using tavrin::LotRecord;
using tavrin::LotToken;
using tavrin::PrioList;

// Dispatch types a tool set may ask for (rule code / 100).
inline constexpr int kCongestionControl = 11;
inline constexpr int kAttributeOrder = 1;
inline constexpr int kShortestNextQueue = 2;
inline constexpr int kLeastSlack = 3;

// Answers to the engine.
inline constexpr int kHold = 0;
inline constexpr int kNoAction = 1;
inline constexpr int kPrintList = 2;
inline constexpr int kPrintMessage = 3;

// Marks written into the dispatcher's copy of a lot record.
inline constexpr std::int32_t kMarkNotCrowded = 111;
inline constexpr std::int32_t kMarkCrowded = 222;

// A next tool set holding this many lots or more counts as crowded.
inline constexpr std::size_t kCrowdedQueueLength = 10;

inline constexpr int kPrioClasses = 3;

class Dispatcher : public tavrin::DispatcherIf {
 public:
  Dispatcher();
  virtual ~Dispatcher();

  bool ToolsetsLoaded(tavrin::ToolsetRows &toolset_rows, int &values_per_row,
                      int &required_values) override;
  bool DataLoaded(int &use_start, int &sptf_wait) override;
  bool SetQueue(PrioList &list, int &toolset, int &prio) override;
  int Dispatch(int &toolset, int &time, int &dispatch_type, int &prio, PrioList &list,
               LotMap &lots) override;
  int RunsheetLoaded(tavrin::RunSheetTable &run_sheets, tavrin::ProcessIndex &process_index,
                     tavrin::ProcessTimes &process_times) override;
  bool SetTime(int &time) override;
  bool Reserved() override;
  const char *MessageText() override;

 private:
  using ListRefs = std::array<const PrioList *, kPrioClasses>;
  enum class ValueColumn { kAttribute, kMark };

  int dispatch_rule(int dispatch_type, PrioList &list);
  int congestion_control(PrioList &list);

  // Keys of one token. Crowding and slack also write the lot's mark.
  std::int64_t crowding_key(const LotToken &token);
  std::int64_t next_queue_key(const LotToken &token);
  std::int64_t overdue_key(const LotToken &token);
  std::int64_t attribute_key(const LotToken &token);
  std::int64_t slack_key(const LotToken &token);

  // Lots waiting at the tool set of the step after the token's current one,
  // or nothing when there is no such step.
  bool next_queue_length(const LotToken &token, std::size_t &length);
  bool overdue(const LotToken &token);
  LotRecord &lot_of(const LotToken &token) { return lots[token.lot]; }

  // Stable ascending sort of the engine's list in place by a key of this class.
  void sort_list(PrioList &list, std::int64_t (Dispatcher::*key)(const LotToken &));
  std::string printout(const PrioList &list, ValueColumn column);

  int time = 1;
  int use_start = 1;
  int required_values = tavrin::kToolsetRowMandatory;
  int toolset_count = 1;
  LotMap lots;
  tavrin::ToolsetRows rows;
  tavrin::RunSheetTable run_sheets;
  tavrin::ProcessIndex process_index;
  tavrin::ProcessTimes process_times;
  std::vector<ListRefs> queues;
  ListRefs empty_queues;
  int wait_limit = 1000;
  int prio = 0;
  int toolset = 0;
  std::ostringstream diagnostics;
  std::string message;
};

}  // namespace brevandil
