/*
 * Turns SIGINT into a flag that polling loops test, the handler doing nothing but set it.
 */
#include "host/interrupt.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t Interrupt_Seen = 0;

extern "C" void On_Interrupt(int /*signal*/) { Interrupt_Seen = 1; }

}  // namespace

void Catch_Interrupt() { std::signal(SIGINT, On_Interrupt); }

bool Interrupted() { return Interrupt_Seen != 0; }
