// The exchanges with the timer as the link runs them: what goes out, what the
// answer gives, how long it takes, what stays behind, the line's settings.
#include "looppasses.h"
#include "timerfixture.h"

#include <QtTest>

#include <sys/ioctl.h>

// A command left out gets the timer's own answer; an empty script none.
using Answers = QHash<char, Script>;
using Status = TimerLink::Status;
constexpr Status Ok = TimerLink::StatusOk, Refused = TimerLink::StatusRefused,
                 TimedOut = TimerLink::StatusTimedOut;

class tst_Link : public QObject
{
    Q_OBJECT
private slots:
    void exchange_data();
    void exchange();
    void betweenExchanges_data();
    void betweenExchanges();
};

namespace {

// Left by an earlier exchange: it would pass for any answer if it were read.
const QByteArray Stale = "ER\r\nOK" + QByteArray(16, '\x55');
// Row 6, the shutter, at 2.5 s lengthens Test Shutter's watchdog to 3 s.
const std::array<int, FlightParams::RowCount> Rows{ 10, 11, 12, 13, 14, 15, 25, 1, 18, 19, 20 };

const auto now = [](const QByteArray &bytes) { return Script{ { 0, bytes } }; };
// The bytes are out before the command returns and the timer takes them at
// once, even on a loaded machine; a wrong wire fails its row this soon.
constexpr int WireMs = 1000;

// A "/D" answer of `length` bytes, 0 and 255 among them.
QByteArray dump(int length, int byte7)
{
    QByteArray bytes;
    for (int i = 0; i < length; ++i)
        bytes.append(char(i == 0 ? 0 : i == 1 ? 255 : i == 7 ? byte7 : i * 23 + 5));
    return bytes;
}

// The rows as numbers, or as 'x' in use and '.' not.
template<typename Row>
QString spelled(const std::array<Row, FlightParams::RowCount> &rows)
{
    QStringList all;
    for (const Row row : rows)
        all << (std::is_same_v<Row, bool> ? QString(row ? "x" : ".") : QString::number(row));
    return all.join(std::is_same_v<Row, bool> ? "" : " ");
}

// The rows after `bytes` were read into the first `read` of them.
QString rowsAfter(const QByteArray &bytes, int read)
{
    std::array<int, FlightParams::RowCount> rows = Rows;
    for (int i = 0; i < read; ++i)
        rows[i] = i == 7 ? int(bytes[7] != 0) : quint8(bytes[i]);
    return spelled(rows);
}

} // namespace

