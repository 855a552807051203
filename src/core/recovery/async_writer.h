// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/recovery/sink.h"

namespace salvora {

// Writes to a sink on a thread of its own, one piece at a time, so that the
// next piece is read from the volume while the last one is written: the
// two disks (or the two copies through the page cache) work at once.
// One piece in flight: Hand waits until the previous one is done, so a
// caller alternating between two buffers never overwrites one in use.
class AsyncWriter {
public:
    explicit AsyncWriter(ExtractSink& sink);
    ~AsyncWriter();
    AsyncWriter(const AsyncWriter&) = delete;
    AsyncWriter& operator=(const AsyncWriter&) = delete;

    // Queues `data` (left untouched by the caller until the next Hand or
    // Drain returns), then `zeros` zero bytes. Returns the first write
    // error so far; after one, nothing more is written.
    Result<void> Hand(ByteSpan data, uint64_t zeros = 0);
    // Waits for the piece in flight; returns the first write error.
    Result<void> Drain();
    // Bytes the sink has taken without error.
    uint64_t Written();

private:
    void Loop();
    Result<void> WaitIdle(std::unique_lock<std::mutex>& lock);

    ExtractSink& m_sink;
    std::mutex m_mu;
    std::condition_variable m_cv;
    bool m_busy = false;
    bool m_quit = false;
    ByteSpan m_data;
    uint64_t m_zeros = 0;
    uint64_t m_written = 0;
    Result<void> m_status;
    std::thread m_thread;  // last: starts once the members above exist
};

}  // namespace salvora
