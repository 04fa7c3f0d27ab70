#pragma once
#include <QImage>
#include <QWidget>
#include <functional>

// The picture on the screen: paints its picture stretched to its own size on
// black. The show hands it pictures already decoded at the size it will
// have, so a paint is a plain copy.
class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget *parent = nullptr);
    void setPicture(const QImage &image);
    const QImage &picture() const { return m_image; }

    // Called with the button number (1 left, 2 right, 4 middle ...) when a
    // mouse button is released over the picture.
    std::function<void(int button)> onMouseUp;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QImage m_image;
};

// The classic button number of a Qt mouse button.
int buttonNumber(Qt::MouseButton b);