// Each command against a timer that left stale input behind. 'W' is a bare
// reply wait after "/V"; its stale text is the link's own, from before.
void tst_Link::exchange_data()
{
    QTest::addColumn<char>("command");
    QTest::addColumn<int>("blockLen");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<Status>("status"); // "/D": Ok when the rows were loaded
    QTest::addColumn<int>("ms");
    QTest::addColumn<QByteArray>("unread");
    QTest::addColumn<QString>("after"); // W: the reply's text; V: version, rows, block; D: rows
    const auto row = [](const char *name, char command, int blockLen, const Answers &answers,
                        Status status, int ms, const QByteArray &unread, const QString &after) {
        QTest::newRow(name) << command << blockLen << answers << status << ms << unread << after;
    };
    const auto reply = [](const Script &script) { return Answers{ { 'V', script } }; };
    const QByteArray flood = QByteArray("no marker here ").repeated(20000);
    row("wait: O, K", 'W', 16, reply({ { 0, "O" }, { 60, "K" } }), Ok, 60, {}, "OK");
    row("wait: ER, later OK", 'W', 16, reply({ { 0, "ER" }, { 100, "OK" } }), Refused, 0, "OK",
        "ER");
    row("wait: markers in any other case", 'W', 16, reply(now("ok Ok oK er Er eR")), TimedOut, 500,
        {}, "ok Ok oK er Er eR");
    // Only the first part of a flood is kept; the watchdog still ends it on time.
    row("wait: a flood without markers", 'W', 16, reply(now(flood)), TimedOut, 500, {},
        QString::fromLatin1(flood.left(ReplyText::Capacity)));

    const QString rows16 = "xxxxxxxxxxx 16", rows8 = "xxxxxxxx... 8";
    row("version, 16-byte", 'V', 16, {}, Ok, 0, {}, "V2.10 " + rows16);
    row("version, 8-byte: ER to /Z", 'V', 16, { { 'V', now("V1.02\r\nOK") }, { 'Z', now("ER") } },
        Ok, 0, {}, "V1.02 " + rows8);
    row("version, silent probe", 'V', 16, { { 'Z', {} } }, Ok, 500, {}, "V2.10 " + rows8);
    row("version, junk before the V", 'V', 16,
        reply(now(QByteArray("\0\x7f#v9 junk\r\nV2.10\r\nOK", 22))), Ok, 0, {}, "V2.10 " + rows16);
    row("version, refused", 'V', 16, reply(now("V2.10\r\nER")), Refused, 0, {}, "N/A " + rows16);
    row("version, no marker", 'V', 16, reply(now("V2.10\r\nok")), TimedOut, 500, {},
        "N/A " + rows16);
    row("version, no timer", 'V', 16, { { 'V', {} }, { 'Z', {} } }, TimedOut, 1000, {},
        "N/A " + rows8);

    const auto dumped = [](const QByteArray &bytes) { return Answers{ { 'D', now(bytes) } }; };
    row("read 16 of 16, byte 7 = 200", 'D', 16, dumped(dump(16, 200)), Ok, 0, {},
        rowsAfter(dump(16, 200), 11));
    row("read 8 of 8, byte 7 = 255", 'D', 8, dumped(dump(8, 255)), Ok, 0, {},
        rowsAfter(dump(8, 255), 8));
    row("read 16, then more", 'D', 16, { { 'D', { { 0, dump(16, 1) }, { 200, "more" } } } }, Ok, 0,
        "more", rowsAfter(dump(16, 1), 11));
    row("read 15 of 16", 'D', 16, dumped(dump(15, 1)), Ok, 500, {}, rowsAfter(dump(15, 1), 11));
    row("read 14 of 16", 'D', 16, dumped(dump(14, 1)), TimedOut, 500, dump(14, 1),
        rowsAfter({}, 0));
    row("read 7 of 8", 'D', 8, dumped(dump(7, 1)), TimedOut, 500, {}, rowsAfter({}, 0));

    // No timer fires early, and every pause is a minimum: "/P" then 100 ms,
    // and 5 ms before each byte of the block.
    row("write 16-byte", 'P', 16, {}, Ok, 180, {}, {});
    row("write refused", 'P', 16, { { 'P', now("ER") } }, Refused, 180, {}, {});
    row("write, silent after the block", 'P', 16, { { 'P', {} } }, TimedOut, 680, {}, {});

    row("shutter 2.5 s, OK after 3.2 s", 'S', 16, { { 'S', { { 3200, "OK" } } } }, TimedOut, 3000,
        "OK", {});
    row("shutter 2.5 s, ER", 'S', 16, { { 'S', { { 60, "ER" } } } }, Refused, 60, {}, {});
}

