// The real window driven at random against a timer that misbehaves at random.
// Each action is judged by what does not restate the window: it ended within
// its waits and slept meanwhile, the busy pointer is gone, the window is in a
// state it may rest in, a block written is the rows shown when Set was
// pressed, and a box came exactly when the timer's answer made it fail.
//
//   RURU_RANDOM_SEED=N RURU_RANDOM_SECONDS=S ./tst_randomrun
#include "windowbench.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

using Fault = PerloSim::Fault;

// Faults whose effect on each answer is certain, all of it at once; a
// hang-up, a stream or a reply split over time leave the line in states the
// exchanges in tst_link and the scenarios in tst_window cover one by one.
const QList<Fault> Faults{ Fault::None,      Fault::None,    Fault::Silent,     Fault::RefuseAll,
                           Fault::LowerCase, Fault::Garbage, Fault::ShortBlock, Fault::LongBlock };
// Far enough from every watchdog here (0.5 to 0.7 s) that a loaded machine
// cannot tip the outcome.
const QList<int> Delays{ 0, 0, 100, 1500 };

enum class Outcome { Ok, Refused, TimedOut };
struct Action
{
    const char *button, *verb;
    char command;
    const char *failure;
};
const Action Actions[] = {
    { "btnConnect", "connect", 'V', "Error getting timer firmware version" },
    { "btnGet", "get", 'D', "Error Retreiving Flight Parameters" },
    { "btnSet", "set", 'P', "Error Setting Flight Parameters" },
    { "btnShutter", "shutter", 'S', "Error Testing Shutter: " },
};
constexpr bool Sanitized = RURUZIDURA_SANITIZED;

int runSeconds()
{
    return qEnvironmentVariable("RURU_RANDOM_SECONDS", QStringLiteral("8")).toInt();
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    status.open(QIODevice::ReadOnly);
    return status.readAll().split(' ').value(1).toLongLong() * 4;
}

} // namespace

class tst_RandomRun : public QObject
{
    Q_OBJECT
private slots:
    void run();

private:
    void session(QRandomGenerator &random);
    void press(const Action &action);
    Outcome answer(char command, int watchdogMs) const;

    std::unique_ptr<WindowBench> m_bench;
    Fault m_fault = Fault::None;
    int m_delayMs = 0;
    int m_actions = 0;
};

// What the timer's answer to `command` makes of the exchange, the link
// waiting `watchdogMs` for it.
Outcome tst_RandomRun::answer(char command, int watchdogMs) const
{
    PerloSim &sim = m_bench->sim();
    const QByteArray bytes =
            PerloSim::answerTo(command,
                               { m_fault, sim.blockLen(), sim.block(), "V2.10", m_delayMs })
                    .bytes();
    const int blockLen = m_bench->link().BlockLen;
    if (m_fault == Fault::Silent || m_delayMs > watchdogMs)
        return Outcome::TimedOut;
    if (command == 'D') // whatever the bytes are; one short of 16 is taken when the watchdog fires
        return bytes.size() >= blockLen - (blockLen == 16) ? Outcome::Ok : Outcome::TimedOut;
    return bytes.contains("OK")    ? Outcome::Ok
            : bytes.contains("ER") ? Outcome::Refused
                                   : Outcome::TimedOut;
}

void tst_RandomRun::run()
{
    const QByteArray given = qgetenv("RURU_RANDOM_SEED"); // a seed above 2^31 too
    const quint32 seed = given.isEmpty() ? QRandomGenerator::system()->generate() : given.toUInt();
    const int seconds = runSeconds();
    qInfo("seed %u for %d s; replay with RURU_RANDOM_SEED=%u", seed, seconds, seed);
    QRandomGenerator random(seed);
    QElapsedTimer clock;
    clock.start();
    qint64 baselineKb = 0;
    while (!QTest::currentTestFailed() && clock.elapsed() < seconds * 1000) {
        session(random);
        if (baselineKb == 0)
            baselineKb = residentKb();
    }
    const qint64 grownKb = residentKb() - baselineKb;
    qInfo("%d actions, resident memory grew by %lld kB", m_actions, grownKb);
    // A short run still fills caches; a leak of an action's buffers shows in
    // minutes. The sanitizers hold freed memory back, and leaks are theirs to find.
    if (seconds >= 120 && !Sanitized)
        QVERIFY2(grownKb < 4096, qPrintable(QString::number(grownKb)));
}

