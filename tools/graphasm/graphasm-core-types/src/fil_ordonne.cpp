/*
 * Runs tasks one after another, in the order they were queued, on a single thread started at the
 * first task. One mutex guards the list and both flags; `travail` wakes the thread, and `fait`
 * wakes callers waiting for room or for the end. Destruction lets the queued tasks finish before
 * joining.
 */
#include "orvan/graphasm/core_types/fil_ordonne.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace orvan::graphasm::core_types {

struct FilOrdonne::Etat {
  std::mutex verrou;
  std::condition_variable travail, fait;
  std::deque<std::function<void()>> taches;
  bool occupe = false;  // a task taken from the list is running
  bool fin = false;
  std::thread fil;

  void boucle() {
    std::unique_lock<std::mutex> v(verrou);
    for (;;) {
      travail.wait(v, [this] { return fin || !taches.empty(); });
      if (taches.empty()) return;  // asked to end, nothing left
      std::function<void()> t = std::move(taches.front());
      taches.pop_front();
      occupe = true;
      fait.notify_all();  // room in the list
      // The lock is dropped while the task runs, so callers can queue more meanwhile. A task must
      // not throw: the exception would leave the thread's function and end the program.
      v.unlock();
      t();
      t = nullptr;  // what the task holds goes on this thread too
      v.lock();
      occupe = false;
      fait.notify_all();
    }
  }
};

FilOrdonne::FilOrdonne() : etat_(std::make_unique<Etat>()) {}

FilOrdonne::~FilOrdonne() {
  Etat& e = *etat_;
  {
    const std::lock_guard<std::mutex> v(e.verrou);
    e.fin = true;
  }
  e.travail.notify_all();
  if (e.fil.joinable()) e.fil.join();
}

// `maximum` must be at least 1, as no list is shorter than 0.
void FilOrdonne::confier(std::function<void()> tache, std::size_t maximum) {
  Etat& e = *etat_;
  std::unique_lock<std::mutex> v(e.verrou);
  if (!e.fil.joinable()) e.fil = std::thread([&e] { e.boucle(); });
  e.fait.wait(v, [&] { return e.taches.size() < maximum; });
  e.taches.push_back(std::move(tache));
  v.unlock();
  e.travail.notify_one();
}

void FilOrdonne::attendre() {
  Etat& e = *etat_;
  std::unique_lock<std::mutex> v(e.verrou);
  // An empty list is not enough: the last task leaves it before it runs.
  e.fait.wait(v, [&] { return e.taches.empty() && !e.occupe; });
}

}  // namespace orvan::graphasm::core_types
