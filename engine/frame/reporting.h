// The engine's three ways of telling the outside world: the console log, host
// messages (status text 3024, lot text 3025, idle tick 3026) and problem reports,
// which are status messages in remote mode and message boxes otherwise.
#pragma once

#include <fstream>
#include <ostream>
#include <string>

namespace tavrin {

// Message box titles.
inline constexpr const char *kTitleError = "Tavrin Error";
inline constexpr const char *kTitleWarning = "Tavrin Warning";
inline constexpr const char *kTitleEngineError = "Error in libtavrin.so";

enum class Icon : int { kNone = 0, kError = 0x10, kWarning = 0x30 };

// "console.log" in the working directory, open from initialisation to reset.
extern std::ofstream console_log;

// Writes text and a line end to the console log.
void log_line(const std::string &text = {});
// The same, unless informational output is switched off (-no_out).
void log_info_line(const std::string &text = {});
// Writes an empty line, then the text, ending it with a line end unless it has one.
void log_after_empty_line(const std::string &text);

void send_status(const std::string &text);    // 3024
void send_lot_text(const std::string &text);  // 3025
void send_idle_tick();                        // 3026

// Reports a problem: a status message in remote mode, otherwise a modal box with
// one OK button under the title and icon.
void report_problem(const std::string &text, const char *title, Icon icon);

// Asks an OK/Cancel question (message-box mode only); true for OK. Without a
// person to answer, the platform answers Cancel.
bool ask_ok_cancel(const std::string &text, const char *title, Icon icon);

// Flushes the console log and ends the host process with status -1.
[[noreturn]] void end_host_process();

// The debug stream of the tool-set and machine work: never attached to a file.
std::ostream &debug_stream();

}  // namespace tavrin