// A fresh window and timer, then actions until the timer's fault, delay and
// rows have changed a few times.
void tst_RandomRun::session(QRandomGenerator &random)
{
    m_bench = std::make_unique<WindowBench>();
    PerloSim &sim = m_bench->sim();
    sim.setGeneration(random.bounded(2) ? 16 : 8);
    QByteArray block(16, '\0');
    random.fillRange(reinterpret_cast<quint32 *>(block.data()), 4);
    block[6] = char(random.bounded(3)); // a shutter of at most 200 ms
    block[7] = char(random.bounded(2));
    sim.setBlock(block);
    m_fault = Fault::None;
    m_delayMs = 0;
    QVERIFY(m_bench->start(1));
    for (int step = 0; step < 12 && !QTest::currentTestFailed(); ++step) {
        switch (random.bounded(4)) {
        case 0:
            m_fault = Faults.at(random.bounded(Faults.size()));
            m_delayMs = Delays.at(random.bounded(Delays.size()));
            sim.setFault(m_fault);
            sim.setReplyDelay(m_delayMs);
            break;
        case 1:
            m_bench->perform(QStringLiteral("%1 %2")
                                     .arg(random.bounded(2) ? "up" : "down")
                                     .arg(random.bounded(FlightParams::RowCount)));
            break;
        default:
            press(Actions[random.bounded(4)]);
        }
    }
}

void tst_RandomRun::press(const Action &action)
{
    WindowBench &b = *m_bench;
    // An answer still due from the action before would land in this one.
    QTRY_VERIFY_WITH_TIMEOUT(!b.sim().isReplying(), 5000);
    const bool usable = b.find(action.button)->isEnabled();
    const QString before = b.state(), shown = b.texts();
    const int watchdogMs =
            500 + (action.command == 'S') * b.spinner(FlightParams::ShutterSpeedRow)->Value() * 100;
    const qsizetype wireBefore = b.sim().receivedBytes().size(), boxesBefore = b.boxes.size();
    QSignalSpy writes(&b.sim(), &PerloSim::blockWritten);
    const qint64 startNs = PerloSim::nowNs();
    b.perform(action.verb);
    const qint64 tookMs = (PerloSim::nowNs() - startNs) / 1000000;
    ++m_actions;
    const QByteArray wire = b.sim().receivedBytes().mid(wireBefore);
    const QStringList boxes = b.boxes.mid(boxesBefore);
    const QString step = QStringLiteral("%1 under fault %2, delay %3 ms, %4 of %5 bytes: wire %6, "
                                        "boxes %7")
                                 .arg(action.verb, PerloSim::faultName(m_fault))
                                 .arg(m_delayMs)
                                 .arg(b.link().BlockLen)
                                 .arg(b.sim().blockLen())
                                 .arg(QString::fromLatin1(wire.toHex(' ')), boxes.join(" | "));
    QVERIFY2(b.window().MousePointer() == frmMain::PointerDefault, qPrintable(step));
    const QString after = b.state();
    if (!usable) { // a disabled control takes no click
        QVERIFY2(wire.isEmpty() && boxes.isEmpty() && after == before, qPrintable(step));
        return;
    }

    // The boxes the timer's answers call for; a read's box has no status.
    QStringList expected;
    const auto expect = [&](Outcome outcome, const QString &heading, char command) {
        if (outcome == Outcome::Refused || outcome == Outcome::TimedOut)
            expected << heading
                            + (command == 'D' ? ""
                                       : outcome == Outcome::Refused
                                       ? "\r\n\r\nTimer reproted Error"
                                       : "\r\n\r\nI/O Timed Out");
    };
    const Outcome outcome = answer(action.command, watchdogMs);
    expect(outcome, action.failure, action.command);
    if (action.command == 'V') { // then the parameters
        if (outcome == Outcome::Ok)
            expect(answer('D', 500), QStringLiteral("Error retreiving parameters"), 'D');
        QVERIFY2(after.contains(" open;") == (outcome == Outcome::Ok), qPrintable(step));
    }
    if (action.command == 'P' && m_fault == Fault::None) {
        QByteArray rows;
        for (const QString &text : shown.split(' ').mid(0, b.link().LastParam + 1))
            rows.append(char(text.toInt()));
        const QByteArray written =
                writes.isEmpty() ? QByteArray() : writes.last().at(0).toByteArray();
        QVERIFY2(written.left(rows.size()) == rows, qPrintable(step + "; shown " + shown));
    }
    // A wait the watchdog does not end runs until the timer's 30 s or for ever;
    // a loaded machine adds well under a second to the waits: one watchdog
    // each, three for Connect, and Set's pauses.
    const int waitsMs = action.command == 'V' ? 3 * 500
            : action.command == 'P'           ? 100 + 16 * 5 + 500
                                              : watchdogMs;
    QVERIFY2(tookMs < waitsMs + 2500, qPrintable(QString::number(tookMs) + " ms: " + step));
    QVERIFY2(boxes == expected, qPrintable(step + "; expected " + expected.join(" | ")));
    // Disconnected, or connected and idle; never a frame left off.
    static const QRegularExpression resting(
            QStringLiteral("^COM. (closed; serial connect get shutter;|open; params get)"));
    QVERIFY2(after.contains(resting), qPrintable(step + "; " + after));
}

int main(int argc, char *argv[])
{
    // Qt Test ends a test function after five minutes; a long run is meant to go on.
    qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((runSeconds() + 120) * 1000));
    QApplication app(argc, argv);
    tst_RandomRun test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_randomrun.moc"
