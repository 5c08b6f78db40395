/* Tavrin engine: the flat C interface of libtavrin.so.
 *
 * A host builds a fab model with _Tavrin_Init, advances it interval by interval with
 * _Tavrin_Sim, may query and change the fab between two intervals, writes the results with
 * _Tavrin_GetFinalOutput and closes the run with _Tavrin_UndoInit. Hosts either link against
 * libtavrin.so and call the functions below, or load it with dlopen and look the exports up by
 * their exact names (TAVRIN_SYMBOL_* below).
 *
 * Results. Every export takes its arguments by address and returns a signed 32-bit int: a
 * value, 0 for done, or -1 for refused or failed. A null pointer where a number is expected is
 * refused (-1; _Tavrin_GetOutput: 0). No exception leaves an export; running out of memory inside
 * one answers -1. The engine keeps none of the caller's pointers, the window handle excepted.
 *
 * One run per load. _Tavrin_Init may be called once per load of the library: a run's records,
 * tables and error flags are cleared only by unloading it. A second _Tavrin_Init in the same load
 * (after a first one, successful or not) answers -1 with an error. After every run, and after a
 * failed Init, call _Tavrin_UndoInit, unload the library and load it again for the next run. A
 * process holds one engine: loading the same file again while it is loaded gives the same
 * instance, so simultaneous runs need separate processes.
 *
 * Calling order. Every other export belongs between a successful _Tavrin_Init and
 * _Tavrin_UndoInit; apart from _Tavrin_Sim they do not check that themselves. The queries,
 * commands and reports are meant for the pauses between two _Tavrin_Sim calls.
 *
 * Not re-entrant, not thread-safe. Call the exports from one thread, one at a time. The engine
 * calls the host's window procedure and message box procedure synchronously from inside its
 * exports; from there, and from anything they run (such as the host's own event handling during
 * the idle tick), no export may be called and the library must not be unloaded.
 *
 * Reporting. From Init to UndoInit the engine appends to "console.log" in the working directory,
 * sends texts to the host window (messages below) and reports problems: in remote mode (Init's
 * remote flag 1) as status messages, otherwise as message boxes that block the call until they
 * are answered. In message-box mode a few fatal problems (a fab without tool sets, a lot start
 * list that cannot be used, an output file that cannot be created or opened) end the host
 * process with exit status -1 after their box; in remote mode they are status messages and the
 * call, or the next _Tavrin_Sim, answers -1. A host that must survive uses remote mode. */
#ifndef TAVRIN_TAVRIN_H
#define TAVRIN_TAVRIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TAVRIN_API __attribute__((visibility("default")))
#else
#define TAVRIN_API
#endif

/* Window messages the engine sends to the host window. Each is sent synchronously: the window
 * procedure runs inside the engine's call, which waits for it to return (its result is not
 * used). wparam is always 0; lparam is the address of a zero-terminated text, or 0. The text
 * belongs to the engine and is valid only until the procedure returns: copy it to keep it.
 * Lot texts are delivered lots as "lot proc prod wafers prio start due stop dur" (decimal
 * numbers separated by single blanks) or lot notices such as a skipped lot. */
#define TAVRIN_MSG_STATUS 3024u /* lparam: status text, command notice, problem in remote mode */
#define TAVRIN_MSG_LOT 3025u    /* lparam: lot text */
#define TAVRIN_MSG_IDLE 3026u   /* lparam: 0; idle tick right after each periodic status line */

/* Message box styles and answers, used only in message-box mode (remote flag not 1). A style is
 * one button set plus one icon; a box blocks the engine's call until it is answered with
 * TAVRIN_IDOK or TAVRIN_IDCANCEL. */
#define TAVRIN_MB_OK 0
#define TAVRIN_MB_OKCANCEL 1
#define TAVRIN_MB_ICONERROR 0x10
#define TAVRIN_MB_ICONWARNING 0x30
#define TAVRIN_IDOK 1
#define TAVRIN_IDCANCEL 2

/* The host's window procedure: context is the TavrinHostWindow's context, message one of
 * TAVRIN_MSG_*. It may copy the text, update the host's display, read sim_time and handle the
 * host's own pending events; it must not call any export, unload the library, or leave by
 * longjmp or by an exception. Return 0. */
typedef intptr_t (*TavrinWindowProc)(void *context, unsigned message, uintptr_t wparam,
                                     intptr_t lparam);

