// The result pickup: hands a filed result back once, as UTF-16, and forgets it.
#pragma once

#include <cstddef>

#include "common/keyed_table.h"
#include "platform.h"

// Writes the answer's length in code units through length_out and returns the
// answer, never null. The answer lives in storage the library keeps per
// calling thread, valid until that thread's next pickup. A null length_out
// answers the empty text and takes nothing.
const char16_t* Pick_Up(Record_Table& table, Lock& table_lock, int* length_out,
                        const char16_t* key);

// Frees every thread's answer storage; called at unload.
void Release_Answers();

// Test seam: the bytes of answer storage the calling thread holds now.
std::size_t Answer_Storage_Bytes();
