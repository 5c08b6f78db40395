#include "stats/finished_lots.h"

namespace tavrin {

using packed::wrap;

FinishedLots::FinishedLots(std::initializer_list<FinishedLot> lots) {
  for (const FinishedLot &lot : lots) push_back(lot);
}

void FinishedLots::push_back(const FinishedLot &lot) {
  const Fields fields = fields_of(lot);
  packed::put(bytes_, fields, last_fields_);
  last_fields_ = fields;
  last_ = lot;
  ++count_;
}

// In packing order: the fields that change from lot to lot first, so that the
// mask of a typical lot fits one byte. dur is stop - start on every recorded
// lot; packed as its difference from that, it is a zero that the mask leaves
// out. The due minute goes as its distance from the start, the same for lots
// of one process.
FinishedLots::Fields FinishedLots::fields_of(const FinishedLot &lot) {
  const std::int32_t dur_beyond =
      wrap(std::int64_t{lot.dur} - wrap(std::int64_t{lot.stop} - lot.start));
  const std::int32_t due_after = wrap(std::int64_t{lot.due} - lot.start);
  return {lot.lot,  lot.start,  due_after, lot.stop,  lot.proc,
          lot.prod, lot.wafers, lot.prio,  dur_beyond};
}

FinishedLot FinishedLots::lot_of(const Fields &fields) {
  FinishedLot lot;
  lot.lot = fields[0];
  lot.start = fields[1];
  lot.due = wrap(std::int64_t{fields[2]} + lot.start);
  lot.stop = fields[3];
  lot.proc = fields[4];
  lot.prod = fields[5];
  lot.wafers = fields[6];
  lot.prio = fields[7];
  lot.dur = wrap(std::int64_t{fields[8]} + wrap(std::int64_t{lot.stop} - lot.start));
  return lot;
}

FinishedLots::const_iterator::const_iterator(const std::uint8_t *at, const std::uint8_t *end)
    : here_(at), next_(at), end_(end) {
  read();
}

FinishedLots::const_iterator &FinishedLots::const_iterator::operator++() {
  here_ = next_;
  read();
  return *this;
}

void FinishedLots::const_iterator::read() {
  if (next_ == end_) return;
  fields_ = packed::take(next_, fields_);
  lot_ = lot_of(fields_);
}

}  // namespace tavrin
