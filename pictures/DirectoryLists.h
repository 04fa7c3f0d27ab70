#pragma once
#include <QComboBox>
#include <QListWidget>
#include <QString>

// The folder chooser's three lists. Each is synchronous: setting a path
// reads the disk at once, so the count is right on the next line. They
// see the disk through the same lister as the picture search.

// The mounted file systems that hold files, each named by its mount point
// (with its label, if it has one, in brackets).
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget *parent = nullptr);

    // The selected drive's text.
    QString drive() const;
    // Selects the drive that holds `text` (a drive's text or any path on
    // it): the mount point that is the longest leading part of it.
    void setDrive(const QString &text);
    // The mount point of the selected drive.
    QString rootPath() const;

    // Mount points and their texts, for the lists above.
    struct Volume {
        QString root;
        QString text;
    };
    static QList<Volume> volumes();
    // Where volumes() looks (tests put in a list of their own).
    static QList<Volume> (*volumeSource)();

    // Reads the mounted file systems again, keeping the selected drive
    // when it is still there.
    void refresh();

signals:
    void driveChanged();
};

// The current folder's ancestors (from the root down to it) and its
// subfolders. Double-click or Enter on an entry opens that folder.
class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget *parent = nullptr);

    QString path() const { return m_path; }
    // False (and nothing changes) when the folder does not exist.
    bool setPath(const QString &folder);
    int listCount() const { return m_subfolders.size(); }
    QString list(int i) const;

signals:
    void pathChanged();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void openItem(QListWidgetItem *item);
    QString m_path;
    QStringList m_subfolders;
};

// The picture files (*.jpg;*.jpeg;*.bmp;*.gif) of a folder, by name.
class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &folder);
    void refresh();
    int listCount() const { return m_names.size(); }
    QString list(int i) const { return m_names.value(i); }

private:
    QString m_path;
    QStringList m_names;
};

// A path in the form the lists use: absolute and clean, the root "/" with
// its separator, every other folder without a trailing one.
QString normalFolder(const QString &path);
