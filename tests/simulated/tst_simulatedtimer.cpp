// The program's own simulated timers, reached through the port layer as the
// "simulated timer" entries reach them: which names they take, what each
// generation answers at the line's pace, that Set is kept while the program
// runs, and that stale input is cleared as on a serial port.
#include "cpuclock.h"
#include "frmmain.h"
#include "inprocessline.h"
#include "simulatedtimers.h"
#include "timerfixture.h"

#include <QLineEdit>
#include <QStyleOptionFrame>
#include <QtTest>

class tst_SimulatedTimer : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { qunsetenv("RURUZIDURA_COM1"); }
    void devices();
    void session_data();
    void session();
};

namespace {

// The link as the window holds it, COM1 named `device`.
struct SimulatedLink
{
    SimulatedLink(SimulatedTimers &timers, const QString &device)
    {
        qputenv("RURUZIDURA_COM1", device.toLocal8Bit());
        link.comPERLO.setStandIn([&timers](const QString &name) { return timers.lineFor(name); });
        link.Form_Load();
    }
    bool connect()
    {
        return link.comPERLO.setPortOpen(true) && link.ReadVersion() == TimerLink::StatusOk
                && link.ReadParams();
    }
    QList<int> rows() const
    {
        return QList<int>(view.values.begin(), view.values.begin() + link.LastParam + 1);
    }

    RowsView view;
    TimerLink link{ &view };
};

} // namespace

void tst_SimulatedTimer::devices()
{
    // Names a serial port could have, and near misses, stay serial ports.
    SimulatedTimers timers;
    QStringList simulated;
    for (const char *name :
         { "sim", "sim:16", "sim:8", "sim:9", "SIM", "simulated", "COM1", "/dev/ttyS0", "" })
        if (timers.lineFor(QLatin1String(name)))
            simulated << QLatin1String(name);
    QCOMPARE(simulated, QStringList({ "sim", "sim:16", "sim:8" }));
}

void tst_SimulatedTimer::session_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("blockLen");
    QTest::newRow("sim") << "sim"
                         << "V2SIM" << 16;
    QTest::newRow("sim:16") << "sim:16"
                            << "V2SIM" << 16;
    QTest::newRow("sim:8") << "sim:8"
                           << "V1SIM" << 8;
}

void tst_SimulatedTimer::session()
{
    QFETCH(QString, device);
    QFETCH(QString, version);
    QFETCH(int, blockLen);
    QList<int> stored;
    for (const char byte : PerloSim().block().left(blockLen == 16 ? 11 : 8))
        stored.append(quint8(byte));

    // The box is as wide as a timer's "V2.10": a longer text would show cut
    // short, and the "SIM" that tells the user could be the part cut off.
    frmMain window;
    auto *box = window.findChild<QLineEdit *>(QStringLiteral("txtVersion"));
    QStyleOptionFrame frame;
    frame.initFrom(box);
    frame.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, box);
    const int room = box->style()->subElementRect(QStyle::SE_LineEditContents, &frame, box).width()
            - 4; // Qt keeps 2 pixels clear on each side of the text
    QVERIFY(box->fontMetrics().horizontalAdvance(version) <= room);

    QList<int> written = stored;
    written[0] += 1;
    written.last() = written.last() ? 0 : 1; // in range for Autorun Mode too
    {
        SimulatedTimers timers;
        {
            SimulatedLink first(timers, device);
            QVERIFY(first.connect());
            QCOMPARE(first.view.version, version);
            QCOMPARE(first.link.BlockLen, blockLen);
            QCOMPARE(first.rows(), stored);

            // A line that does not pace delivers "/D"'s block at once; at 2400
            // baud its last byte comes a byte time per byte after the first.
            QElapsedTimer clock;
            clock.start();
            QVERIFY(first.link.ReadParams());
            QVERIFY(clock.nsecsElapsed() >= PerloSim::lineNs(blockLen - 1));
            // The shutter stays open for its speed before the timer answers;
            // the timer runs in the program's thread, and the wait still sleeps.
            const qint64 cpuBefore = threadCpuNs();
            clock.restart();
            QCOMPARE(first.link.TestShutter(), TimerLink::StatusOk);
            const qint64 wallMs = clock.elapsed(), cpuMs = (threadCpuNs() - cpuBefore) / 1000000;
            QVERIFY2(wallMs >= stored[6] * 100 && sleptWhileWaiting(cpuMs, wallMs),
                     qPrintable(QStringLiteral("%1 ms, %2 ms CPU").arg(wallMs).arg(cpuMs)));

            std::copy(written.begin(), written.end(), first.view.values.begin());
            QCOMPARE(first.link.WriteParams(), TimerLink::StatusOk);
        }
        // Stale text would pass for the next command's answer.
        SimulatedLink again(timers, device);
        QVERIFY(again.link.comPERLO.setPortOpen(true));
        qobject_cast<ProgramEnd *>(timers.lineFor(device))->deliver("V9.99\r\nER");
        QVERIFY(again.link.ReadVersion() == TimerLink::StatusOk && again.link.ReadParams());
        QCOMPARE(again.view.version, version);
        QCOMPARE(again.rows(), written);
    }
    // Nothing is kept once the program ends.
    SimulatedTimers afresh;
    SimulatedLink next(afresh, device);
    QVERIFY(next.connect());
    QCOMPARE(next.rows(), stored);
}

QTEST_MAIN(tst_SimulatedTimer)
#include "tst_simulatedtimer.moc"
