// SPDX-License-Identifier: GPL-3.0-or-later
// The filter bar ("筛选", Ctrl+L): a strip above the list with a name or
// path pattern, a type group, a size range, a modification-date range and a
// state. Every change gives the list a new filter at once (typing after a
// short pause). Closing the bar drops its filter: a list narrowed by a bar
// no one sees would look incomplete.
#pragma once

#include <QFrame>

#include "core/filter/file_filter.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimer;

namespace salvora::ui {

class FilterBar : public QFrame {
    Q_OBJECT
public:
    explicit FilterBar(QWidget* parent);

    void Open();
    void Close();
    // The filter the fields now give (without a folder: the tree gives that).
    FileFilter CurrentFilter() const;

    // How the name field's text becomes name and path patterns: a text with
    // "/" or "\" matches the folder by what is before the last separator and
    // the name by what follows; a part without "*" or "?" is found anywhere
    // in the name, or as the start of the folder's path.
    static void ParsePattern(const QString& text, FileFilter& into);

signals:
    void FilterChanged();
    void Closed();

private:
    void Changed();
    bool SizeField(QLineEdit* box, std::optional<uint64_t>& into) const;

    QLineEdit* m_txtName = nullptr;
    QComboBox* m_cboType = nullptr;
    QLineEdit *m_txtMinSize = nullptr, *m_txtMaxSize = nullptr;
    QCheckBox* m_chkDate = nullptr;
    QDateEdit *m_dtpSince = nullptr, *m_dtpUntil = nullptr;
    QComboBox* m_cboState = nullptr;
    QPushButton* m_cmdClose = nullptr;
    QTimer* m_typing = nullptr;
};

}  // namespace salvora::ui
