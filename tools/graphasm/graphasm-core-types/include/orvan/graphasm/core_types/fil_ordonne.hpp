// One thread of its own that runs the tasks handed to it one after another, in the order they
// were handed over, while the caller goes on. A structure that only these tasks change is
// allocated and freed on that one thread, so the allocator reuses its memory at once.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace orvan::graphasm::core_types {

class FilOrdonne {
 public:
  FilOrdonne();
  // Runs what is still waiting, then ends the thread.
  ~FilOrdonne();
  FilOrdonne(const FilOrdonne&) = delete;
  FilOrdonne& operator=(const FilOrdonne&) = delete;

  // The thread starts with the first task. Past `maximum` waiting tasks the caller waits for the
  // thread to take them, so the list stays short.
  void confier(std::function<void()> tache, std::size_t maximum = 64);
  // Returns once every task handed over has run.
  void attendre();

 private:
  struct Etat;
  std::unique_ptr<Etat> etat_;
};

}  // namespace orvan::graphasm::core_types
