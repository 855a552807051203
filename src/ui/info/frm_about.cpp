// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/info/frm_about.h"

#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "ui/design.h"
#include "ui/info/bring_to_front.h"
#include "ui/info/info_texts.h"

namespace salvora::ui {
namespace {

namespace txt = text::info;

// Design units that Px turns into pixels; setFixedSize later holds the dialog at exactly this
// client size.
constexpr int kClientWidth = 4560 - 60, kClientHeight = 2880;
constexpr int kButtonTop = 2520, kButtonWidth = 1035, kButtonHeight = 315;

// A group box without a title, placed at design coordinates that are turned into pixels.
QGroupBox* Frame(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* frame = new QGroupBox(parent);  // a frame without caption
    frame->setObjectName(QString::fromLatin1(name));
    frame->setGeometry(Px(x), Px(y), Px(w), Px(h));
    return frame;
}

// Plain text so no caption is read as markup; adjustSize runs after setFont so that the label is
// sized to its text in the font it will show.
QLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->move(Px(x), Px(y));
    label->adjustSize();
    return label;
}

}  // namespace

// Each arg fills the lowest remaining placeholder, so parts 1, 4 and 2 give "1.4.2" after the
// prefix.
QString VersionText() {
    return T(txt::kAboutVersionPrefix) +
           QStringLiteral("%1.%2.%3").arg(SALVORA_VERSION_MAJOR).arg(SALVORA_VERSION_MINOR).arg(SALVORA_VERSION_PATCH);
}

frm_About::frm_About(const QIcon& programIcon, QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frm_About"));
    setWindowTitle(T(txt::kAboutCaption));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(Px(kClientWidth), Px(kClientHeight));

    // The negative top pushes this group box's upper border out of the client area.
    QGroupBox* frame1 = Frame(this, "Frame1", 60, -60, 4455, 1095);
    auto* image1 = new QLabel(frame1);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setGeometry(Px(180), Px(300), Px(480), Px(480));
    image1->setPixmap(programIcon.pixmap(32, 32));
    QFont nameFont(QStringLiteral("Tahoma"));
    nameFont.setPointSizeF(26.25);
    Label(frame1, "lblName", T(txt::kAboutName), 720, 240, nameFont);

    QFont small = font();
    small.setPointSizeF(8.25);
    QGroupBox* fraMain = Frame(this, "fraMain", 60, 960, 4455, 1515);
    Label(fraMain, "Label1", T(txt::kAboutName), 1440, 300, small);
    m_lblVer = Label(fraMain, "lblVer", VersionText(), 3300, 300, small);
    m_lblCR = Label(fraMain, "lblCR", T(txt::kAboutLegal), 840, 660, small);
    Label(fraMain, "lblEmail", T(txt::kAboutContact), 960, 1020, small);
    Label(fraMain, "lblDate", T(txt::kAboutDate), 3240, 1080, small);

    m_cmdOK = new QPushButton(T(txt::kAboutOK), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->resize(Px(kButtonWidth), Px(kButtonHeight));
    // Runs after resize and after setFixedSize, so both widths are final and the button is centred
    // horizontally.
    m_cmdOK->move((width() - m_cmdOK->width()) / 2, Px(kButtonTop));
    m_cmdOK->setDefault(true);
    connect(m_cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    // Last, because centring reads the dialog's width, which setFixedSize has already fixed.
    CentreOver(this, owner);
}

}  // namespace salvora::ui
