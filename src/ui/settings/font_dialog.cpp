// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/font_dialog.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QListView>

#include <algorithm>

namespace salvora::ui {
namespace {

constexpr int kSampleHeight = 72;  // pixels

bool InRange(int points) { return points >= kMinFontPoints && points <= kMaxFontPoints; }

// Qt's dialog fills its size list anew whenever the face or style changes;
// sizes outside the range are hidden each time.
void HideSizesOutOfRange(QListView* sizes) {
    const QAbstractItemModel* model = sizes->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        bool number = false;
        const int points = model->index(r, 0).data().toString().toInt(&number);
        sizes->setRowHidden(r, number && !InRange(points));
    }
}

// The size list is the one whose entries are all numbers.
bool IsSizeList(const QListView* list) {
    const QAbstractItemModel* model = list->model();
    if (!model || model->rowCount() == 0) return false;
    for (int r = 0; r < model->rowCount(); ++r) {
        bool number = false;
        model->index(r, 0).data().toString().toInt(&number);
        if (!number) return false;
    }
    return true;
}

}  // namespace

void LimitFontDialog(QFontDialog& dialog) {
    // Qt's own dialog, not the desktop's, so that its size entry can be limited.
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
        // The editable size entry; face and style entries are read-only.
        if (!edit->isReadOnly() && qobject_cast<const QIntValidator*>(edit->validator()))
            edit->setValidator(new QIntValidator(kMinFontPoints, kMaxFontPoints, edit));
    }
    for (QListView* list : dialog.findChildren<QListView*>()) {
        if (!IsSizeList(list)) continue;
        HideSizesOutOfRange(list);
        QObject::connect(list->model(), &QAbstractItemModel::modelReset, list, [list] { HideSizesOutOfRange(list); });
    }
    // Underline and strike-out are not list settings.
    // The sample box keeps the room the two would have shared with it.
    for (QGroupBox* box : dialog.findChildren<QGroupBox*>()) {
        if (!box->findChildren<QCheckBox*>().isEmpty()) box->hide();
        else box->setMinimumHeight(kSampleHeight);
    }
}

std::optional<QFont> ShowFontDialog(QWidget* owner, const QFont& current) {
    QFontDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("dlgFont"));
    LimitFontDialog(dialog);
    // The face the list shows: a configured face this system lacks (a
    // Windows face) is drawn with the first stand-in that exists.
    QFont start(current);
    const QFontInfo shown(current);
    start.setFamilies({shown.family()});
    // The dialog finds the start style by its name; without one it asks for
    // Qt's name for the weight, which the Chinese translation turns into
    // "粗体 (Bold)", found in no face's list of styles: the dialog would fall
    // back to the face's first style and OK would change the font. The face's
    // own name for its style ("Bold") is in that list.
    start.setStyleName(shown.styleName());
    dialog.setCurrentFont(start);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    QFont chosen = dialog.currentFont();
    // A size typed past the list could still be out of range.
    if (chosen.pointSizeF() > 0)
        chosen.setPointSizeF(std::clamp(chosen.pointSizeF(), double(kMinFontPoints), double(kMaxFontPoints)));
    chosen.setUnderline(false);
    chosen.setStrikeOut(false);
    return chosen;
}

}  // namespace salvora::ui
