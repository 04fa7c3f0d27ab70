#include "CraftedPictures.h"
#include "TestSupport.h"
#include "platform/ErrorTable.h"
#include "show/PictureDecoder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The next picture's decoder: answers carry their request, and only the
// latest request is ever answered.
class tst_picturedecoder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void answersTheRequestItCarries();
    void aSupersededRequestIsNeverAnswered();
    void waitTakesTheAnswer();
    void aLargeJpegStopsWhenNoLongerWanted_data();
    void aLargeJpegStopsWhenNoLongerWanted();
    void aRequestAbandonedBeforeItStartsLeavesTheDecoderIdle();

private:
    static platform::ShownSizeFn fit1024();
    QList<PictureDecoder::Result> collect(PictureDecoder &d, int ms);

    QTemporaryDir m_dir;
    QString m_small, m_bmp, m_jpeg;
};

platform::ShownSizeFn tst_picturedecoder::fit1024()
{
    return [](QSize n) {
        const double k = std::min({1.0, 1024.0 / n.width(), 768.0 / n.height()});
        return QSizeF(n.width() * k, n.height() * k);
    };
}

void tst_picturedecoder::initTestCase()
{
    m_small = m_dir.filePath("small.jpg");
    testsupport::writePicture(m_small, QSize(64, 48), Qt::red);
    // A BMP is always decoded to its end: a stale answer really comes.
    m_bmp = m_dir.filePath("large.bmp");
    testsupport::writeFile(m_bmp, crafted::bmp(6000, 4000, 24, 0, {}));
    QFile f(m_bmp);
    QVERIFY(f.resize(54 + 18000LL * 4000));
    m_jpeg = m_dir.filePath("large.jpg");
    testsupport::writeFile(m_jpeg, crafted::jpeg(QSize(6000, 4000), true));
}

// How long an answer that must come may take at most: a bound for a test
// gone wrong, not a time the decoder is held to (two large BMPs decode for
// many seconds on a busy machine).
constexpr int kAnswerComes = 120000;

QList<PictureDecoder::Result> tst_picturedecoder::collect(PictureDecoder &d, int ms)
{
    QList<PictureDecoder::Result> got;
    QObject::connect(&d, &PictureDecoder::decoded, &d, [&](const PictureDecoder::Result &r) { got << r; });
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && (got.isEmpty() || !d.idle()))
        QTest::qWait(5);
    QTest::qWait(50);  // anything late would come now
    QObject::disconnect(&d, &PictureDecoder::decoded, &d, nullptr);
    return got;
}

void tst_picturedecoder::answersTheRequestItCarries()
{
    PictureDecoder d;
    const quint64 id = d.request(m_small, fit1024(), 1.0);
    const auto got = collect(d, kAnswerComes);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].id, id);
    QCOMPARE(got[0].picture.error, 0);
    QCOMPARE(got[0].picture.natural, QSize(64, 48));
    const quint64 missing = d.request(m_dir.filePath("gone.jpg"), fit1024(), 1.0);
    const auto failed = collect(d, kAnswerComes);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0].id, missing);
    QCOMPARE(failed[0].picture.error, int(platform::ErrFileNotFound));
}

void tst_picturedecoder::aSupersededRequestIsNeverAnswered()
{
    PictureDecoder d;
    const quint64 first = d.request(m_bmp, fit1024(), 1.0);
    QTest::qWait(20);  // under way
    // Slow too, so that the first answer would have time to come.
    const quint64 second = d.request(m_bmp, fit1024(), 1.0);
    QVERIFY(second != first);
    const auto got = collect(d, kAnswerComes);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].id, second);
    QCOMPARE(got[0].picture.natural, QSize(6000, 4000));
}

void tst_picturedecoder::waitTakesTheAnswer()
{
    PictureDecoder d;
    const quint64 id = d.request(m_small, fit1024(), 1.0);
    const PictureDecoder::Result r = d.wait(id);
    QCOMPARE(r.id, id);
    QCOMPARE(r.picture.natural, QSize(64, 48));
    // Taken: no signal follows for it.
    QVERIFY(collect(d, 200).isEmpty());
}

void tst_picturedecoder::aLargeJpegStopsWhenNoLongerWanted_data()
{
    QTest::addColumn<bool>("newRequest");  // else abandoned
    QTest::newRow("abandoned") << false;
    // The wanted picture does not wait for the unwanted one to finish.
    QTest::newRow("a new request") << true;
}

void tst_picturedecoder::aLargeJpegStopsWhenNoLongerWanted()
{
    QFETCH(bool, newRequest);
    PictureDecoder d;
    QElapsedTimer whole;
    whole.start();
    d.wait(d.request(m_jpeg, fit1024(), 1.0));
    const qint64 full = whole.elapsed();
    d.request(m_jpeg, fit1024(), 1.0);
    QTest::qWait(int(full / 4));
    QVERIFY(!d.idle());
    QElapsedTimer t;
    t.start();
    PictureDecoder::Result answer;
    quint64 wanted = 0;
    if (newRequest) {
        wanted = d.request(m_small, fit1024(), 1.0);
        answer = d.wait(wanted);
    } else {
        d.abandon();
    }
    QVERIFY(QTest::qWaitFor([&] { return d.idle(); }, 5000));
    QVERIFY2(t.elapsed() < 100 || t.elapsed() * 3 < full,
             qPrintable(QStringLiteral("%1 ms of %2").arg(t.elapsed()).arg(full)));
    if (newRequest) {
        QCOMPARE(answer.id, wanted);
        QCOMPARE(answer.picture.natural, QSize(64, 48));
    }
    QVERIFY(collect(d, 200).isEmpty());
}

// Escape right after a request: the thread may not have taken the job yet.
// The decoder must then be idle at once, not wait for work that never runs
// (the program gives a busy decoder a grace at its end).
void tst_picturedecoder::aRequestAbandonedBeforeItStartsLeavesTheDecoderIdle()
{
    PictureDecoder d;
    for (int i = 0; i < 200; ++i) {
        d.request(m_jpeg, fit1024(), 1.0);
        d.abandon();
        QVERIFY2(QTest::qWaitFor([&] { return d.idle(); }, kAnswerComes), qPrintable(QString::number(i)));
    }
    QVERIFY(collect(d, 200).isEmpty());
}

QTEST_MAIN(tst_picturedecoder)
#include "tst_picturedecoder.moc"
