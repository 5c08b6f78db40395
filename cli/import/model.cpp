// The notes of an import (see model.h).
#include "model.h"

#include <algorithm>

namespace tavrin::fab_import {

void Notes::add(Kind kind, const std::string &text, long count) {
  // Callers may pass computed counts unchecked; zero or less leaves no note.
  if (count <= 0) return;
  // The same text under another kind is a separate note.
  const auto same = std::find_if(notes_.begin(), notes_.end(), [&](const Note &note) {
    return note.kind == kind && note.text == text;
  });
  if (same != notes_.end()) {
    same->count += count;
  } else {
    notes_.push_back({kind, text, count});
  }
}

// Adds up both kinds; an unknown text gives 0.
long Notes::count_of(const std::string &text) const {
  long count = 0;
  for (const Note &note : notes_)
    if (note.text == text) count += note.count;
  return count;
}

}  // namespace tavrin::fab_import
