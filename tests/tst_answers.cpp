// The program's own answers before any window, as a shell or a script sees
// them: what it writes and the status it ends with. The real program runs.

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

struct Answer {
    bool finished = false;
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// The program with `args`, its standard output into `outFile` when given,
// in `env`.
Answer run(const QStringList &args, const QProcessEnvironment &env, const QString &outFile = QString())
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (!outFile.isEmpty())
        p.setStandardOutputFile(outFile);
    p.start(QStringLiteral(LUMIVANE_BIN), args);
    Answer a;
    a.finished = p.waitForStarted(10000) && p.waitForFinished(30000);
    if (!a.finished) {
        p.kill();
        p.waitForFinished(5000);
        return a;
    }
    a.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    a.out = p.readAllStandardOutput();
    a.err = p.readAllStandardError();
    return a;
}

// No display of any kind: what a script over ssh, or a cron job, has.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    return env;
}

}  // namespace

class tst_answers : public QObject {
    Q_OBJECT
private slots:
    void answersThatCannotBeWrittenFail_data();
    void answersThatCannotBeWrittenFail();
    void refusalWithoutADisplayIsWrittenOnly_data();
    void refusalWithoutADisplayIsWrittenOnly();
};

void tst_answers::answersThatCannotBeWrittenFail_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("outFile");  // standard output goes there; empty: to the test
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");  // a pattern for the whole of standard error
    const QString full = QStringLiteral("/dev/full");
    const QString writeError = QStringLiteral("lumivane: write error: No space left on device\n");
    QTest::newRow("--help, written") << QStringList{"--help"} << QString() << 0 << QString();
    QTest::newRow("--help, to a full disk") << QStringList{"--help"} << full << 1 << writeError;
    QTest::newRow("--version, written") << QStringList{"--version"} << QString() << 0 << QString();
    QTest::newRow("--version, to a full disk") << QStringList{"--version"} << full << 1 << writeError;
    // A refusal is a refusal, wherever its standard output goes.
    QTest::newRow("refusal, standard output full")
        << QStringList{"--no-such-option"} << full << 2
        << QStringLiteral("lumivane: Unknown option 'no-such-option'\\.\nTry 'lumivane --help' for more information\\.\n");
}

// A script that reads the help or the version must learn when it got none.
void tst_answers::answersThatCannotBeWrittenFail()
{
    QFETCH(QStringList, args);
    QFETCH(QString, outFile);
    QFETCH(int, status);
    QFETCH(QString, err);
    if (!outFile.isEmpty() && !QFileInfo::exists(outFile))
        QSKIP("this system has no /dev/full");
    const Answer a = run(args, withoutDisplay(), outFile);
    QVERIFY2(a.finished, "the program did not end");
    QCOMPARE(a.status, status);
    const QRegularExpression whole(QRegularExpression::anchoredPattern(err));
    QVERIFY2(whole.match(QString::fromLocal8Bit(a.err)).hasMatch(), a.err.constData());
    if (outFile.isEmpty())
        QVERIFY2(a.out.startsWith(args.first() == QLatin1String("--help") ? "Usage: lumivane" : "lumivane 1.0.35\n"),
                 a.out.constData());
}

void tst_answers::refusalWithoutADisplayIsWrittenOnly_data()
{
    QTest::addColumn<QString>("display");  // $DISPLAY, or none
    QTest::addColumn<QString>("platform");  // $QT_QPA_PLATFORM, or none
    QTest::newRow("no display") << QString() << QString();
    QTest::newRow("a display that does not answer") << QStringLiteral(":4097") << QString();
    QTest::newRow("Qt's offscreen platform") << QStringLiteral(":4097") << QStringLiteral("offscreen");
}

// Without a display to show it on, a refusal is written and the program
// ends with its status: a message box that cannot be seen must neither
// end the program by a crash of Qt's nor keep it waiting for a click.
void tst_answers::refusalWithoutADisplayIsWrittenOnly()
{
    QFETCH(QString, display);
    QFETCH(QString, platform);
    QProcessEnvironment env = withoutDisplay();
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    const Answer a = run({QStringLiteral("/no/such/picture.jpeg")}, env);
    QVERIFY2(a.finished, "the program did not end");
    QCOMPARE(a.status, 2);
    QCOMPARE(QString::fromLocal8Bit(a.err), QStringLiteral("lumivane: /no/such/picture.jpeg: no such folder or picture\n"
                                                           "Try 'lumivane --help' for more information.\n"));
    QCOMPARE(a.out, QByteArray());
}

QTEST_GUILESS_MAIN(tst_answers)
#include "tst_answers.moc"
