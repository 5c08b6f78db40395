/* Tavrin engine: the flat C interface of libtavrin.so.
 *
 * Every export takes its arguments by address and returns a signed 32-bit int:
 * a value, 0 for done, or -1 for refused or failed. Hosts either link against
 * libtavrin.so and call the functions below, or load it with dlopen and look the
 * exports up by their exact names (TAVRIN_SYMBOL_* below). */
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

/* Window messages the engine sends to its host, synchronously, wparam always 0. */
#define TAVRIN_MSG_STATUS 3024u /* lparam: status or problem text */
#define TAVRIN_MSG_LOT 3025u    /* lparam: lot text */
#define TAVRIN_MSG_IDLE 3026u   /* lparam: 0, idle tick after each status line */

/* Message box styles and answers (only used when the host is not in remote mode). */
#define TAVRIN_MB_OK 0
#define TAVRIN_MB_OKCANCEL 1
#define TAVRIN_MB_ICONERROR 0x10
#define TAVRIN_MB_ICONWARNING 0x30
#define TAVRIN_IDOK 1
#define TAVRIN_IDCANCEL 2

typedef intptr_t (*TavrinWindowProc)(void *context, unsigned message, uintptr_t wparam,
                                     intptr_t lparam);
typedef int (*TavrinMessageBoxProc)(void *context, const char *title, const char *text,
                                    int style);

/* The host's window: a window handle is a TavrinHostWindow pointer. A null handle or a
 * null proc makes every message a no-op; a null message_box writes boxes to stderr. */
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
int tavrin_init(TavrinHostWindow **window, const char *command_line, const char *in_dir,
                const char *out_dir, int32_t *remote) TAVRIN_EXPORT("_Tavrin_Init"); /* build the fab model; 0 ready, -1 failed; once per load of the library */
int tavrin_undo_init(void) TAVRIN_EXPORT("_Tavrin_UndoInit"); /* close log, trace files, plug-in; returns 0 */
int tavrin_sim(int32_t *minutes, const char *lot_line) TAVRIN_EXPORT("_Tavrin_Sim"); /* simulate minutes (may lower them); minutes done or -1 */

/* Output */
int tavrin_get_final_output(void) TAVRIN_EXPORT("_Tavrin_GetFinalOutput"); /* write the end-of-run files */
int tavrin_get_output(int32_t *index) TAVRIN_EXPORT("_Tavrin_GetOutput"); /* hand out delivered lot line index; count or 0 */
int tavrin_print_lot_stat(void) TAVRIN_EXPORT("_Tavrin_PrintLotStat"); /* lot status snapshot file */
int tavrin_print_product_stat(int32_t *product) TAVRIN_EXPORT("_Tavrin_PrintProductStat"); /* one product's lot snapshot */
int tavrin_print_fab_stat(void) TAVRIN_EXPORT("_Tavrin_PrintFabStat"); /* tool set snapshot file */

/* Monitor queries */
int tavrin_get_wip(void) TAVRIN_EXPORT("_Tavrin_GetWip"); /* lots in the fab */
int tavrin_get_out_lot_count(void) TAVRIN_EXPORT("_Tavrin_GetOutLotCount"); /* lots finished */
int tavrin_get_out_waf_count(void) TAVRIN_EXPORT("_Tavrin_GetOutWafCount"); /* wafers finished */
int tavrin_get_last_use(int32_t *toolset) TAVRIN_EXPORT("_Tavrin_GetLastUse"); /* usage % of the last machine of a tool set */
int tavrin_get_recent_buf_ave(int32_t *toolset) TAVRIN_EXPORT("_Tavrin_GetRecentBufAve"); /* mean usage % over the interval */
int tavrin_get_recent_buf_ind(int32_t *toolset, int32_t *machine) TAVRIN_EXPORT("_Tavrin_GetRecentBufInd"); /* one machine's usage % over the interval */

/* Lot commands */
int tavrin_find_lot(int32_t *lot) TAVRIN_EXPORT("_Tavrin_FindLot"); /* location code of a lot, or -1 */
int tavrin_change_prio(int32_t *lot, int32_t *prio) TAVRIN_EXPORT("_Tavrin_ChangePrio"); /* give a lot another priority class */
int tavrin_store_lot(int32_t *lot) TAVRIN_EXPORT("_Tavrin_StoreLot"); /* move a lot to central storage */
int tavrin_retrieve_lot(int32_t *lot) TAVRIN_EXPORT("_Tavrin_RetrieveLot"); /* bring a stored lot back */
int tavrin_load_run_sheet(int32_t *process) TAVRIN_EXPORT("_Tavrin_LoadRunSheet"); /* load a process's run sheet */
int tavrin_load_lot(int32_t *process, int32_t *product, int32_t *attribute, int32_t *wafers,
                    int32_t *prio, int32_t *step, int32_t *start_time, int32_t *time_offset,
                    int32_t *flow_tenths, unsigned char *keep_start) TAVRIN_EXPORT("_Tavrin_LoadLot"); /* put a lot into a buffer; lot number or -1 */

/* Fab commands and queries */
int tavrin_change_wip(int32_t *wip) TAVRIN_EXPORT("_Tavrin_ChangeWip"); /* new WIP cap */
int tavrin_set_maintenance(int32_t *toolset, int32_t *machine, int32_t *minutes) TAVRIN_EXPORT("_Tavrin_SetMaintenance"); /* manual downtime */
int tavrin_set_stop(int32_t *mode, int32_t *a, int32_t *b) TAVRIN_EXPORT("_Tavrin_SetStop"); /* stop condition of the next Sim calls */
int tavrin_machine_count(int32_t *toolset, int32_t *count) TAVRIN_EXPORT("_Tavrin_MachineCount"); /* change a tool set's machine count */
int tavrin_get_buffer_size(int32_t *toolset) TAVRIN_EXPORT("_Tavrin_GetBufferSize"); /* lots waiting at a tool set, or -1 */
int tavrin_get_toolset_count(void) TAVRIN_EXPORT("_Tavrin_GetToolsetCount"); /* number of tool sets */
int tavrin_get_cost(int32_t *lot) TAVRIN_EXPORT("_Tavrin_GetCost"); /* cost events of a lot (0: the fab), or -1 */

/* The current simulated minute; 0 after initialisation. */
TAVRIN_API extern int32_t sim_time;

/* Function pointer types for hosts that resolve the exports at run time. */
typedef int (*TavrinInitFn)(TavrinHostWindow **, const char *, const char *, const char *, int32_t *);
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
