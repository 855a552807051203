// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tasks/preview_task.h"

#include <QBuffer>
#include <QImageReader>
#include <QThread>

#include "core/recovery/extract.h"
#include "core/recovery/sink.h"

namespace salvora::ui {

PreviewResult LoadPreview(const std::string& source, const DeletedFileInfo& file, const std::atomic<bool>* stop) {
    PreviewResult result;
    // Files without data, and files larger than the limit, are not read.
    if (file.Size == 0 || file.Size > kPreviewLimitBytes) return result;
    MemorySink sink(kPreviewLimitBytes);
    ExtractOptions options;
    options.stop = stop;
    if (!ExtractFile(source, file, sink, options).ok) return result;
    const std::vector<std::byte>& data = sink.Data();
    // Wraps the bytes without a copy; `bytes` does not outlive `sink`.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                                     static_cast<qsizetype>(data.size()));
    result.type = IsImageFile(bytes);
    if (result.type == ImageNone) return result;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, ImageReaderFormat(static_cast<ImageType>(result.type)));
    // A damaged header may claim a vast picture: Qt's reader refuses to
    // allocate beyond its limit (256 MiB) and gives a null image.
    result.image = reader.read();
    return result;
}

PreviewTask::PreviewTask(QObject* parent) : QObject(parent) {}

PreviewTask::~PreviewTask() {
    m_waiting.reset();
    if (!m_thread) return;
    m_stop.store(true);
    m_thread->wait();
    delete m_thread;
}

void PreviewTask::Request(std::string source, const DeletedFileInfo& file, QString title) {
    m_waiting = Job{std::move(source), file, std::move(title)};
    if (m_thread) m_stop.store(true);  // the one running ends; this one follows
    else StartNext();
}

void PreviewTask::StartNext() {
    if (!m_waiting) return;
    const Job job = std::move(*m_waiting);
    m_waiting.reset();
    m_stop.store(false);
    m_thread = QThread::create([this, job] { Run(job); });
    m_thread->setObjectName(QStringLiteral("preview"));
    connect(m_thread, &QThread::finished, this, [this] {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
        StartNext();
    });
    m_thread->start();
}

void PreviewTask::Run(const Job& job) {
    PreviewResult r = LoadPreview(job.source, job.file, &m_stop);
    // A cancelled request is replaced by a newer one: its result is not shown.
    if (!m_stop.load()) emit Loaded(job.title, r.type, r.image);
}

}  // namespace salvora::ui
