// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recovery/async_writer.h"

namespace salvora {

AsyncWriter::AsyncWriter(ExtractSink& sink) : m_sink(sink), m_thread([this] { Loop(); }) {}

AsyncWriter::~AsyncWriter() {
    {
        std::unique_lock lock(m_mu);
        // Waits for the piece in flight before setting m_quit, so every piece already handed is
        // written before the thread ends.
        m_cv.wait(lock, [this] { return !m_busy; });
        m_quit = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

void AsyncWriter::Loop() {
    std::unique_lock lock(m_mu);
    while (true) {
        m_cv.wait(lock, [this] { return m_busy || m_quit; });
        if (!m_busy) return;  // quit with nothing in flight
        const ByteSpan data = m_data;
        const uint64_t zeros = m_zeros;
        // The lock is released during the writes so that Written and Drain can take it. Zeros
        // follow only if the data was written, and done counts only the parts the sink took.
        lock.unlock();
        Result<void> r;
        uint64_t done = 0;
        if (!data.empty()) {
            r = m_sink.Write(data);
            if (r) done += data.size();
        }
        if (r && zeros) {
            r = m_sink.WriteZeros(zeros);
            if (r) done += zeros;
        }
        lock.lock();
        m_written += done;
        // m_status keeps the first error, and a later one does not replace it. Once it is set,
        // Hand returns it without handing anything more.
        if (!r && m_status) m_status = r;
        m_busy = false;
        m_cv.notify_all();
    }
}

Result<void> AsyncWriter::WaitIdle(std::unique_lock<std::mutex>& lock) {
    m_cv.wait(lock, [this] { return !m_busy; });
    return m_status;
}

Result<void> AsyncWriter::Hand(ByteSpan data, uint64_t zeros) {
    std::unique_lock lock(m_mu);
    if (auto r = WaitIdle(lock); !r) return r;
    m_data = data;
    m_zeros = zeros;
    m_busy = true;
    lock.unlock();
    // Notifies after unlocking, so the writer thread wakes to a free mutex.
    m_cv.notify_all();
    return {};
}

Result<void> AsyncWriter::Drain() {
    std::unique_lock lock(m_mu);
    return WaitIdle(lock);
}

uint64_t AsyncWriter::Written() {
    std::unique_lock lock(m_mu);
    return m_written;
}

}  // namespace salvora
