// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview/frm_image.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QStatusBar>

#include "ui/design.h"
#include "ui/preview/image_kind.h"
#include "ui/preview/preview_texts.h"
#include "ui/preview/window_font.h"

namespace salvora::ui {
namespace {

// Designed in twips; 15 make a pixel.
constexpr int kWidthPx = 5700 / 15, kHeightPx = 3825 / 15;
// The smallest height picMain keeps when the status bar fills the window.
constexpr int kMinBoxPx = 1;

// Me_X, Me_Y, Me_W, Me_H: place and size when last closed, for the rest of
// the run; never written to the settings.
QRect g_lastPlace;

}  // namespace

// IMG_Main: draws the picture stretched to its own size.
class frm_Image::ImageView : public QWidget {
public:
    using QWidget::QWidget;
    // The picture to draw; while it is null, paintEvent returns at once and nothing is painted.
    QImage image;

protected:
    void paintEvent(QPaintEvent*) override {
        if (image.isNull()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is stretched to the widget's own rectangle, and the widget's geometry comes
        // from FitImage, so the proportions hold; smooth transform keeps a scaled-down picture
        // from looking jagged.
        p.drawImage(rect(), image);
    }
};

frm_Image::frm_Image(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frm_Image"));
    // Closing deletes the window, so whoever holds a pointer to it must drop that pointer when
    // Closed is emitted.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(T(text::kPreviewCaption));

    m_picMain = new QWidget(this);
    m_picMain->setObjectName(QStringLiteral("picMain"));
    m_picMain->setAutoFillBackground(true);
    m_image = new ImageView(m_picMain);
    m_image->setObjectName(QStringLiteral("IMG_Main"));
    m_lblText = new QLabel(T(text::kUnsupported), m_picMain);
    m_lblText->setObjectName(QStringLiteral("lblText"));
    // The label is sized to its text now, because CentreText reads its width and height to place
    // it.
    m_lblText->adjustSize();
    m_lblText->hide();

    m_sbMain = new QStatusBar(this);
    m_sbMain->setObjectName(QStringLiteral("sbMain"));
    m_sbMain->setSizeGripEnabled(true);
    m_panel = new QLabel(m_sbMain);
    m_panel->setObjectName(QStringLiteral("sbMainPanel1"));
    m_panel->setTextFormat(Qt::PlainText);
    m_sbMain->addWidget(m_panel, 1);
    // InitSet runs last, because it sets the status bar's font and that bar must already exist.
    InitSet();
}

frm_Image::~frm_Image() = default;

void frm_Image::InitSet() {
    resize(kWidthPx, kHeightPx);
    // g_lastPlace stays invalid until the first close, so the first window of a run keeps the
    // designed size; later windows reopen where the last one closed.
    if (g_lastPlace.isValid()) setGeometry(g_lastPlace);
    m_sbMain->setFont(WindowFont(9));
}

void frm_Image::closeEvent(QCloseEvent* event) {
    // The place is saved before the base handler runs, and Closed is emitted only after it has
    // run.
    g_lastPlace = geometry();
    QWidget::closeEvent(event);
    emit Closed();
}

void frm_Image::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A minimized window's size says nothing about the room the picture has, so the layout is left
    // as it was.
    if (isMinimized()) return;
    const int bar = m_sbMain->sizeHint().height();
    m_sbMain->setGeometry(0, height() - bar, width(), bar);
    // For example, a window 20 pixels high with a 22-pixel bar gives picMain a height of 1 rather
    // than a negative height.
    m_picMain->setGeometry(0, 0, width(), height() > bar ? height() - bar : kMinBoxPx);
    ResChangeImageSize();
    CentreText();
}

void frm_Image::CentreText() {
    // For example, a 380 x 233 box and a 100 x 20 label put the label at (140, 106).
    m_lblText->move((m_picMain->width() - m_lblText->width()) / 2, (m_picMain->height() - m_lblText->height()) / 2);
}

void frm_Image::ShowLoading() {
    setWindowTitle(T(text::kPreviewLoading));
    m_lblText->hide();
}

void frm_Image::PreviewImage(const QImage& image, int type, const QString& strTitle) {
    // The flag is cleared first, so a rejected picture leaves ResChangeImageSize doing nothing.
    m_imageLoaded = false;
    // An unknown type code gives an empty name, so it is treated like a picture that failed to
    // decode.
    if (image.isNull() || image.height() == 0 || ImageTypeName(type).isEmpty()) {
        ShowUnsupported(strTitle);
        return;
    }
    m_lblText->hide();
    m_picture = image.size();
    m_image->image = image;
    // For example, an 800 x 600 picture in a 380 x 233 box is narrowed to 380 wide, which makes it
    // 285 high; that is taller than the box, so it becomes 310 x 233, placed at (35, 0).
    m_image->setGeometry(FitImage(m_picture, m_picMain->size()));
    m_image->show();
    m_image->update();
    setWindowTitle(T(text::kPreviewCaptionBefore) + strTitle);
    m_panel->setText(T(text::kImageSize) + QString::number(image.width()) + T(text::kImageBy) +
                     QString::number(image.height()) + T(text::kImageFormat) + ImageTypeName(type));
    // The flag is set only once the view, caption and panel are all filled in.
    m_imageLoaded = true;
}

void frm_Image::ShowUnsupported(const QString& strTitle) {
    // The previous picture is let go, so a hidden view does not keep it in memory.
    m_image->image = QImage();
    m_image->hide();
    setWindowTitle(T(text::kPreviewCaptionBefore) + strTitle);
    CentreText();
    m_lblText->show();
    m_panel->clear();
}

void frm_Image::ResChangeImageSize() {
    if (!m_imageLoaded) return;
    m_image->setGeometry(FitImage(m_picture, m_picMain->size()));
}

QRect frm_Image::ImageRect() const {
    // While no picture is shown or loaded, the result is an empty rectangle rather than the hidden
    // view's old geometry.
    return m_image->isVisible() || m_imageLoaded ? m_image->geometry() : QRect();
}

}  // namespace salvora::ui
