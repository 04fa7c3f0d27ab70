#pragma once
#include <functional>
#include <QPixmap>
#include <QWidget>

// The title picture that stands alone in the middle of the screen while the
// program starts: no title bar, a one-pixel border, 335 x 239 pixels inside
// it. The 340 x 243 artwork is drawn unscaled from the top-left corner, so
// its right and bottom edges are cut off.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 335;
    static constexpr int kClientHeight = 239;
    static constexpr int kBorder = 1;

    frmSplash();

    // Shows the splash centred, paints it at once, keeps it up for `ms`
    // milliseconds while window events flow, and after that for as long as
    // `keepUp` says, then closes it.
    static void showFor(int ms, const std::function<bool()> &keepUp = {});

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPixmap m_picture;
};
