// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/info/frm_help.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/design.h"
#include "ui/info/bring_to_front.h"
#include "ui/info/info_texts.h"

namespace salvora::ui {
namespace {

namespace txt = text::info;

constexpr int kTextWidth = 5955, kTextHeight = 2895;
constexpr int kButtonTop = 2940, kButtonWidth = 1275, kButtonHeight = 315;
constexpr int kClientHeight = 3315;  // the button and a margin below it
// The help text's lines are cut for a 9-point face of 12-pixel CJK characters.
constexpr int kTextPixels = 12, kMinTextPixels = 9;

// The help text carries its own line breaks, so the face is made small
// enough for the longest line to fit: the stand-in CJK faces of a Linux
// desktop run wider than the face the lines were cut for.
void FitLines(QPlainTextEdit* edit) {
    const QStringList lines = edit->toPlainText().split(u'\n');
    const int room = edit->width() - 2 * edit->frameWidth() -
                     2 * static_cast<int>(edit->document()->documentMargin()) - 2;
    QFont f = edit->font();
    for (int pixels = kTextPixels; pixels >= kMinTextPixels; --pixels) {
        f.setPixelSize(pixels);
        const QFontMetrics m(f);
        int widest = 0;
        for (const QString& line : lines) widest = std::max(widest, m.horizontalAdvance(line));
        if (widest <= room) break;
    }
    edit->setFont(f);
}

}  // namespace

frm_Help::frm_Help(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frm_Help"));
    setWindowTitle(T(txt::kHelpCaption));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFixedSize(Px(kTextWidth), Px(kClientHeight));

    m_txtHelp = new QPlainTextEdit(this);
    m_txtHelp->setObjectName(QStringLiteral("txtHelp"));
    m_txtHelp->setGeometry(0, 0, Px(kTextWidth), Px(kTextHeight));
    // The widget keeps lines by paragraphs; CR LF is what HelpText gives back.
    m_txtHelp->setPlainText(T(txt::kHelpText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_txtHelp->setReadOnly(true);
    // Text to read and select with the mouse, never a blinking text cursor.
    m_txtHelp->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_txtHelp->viewport()->setCursor(Qt::ArrowCursor);
    m_txtHelp->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette p = m_txtHelp->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    m_txtHelp->setPalette(p);
    FitLines(m_txtHelp);

    m_cmdOk = new QPushButton(T(txt::kHelpClose), this);
    m_cmdOk->setObjectName(QStringLiteral("cmdOk"));
    m_cmdOk->resize(Px(kButtonWidth), Px(kButtonHeight));
    m_cmdOk->move((width() - m_cmdOk->width()) / 2, Px(kButtonTop));
    m_cmdOk->setDefault(true);
    connect(m_cmdOk, &QPushButton::clicked, this, &QDialog::accept);

    CentreOver(this, owner);
}

QString frm_Help::HelpText() const {
    return m_txtHelp->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

}  // namespace salvora::ui
