#include "CraftedPictures.h"
#include "TestSupport.h"
#include "show/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(CommandLine::Action)

// What `lumivane [FOLDER | PICTURE]` makes of its arguments, before any
// window, lock or settings file: a table of command lines over a small
// folder of pictures and impostors.
class tst_commandline : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void parses_data();
    void parses();

private:
    QString inCase(QString text) const;

    QTemporaryDir m_dir;
    QString m_wasCurrent;
};

void tst_commandline::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString root = m_dir.path();
    testsupport::writePicture(root + "/pics/a.jpg", QSize(40, 30), Qt::red);
    testsupport::writePicture(root + "/pics/b.bmp", QSize(40, 30), Qt::green);
    testsupport::writeFile(root + "/pics/c.gif", crafted::gif(QSize(40, 30), QSize(40, 30)));
    testsupport::writePicture(root + "/pics/D.JPG", QSize(40, 30), Qt::yellow, "jpeg");
    // A BMP that was given the wrong picture name is still a picture.
    testsupport::writePicture(root + "/pics/e.jpg", QSize(40, 30), Qt::white, "bmp");
    testsupport::writePicture(root + "/with blanks, and an \xc3\xbc/f.jpg", QSize(40, 30), Qt::cyan);
    testsupport::writeFile(root + "/empty/readme.txt", "no pictures here\n");
    testsupport::writeFile(root + "/fake.jpg", "not a picture\n");
    testsupport::writeFile(root + "/notes.txt", "not a picture\n");
    testsupport::writeFile(root + "/nothing.gif", QByteArray());
    // Relative paths are taken from the current folder.
    m_wasCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root));
}

void tst_commandline::cleanupTestCase()
{
    QDir::setCurrent(m_wasCurrent);
}

// "@" stands for the case's folder, as an absolute path.
QString tst_commandline::inCase(QString text) const
{
    return text.replace(QLatin1Char('@'), m_dir.path() + QLatin1Char('/'));
}

void tst_commandline::parses_data()
{
    QTest::addColumn<QStringList>("args");       // after the program's name
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QString>("folder");         // the folder the show takes, or none
    QTest::addColumn<QString>("picture");        // the picture it starts at, or none
    QTest::addColumn<QString>("text");           // what goes to the terminal, whole

    using A = CommandLine::Action;
    const QString tryHelp = QStringLiteral("Try 'lumivane --help' for more information.\n");
    const QString notAPicture = QStringLiteral(": not a JPEG, BMP or GIF picture\n") + tryHelp;
    const QString noSuch = QStringLiteral(": no such folder or picture\n") + tryHelp;

    QTest::newRow("nothing: the saved show") << QStringList{} << A::Run << QString() << QString() << QString();
    // A folder, in the form the folder chooser gives it.
    QTest::newRow("a folder") << QStringList{"@pics"} << A::Run << "@pics" << QString() << QString();
    QTest::newRow("a folder, with a slash") << QStringList{"@pics/"} << A::Run << "@pics" << QString() << QString();
    QTest::newRow("a relative folder, unclean")
        << QStringList{"./pics/../pics/"} << A::Run << "@pics" << QString() << QString();
    QTest::newRow("the root") << QStringList{"/"} << A::Run << "/" << QString() << QString();
    QTest::newRow("a folder with blanks and a non-ASCII letter")
        << QStringList{"@with blanks, and an \xc3\xbc"} << A::Run << "@with blanks, and an \xc3\xbc" << QString()
        << QString();
    // Whether it holds pictures is the search's to say, when the show starts.
    QTest::newRow("a folder without pictures") << QStringList{"@empty"} << A::Run << "@empty" << QString() << QString();
    // A picture: its folder, from that picture on.
    QTest::newRow("a JPEG") << QStringList{"@pics/a.jpg"} << A::Run << "@pics" << "@pics/a.jpg" << QString();
    QTest::newRow("a BMP, relative") << QStringList{"pics/b.bmp"} << A::Run << "@pics" << "@pics/b.bmp" << QString();
    QTest::newRow("a GIF") << QStringList{"@pics/c.gif"} << A::Run << "@pics" << "@pics/c.gif" << QString();
    QTest::newRow("a name in capitals") << QStringList{"@pics/D.JPG"} << A::Run << "@pics" << "@pics/D.JPG" << QString();
    QTest::newRow("a BMP named .jpg") << QStringList{"@pics/e.jpg"} << A::Run << "@pics" << "@pics/e.jpg" << QString();
    QTest::newRow("after --") << QStringList{"--", "@pics/a.jpg"} << A::Run << "@pics" << "@pics/a.jpg" << QString();
    // What is not a picture is refused, named as it was given.
    QTest::newRow("a text file named .jpg")
        << QStringList{"@fake.jpg"} << A::Refuse << QString() << QString() << "lumivane: @fake.jpg" + notAPicture;
    QTest::newRow("an empty file named .gif")
        << QStringList{"nothing.gif"} << A::Refuse << QString() << QString() << "lumivane: nothing.gif" + notAPicture;
    QTest::newRow("a text file") << QStringList{"notes.txt"} << A::Refuse << QString() << QString()
                                 << "lumivane: notes.txt" + notAPicture;
    QTest::newRow("nothing of that name")
        << QStringList{"@gone"} << A::Refuse << QString() << QString() << "lumivane: @gone" + noSuch;
    QTest::newRow("an empty argument") << QStringList{""} << A::Refuse << QString() << QString()
                                       << "lumivane: " + noSuch;
    QTest::newRow("two folders") << QStringList{"@pics", "@empty"} << A::Refuse << QString() << QString()
                                 << "lumivane: one folder or picture at most\n" + tryHelp;
    QTest::newRow("an unknown option") << QStringList{"--fullscreen", "@pics"} << A::Refuse << QString() << QString()
                                       << "lumivane: Unknown option 'fullscreen'.\n" + tryHelp;
    QTest::newRow("a single-dash word") << QStringList{"-version"} << A::Refuse << QString() << QString()
                                        << "lumivane: Unknown options: v, e, r, s, i, o, n.\n" + tryHelp;
    // Help and the version go before everything else.
    QTest::newRow("--version") << QStringList{"--version"} << A::Print << QString() << QString()
                               << "lumivane 1.0.35\n";
    QTest::newRow("-h with a folder") << QStringList{"@pics", "-h"} << A::Print << QString() << QString()
                                      << "Usage: lumivane [FOLDER | PICTURE]\n";
    QTest::newRow("--help with a missing folder") << QStringList{"--help", "@gone"} << A::Print << QString()
                                                  << QString() << "Usage: lumivane [FOLDER | PICTURE]\n";
}

void tst_commandline::parses()
{
    QFETCH(QStringList, args);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, folder);
    QFETCH(QString, picture);
    QFETCH(QString, text);
    for (QString &a : args)
        a = inCase(a);
    const CommandLine got = parseCommandLine(QStringList{QStringLiteral("lumivane")} + args);
    QCOMPARE(got.action, action);
    QCOMPARE(got.folder, inCase(folder));
    QCOMPARE(got.picture, inCase(picture));
    // The usage is long: its first line tells it.
    if (action == CommandLine::Action::Print && text.startsWith(QLatin1String("Usage:")))
        QCOMPARE(got.text.section(QLatin1Char('\n'), 0, 0) + QLatin1Char('\n'), text);
    else
        QCOMPARE(got.text, inCase(text));
}

QTEST_GUILESS_MAIN(tst_commandline)
#include "tst_commandline.moc"
