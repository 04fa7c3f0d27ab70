/*
 * Checks, without any file on disk, settingsfile::format, which turns a Values into the file's
 * bytes, and settingsfile::parse, which fills a Values from bytes and returns how many of the
 * eight fields took a value. Fields that parse cannot read keep what they held before. Every table
 * row therefore starts from a default Values and states the expected result as the eight values
 * joined by describe. The round-trip test feeds format's output straight back to parse.
 */
#include "settings/SettingsFile.h"

#include <QTest>

using settingsfile::Values;

// Lets QTest data columns and QFETCH hold std::string.
Q_DECLARE_METATYPE(std::string)

namespace {

Values sample()
{
    Values v;
    v.NextPic = 12;
    v.RandomOrder = 1;
    v.SubFolders = 1;
    v.ZoomPics = 0;
    v.PicSeconds = 5;
    // The comma must be quoted, or it would end the field early.
    v.PicFolder = "/home/ann/Pictures, 2024";
    v.PicDrive = "/home";
    v.RunCount = 3;
    return v;
}

// Joins the eight fields with '|' in file order, so one QCOMPARE shows which field differs;
// fromStdString reads the strings as UTF-8.
QString describe(const Values &v)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(v.NextPic)
        .arg(v.RandomOrder)
        .arg(v.SubFolders)
        .arg(v.ZoomPics)
        .arg(v.PicSeconds)
        .arg(QString::fromStdString(v.PicFolder), QString::fromStdString(v.PicDrive))
        .arg(v.RunCount);
}

}  // namespace

// The settings file's bytes and the rules for reading them back.
class tst_settingsfile : public QObject {
    Q_OBJECT
private slots:
    void writesExactBytes();
    void readsBackWhatItWrites_data();
    void readsBackWhatItWrites();
    void readsByTheRules_data();
    void readsByTheRules();
};

void tst_settingsfile::writesExactBytes()
{
    QCOMPARE(settingsfile::format(sample()),
             std::string("12\r\n1\r\n1\r\n0\r\n5\r\n\"/home/ann/Pictures, 2024\"\r\n\"/home\"\r\n3\r\n"));
    Values neg;
    neg.NextPic = -1;
    // The int minimum; 2147483648 on its own is not an int literal, hence the subtraction.
    neg.RunCount = -2147483647 - 1;
    QCOMPARE(settingsfile::format(neg), std::string("-1\r\n0\r\n0\r\n0\r\n0\r\n\"\"\r\n\"\"\r\n-2147483648\r\n"));
    // A place in a library larger than a 16-bit number: the plain number.
    Values far = sample();
    far.NextPic = 1234567;
    // "1234567\r\n" is 9 bytes, the whole first line.
    QCOMPARE(settingsfile::format(far).substr(0, 9), std::string("1234567\r\n"));
    // The flags, each on its own line: random order, subfolders, zoom.
    Values flags;
    flags.RandomOrder = 1;
    flags.ZoomPics = 1;
    QCOMPARE(settingsfile::format(flags), std::string("0\r\n1\r\n0\r\n1\r\n0\r\n\"\"\r\n\"\"\r\n0\r\n"));
    flags.RandomOrder = 0;
    flags.SubFolders = 1;
    flags.ZoomPics = 0;
    QCOMPARE(settingsfile::format(flags), std::string("0\r\n0\r\n1\r\n0\r\n0\r\n\"\"\r\n\"\"\r\n0\r\n"));
}

void tst_settingsfile::readsBackWhatItWrites_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("sample with a comma in the folder") << 0;
    QTest::newRow("extremes") << 1;
    QTest::newRow("empty strings, -1") << 2;
    QTest::newRow("quotes in the folder's name") << 3;
    QTest::newRow("a name ending in a quote, a drive with one") << 4;
    // Each flag on alone, so that no line is read into another's variable.
    QTest::newRow("random order alone") << 5;
    QTest::newRow("subfolders alone") << 6;
    QTest::newRow("zoom alone") << 7;
}

