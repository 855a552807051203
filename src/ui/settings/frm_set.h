// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Set: the options window, the option flags as check boxes.
#pragma once

#include <QDialog>

#include "core/settings/settings.h"

class QCheckBox;
class QPushButton;

namespace salvora::ui {

// Modal over its owner. The boxes start as the flags are; OK (Enter)
// accepts, Cancel (Esc) rejects, and the caller applies the flags only on
// accept.
class frm_Set : public QDialog {
    Q_OBJECT
public:
    frm_Set(const Settings& settings, QWidget* owner);

    // The flags as the boxes now say.
    bool RecoverFileTime() const;
    bool FullSelect() const;
    bool IncludeSnapshots() const;
    bool FlatLvwHead() const;
    bool KeepFolders() const;
    bool ShowStreams() const;

private:
    QCheckBox *m_chkRecoverFileTime = nullptr, *m_chkFullSelect = nullptr, *m_chkFlatLvwHead = nullptr;
    QCheckBox* m_chkKeepFolders = nullptr;
    QCheckBox* m_chkShowStreams = nullptr;
    QCheckBox* m_chkIncludeSnapshots = nullptr;
    QPushButton *m_cmdOK = nullptr, *m_cmdCancel = nullptr;
};

}  // namespace salvora::ui
