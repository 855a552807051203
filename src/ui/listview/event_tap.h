// SPDX-License-Identifier: GPL-3.0-or-later
// Lets a window watch another object's events: the callback sees each event
// first and returns true to keep it from its receiver.
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

namespace salvora::ui {

class EventTap : public QObject {
public:
    // Lives as long as the watched object.
    EventTap(QObject* watched, std::function<bool(QEvent*)> onEvent)
        : QObject(watched), m_onEvent(std::move(onEvent)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        return m_onEvent(event);
    }

private:
    std::function<bool(QEvent*)> m_onEvent;
};

}  // namespace salvora::ui