/* The host's message box: title ("Tavrin Error", "Tavrin Warning" or "Error in libtavrin.so"),
 * text and style as above, both texts valid only during the call. It answers TAVRIN_IDOK or
 * TAVRIN_IDCANCEL, and may wait for a person meanwhile; the window procedure's rules apply. */
typedef int (*TavrinMessageBoxProc)(void *context, const char *title, const char *text, int style);

/* The host's window: a window handle is a TavrinHostWindow pointer. _Tavrin_Init keeps the
 * handle, not a copy of the struct, so the struct must stay valid and in place until
 * _Tavrin_UndoInit returns. A null handle or a null proc makes every message a no-op. A null
 * message_box writes each box to stderr as "title: text" and answers at once, OK for an OK box
 * and Cancel for an OK/Cancel box, so that no retry waits for a person who is not there. */
typedef struct TavrinHostWindow {
  TavrinWindowProc proc;
  TavrinMessageBoxProc message_box;
  void *context;
} TavrinHostWindow;

/* Exported names, for hosts that resolve the exports with dlsym. */
#define TAVRIN_SYMBOL_INIT "_Tavrin_Init"
#define TAVRIN_SYMBOL_UNDO_INIT "_Tavrin_UndoInit"
#define TAVRIN_SYMBOL_SIM "_Tavrin_Sim"
#define TAVRIN_SYMBOL_GET_FINAL_OUTPUT "_Tavrin_GetFinalOutput"
#define TAVRIN_SYMBOL_GET_OUTPUT "_Tavrin_GetOutput"
#define TAVRIN_SYMBOL_PRINT_LOT_STAT "_Tavrin_PrintLotStat"
#define TAVRIN_SYMBOL_PRINT_PRODUCT_STAT "_Tavrin_PrintProductStat"
#define TAVRIN_SYMBOL_PRINT_FAB_STAT "_Tavrin_PrintFabStat"
#define TAVRIN_SYMBOL_GET_WIP "_Tavrin_GetWip"
#define TAVRIN_SYMBOL_GET_OUT_LOT_COUNT "_Tavrin_GetOutLotCount"
#define TAVRIN_SYMBOL_GET_OUT_WAF_COUNT "_Tavrin_GetOutWafCount"
#define TAVRIN_SYMBOL_GET_LAST_USE "_Tavrin_GetLastUse"
#define TAVRIN_SYMBOL_GET_RECENT_BUF_AVE "_Tavrin_GetRecentBufAve"
#define TAVRIN_SYMBOL_GET_RECENT_BUF_IND "_Tavrin_GetRecentBufInd"
#define TAVRIN_SYMBOL_FIND_LOT "_Tavrin_FindLot"
#define TAVRIN_SYMBOL_CHANGE_PRIO "_Tavrin_ChangePrio"
#define TAVRIN_SYMBOL_STORE_LOT "_Tavrin_StoreLot"
#define TAVRIN_SYMBOL_RETRIEVE_LOT "_Tavrin_RetrieveLot"
#define TAVRIN_SYMBOL_LOAD_RUN_SHEET "_Tavrin_LoadRunSheet"
#define TAVRIN_SYMBOL_LOAD_LOT "_Tavrin_LoadLot"
#define TAVRIN_SYMBOL_CHANGE_WIP "_Tavrin_ChangeWip"
#define TAVRIN_SYMBOL_SET_MAINTENANCE "_Tavrin_SetMaintenance"
#define TAVRIN_SYMBOL_SET_STOP "_Tavrin_SetStop"
#define TAVRIN_SYMBOL_MACHINE_COUNT "_Tavrin_MachineCount"
#define TAVRIN_SYMBOL_GET_BUFFER_SIZE "_Tavrin_GetBufferSize"
#define TAVRIN_SYMBOL_GET_TOOLSET_COUNT "_Tavrin_GetToolsetCount"
#define TAVRIN_SYMBOL_GET_COST "_Tavrin_GetCost"
#define TAVRIN_SYMBOL_SIM_TIME "sim_time"

/* Declarations under readable C names bound to the exact exported names. */
#define TAVRIN_EXPORT(name) __asm__(name) TAVRIN_API

/* Life cycle */

