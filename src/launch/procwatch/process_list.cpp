/*
 * Resets entries front to back before clearing, since the vector itself promises no destruction
 * order.
 */
#include "launch/procwatch/process_list.h"

void ClearProcessList(ProcessList& list) {
    for (auto& entry : list) entry.reset();
    list.clear();
}
