// SPDX-License-Identifier: GPL-3.0-or-later
// frm_Image: the preview window. Shows one deleted picture scaled down to fit,
// or "不支持的格式"; the main window feeds it and it follows the clicked row.
#pragma once

#include <QImage>
#include <QWidget>

class QLabel;
class QStatusBar;

namespace salvora::ui {

class frm_Image : public QWidget {
    Q_OBJECT
public:
    explicit frm_Image(QWidget* owner);
    ~frm_Image() override;

    // Loading: the caption says so while the worker reads the file.
    void ShowLoading();
    // A decoded picture, or the unsupported state when `image` is null.
    void PreviewImage(const QImage& image, int type, const QString& strTitle);
    void ResChangeImageSize();

    bool ImageLoaded() const { return m_imageLoaded; }
    // Where the picture is drawn, in picMain's coordinates.
    QRect ImageRect() const;

signals:
    // The user closed the window; it is deleted next.
    void Closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class ImageView;
    void InitSet();
    void ShowUnsupported(const QString& strTitle);
    void CentreText();

    QStatusBar* m_sbMain = nullptr;
    QLabel* m_panel = nullptr;
    QWidget* m_picMain = nullptr;
    ImageView* m_image = nullptr;  // IMG_Main
    QLabel* m_lblText = nullptr;
    QSize m_picture;               // natural size in pixels
    bool m_imageLoaded = false;
};

}  // namespace salvora::ui