/* _Tavrin_Init: builds the fab model; the first call of a load (see One run per load).
 * window: address of the host's window handle (null, or a null handle: no messages).
 * command_line: the options, without a program name. in_dir, out_dir: the model and result
 * directories, overridden by -in_dir and -out_dir; when empty, TAVRIN_IN_DIR and TAVRIN_OUT_DIR,
 * then the built-in default. A missing output directory is created. remote: 1 switches remote
 * mode on. Appends a header to "console.log", loads libbrevandil.so from the engine's own
 * directory when a tool set asks for the customer rule, and ends with "Initialization completed".
 * Returns 0 when ready (also for -issue, which builds no model), -1 after a reported failure. */
int tavrin_init(TavrinHostWindow **window, const char *command_line, const char *in_dir,
                const char *out_dir, int32_t *remote) TAVRIN_EXPORT("_Tavrin_Init");

/* _Tavrin_UndoInit: closes the run, also after a failed Init: closes "console.log" and the trace
 * files, unloads the plug-in (its dispatcher with it) and releases the engine's host texts.
 * Sends nothing. The model's records stay until the library is unloaded, which is the host's
 * next step; no other export may be called in between. Returns 0. */
int tavrin_undo_init(void) TAVRIN_EXPORT("_Tavrin_UndoInit");

/* _Tavrin_Sim: simulates *minutes minutes from sim_time on. A request past the -t total time is
 * reported and lowered to end one minute before it; the lowered value is written back.
 * lot_line: empty (or null), or one manual lot definition, copied and started in the call's
 * first minute. Sends "Simulation started", a status line and an idle tick at every percent of
 * the total time, a lot text for each delivered lot, and the elapsed time at the end. Returns
 * the minutes completed (a stop condition of _Tavrin_SetStop ends the call early; the minute in
 * which it fired does not count), 0 when nothing could be simulated, -1 without a successful
 * Init, or once a simulation error has been reported (the minutes still run; later calls
 * answer -1 too). */
int tavrin_sim(int32_t *minutes, const char *lot_line) TAVRIN_EXPORT("_Tavrin_Sim");

/* Output */

/* _Tavrin_GetFinalOutput: writes the end-of-run files under the output base name (default
 * "tavrin"): ".out" lot lines and summary, ".scp" count, ".exo", ".prod", ".use", and with the
 * options that ask for them ".opo", ".wip" and ".buf". Call it once, after the last _Tavrin_Sim;
 * a second call appends the lot lines and the summary to ".out" again. Sends "Data saved to"
 * with the base name. Returns 0, or -1 when any of the files could not be opened or not be
 * written completely: the others are still written, and each failure is reported as a problem
 * naming the file and the system's reason. */
int tavrin_get_final_output(void) TAVRIN_EXPORT("_Tavrin_GetFinalOutput");

/* _Tavrin_GetOutput: hands out the lots delivered during the last _Tavrin_Sim, one per call:
 * *index 0 to count - 1. Sends the line of delivered lot *index as a lot text (valid until the
 * next call of this export or _Tavrin_UndoInit), then " n Lot(s) delivered", n = *index + 1.
 * Returns the count of delivered lots; 0, with "No lots delivered", when there are none or
 * *index is out of range. */
int tavrin_get_output(int32_t *index) TAVRIN_EXPORT("_Tavrin_GetOutput");

/* _Tavrin_PrintLotStat: writes the status of every lot started in the run (those that left
 * marked ready or scrap) to "BASE_MINUTE.lstat" in the output directory (BASE the output base
 * name, MINUTE sim_time), replacing a file of that name. Hosts read these files back to start
 * copies of the lots, so their layout is fixed. Returns 0, or -1 when the file failed (reported
 * as a warning naming it). */
int tavrin_print_lot_stat(void) TAVRIN_EXPORT("_Tavrin_PrintLotStat");

/* _Tavrin_PrintProductStat: as _Tavrin_PrintLotStat, for the lots of product *product only, in
 * "BASE_MINUTE.pstat". Returns 0, or -1 when the file failed, or when no lot of that product has
 * been started (warned; the file then holds its headings and that notice). */
int tavrin_print_product_stat(int32_t *product) TAVRIN_EXPORT("_Tavrin_PrintProductStat");

/* _Tavrin_PrintFabStat: writes the WIP and, per tool set, its machines, machines in use and
 * down, buffer length and setups to "BASE_MINUTE.fstat". Returns 0, or -1 when the file failed
 * (reported as a warning naming it). */
int tavrin_print_fab_stat(void) TAVRIN_EXPORT("_Tavrin_PrintFabStat");

/* Monitor queries. The measurement period runs from -use to the -t total time; the current
 * interval from the start of the last _Tavrin_Sim call to sim_time. A bad tool set or machine
 * number is reported as an error ("... are available from no. 0 to N") and answers -1. Usage
 * figures are whole percentages, truncated; an empty period or interval reads 0. */

