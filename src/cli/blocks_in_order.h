// SPDX-License-Identifier: GPL-3.0-or-later
// Numbered blocks of work turned into text on several threads at once and
// handed on strictly in block order on the calling thread: a listing is
// formatted in parallel but written as one ordered stream.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace salvora::cli {

// Calls make(worker, block, text) once for every block 0..count-1, on up to
// `threads` threads (worker 0 is the calling thread, which makes blocks too
// while it waits), with `text` empty; then put(block, text) on the calling
// thread, in block order, as soon as each block and those before it are
// made. At most `ahead` blocks are made and not yet put, so memory stays
// bounded however far the makers could run ahead of a slow reader of the
// output. A block's text buffer is reused for later blocks, so its room is
// allocated only once. An exception from `make` or `put` stops the work
// and is thrown here once every thread has ended.
template <typename Make, typename Put>
void MakeBlocksInOrder(size_t count, unsigned threads, size_t ahead, Make&& make, Put&& put) {
    if (count == 0) return;
    threads = static_cast<unsigned>(std::clamp<size_t>(threads, 1, count));
    ahead = std::max<size_t>(ahead, threads);
    struct Slot {
        std::string text;
        bool made = false;
    };
    std::vector<Slot> slots(ahead);
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;     // the next block to make
    size_t written = 0;  // blocks put so far
    bool quit = false;
    std::exception_ptr failure;

    auto stop = [&](std::exception_ptr e) {
        if (!failure) failure = e;
        quit = true;
        changed.notify_all();
    };
    // Makes block `b` (claimed under the lock) with the lock released: its
    // slot is this thread's alone until it is marked made.
    auto makeOne = [&](unsigned worker, size_t b, std::unique_lock<std::mutex>& lock) {
        Slot& slot = slots[b % ahead];
        lock.unlock();
        std::exception_ptr error;
        slot.text.clear();
        try {
            make(worker, b, slot.text);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error) return stop(error);
        slot.made = true;
        changed.notify_all();
    };
    // Room for block `next`: its slot was put (blocks written..next-1 are in flight).
    auto room = [&] { return next < count && next < written + ahead; };

    std::vector<std::thread> pool;
    auto work = [&](unsigned worker) {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return quit || next >= count || room(); });
            if (quit || next >= count) return;
            makeOne(worker, next++, lock);
        }
    };
    for (unsigned w = 1; w < threads; ++w) {
        try {
            pool.emplace_back(work, w);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the ones running do the work
        }
    }

    {
        std::unique_lock<std::mutex> lock(mutex);
        while (written < count && !quit) {
            Slot& slot = slots[written % ahead];
            if (slot.made) {
                lock.unlock();
                try {
                    put(written, static_cast<const std::string&>(slot.text));
                } catch (...) {
                    lock.lock();
                    stop(std::current_exception());
                    break;
                }
                lock.lock();
                slot.made = false;
                ++written;
                changed.notify_all();
            } else if (room()) {
                makeOne(0, next++, lock);
            } else {
                changed.wait(lock);
            }
        }
        quit = true;
        changed.notify_all();
    }
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace salvora::cli
