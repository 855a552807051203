// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Attr: the properties window. Eleven read-only facts about one deleted
// file of the main list; it follows the clicked row while open.
#pragma once

#include <QStringList>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace salvora::ui {

class ResultModel;

class frm_Attr : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxes = 12;

    explicit frm_Attr(QWidget* owner);

    // Fills the boxes from row `row` of `model` (a row of the model, not of a
    // sorted view); `otherNames` are the file's other names (paths), if any.
    void ListAttr(const ResultModel& model, int row, const std::vector<std::string>& otherNames = {});
    QString BoxText(int index) const;
    // The shown row's record is damaged: a line under the boxes says so.
    bool ShowsDamaged() const;
    // The lines under the boxes now shown, top to bottom.
    QStringList NoteLines() const;
    // The lines on the file's state, owners and content check.
    QString StateText() const;

signals:
    // The user closed the window; it is deleted next.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::array<QLabel*, kBoxes> m_lblMain{};
    std::array<QLineEdit*, kBoxes> m_txtAttr{};
    QLabel* m_lblDamaged = nullptr;
    QLabel* m_lblNameSource = nullptr;
    QLabel* m_lblOtherNames = nullptr;
    QPlainTextEdit* m_txtState = nullptr;
};

}  // namespace salvora::ui