/* _Tavrin_GetWip: the lots in the fab now, stored lots and lots about to be recorded as leaving
 * included. */
int tavrin_get_wip(void) TAVRIN_EXPORT("_Tavrin_GetWip");

/* _Tavrin_GetOutLotCount: the lots delivered in the measurement period. */
int tavrin_get_out_lot_count(void) TAVRIN_EXPORT("_Tavrin_GetOutLotCount");

/* _Tavrin_GetOutWafCount: the wafers of those lots. */
int tavrin_get_out_waf_count(void) TAVRIN_EXPORT("_Tavrin_GetOutWafCount");

/* _Tavrin_GetLastUse: the usage of the last machine of tool set *toolset over the whole
 * measurement period (busy minutes so far against the full period), so it grows as the run
 * goes on. In remote mode a bad number is also written to "console.log". */
int tavrin_get_last_use(int32_t *toolset) TAVRIN_EXPORT("_Tavrin_GetLastUse");

/* _Tavrin_GetRecentBufAve: the mean usage of the machines of tool set *toolset over the current
 * interval. */
int tavrin_get_recent_buf_ave(int32_t *toolset) TAVRIN_EXPORT("_Tavrin_GetRecentBufAve");

/* _Tavrin_GetRecentBufInd: the usage of machine *machine of tool set *toolset over the current
 * interval. */
int tavrin_get_recent_buf_ind(int32_t *toolset, int32_t *machine)
    TAVRIN_EXPORT("_Tavrin_GetRecentBufInd");

/* Lot commands. A lot that is unknown to the engine is warned about ("Lot no. N not
 * available!") and answers -1; every other refusal is reported too and changes nothing. Priority
 * changes, storing and retrieving are written to "console.log" (unless -no_out) and announced as
 * status texts. A lot that is being processed or transported cannot be changed at once: the
 * command is deferred, and the engine carries it out when the lot next moves. */

/* _Tavrin_FindLot: where lot *lot is: the tool set of its current step (while travelling, the
 * tool set it travels to), 9990 stored, 9998 ready (delivered), 9999 scrapped; -1 when
 * unknown. */
int tavrin_find_lot(int32_t *lot) TAVRIN_EXPORT("_Tavrin_FindLot");

/* _Tavrin_ChangePrio: gives lot *lot priority class *prio (0, 1 or 2). A waiting lot moves to
 * that class's list at once (at its end, or where the tool set's rule orders it); otherwise the
 * change is deferred. Returns 0 done or deferred; -1 when the lot has left the fab, is stored,
 * or the class is not 0 to 2. */
int tavrin_change_prio(int32_t *lot, int32_t *prio) TAVRIN_EXPORT("_Tavrin_ChangePrio");

/* _Tavrin_StoreLot: takes lot *lot into the central storage when its current activity ends
 * (always deferred; it stays in the WIP). Returns 0; -1 when the lot has left the fab or is
 * stored already. */
int tavrin_store_lot(int32_t *lot) TAVRIN_EXPORT("_Tavrin_StoreLot");

/* _Tavrin_RetrieveLot: brings stored lot *lot back; it re-enters the flow at its current step
 * in the next minutes. Returns 0; -1 when the lot has left the fab or is not stored. */
int tavrin_retrieve_lot(int32_t *lot) TAVRIN_EXPORT("_Tavrin_RetrieveLot");

/* _Tavrin_LoadRunSheet: loads the run sheet of process *process ("P.proc" in the input
 * directory) unless it is loaded already, announcing it on standard output and to the
 * dispatch plug-in. Returns 0 loaded or already loaded, -1 when it cannot be loaded. */
int tavrin_load_run_sheet(int32_t *process) TAVRIN_EXPORT("_Tavrin_LoadRunSheet");

/* _Tavrin_LoadLot: starts a new lot in the buffer of the tool set of run sheet step *step
 * (a negative step is made positive, also in the caller's variable). *flow_tenths is the flow
 * factor times 10. With *keep_start non-zero the lot keeps its age: start minute
 * *start_time - *time_offset (1 for a start time of 0); with 0 it starts at minute 0 and is
 * not recorded as delivered when it leaves. A priority class outside 0 to 2 is logged and taken
 * as 0. Returns the new lot number; -1 when the run sheet cannot be loaded (lot text "Loading
 * process failed. Lot is skipped!") or the step names no tool set (the lot then keeps its
 * number and counts in the WIP). A failed load still uses up a lot number. */
