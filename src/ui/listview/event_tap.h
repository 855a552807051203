// SPDX-License-Identifier: GPL-3.0-or-later
// Lets a window watch another object's events without taking them over:
// the callback sees each event, which then goes on to its receiver.
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

namespace salvora::ui {

class EventTap : public QObject {
public:
    // Lives as long as the watched object.
    EventTap(QObject* watched, std::function<void(QEvent*)> onEvent)
        : QObject(watched), m_onEvent(std::move(onEvent)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        m_onEvent(event);
        return false;
    }

private:
    std::function<void(QEvent*)> m_onEvent;
};

}  // namespace salvora::ui
