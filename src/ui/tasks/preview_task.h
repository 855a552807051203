// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a deleted picture into memory and decodes it on a worker thread, so a
// slow or failing disk never holds up the window. Nothing is written to any
// disk: a temporary file would most likely land on the very volume the user
// is recovering from. One request runs at a time; a newer one cancels the
// one running and replaces any still waiting.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "core/scan/deleted_file.h"
#include "ui/preview/image_kind.h"

class QThread;

namespace salvora::ui {

class PreviewTask : public QObject {
    Q_OBJECT
public:
    explicit PreviewTask(QObject* parent = nullptr);
    ~PreviewTask() override;

    // `source` in the file system's encoding; `title` comes back with the result.
    void Request(std::string source, const DeletedFileInfo& file, QString title);

signals:
    // The picture, or a null image with type ImageNone (or the type its
    // bytes claimed) when there is nothing to show.
    void Loaded(const QString& title, int type, const QImage& image);

private:
    struct Job {
        std::string source;
        DeletedFileInfo file;
        QString title;
    };
    void StartNext();
    void Run(const Job& job);

    QThread* m_thread = nullptr;
    std::optional<Job> m_waiting;
    std::atomic<bool> m_stop{false};
};

// Reads and decodes one file; the worker's job, callable on its own.
struct PreviewResult {
    int type = ImageNone;
    QImage image;
};
PreviewResult LoadPreview(const std::string& source, const DeletedFileInfo& file,
                          const std::atomic<bool>* stop = nullptr);

}  // namespace salvora::ui
