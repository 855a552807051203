// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's content check: started when a whole walk is over, it
// runs in the background with its progress in the status bar, the list
// stays usable, and Stop (F2) ends it. Verdicts go into the list's table.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace salvora::ui {

class ContentTask;
class ProgressDisplay;
class ResultModel;

class ContentCheck : public QObject {
    Q_OBJECT
public:
    ContentCheck(ResultModel& model, ProgressDisplay& progress, QObject* parent);
    ~ContentCheck() override;

    // Checks the model's files whose extension has a signature, except those
    // overwritten, in the order of `firstLcn` (by InfoTable index).
    // `doneText`: panel 1's text again once the pass is over.
    void Start(const QString& source, std::vector<uint64_t> firstLcn, const QString& doneText);
    // Ends the pass after the file in hand; what was found so far stays.
    void Stop();
    // Drops the pass without applying anything (the list is about to go).
    void Abandon();
    bool Running() const { return m_task != nullptr; }

signals:
    void Ended(bool stopped);

private:
    void Apply();
    void OnFinished(bool stopped);

    ResultModel& m_model;
    ProgressDisplay& m_progress;
    std::unique_ptr<ContentTask> m_task;
    QString m_doneText;
};

}  // namespace salvora::ui
