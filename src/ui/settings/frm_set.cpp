// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/frm_set.h"

#include <QCheckBox>
#include <QPushButton>

#include "ui/design.h"
#include "ui/info/bring_to_front.h"
#include "ui/settings/set_texts.h"

namespace salvora::ui {
namespace {

namespace txt = text::set;

// Inside the design's 3435 x 1530 outer size.
// Each option added below the design's three takes 300 twips more.
constexpr int kAddedOptions = 3;
// All sizes are in twips: the client area is 3375 x 2430 and the buttons' top is 2040, each 900
// below the design's three-option layout.
constexpr int kClientWidth = 3375, kClientHeight = 1530 + 300 * kAddedOptions;
constexpr int kButtonTop = 1140 + 300 * kAddedOptions;

}  // namespace

frm_Set::frm_Set(const Settings& settings, QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frm_Set"));
    setWindowTitle(T(txt::kCaption));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // The dialog cannot be resized, so the fixed twip layout below always fits it.
    setFixedSize(Px(kClientWidth), Px(kClientHeight));

    // Each entry gives the member that receives the box, its object name, its caption, its top in
    // twips and its starting state; the tops are 300 apart, so the sixth box, at 1620, ends at
    // 1875, above the buttons at 2040.
    const struct {
        QCheckBox** box;
        const char* name;
        const char* caption;
        int top;
        bool on;
    } boxes[] = {
        {&m_chkRecoverFileTime, "chkRecoverFileTime", txt::kChkRecoverFileTime, 120, settings.RecoverFileTime},
        {&m_chkFullSelect, "chkFullSelect", txt::kChkFullSelect, 420, settings.FullSelect},
        {&m_chkFlatLvwHead, "chkFlatLvwHead", txt::kChkFlatLvwHead, 720, settings.FlatLvwHead},
        {&m_chkKeepFolders, "chkKeepFolders", txt::kChkKeepFolders, 1020, settings.KeepFolders},
        {&m_chkShowStreams, "chkShowStreams", txt::kChkShowStreams, 1320, settings.ShowStreams},
        {&m_chkIncludeSnapshots, "chkIncludeSnapshots", txt::kChkIncludeSnapshots, 1620, settings.IncludeSnapshots},
    };
    // The boxes are made in table order, which also becomes their tab order.
    for (const auto& b : boxes) {
        auto* box = new QCheckBox(T(b.caption), this);
        box->setObjectName(QString::fromLatin1(b.name));
        box->setGeometry(Px(180), Px(b.top), Px(2895), Px(255));
        box->setChecked(b.on);
        *b.box = box;
    }

    m_cmdOK = new QPushButton(T(txt::kCmdOK), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setGeometry(Px(1260), Px(kButtonTop), Px(1035), Px(315));
    // As the default button, OK is pressed by Enter from anywhere in the dialog.
    m_cmdOK->setDefault(true);
    m_cmdCancel = new QPushButton(T(txt::kCmdCancel), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdCancel->setGeometry(Px(2340), Px(kButtonTop), Px(1035), Px(315));
    // With auto-default off, Cancel does not take over Enter when it has focus.
    m_cmdCancel->setAutoDefault(false);
    connect(m_cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);  // Esc too

    // The dialog is centred only after its fixed size is set, so the size used for centring is the
    // final one.
    CentreOver(this, owner);
}

// The getters read the boxes as they are now, not the Settings passed in, which the dialog never
// changes; they are meaningful after exec while the dialog still exists.
bool frm_Set::RecoverFileTime() const { return m_chkRecoverFileTime->isChecked(); }
bool frm_Set::FullSelect() const { return m_chkFullSelect->isChecked(); }
bool frm_Set::FlatLvwHead() const { return m_chkFlatLvwHead->isChecked(); }
bool frm_Set::KeepFolders() const { return m_chkKeepFolders->isChecked(); }
bool frm_Set::ShowStreams() const { return m_chkShowStreams->isChecked(); }
bool frm_Set::IncludeSnapshots() const { return m_chkIncludeSnapshots->isChecked(); }

}  // namespace salvora::ui
