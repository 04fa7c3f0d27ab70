/*
 * Shows one already-decoded picture filling its widget on black, and reports mouse releases as
 * classic button numbers through onMouseUp.
 */
#include "show/ImageView.h"

#include <QMouseEvent>
#include <QPainter>

ImageView::ImageView(QWidget *parent) : QWidget(parent)
{
    // Every paint covers the whole widget with black or with the picture, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void ImageView::setPicture(const QImage &image)
{
    m_image = image;
    update();
}

void ImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_image.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    const QSizeF logical = m_image.deviceIndependentSize();
    // When the picture's pixel size divided by its device pixel ratio equals the widget size, it
    // is copied without scaling; otherwise it is smoothly stretched to the widget.
    if (logical.toSize() == size()) {
        p.drawImage(QPointF(0, 0), m_image);
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(rect()), m_image);
    }
}

void ImageView::mousePressEvent(QMouseEvent *e)
{
    // Accepting the press keeps it from reaching the parent window.
    e->accept();
}

void ImageView::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    if (onMouseUp)
        onMouseUp(buttonNumber(e->button()));
}

int buttonNumber(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 8;
    }
}