void tst_Link::exchange()
{
    QFETCH(char, command);
    QFETCH(int, blockLen);
    QFETCH(Answers, answers);
    QFETCH(Status, status);
    QFETCH(int, ms);
    QFETCH(QByteArray, unread);
    QFETCH(QString, after);
    QSet<SerialControl::InputModeKind> readIn; // of each answer
    SimLink s([&](PerloSim &sim) {
        sim.setGeneration(blockLen);
        sim.setScript('X', now(Stale));
    });
    s.view.values = Rows;
    QVERIFY(s.open());
    // A pseudo-terminal ignores the speed and the framing: what the port was told is checked.
    const QSerialPort &port = s.link.comPERLO.serialPort();
    QCOMPARE(QList<int>({ port.baudRate(), port.dataBits(), port.parity(), port.stopBits(),
                          port.flowControl() }),
             QList<int>({ 2400, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop,
                          QSerialPort::NoFlowControl }));
    s.view.inUse.fill(false); // the state no row may end in after "/V"
    std::fill_n(s.view.inUse.begin() + 8, 3, true);
    if (command == 'D' || command == 'P')
        s.link.ProbeGeneration();
    if (command != 'W') { // stale input that reaches the system and stays, as nothing reads
        s.link.comPERLO.Output("/X");
        int waiting = 0;
        for (QDeadlineTimer t(2000); waiting < Stale.size() && !t.hasExpired(); QThread::msleep(1))
            ::ioctl(port.handle(), FIONREAD, &waiting);
        QCOMPARE(waiting, Stale.size());
    }
    if (command == 'D' || command == 'S') // now in Qt's buffer
        QTRY_COMPARE(s.link.comPERLO.InBufferCount(), qint64(Stale.size()));
    s.sim.call([&](PerloSim &timer) {
        for (auto it = answers.cbegin(); it != answers.cend(); ++it)
            timer.setScript(it.key(), it.value());
        timer.clearReceived();
    });
    connect(&port, &QSerialPort::readyRead, &port,
            [&] { readIn.insert(s.link.comPERLO.InputMode()); });
    ReplyText text;
    text.append("ER, OK: left from before");
    const qint64 startNs = PerloSim::nowNs();
    const LoopPasses passes;
    const Status got = [&] {
        const HangGuard guard(QStringLiteral("the exchange"));
        switch (command) {
        case 'W':
            s.link.comPERLO.Output("/V");
            return Status(s.link.WaitReply(text));
        case 'V':
            return Status(s.link.ReadVersion());
        case 'D':
            return s.link.ReadParams() ? Ok : TimedOut;
        case 'P':
            return Status(s.link.WriteParams());
        }
        return Status(s.link.TestShutter());
    }();
    const qint64 tookMs = (PerloSim::nowNs() - startNs) / 1000000;
    QCOMPARE(got, status);
    // A timer left running once it fired wakes the idle program for good; a
    // read that ended before its watchdog leaves it to stop itself, and only
    // Set's pauses ran the pause timer.
    QCOMPARE(s.link.tmrDog.Enabled(), command == 'D' && ms == 0);
    QVERIFY(command != 'P' || !s.link.tmrWait.Enabled());
    if (command == 'W')
        QCOMPARE(s.link.TimedOut, status == TimedOut);
    const QByteArray wire = command == 'W' ? QByteArray("/V")
            : command == 'V'               ? QByteArray("/V/Z")
            : command == 'P'
            ? "/P" + blockOf({ Rows.cbegin(), Rows.cbegin() + s.link.LastParam + 1 }).left(blockLen)
            : '/' + QByteArray(1, command);
    QTRY_COMPARE_WITH_TIMEOUT(s.received(), wire, WireMs);
    QVERIFY(!readIn.contains(command == 'D' ? SerialControl::InputModeText
                                            : SerialControl::InputModeBinary));
    // No timer fires early, so `ms` is a floor. 400 ms above, a watchdog ran a
    // second interval or an exchange waited for an answer it should not have.
    QVERIFY2(tookMs >= ms && tookMs <= ms + 400, qPrintable(QString::number(tookMs)));
    QVERIFY2(passes.slept(tookMs), qPrintable(QString::number(passes.count()) + " passes"));
    // Only the bytes that came after the answer are left in the port, and the
    // watchdog's interval is as it was (after a shutter test too).
    QTRY_COMPARE_WITH_TIMEOUT(s.link.comPERLO.InBufferCount(), qint64(unread.size()), 1000);
    QCOMPARE(s.link.comPERLO.Input(), unread);
    QCOMPARE(s.link.tmrDog.Interval(), 500);
    if (command == 'W')
        QCOMPARE(text.text(), after);
    if (command == 'V')
        QCOMPARE(QStringLiteral("%1 %2 %3")
                         .arg(s.view.version, spelled(s.view.inUse))
                         .arg(s.link.BlockLen),
                 after);
    if (command == 'D') {
        QCOMPARE(spelled(s.view.values), after);
        QCOMPARE(s.view.valueWrites, status == Ok ? s.link.LastParam + 1 : 0);
    }
}

// What comes while no exchange waits stays for the next one to discard or
// read: the newest of it, of a flood no more than the bound (all of it would
// fill the memory), of a reply read just before the line went away all.
void tst_Link::betweenExchanges_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("hangUp");
    QTest::addColumn<int>("keptAtLeast");
    QTest::addColumn<int>("keptAtMost");
    constexpr int Bound = SerialControl::MaxBuffered;
    // What the system still held when the timer's last write returned comes
    // after Qt's own buffer, well inside a second bound.
    QTest::newRow("a flood") << QByteArray("no marker here ").repeated(200000) << false << Bound
                             << 2 * Bound;
    QTest::newRow("a reply, then a hang-up") << QByteArray("V2.10\r\nOK") << true << 9 << 9;
}

void tst_Link::betweenExchanges()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, hangUp);
    QFETCH(int, keptAtLeast);
    QFETCH(int, keptAtMost);
    SimLink s([&](PerloSim &sim) { sim.setScript('X', now(sent)); });
    QVERIFY(s.open());
    SerialControl &line = s.link.comPERLO;
    line.Output("/X");
    if (hangUp) {
        QTRY_COMPARE(line.InBufferCount(), qint64(sent.size()));
        s.sim.call([](PerloSim &timer) { timer.hangUp(); });
        QTRY_VERIFY(!line.PortOpen());
    }
    QTRY_VERIFY([&] {
        bool replying = true;
        s.sim.call([&](PerloSim &timer) { replying = timer.isReplying(); });
        return !replying;
    }());
    QByteArray kept;
    QTRY_VERIFY((kept += line.Input()).endsWith(sent.right(4)));
    QVERIFY2(kept.size() >= keptAtLeast && kept.size() <= keptAtMost && sent.endsWith(kept),
             qPrintable(QString::number(kept.size())));
}

QTEST_GUILESS_MAIN(tst_Link)
#include "tst_link.moc"
