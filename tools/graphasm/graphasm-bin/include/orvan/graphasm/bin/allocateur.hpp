// The allocator regime of the assembler.
#pragma once

namespace orvan::graphasm::bin::allocateur {

// Returns freed memory to the system, on the calling thread and on every pool worker.
void collecter();

}  // namespace orvan::graphasm::bin::allocateur
