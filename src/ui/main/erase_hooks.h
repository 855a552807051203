// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the result list, its header and the status bar from repainting again
// and again while a batch of rows goes in or the list is cleared: their
// updates are held while the guard flags are set and released in one paint.
#pragma once

#include <QPointer>
#include <QWidget>

namespace salvora::ui {

class EraseHooks {
public:
    // Takes the three windows; until then the flags only record state.
    void HookWindows(QWidget* list, QWidget* header, QWidget* statusBar);
    // Gives every window its updates back.
    void UnhookWindows();

    bool SuppressErase() const { return m_suppressErase; }
    bool ClearingList() const { return m_clearingList; }
    // Rows are being added or searched: list, header and status bar wait.
    void SetSuppressErase(bool on);
    // The list is being emptied: the header waits.
    void SetClearingList(bool on);

private:
    void Apply();

    QPointer<QWidget> m_list, m_header, m_status;
    bool m_suppressErase = false;
    bool m_clearingList = false;
};

}  // namespace salvora::ui
