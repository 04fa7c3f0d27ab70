#pragma once
#include <QDialog>
#include <QLabel>
#include <QUrl>

// A label that is a link: blue, underlined, a pointing hand over it, and a
// click opens its address.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString &text, const QUrl &address, QWidget *parent = nullptr);
    QUrl address() const { return m_address; }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QUrl m_address;
};

// The about box: logo, title, version, release date, the maker and the
// authors (both links), where the settings file is, and how often the
// program has been started.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);
    static void showModal(QWidget *parent);

    QLabel *Picture1 = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblDate = nullptr;
    QLabel *Label1 = nullptr;
    LinkLabel *lblQuorvin = nullptr;
    QLabel *Label2 = nullptr;
    LinkLabel *lblAuthor = nullptr;
    QLabel *lblRun = nullptr;
    QLabel *lblSettingsCaption = nullptr;
    QLabel *lblSettingsFile = nullptr;  // the path over as many lines as it needs; whole in its tool tip

    static constexpr int kMajor = 1;
    static constexpr int kMinor = 0;
    static constexpr int kRevision = 35;
    static const QUrl kMailAddress;
    static const QUrl kWebAddress;

    // The run-count text for a count.
    static QString runText(int runCount);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void Form_Load();
    void showSettingsPath();
    static void alignLink(QLabel *lead, LinkLabel *link, int columnRight);
};
