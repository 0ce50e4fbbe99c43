// Reader, workers and writer joined by bounded queues. The writer puts the packs back in input
// order and the workers' counts are merged in the workers' order, so that outputs and counters
// are the same from run to run and whatever the number of threads.
#pragma once

#include <tbb/concurrent_queue.h>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "orvan/readscrub/duplicate.hpp"
#include "orvan/readscrub/read.hpp"

namespace orvan::readscrub::detail {

constexpr std::uint64_t kEnd = std::numeric_limits<std::uint64_t>::max();

// Lets workers take turns in pack order (used for the duplicate marks when duplicates are dropped).
class Sequencer {
 public:
  void wait_for(std::uint64_t n) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return turn_ == n; });
  }
  void advance() {
    {
      std::lock_guard<std::mutex> lock(m_);
      ++turn_;
    }
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t turn_ = 0;
};

// Marks a pack's hashes in the shared duplicate; with `ordered`, packs take turns so that the
// first copy of a sequence in input order is the one kept.
inline void mark_duplicates(Duplicate* dup, Sequencer& seq, bool ordered, std::uint64_t pack_number,
                            const std::vector<std::uint64_t>& bits, std::vector<char>& flags) {
  flags.assign(bits.size(), 0);
  if (!dup) return;
  if (ordered) seq.wait_for(pack_number);
  dup->check_bits(bits.data(), bits.size(), flags.data());
  if (ordered) seq.advance();
}

// Reads records into a pack of `capacity` until it is full, the input ends (`read_one(i)`
// reads record i of the pack and returns false at the end) or `limit` records have been
// taken in all (0: no limit); returns the records read. An input error ends the program.
template <class ReadOne>
std::size_t fill_pack(std::size_t capacity, std::int64_t limit, std::uint64_t& taken, ReadOne&& read_one) {
  std::size_t count = 0;
  while (count < capacity) {
    if (limit > 0 && taken >= static_cast<std::uint64_t>(limit)) break;
    bool got = false;
    try {
      got = read_one(count);
    } catch (const InputError& e) {
      e.exit();
    }
    if (!got) break;
    ++count;
    ++taken;
  }
  return count;
}

// The records `read_one()` gives until the input ends (the pre-count of split outputs).
template <class ReadOne>
std::uint64_t count_to_end(ReadOne&& read_one) {
  std::uint64_t n = 0;
  try {
    while (read_one()) ++n;
  } catch (const InputError& e) {
    e.exit();
  }
  return n;
}

// Runs `workers` worker threads and one reader thread; the calling thread writes.
//   read(Pack&) -> bool         reader thread: fills a pack, false when nothing was read
//   work(State&, Pack&, n, Out&) worker threads, each with a state of its own (make_state())
//   write(Out&)                  calling thread, packs in input order; may throw
// The pack and output queues hold 2 x workers packs, the statistics queue one state per worker.
// Returns the worker states in the workers' order; rethrows the first write failure once every
// thread has ended (the rest of the input is still read and processed).
template <class Pack, class Out, class State, class Read, class MakeState, class Work, class Write>
std::vector<std::unique_ptr<State>> run_pipeline(int workers, Read&& read, MakeState&& make_state, Work&& work,
                                                 Write&& write) {
  using Item = std::pair<std::uint64_t, Pack*>;
  using Done = std::pair<std::uint64_t, Out*>;
  const auto w = static_cast<std::size_t>(std::max(workers, 1));
  tbb::concurrent_bounded_queue<Item> packs;
  tbb::concurrent_bounded_queue<Done> outputs;
  tbb::concurrent_bounded_queue<std::pair<std::size_t, State*>> finished;
  tbb::concurrent_queue<Pack*> spare;
  // Outputs are recycled too: fresh text buffers per pack cost page faults on every pack.
  tbb::concurrent_queue<Out*> spare_out;
  packs.set_capacity(static_cast<std::ptrdiff_t>(2 * w));
  outputs.set_capacity(static_cast<std::ptrdiff_t>(2 * w));
  finished.set_capacity(static_cast<std::ptrdiff_t>(w));

  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < w; ++i) {
    threads.emplace_back([&, i] {
      std::unique_ptr<State> st = make_state();
      for (;;) {
        Item item;
        packs.pop(item);
        if (item.first == kEnd) break;
        Out* recycled = nullptr;
        std::unique_ptr<Out> out(spare_out.try_pop(recycled) ? recycled : new Out());
        out->clear();
        work(*st, *item.second, item.first, *out);
        spare.push(item.second);
        outputs.push({item.first, out.release()});
      }
      // Its counts first: the writer takes them once every worker has said it is done.
      finished.push({i, st.release()});
      outputs.push({kEnd, nullptr});
    });
  }
  threads.emplace_back([&] {
    std::uint64_t number = 0;
    for (;;) {
      Pack* p = nullptr;
      if (!spare.try_pop(p)) p = new Pack();
      if (!read(*p)) {
        delete p;
        break;
      }
      packs.push({number++, p});
    }
    for (std::size_t i = 0; i < w; ++i) packs.push({kEnd, nullptr});
  });

  std::exception_ptr failure;
  std::map<std::uint64_t, Out*> waiting;
  std::uint64_t expected = 0;
  std::size_t ended = 0;
  while (ended < w) {
    Done d;
    outputs.pop(d);
    if (d.first == kEnd) {
      ++ended;
      continue;
    }
    waiting.emplace(d.first, d.second);
    for (auto it = waiting.find(expected); it != waiting.end(); it = waiting.find(expected)) {
      if (!failure) {
        try {
          write(*it->second);
        } catch (...) {
          failure = std::current_exception();
        }
      }
      spare_out.push(it->second);
      waiting.erase(it);
      ++expected;
    }
  }
  for (auto& t : threads) t.join();
  std::vector<std::unique_ptr<State>> states(w);
  std::pair<std::size_t, State*> st;
  while (finished.try_pop(st)) states[st.first].reset(st.second);
  Pack* p = nullptr;
  while (spare.try_pop(p)) delete p;
  Out* o = nullptr;
  while (spare_out.try_pop(o)) delete o;
  if (failure) std::rethrow_exception(failure);
  return states;
}

// The same steps with one state on the calling thread when `threaded` is false (the
// output is cleared before each pack), else run_pipeline with `workers` workers.
template <class Pack, class Out, class State, class Read, class MakeState, class Work, class Write>
std::vector<std::unique_ptr<State>> run_packs(bool threaded, int workers, Read&& read, MakeState&& make_state,
                                              Work&& work, Write&& write) {
  if (threaded) return run_pipeline<Pack, Out, State>(workers, read, make_state, work, write);
  std::vector<std::unique_ptr<State>> states;
  states.push_back(make_state());
  Pack pack;
  Out out;
  std::uint64_t number = 0;
  while (read(pack)) {
    out.clear();
    work(*states[0], pack, number++, out);
    write(out);
  }
  return states;
}

}  // namespace orvan::readscrub::detail
