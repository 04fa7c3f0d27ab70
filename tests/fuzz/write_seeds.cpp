// Writes the loader's test pictures that other decoders show (top-down and
// cut-off BMPs, the 56-byte BMP header with alpha, EXIF orientations of
// every type, cut-off and damaged JPEGs) into a folder, as seeds for the
// loader's fuzz run.
// Usage: write_seeds FOLDER
#include "tests/ShownPictures.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

int main(int argc, char **argv)
{
    // The JPEG writer is a Qt plugin: an application object lets Qt find it.
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    int i = 0;
    for (const shown::Fixture &f : shown::fixtures()) {
        QFile out(QStringLiteral("%1/shown-%2").arg(QString::fromLocal8Bit(argv[1])).arg(i++, 2, 10, QChar('0')));
        if (!out.open(QIODevice::WriteOnly) || out.write(f.bytes) != f.bytes.size())
            return 1;
    }
    return i > 0 ? 0 : 1;
}
