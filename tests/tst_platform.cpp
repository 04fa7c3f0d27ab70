#include "platform/Cursor.h"
#include "platform/ErrorTable.h"
#include "platform/InstanceLock.h"
#include "platform/KeyCodes.h"
#include "platform/Screen.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <cerrno>

// The small stand-ins for the desktop's facilities.
class tst_platform : public QObject {
    Q_OBJECT
private slots:
    void cursorCounterHidesBelowZero();
    void keyCodes_data();
    void keyCodes();
    void errorTexts_data();
    void errorTexts();
    void twipsFollowTheScreen();
    void oneInstancePerUser();
};

void tst_platform::cursorCounterHidesBelowZero()
{
    platform::resetCursorCounter();
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(platform::ShowCursor(false), -1);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
    QCOMPARE(platform::ShowCursor(false), -2);
    QCOMPARE(platform::ShowCursor(true), -1);
    QVERIFY(QApplication::overrideCursor());  // still below zero: still hidden
    QCOMPARE(platform::ShowCursor(true), 0);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(platform::ShowCursor(true), 1);
    QCOMPARE(platform::ShowCursor(false), 0);
    QVERIFY(!QApplication::overrideCursor());
    // Another override (the wait pointer) stacks on top and comes off again.
    platform::ShowCursor(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
    platform::resetCursorCounter();
    QVERIFY(!QApplication::overrideCursor());
}

void tst_platform::keyCodes_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("code");
    QTest::newRow("P") << int(Qt::Key_P) << 80;
    QTest::newRow("Pause") << int(Qt::Key_Pause) << 19;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 27;
    QTest::newRow("Space") << int(Qt::Key_Space) << 32;
    QTest::newRow("S") << int(Qt::Key_S) << 83;
    QTest::newRow("D") << int(Qt::Key_D) << 68;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 46;
    QTest::newRow("H") << int(Qt::Key_H) << 72;
    QTest::newRow("F1") << int(Qt::Key_F1) << 112;
    QTest::newRow("F2") << int(Qt::Key_F2) << 113;
    QTest::newRow("L") << int(Qt::Key_L) << 76;
    QTest::newRow("digit 5") << int(Qt::Key_5) << 53;
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << 13;
    QTest::newRow("Shift") << int(Qt::Key_Shift) << 16;
    QTest::newRow("a key without a code") << int(Qt::Key_VolumeUp) << 0;
}

void tst_platform::keyCodes()
{
    QFETCH(int, qtKey);
    QFETCH(int, code);
    QCOMPARE(platform::keyCodeFromQtKey(qtKey), code);
}

void tst_platform::errorTexts_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("53") << 53 << "File not found";
    QTest::newRow("7") << 7 << "Out of memory";
    QTest::newRow("6") << 6 << "Overflow";
    QTest::newRow("9") << 9 << "Subscript out of range";
    QTest::newRow("76") << 76 << "Path not found";
    QTest::newRow("70") << 70 << "Permission denied";
    QTest::newRow("481") << 481 << "Invalid picture";
}

void tst_platform::errorTexts()
{
    QFETCH(int, number);
    QFETCH(QString, text);
    QCOMPARE(platform::errorDescription(number), text);
    QCOMPARE(platform::errorFromErrno(ENOENT), 53);
    QCOMPARE(platform::errorFromErrno(EACCES), 70);
}

void tst_platform::twipsFollowTheScreen()
{
    // The offscreen screen of the tests: 1024 x 768 at 96 DPI.
    QCOMPARE(platform::twipsPerPixelX(), 15);
    QCOMPARE(platform::twipsPerPixelY(), 15);
    QCOMPARE(platform::screenSizePixels(), QSize(1024, 768));
    QCOMPARE(platform::screenWidthTwips(), 15360.0);
    QCOMPARE(platform::screenHeightTwips(), 11520.0);
}

void tst_platform::oneInstancePerUser()
{
    const QByteArray name = "lumivane-test-" + QByteArray::number(QCoreApplication::applicationPid());
    platform::setInstanceLockName(name);
    QVERIFY(!platform::anotherInstanceRunning());   // takes the lock
    QVERIFY(!platform::anotherInstanceRunning());   // the holder may ask again

    // A second process asking for the same name is refused while we live.
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMIVANE_LOCK_PROBE"), QString::fromLatin1(name));
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("probeLock")});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitCode(), 1);  // 1: another instance runs

    // The lock goes with its holder: released, the name is free again.
    platform::releaseInstanceLock();
    probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("probeLock")});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitCode(), 0);
}

int main(int argc, char **argv)
{
    // The probe: asks for the lock named by the parent and answers by its
    // exit code.
    if (argc == 2 && qstrcmp(argv[1], "probeLock") == 0) {
        platform::setInstanceLockName(qgetenv("LUMIVANE_LOCK_PROBE"));
        return platform::anotherInstanceRunning() ? 1 : 0;
    }
    QApplication app(argc, argv);
    tst_platform t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_platform.moc"
