// The engine's three ways of telling the outside world: the console log, host
// messages (status text 3024, lot text 3025, idle tick 3026) and problem reports,
// which are status messages in remote mode and message boxes otherwise.
#pragma once

#include <cstdint>
#include <ios>
#include <ostream>
#include <string>

#include "platform/output_file.h"

namespace tavrin {

// Message box titles.
inline constexpr const char *kTitleError = "Tavrin Error";
inline constexpr const char *kTitleWarning = "Tavrin Warning";
inline constexpr const char *kTitleEngineError = "Error in libtavrin.so";

enum class Icon : int { kNone = 0, kError = 0x10, kWarning = 0x30 };

// "console.log" in the working directory, open from initialisation to reset.
class ConsoleLog : public platform::OutputFile {
 public:
  // Opens for appending with std::ios::app, otherwise emptying the file.
  void open(const std::string &name, std::ios::openmode mode = std::ios::out);
  // Closes, and tells the host if the last lines did not reach the file.
  void close();

 private:
  friend void check_console_log();
  bool loss_reported_ = false;
};
// The engine's console log.
ConsoleLog &console_log();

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

// A result that did not reach its file completely: reported as a problem (the
// text names the file and the system's reason) and written to the console log.
void report_output_failure(const std::string &text);
// Finishes an output file; when anything written did not reach it, the failure
// is reported and false returned.
bool finish_output_file(platform::OutputFile &file);

// Files written while the simulation runs (".out" and ".scp" lines, the trace
// files, the console log) can lose lines at any minute. The run remembers each
// such file, so that the final output cannot answer success, and its loss is
// reported the first time only.
//
// Remembers a loss; true the first time for that file.
bool note_run_output_loss(const std::string &name);
// Remembers a loss and reports the text the first time for that file.
void report_run_output_loss(const std::string &name, const std::string &text);
// The same for a file whose writes have failed, if they have.
void check_run_output_file(const platform::OutputFile &file);
// True when a file of the run, or the console log, has lost lines.
bool run_output_lost();
// Forgets the losses (a new run).
void forget_run_output_losses();
// Tells the host, once, that lines of the console log were lost (a problem
// report that cannot go into the log itself).
void check_console_log();

// Asks an OK/Cancel question (message-box mode only); true for OK. Without a
// person to answer, the platform answers Cancel.
bool ask_ok_cancel(const std::string &text, const char *title, Icon icon);

// Flushes the console log and ends the host process with status -1.
[[noreturn]] void end_host_process();

// The debug stream of the tool-set and machine work: never attached to a file.
std::ostream &debug_stream();
// True when -debug asks for the debug lines of tool set t (or of every tool set).
bool debug_covers(std::int32_t toolset);

}  // namespace tavrin
