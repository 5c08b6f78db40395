// A stand-in for libtavrin.so in the desktop program's tests. It exports every
// name of the engine, appends one line per call to "fake_tavrin.log" in the
// working directory (so the record survives the library being unloaded), sends
// messages like the engine does, and takes its answers from environment
// variables FAKE_TAVRIN_<export name without _Tavrin_>, e.g. FAKE_TAVRIN_Init=-1,
// or from its command line: -fake_init_fails, -fake_sim_fails.
//
// Built twice: complete, and with -DFAKE_TAVRIN_WITHOUT_SIM lacking _Tavrin_Sim
// and _Tavrin_GetWip.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tavrin/tavrin.h"

// Simulated minutes so far. Unlike the state below it has external linkage. tavrin_sim advances
// it, and the default WIP and buffer answers are computed from it. Init does not set it back, so a
// run starts at 0 only in a freshly loaded library.
int32_t sim_time = 0;

namespace {

TavrinHostWindow *host = nullptr;
// Used until an Init command line brings a -t value.
int32_t total_time = 200000;
#ifndef FAKE_TAVRIN_WITHOUT_SIM
// The highest percentage already reported, so that no status line is sent twice.
int32_t last_percent = 0;
int32_t sim_calls = 0;
#endif
int32_t next_lot = 0;
int depth = 0;
bool sim_fails = false;

// Opens, appends and closes on every call, so each line is in the file before the next engine
// call. If the file cannot be opened the line is dropped and the call goes on.
void record(const char *format, ...) {
  std::FILE *log = std::fopen("fake_tavrin.log", "a");
  if (log == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(log, format, arguments);
  va_end(arguments);
  std::fputc('\n', log);
  std::fclose(log);
}

// The environment is read at every call, so a test can change an answer between two calls. Text
// that is not a number counts as 0, as atoi defines it.
int answer(const char *name, int fallback) {
  const std::string variable = std::string("FAKE_TAVRIN_") + name;
  const char *value = std::getenv(variable.c_str());
  return value != nullptr ? std::atoi(value) : fallback;
}

// The text travels as an integer holding its address. tavrin_sim passes buffers from its own
// stack, so a receiver must read or copy the text before it returns.
void send(unsigned code, const char *text) {
  if (host != nullptr && host->proc != nullptr) {
    host->proc(host->context, code, 0, reinterpret_cast<intptr_t>(text));
  }
}

// Marks loading and unloading, so tests see that every run gets a fresh library.
struct LoadMark {
  LoadMark() { record("load"); }
  ~LoadMark() { record("unload"); }
} load_mark;

// Records a call that arrives while another one is still running.
struct CallDepth {
  explicit CallDepth(const char *name) {
    // Tests the depth before the increment: the outer call sees 0, while one made from a host
    // callback, such as during an idle tick, sees 1 and is logged.
    if (depth++ > 0) record("REENTERED %s", name);
  }
  ~CallDepth() { --depth; }
};

// Shared by the count and the buffer range check, so both agree on the default of 3; the check
// also adds no GetToolsetCount line to the record.
int32_t toolset_count() { return answer("GetToolsetCount", 3); }

}  // namespace

extern "C" {

int tavrin_init(TavrinHostWindow **window, const char *command_line, const char *in_dir,
                const char *out_dir, int32_t *remote) {
  CallDepth call("Init");
  // Stored first, because the message box and the status text below already go through it.
  host = window != nullptr ? *window : nullptr;
  record("Init|%s|%s|%s|%d", command_line, in_dir, out_dir, *remote);
  // For "-t 1440" the number after the three matched characters gives 1440. Without the option the
  // earlier total stays.
  if (const char *t = std::strstr(command_line, "-t ")) total_time = std::atoi(t + 3);
  if (answer("InitBox", 0) != 0 && host != nullptr && host->message_box != nullptr) {
    const int reply = host->message_box(host->context, "Tavrin Error", "Fake problem",
                                        TAVRIN_MB_OKCANCEL | TAVRIN_MB_ICONERROR);
    // The reply is only recorded; it does not change what Init returns.
    record("Box answered %d", reply);
  }
  send(TAVRIN_MSG_STATUS, "Initialization completed");
  // Runs of a batch fail by their own command line.
  sim_fails = std::strstr(command_line, "-fake_sim_fails") != nullptr;
  // The command line wins over FAKE_TAVRIN_Init. The completion text has been sent by then, even
  // for an Init that fails.
  if (std::strstr(command_line, "-fake_init_fails") != nullptr) return -1;
  return answer("Init", 0);
}

int tavrin_undo_init(void) {
  CallDepth call("UndoInit");
  record("UndoInit");
  // From here on send delivers nothing until the next Init.
  host = nullptr;
  return 0;
}

#ifndef FAKE_TAVRIN_WITHOUT_SIM
int tavrin_sim(int32_t *minutes, const char *lot_line) {
  CallDepth call("Sim");
  ++sim_calls;
  record("Sim %d|%s", *minutes, lot_line);
  // Idle ticks come before the failure check and before time advances, so a test can act in the
  // middle of a call that is still going to fail.
  for (int tick = answer("SimTicks", 0); tick > 0; --tick) send(TAVRIN_MSG_IDLE, nullptr);
  // sim_calls is at least 1 here, so the default 0 matches no call; SimFailAt=3 fails the third. A
  // failed call leaves the time unchanged and sends no status or lot text.
  if (sim_fails || sim_calls == answer("SimFailAt", 0)) return -1;
  sim_time += *minutes;
  // One status line per percent of the total time, as the engine sends them.
  const int32_t percent = total_time > 0 ? static_cast<int32_t>(
                                               static_cast<int64_t>(sim_time) * 100 / total_time)
                                         : 0;
  // With a total of 200000, a first call of 5000 minutes reaches 2 percent and sends lines for 1
  // and 2, with WIP 101 and 102 by default. The product above is taken in 64 bits because minutes
  // times 100 can exceed 32 bits.
  if (percent > last_percent) {
    for (int32_t p = last_percent + 1; p <= percent; ++p) {
      char text[64];
      std::snprintf(text, sizeof text, " status = %d%%   wip = %d;  ", p,
                    answer("StatusWip", 100 + p));
      send(TAVRIN_MSG_STATUS, text);
      send(TAVRIN_MSG_IDLE, nullptr);
    }
    last_percent = percent;
  }
  char lot_text[64];
  std::snprintf(lot_text, sizeof lot_text, "lot text at %d", sim_time);
  send(TAVRIN_MSG_LOT, lot_text);
  // An override changes only the reported minutes; sim_time has already moved by the requested
  // ones.
  return answer("Sim", *minutes);
}

int tavrin_get_wip(void) {
  CallDepth call("GetWip");
  record("GetWip");
  return answer("GetWip", sim_time / 10);
}
#endif

int tavrin_get_final_output(void) {
  CallDepth call("GetFinalOutput");
  record("GetFinalOutput");
  return answer("GetFinalOutput", 0);
}

// Arguments arrive by address and are read for the log, so they must not be null. The other calls
// follow the same pattern: mark the depth, record, then give the override or a default.
int tavrin_get_output(int32_t *index) {
  CallDepth call("GetOutput");
  record("GetOutput %d", *index);
  return answer("GetOutput", 0);
}

int tavrin_print_lot_stat(void) {
  CallDepth call("PrintLotStat");
  record("PrintLotStat");
  return answer("PrintLotStat", 0);
}

int tavrin_print_product_stat(int32_t *product) {
  CallDepth call("PrintProductStat");
  record("PrintProductStat %d", *product);
  return answer("PrintProductStat", 0);
}

int tavrin_print_fab_stat(void) {
  CallDepth call("PrintFabStat");
  record("PrintFabStat");
  return answer("PrintFabStat", 0);
}

int tavrin_get_out_lot_count(void) {
  CallDepth call("GetOutLotCount");
  record("GetOutLotCount");
  return answer("GetOutLotCount", 0);
}

int tavrin_get_out_waf_count(void) {
  CallDepth call("GetOutWafCount");
  record("GetOutWafCount");
  return answer("GetOutWafCount", 0);
}

int tavrin_get_last_use(int32_t *toolset) {
  CallDepth call("GetLastUse");
  record("GetLastUse %d", *toolset);
  return answer("GetLastUse", 0);
}

int tavrin_get_recent_buf_ave(int32_t *toolset) {
  CallDepth call("GetRecentBufAve");
  record("GetRecentBufAve %d", *toolset);
  // The default depends on the tool set, 42 for number 2, so a mixed-up index shows in the answer.
  return answer("GetRecentBufAve", 40 + *toolset);
}

int tavrin_get_recent_buf_ind(int32_t *toolset, int32_t *machine) {
  CallDepth call("GetRecentBufInd");
  record("GetRecentBufInd %d %d", *toolset, *machine);
  // Tool set 1 with machine 2 gives 63; swapped arguments give the same sum, but the record tells
  // them apart.
  return answer("GetRecentBufInd", 60 + *toolset + *machine);
}

int tavrin_find_lot(int32_t *lot) {
  CallDepth call("FindLot");
  record("FindLot %d", *lot);
  // By default no lot is found.
  return answer("FindLot", -1);
}

int tavrin_change_prio(int32_t *lot, int32_t *prio) {
  CallDepth call("ChangePrio");
  record("ChangePrio %d %d", *lot, *prio);
  return answer("ChangePrio", 0);
}

int tavrin_store_lot(int32_t *lot) {
  CallDepth call("StoreLot");
  record("StoreLot %d", *lot);
  return answer("StoreLot", 0);
}

int tavrin_retrieve_lot(int32_t *lot) {
  CallDepth call("RetrieveLot");
  record("RetrieveLot %d", *lot);
  return answer("RetrieveLot", 0);
}

int tavrin_load_run_sheet(int32_t *process) {
  CallDepth call("LoadRunSheet");
  record("LoadRunSheet %d", *process);
  return answer("LoadRunSheet", 0);
}

int tavrin_load_lot(int32_t *process, int32_t *product, int32_t *attribute, int32_t *wafers,
                    int32_t *prio, int32_t *step, int32_t *start_time, int32_t *time_offset,
                    int32_t *flow_tenths, unsigned char *keep_start) {
  CallDepth call("LoadLot");
  record("LoadLot %d %d %d %d %d %d %d %d %d %d", *process, *product, *attribute, *wafers, *prio,
         *step, *start_time, *time_offset, *flow_tenths, *keep_start);
  // Writes the step back through the caller's pointer, so -5 returns as 5, while the record above
  // keeps the sign that was passed.
  if (*step < 0) *step = -*step;
  // Counts even when the answer is overridden, so default numbers run 1, 2, 3 and skip the
  // overridden calls.
  ++next_lot;
  return answer("LoadLot", next_lot);
}

int tavrin_change_wip(int32_t *wip) {
  CallDepth call("ChangeWip");
  record("ChangeWip %d", *wip);
  return answer("ChangeWip", 0);
}

int tavrin_set_maintenance(int32_t *toolset, int32_t *machine, int32_t *minutes) {
  CallDepth call("SetMaintenance");
  record("SetMaintenance %d %d %d", *toolset, *machine, *minutes);
  return answer("SetMaintenance", 0);
}

int tavrin_set_stop(int32_t *mode, int32_t *a, int32_t *b) {
  CallDepth call("SetStop");
  record("SetStop %d %d %d", *mode, *a, *b);
  return answer("SetStop", 0);
}

int tavrin_machine_count(int32_t *toolset, int32_t *count) {
  CallDepth call("MachineCount");
  record("MachineCount %d %d", *toolset, *count);
  return answer("MachineCount", 0);
}

// At minute 100 tool sets 0, 1 and 2 give 3, 6 and 2: a tenth of the time plus three per tool set,
// modulo 7. An index outside the tool set count gives -1, but is recorded first.
int tavrin_get_buffer_size(int32_t *toolset) {
  CallDepth call("GetBufferSize");
  record("GetBufferSize %d", *toolset);
  if (*toolset < 0 || *toolset >= toolset_count()) return -1;
  // Buffers that move with the simulated time, different per tool set.
  return (sim_time / 10 + 3 * *toolset) % 7;
}

int tavrin_get_toolset_count(void) {
  CallDepth call("GetToolsetCount");
  record("GetToolsetCount");
  return toolset_count();
}

int tavrin_get_cost(int32_t *lot) {
  CallDepth call("GetCost");
  record("GetCost %d", *lot);
  return answer("GetCost", 0);
}

}  // extern "C"