void tst_settingsfile::readsBackWhatItWrites()
{
    QFETCH(int, which);
    Values v = sample();
    if (which == 1) {
        v.NextPic = 2147483647;
        v.PicSeconds = 32767;
        v.RunCount = 2147483647;
        v.PicFolder = "/m\xc3\xa9dia/\xe5\x86\x99\xe7\x9c\x9f";  // UTF-8 bytes pass through untouched
    } else if (which == 2) {
        v = Values();
        v.NextPic = -1;
    } else if (which == 3) {
        v.PicFolder = "/home/ann/say \"cheese\", \"please\"";
    } else if (which == 4) {
        v.PicFolder = "/home/ann/\"quoted\"";
        v.PicDrive = "/media/\"usb ";
    } else if (which >= 5) {
        v.RandomOrder = which == 5;
        v.SubFolders = which == 6;
        v.ZoomPics = which == 7;
    }
    Values back;
    // A value that parse must overwrite; if the folder were left unread, describe would show it.
    back.PicFolder = "not read";
    // All eight fields are read.
    QCOMPARE(settingsfile::parse(settingsfile::format(v), back), 8);
    QCOMPARE(describe(back), describe(v));
}

void tst_settingsfile::readsByTheRules_data()
{
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<QString>("expected");  // the eight values after reading from all zero / empty
    QTest::addColumn<int>("fieldsRead");

    // The five numbers are read; the strings and RunCount keep their defaults, so 5 fields.
    QTest::newRow("five lines only") << std::string("4\r\n1\r\n0\r\n1\r\n7\r\n") << "4|1|0|1|7|||0" << 5;
    // 40000 is past the 16-bit limit of 32767, so PicSeconds stays 0 while the three fields after
    // it are still read, giving 7.
    QTest::newRow("40000 seconds does not fit, reading goes on")
        << std::string("4\r\n0\r\n0\r\n0\r\n40000\r\n\"/p\"\r\n\"\"\r\n9\r\n") << "4|0|0|0|0|/p||9" << 7;
    QTest::newRow("one line, commas")
        << std::string("2,1,0,1,30,\"/a,b\",\"/\",5\r\n") << "2|1|0|1|30|/a,b|/|5" << 8;
    QTest::newRow("leading blanks skipped")
        << std::string("   3\r\n  1\r\n0\r\n0\r\n 5\r\n   \"/x\"\r\n\"\"\r\n 6\r\n") << "3|1|0|0|5|/x||6" << 8;
    // The comma after the junk ends the folder field. The blank rest of that line becomes the
    // drive, and the quoted d lands in RunCount, which is not a number, so 7 fields.
    QTest::newRow("text after a closing quote ignored")
        << std::string("1\r\n0\r\n0\r\n0\r\n5\r\n\"/x\" junk, \r\n\"d\"\r\n2\r\n") << "1|0|0|0|5|/x||0" << 7;
    QTest::newRow("unquoted string runs to the comma")
        << std::string("1\r\n0\r\n0\r\n0\r\n5\r\n/plain/path\r\nd\r\n2\r\n") << "1|0|0|0|5|/plain/path|d|2" << 8;
    // An opening quote with no closing one takes the rest of the file, line ends and all, into
    // PicFolder, leaving nothing for the last two fields: 6.
    QTest::newRow("lone quote swallows the rest")
        << std::string("1\r\n0\r\n0\r\n0\r\n5\r\n\"/open\r\nd\r\n2\r\n") << "1|0|0|0|5|/open\r\nd\r\n2\r\n||0" << 6;
    QTest::newRow("empty fields read as 0 and empty")
        << std::string("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n") << "0|0|0|0|0|||0" << 8;
    // x, 1.5 and a lone "-" each fail; the other five fields are read.
    QTest::newRow("not a number fails its field only")
        << std::string("x\r\n1\r\n1.5\r\n1\r\n-\r\n\"/f\"\r\n\"\"\r\n12\r\n") << "0|1|0|1|0|/f||12" << 5;
    // -32768 and 32767 fit 16 bits, -32769 and 32768 do not, a leading + is accepted, and
    // 2147483648 is too large for RunCount: 5 fields.
    QTest::newRow("16-bit limits")
        << std::string("-32768\r\n32767\r\n-32769\r\n32768\r\n+5\r\n\"\"\r\n\"\"\r\n2147483648\r\n")
        << "-32768|32767|0|0|5|||0" << 5;
    // NextPic is wider than 16 bits: 39998 is read even though it is past 32767.
    QTest::newRow("a place past 16 bits")
        << std::string("39998\r\n0\r\n1\r\n0\r\n5\r\n\"/p\"\r\n\"/\"\r\n3\r\n") << "39998|0|1|0|5|/p|/|3" << 8;
    QTest::newRow("the largest place, and one past it")
        << std::string("2147483647\r\n1\r\n0\r\n0\r\n5\r\n\"\"\r\n\"\"\r\n1\r\n") << "2147483647|1|0|0|5|||1" << 8;
    QTest::newRow("a place past 32 bits does not fit")
        << std::string("2147483648\r\n1\r\n0\r\n0\r\n5\r\n\"\"\r\n\"\"\r\n1\r\n") << "0|1|0|0|5|||1" << 7;
    // A lone CR and a lone LF each end a line.
    QTest::newRow("lone CR and LF line ends")
        << std::string("1\r0\n1\r0\n9\r\"/q\"\n\"\"\r4") << "1|0|1|0|9|/q||4" << 8;
    QTest::newRow("empty file") << std::string() << "0|0|0|0|0|||0" << 0;
    QTest::newRow("quotes inside a name: up to the line's last quote")
        << std::string("1\r\n0\r\n0\r\n0\r\n5\r\n\"/p/say \"cheese\"\"\r\n\"/\"\r\n2\r\n")
        << "1|0|0|0|5|/p/say \"cheese\"|/|2" << 8;
    QTest::newRow("blanks after the last quote")
        << std::string("1\r\n0\r\n0\r\n0\r\n5\r\n\"/a\"b\"  \r\n\"\"\r\n2\r\n") << "1|0|0|0|5|/a\"b||2" << 8;
    QTest::newRow("the last quote of the line, not of the file")
        << std::string("1\r\n0\r\n0\r\n0\r\n5\r\n\"/a\"b\"\n\"/d\"\"\n3") << "1|0|0|0|5|/a\"b|/d\"|3" << 8;
    // The line's last quote is the one closing "/a", so the b after it is ignored.
    QTest::newRow("a quote and text, no quote at the line's end: as before")
        << std::string("1\r\n0\r\n0\r\n0\r\n5\r\n\"/a\"b\r\n\"\"\r\n2\r\n") << "1|0|0|0|5|/a||2" << 8;
    // The comma between the two quoted fields still ends the first one, although the line ends in
    // a quote.
    QTest::newRow("quoted fields on one line ending in a quote: as before")
        << std::string("2,1,0,1,30,\"/a,b\",\"/\"\r\n5\r\n") << "2|1|0|1|30|/a,b|/|5" << 8;
    // A NUL, high bytes and a lone quote give no field at all: 0.
    QTest::newRow("binary bytes")
        << std::string("\x00\xff\x01\"\x80", 5) << QStringLiteral("0|0|0|0|0|||0") << 0;
}

void tst_settingsfile::readsByTheRules()
{
    QFETCH(std::string, bytes);
    QFETCH(QString, expected);
    QFETCH(int, fieldsRead);
    Values v;
    QCOMPARE(settingsfile::parse(bytes, v), fieldsRead);
    QCOMPARE(describe(v), expected);
}

QTEST_APPLESS_MAIN(tst_settingsfile)
#include "tst_settingsfile.moc"
