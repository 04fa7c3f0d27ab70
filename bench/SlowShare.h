#pragma once

// Large picture trees, a slow share to put them on, and `find` as the floor
// that a walk of them is measured against.
//
//   slowshare::PictureTree tree = slowshare::makePictureTree(dir + "/tree", 100000, 2000);
//   {
//       slowshare::SlowShare share(tree.root, dir + "/share", 1000, true);  // 1 ms a call
//       if (share.isMounted())
//           walk(share.mountPoint());  // the tree as the share serves it
//   }                                   // unmounted here
//   slowshare::removePictureTree(tree);

#include <QProcess>
#include <QString>

namespace slowshare {

// A photo library as cameras and photo managers lay it out: year, month and
// day folders, the pictures in the day folders beside a few files that are no
// pictures (Thumbs.db, desktop.ini, a sidecar). The files are hard links to a
// handful of tiny valid pictures, so a million of them cost little disk and
// little time to make.
struct PictureTree {
    QString root;
    QString originals;  // the linked files, beside the tree and not in it
    long pictures = 0;  // .jpg, .JPG, .bmp and .gif
    long otherFiles = 0;
    int dayFolders = 0;  // the folders that hold the files
    int folders = 0;     // all folders under the root, years and months included
    QString error;       // empty when the tree was made whole
};

// More links to one inode than ext4 allows (65,000) make linking fail.
constexpr int kLinksPerOriginal = 50000;

// Makes `pictures` pictures spread evenly over `dayFolders` day folders under
// `root`, which must not exist yet. On failure, what was made stays (remove it
// with removePictureTree) and `error` says what failed.
PictureTree makePictureTree(const QString &root, long pictures, int dayFolders,
                            int linksPerOriginal = kLinksPerOriginal);

// Removes the tree and its originals.
bool removePictureTree(const PictureTree &tree);

// The lumivane_slowfs program, built beside the running program.
QString slowfsProgram();

// Why a slow share cannot be mounted on this machine, or an empty string.
QString fuseUnavailable(const QString &program = slowfsProgram());

// `source` served at `mountPoint` by lumivane_slowfs while the object lives:
// every call of the file system waits `delayUs` microseconds, listings carry
// the entry types or not, and no name is cached by the kernel. The mount
// point is made when missing (and removed again). The destructor unmounts.
class SlowShare {
public:
    SlowShare(const QString &source, const QString &mountPoint, long delayUs, bool entryTypes,
              const QString &program = slowfsProgram());
    ~SlowShare();
    SlowShare(const SlowShare &) = delete;
    SlowShare &operator=(const SlowShare &) = delete;

    bool isMounted() const { return mounted_; }
    QString mountPoint() const { return mountPoint_; }
    QString error() const { return error_; }  // why it is not mounted
    // Unmounts now; true when nothing is left mounted.
    bool unmount();

private:
    QString mountPoint_;
    QString canonicalMountPoint_;  // as the kernel's mount table names it
    QProcess daemon_;
    QString error_;
    bool mounted_ = false;
    bool madeMountPoint_ = false;
};

// Whether `path` is the mount point of a file system (read from the kernel's
// mount table, so a share whose server died still counts).
bool isMountPoint(const QString &path);

struct FindResult {
    double ms = -1;      // wall time, the start of the find process included
    long files = -1;     // the names it printed, when counted
    QString first;       // timeFindFirstPicture: the picture it found
    QString error;       // empty when find ran and succeeded
};

// `find root -type f`: the whole walk, its output to /dev/null, or into a
// pipe and counted when `countFiles`.
FindResult timeFind(const QString &root, bool countFiles = false);

// `find root -type f ( -iname '*.jpg' -o -iname '*.bmp' -o -iname '*.gif' )
// -print -quit`: the time to the first picture of the walk, in the order
// the file system lists the names.
FindResult timeFindFirstPicture(const QString &root);

}  // namespace slowshare
