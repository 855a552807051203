// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/erase_hooks.h"

namespace salvora::ui {
namespace {

// Re-enabling updates schedules one repaint of the whole widget, which is the
// single paint a batch should cost.
void Hold(QWidget* w, bool hold) {
    if (w && w->updatesEnabled() == hold) w->setUpdatesEnabled(!hold);
}

}  // namespace

void EraseHooks::HookWindows(QWidget* list, QWidget* header, QWidget* statusBar) {
    m_list = list;
    m_header = header;
    m_status = statusBar;
    Apply();
}

void EraseHooks::UnhookWindows() {
    Hold(m_list, false);
    Hold(m_header, false);
    Hold(m_status, false);
    m_list = m_header = m_status = nullptr;
}

void EraseHooks::SetSuppressErase(bool on) {
    m_suppressErase = on;
    Apply();
}

void EraseHooks::SetClearingList(bool on) {
    m_clearingList = on;
    Apply();
}

void EraseHooks::Apply() {
    Hold(m_list, m_suppressErase);
    Hold(m_header, m_suppressErase || m_clearingList);
    Hold(m_status, m_suppressErase);
}

}  // namespace salvora::ui
