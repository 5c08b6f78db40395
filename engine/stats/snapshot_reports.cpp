#include "stats/snapshot_reports.h"

#include <algorithm>
#include <ostream>

#include "api/toolset_records.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"

namespace tavrin {

namespace {

// Opens a report for writing; on failure the host is told and false returned.
// The report takes the place of an earlier one only once it is complete.
bool open_report(platform::OutputFile &file, const std::string &name) {
  if (file.open(name, platform::FileMode::kReplace)) return true;
  report_problem("Can't open " + name, kTitleWarning, Icon::kWarning);
  return false;
}

// The word written for a location code that is not a tool set, or null.
const char *state_word(std::int32_t toolset) {
  switch (toolset) {
    case kLocationStored:
      return "stored";
    case kLocationReady:
      return "ready";
    case kLocationScrap:
      return "scrap";
    default:
      return nullptr;
  }
}

// The Step and Toolset columns: a lot that is stored or has left the fab shows
// its step as a positive index and the state word in place of a tool set.
void write_location_columns(std::ostream &out, const LotStatus &status) {
  if (const char *word = state_word(status.toolset)) {
    out << -status.step << '\t' << word;
  } else {
    out << status.step << '\t' << status.toolset;
  }
}

// An entry for lot number 0 can only come from a lookup of a lot that never
// existed; it must not reach a report that the host reads back.
void drop_lot_zero() {
  engine().lots.lot_status.erase(0);
}

}  // namespace

std::string snapshot_file_name(const char *extension) {
  return engine().config.out_base + "_" + std::to_string(sim_time) + "." + extension;
}

int print_lot_stat() {
  const std::string name = snapshot_file_name("lstat");
  platform::OutputFile out;
  if (!open_report(out, name)) return -1;
  out << "Lot status after simulating for \n" << sim_time << "\nminutes:\n\n";
  out << "Lot\tStart\tPrio\tProcess\tProduct\tWafers\tAttrib\tStep\tToolset\tFlow F.\tRework\n";
  drop_lot_zero();
  engine().lots.lot_status.for_each([&out](std::int32_t lot, const LotStatus &status) {
    out << lot << '\t' << status.start << '\t' << status.prio << '\t' << status.process << '\t'
        << status.product << '\t' << status.wafers << '\t' << status.attribute << '\t';
    write_location_columns(out, status);
    out << '\t' << status.flow_factor << '\t' << status.rework << '\n';
  });
  return finish_output_file(out) ? 0 : -1;
}

int print_product_stat(std::int32_t product) {
  const std::string name = snapshot_file_name("pstat");
  platform::OutputFile out;
  if (!open_report(out, name)) return -1;
  out << "Lot status with product no. " << product << " after simulating for " << sim_time
      << " minutes:\n\n";
  out << "Lot\tStart\tPrio\tProcess\tStep\tToolset\tFlow F.\tRework\n";
  drop_lot_zero();
  bool any = false;
  engine().lots.lot_status.for_each([&](std::int32_t lot, const LotStatus &status) {
    if (status.product != product) return;
    any = true;
    out << lot << '\t' << status.start << '\t' << status.prio << '\t' << status.process << '\t';
    write_location_columns(out, status);
    out << '\t' << status.flow_factor << '\t' << status.rework << '\n';
  });
  if (any) return finish_output_file(out) ? 0 : -1;
  const std::string text = "No lots with product " + std::to_string(product) + " found!";
  report_problem(text, kTitleWarning, Icon::kWarning);
  out << '\n' << text;
  finish_output_file(out);
  return -1;
}

int print_fab_stat() {
  const std::string name = snapshot_file_name("fstat");
  platform::OutputFile out;
  if (!open_report(out, name)) return -1;
  out << "Factory status after " << sim_time << " minutes:\n\nWIP is " << engine().lots.wip_count
      << " lots.\n\n";
  out << "toolset\ttools\tin use\tdown\tbuffer\tsetups\n";
  for (std::int32_t t = 0; t < engine().model.toolset_count; ++t) {
    const ToolsetQueue *const found_queue = queue_of(t);
    const MachineGroup *const found_group = group_of(t);
    if (found_queue == nullptr || found_group == nullptr) break;  // the fab was never built
    const ToolsetQueue &queue = *found_queue;
    const MachineGroup &group = *found_group;
    // The machines as the tool set sees them after the last end-of-minute transfer.
    const std::int32_t machines = std::clamp(queue.params.machines, 0, kMachineSlots);
    std::int32_t down = 0;
    std::int32_t waiting_for_work = 0;
    for (std::int32_t m = 0; m < machines; ++m) {
      if (queue.down[static_cast<std::size_t>(m)]) {
        ++down;
      } else if (queue.free[static_cast<std::size_t>(m)]) {
        ++waiting_for_work;
      }
    }
    std::size_t buffer = 0;
    for (const PrioList &list : queue.prio_lists) buffer += list.size();
    out << t << '\t' << queue.params.machines << '\t' << (machines - down) - waiting_for_work
        << '\t' << down << '\t' << buffer << '\t' << group.setups << "\t\n";
  }
  out << '\n';
  return finish_output_file(out) ? 0 : -1;
}

}  // namespace tavrin
