#pragma once
#include <QDialog>

// The list of the show's keys and mouse buttons: a fixed two-column table.
// Only its close box closes it; Escape and Enter do nothing.
class frmHelp : public QDialog {
    Q_OBJECT
public:
    explicit frmHelp(QWidget *parent = nullptr);

    // Creates the help screen, shows it modally and destroys it when closed.
    static void showModal(QWidget *parent);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
};
