// The allocator regime of the assembler.
#pragma once

#include <chrono>
#include <functional>

namespace orvan::graphasm::bin::allocateur {

// Returns freed memory to the system, on the calling thread and on every pool worker.
// The allocator keeps a block freed by another thread than its own on its owner's page until
// the owner collects it, so a stage whose lists were filled by the workers and dropped by one
// thread leaves those pages resident until each worker collects.
void collecter();
// The same after `rendre` has given back each thread's own scratch, in one round over the threads:
// every thread runs `rendre`, then collects its own pages.
void collecter(const std::function<void()>& rendre);

// Runs f as many times as the pool has threads (the caller's included), each time on a thread of
// its own as far as the threads join within `attente`: each task holds its thread until all have
// started. A worker busy elsewhere for longer is not waited for; another thread then runs f twice.
void sur_chaque_fil(const std::function<void()>& f,
                    std::chrono::milliseconds attente = std::chrono::milliseconds(50));

}  // namespace orvan::graphasm::bin::allocateur