int tavrin_load_lot(int32_t *process, int32_t *product, int32_t *attribute, int32_t *wafers,
                    int32_t *prio, int32_t *step, int32_t *start_time, int32_t *time_offset,
                    int32_t *flow_tenths, unsigned char *keep_start)
    TAVRIN_EXPORT("_Tavrin_LoadLot");

/* Fab commands and queries. A bad tool set or machine number, or a value out of range, is
 * reported as an error and answers -1 with nothing changed. Announcements are status texts. */

/* _Tavrin_ChangeWip: sets the WIP cap of lot release to *wip from the next release check on;
 * logged and announced. Returns 0; -1 when *wip is 0 or less. */
int tavrin_change_wip(int32_t *wip) TAVRIN_EXPORT("_Tavrin_ChangeWip");

/* _Tavrin_SetMaintenance: takes machine *machine of tool set *toolset out of service for
 * *minutes minutes at its next maintenance check while idle. A new request replaces one still
 * waiting; 0 or less requests nothing. Silent. Returns 0; -1 for a bad tool set or machine. */
int tavrin_set_maintenance(int32_t *toolset, int32_t *machine, int32_t *minutes)
    TAVRIN_EXPORT("_Tavrin_SetMaintenance");

/* _Tavrin_SetStop: clears the stop condition, then sets a new one that ends a _Tavrin_Sim call
 * after the minute in which it is met. *mode 1: lot *a reaches step *b (once; 0 set, -1 when the
 * lot has left the fab or reached the step already; a lot not started yet is warned about but
 * still watched). 2: any lot of process *a reaches step *b. 3: the buffer of tool set *a grows
 * to *b + 1 (b > 0) or falls to -*b - 1 (b < 0) from one check to the next; b = 0 sets nothing.
 * Modes 2 and 3 answer -1 even when set, as does any other mode, which only clears. Set
 * conditions are announced. */
int tavrin_set_stop(int32_t *mode, int32_t *a, int32_t *b) TAVRIN_EXPORT("_Tavrin_SetStop");

/* _Tavrin_MachineCount: gives tool set *toolset *count machines (1 to 50) and draws their next
 * failure and repair times afresh, which advances the tool set's random streams. Meant for
 * right after Init: lots on machines above a lowered count stay there. The current count
 * changes nothing. Returns 0; -1 for a bad tool set or count. */
int tavrin_machine_count(int32_t *toolset, int32_t *count) TAVRIN_EXPORT("_Tavrin_MachineCount");

/* _Tavrin_GetBufferSize: the lots waiting in the buffer of tool set *toolset (all three
 * priority classes); -1 for a bad tool set. */
int tavrin_get_buffer_size(int32_t *toolset) TAVRIN_EXPORT("_Tavrin_GetBufferSize");

/* _Tavrin_GetToolsetCount: the number of tool sets of the model, numbered from 0. */
int tavrin_get_toolset_count(void) TAVRIN_EXPORT("_Tavrin_GetToolsetCount");

/* _Tavrin_GetCost: the cost events counted from -use on (only with -cost and operators
 * modelled): for *lot 0 those of the whole fab, otherwise those charged to that lot. Returns the
 * count; -1, after the warning "Lot no. N not available!", for a lot the engine does not know. */
int tavrin_get_cost(int32_t *lot) TAVRIN_EXPORT("_Tavrin_GetCost");

/* The current simulated minute: 0 after loading and after Init, advanced by _Tavrin_Sim.
 * Read it between calls or from the window procedure; never write it. */
TAVRIN_API extern int32_t sim_time;

/* Function pointer types for hosts that resolve the exports at run time. */
typedef int (*TavrinInitFn)(TavrinHostWindow **, const char *, const char *, const char *,
                            int32_t *);
typedef int (*TavrinVoidFn)(void);
typedef int (*TavrinSimFn)(int32_t *, const char *);
typedef int (*TavrinIntFn)(int32_t *);
typedef int (*TavrinIntIntFn)(int32_t *, int32_t *);
typedef int (*TavrinIntIntIntFn)(int32_t *, int32_t *, int32_t *);
typedef int (*TavrinLoadLotFn)(int32_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *,
                               int32_t *, int32_t *, int32_t *, unsigned char *);

#ifdef __cplusplus
}
#endif

#endif /* TAVRIN_TAVRIN_H */
