// The window as the user meets it: scenarios of clicks, steps, faults and
// closes against simulated timers, each with what must follow: the bytes on
// the wire, the boxes, the controls' states and the rows; no step may spin.
#include "windowbench.h"

#include <QtTest>

struct Scenario
{
    QString steps; // "connect; up 6; fault silent; set", see WindowBench::addVerbs()
    QByteArray wire; // what timer 1 received, from its start
    QStringList boxes; // %1 the device COM1 opened
    QString state; // empty: not looked at
    QString texts; // as WindowBench::texts(); empty: not looked at
    QByteArray wire2; // what timer 2 received
    QString focus; // as WindowBench::focus(); empty: not looked at
};
Q_DECLARE_METATYPE(Scenario)

class tst_Window : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { m_bench = std::make_unique<WindowBench>(); }
    void scenario_data();
    void scenario();

private:
    std::unique_ptr<WindowBench> m_bench;
};

namespace {

const QList<int> TimerRows{ 11, 22, 33, 44, 55, 66, 2, 200, 88, 99, 255 }; // a 200 ms shutter
const char *const Shown = "11 22 33 44 55 66 2 1 88 99 255";
const QList<int> Other{ 1, 2, 3, 4, 5, 6, 70, 0, 9, 10, 11 };
const char *const OtherShown = "1 2 3 4 5 6 70 0 9 10 11";
const QString TimedOut = QStringLiteral("\r\n\r\nI/O Timed Out");
const QString Refused = QStringLiteral("\r\n\r\nTimer reproted Error");
const QByteArray Connected = "/V/Z/D";

// As WindowBench::state(). Retrieve and Test Shutter are enabled in their own
// right, in the disabled frame; a step enables Set, and on row 6 disables Test Shutter.
const char *const AtStart = "COM1 closed; serial connect get shutter; xxxxxxxxxxx; ";
const char *const Ready = "COM1 open; params get shutter; xxxxxxxxxxx; V2.10";
const char *const Ready8 = "COM1 open; params get shutter; xxxxxxxx...; V2.10";
const char *const OnCom2 = "COM2 open; params get shutter; xxxxxxxxxxx; V2.10";
const char *const NoTimer = "COM1 closed; serial connect get shutter; xxxxxxxx...; N/A";
const char *const Edited = "COM1 open; params get set shutter; xxxxxxxxxxx; V2.10";
const char *const Edited6 = "COM1 open; params get set; xxxxxxxxxxx; V2.10";

Scenario scene(const QString &steps, const QByteArray &wire, const QStringList &boxes = {},
               const QString &state = {}, const QString &texts = {}, const QByteArray &wire2 = {},
               const QString &focus = {})
{
    return { steps, wire, boxes, state, texts, wire2, focus };
}

} // namespace

void tst_Window::initTestCase()
{
    // Qt's own palette gives the menu and the border colour one value: a row
    // greyed with the wrong one would look right.
    QPalette system = QGuiApplication::palette();
    system.setColor(QPalette::Window, QColor(0xd4, 0xd0, 0xc8));
    system.setColor(QPalette::Button, QColor(0xb4, 0xb4, 0xb4));
    QGuiApplication::setPalette(system);
}

void tst_Window::scenario_data()
{
    QTest::addColumn<Scenario>("s");
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
    const char *const blank = "- - - - - - - - - - -";
    const char *const row6Up = "11 22 33 44 55 66 3 1 88 99 255";
    const QByteArray row6Sent =
            Connected + "/P" + blockOf({ 11, 22, 33, 44, 55, 66, 3, 1, 88, 99, 255 });
    const QString setFailed = "Error Setting Flight Parameters",
                  noVersion = "Error getting timer firmware version",
                  notRead = "Error Retreiving Flight Parameters",
                  shutterFailed = "Error Testing Shutter: ";
    row("connect, 16-byte") << scene("connect", Connected, {}, Ready, Shown, {}, "btnShutter");
    row("connect, 8-byte") << scene("gen 8; connect", Connected, {}, Ready8,
                                    "11 22 33 44 55 66 2 1 - - -");
    row("connect by Tab and Return, no timer")
            << scene("fault silent; key Tab; key Return", "/V/Z", { noVersion + TimedOut }, NoTimer,
                     blank, {}, "btnConnect");
    row("connect, short block, then a step up from the value at start") << scene(
            "gen 8; fault short; connect; up 0", Connected, { "Error retreiving parameters" },
            "COM1 open; params get set shutter; xxxxxxxx...; V2.10", "1 - - - - - - - - - -");
    row("COM2 then Connect opens port 2")
            << scene("com2; connect", "", {}, OnCom2, OtherShown, Connected);
    row("port absent, no serial port")
            << scene("absent; connect", "",
                     { "Cannot open COM1 (%1)\r\n\r\nNo such file or directory\r\n\r\nThis "
                       "computer has no serial port: the timer needs a USB serial adapter." },
                     AtStart, blank);
    row("set, written") << scene("connect; up 6; set", row6Sent, {}, Ready, row6Up, {}, "btnGet");
    row("set, timed out, row 6 stepped")
            << scene("connect; up 6; fault silent; set", row6Sent, { setFailed + TimedOut },
                     Edited6, row6Up, {}, "btnSet");
    row("set timed out, keypad Enter sets again")
            << scene("connect; up 6; fault silent; set; fault none; key Num+Enter",
                     row6Sent + row6Sent.mid(Connected.size()), { setFailed + TimedOut }, Ready,
                     row6Up, {}, "btnGet");
    row("retrieve, refused") << scene("connect; up 6; fault refuse; get", Connected + "/D",
                                      { notRead }, Edited6, row6Up, {}, "btnGet");
    row("test shutter, refused") << scene("connect; fault refuse; shutter", Connected + "/S",
                                          { shutterFailed + Refused }, Ready, Shown, {},
                                          "btnShutter");
    row("Return tests the shutter")
            << scene("connect; key Return", Connected + "/S", {}, Ready, Shown, {}, "btnShutter");

    // A close while an exchange waits ends it at once; one that waited for the
    // exchange's end would show its box.
    row("close during Connect") << scene("slow; close 100; connect", "/V");

    // The line goes away during a wait: the exchange ends by its watchdog, and
    // the next one opens the port again.
    row("replugged at the same path")
            << scene("connect; fault hangup; get; idle; replug; get; up 0; set", Connected + "/D",
                     { notRead }, Ready, "2 2 3 4 5 6 70 0 9 10 11",
                     "/D/P" + blockOf({ 2, 2, 3, 4, 5, 6, 70, 0, 9, 10, 11 }));

    // It is opened again only where the same device is: a port number may
    // name another timer's adapter now.
    const QByteArray row0Up = blockOf({ 12, 22, 33, 44, 55, 66, 2, 1, 88, 99, 255 });
    row("adapter pulled: COM1 names another, Set reaches none")
            << scene("adapters; connect; pull; up 0; set", Connected, { setFailed + TimedOut },
                     "COM1 closed; params get set shutter; xxxxxxxxxxx; V2.10");
    row("adapter back under another name") << scene("adapters; connect; pull; back; up 0; set",
                                                    Connected + "/P" + row0Up, {}, Ready);
    // A line lost during the probe is no refusal of "/Z".
    row("line lost at /Z, back at once")
            << scene("drop Z; connect", "/V/Z", { noVersion + TimedOut },
                     "COM1 closed; serial connect get shutter; xxxxxxxxxxx; N/A");
    // The timer takes the bytes after "/P" for its block, a later session's too.
    row("close during Set: the block goes whole")
            << scene("connect; up 0; close 30; set", Connected + "/P" + row0Up);

    // Each row steps by one and stops at both ends; a step enables "Set", and
    // on row 6 disables "Test Shutter".
    for (int r = 0; r < FlightParams::RowCount; ++r) {
        for (const bool atTop : { true, false }) {
            const int end = atTop ? FlightParams::row(r).maximum : 0;
            QStringList texts = QString(Shown).split(' ');
            texts[r] = QString::number(end);
            const QString steps = QStringLiteral("row %1 %2; connect; %3 %1; %4 %1; %3 %1; %3 %1")
                                          .arg(r)
                                          .arg(end)
                                          .arg(atTop ? "up" : "down", atTop ? "down" : "up");
            QTest::addRow("row %d stops at %d", r, end)
                    << scene(steps, Connected, {}, r == 6 ? Edited6 : Edited, texts.join(' '), {},
                             QStringLiteral("udParam(%1) SpinBox %2 %3 [0 %4]")
                                     .arg(r)
                                     .arg(FlightParams::row(r).name)
                                     .arg(end)
                                     .arg(FlightParams::row(r).maximum));
        }
    }
}

// Timer 1 holds TimerRows, timer 2 Other. No step may spin: a long one costs
// little processor time.
void tst_Window::scenario()
{
    QFETCH(Scenario, s);
    WindowBench &b = *m_bench;
    b.sim().setBlock(blockOf(TimerRows));
    b.sim(2).setBlock(blockOf(Other));
    QVERIFY(b.start());
    b.perform(s.steps);
    if (QTest::currentTestFailed())
        return;
    if (s.steps.contains("close")) // a close cuts the wire short at a moment of its own
        QVERIFY2(b.sim().receivedBytes().startsWith(s.wire),
                 b.sim().receivedBytes().toHex().constData());
    else
        QCOMPARE(b.sim().receivedBytes(), s.wire);
    QCOMPARE(b.sim(2).receivedBytes(), s.wire2);
    QCOMPARE(b.boxes, QStringList(s.boxes).replaceInStrings("%1", b.link().comPERLO.device()));
    if (!s.state.isEmpty())
        QCOMPARE(b.state(), s.state);
    if (!s.texts.isEmpty())
        QCOMPARE(b.texts(), s.texts);
    QVERIFY(!QGuiApplication::overrideCursor() && b.window().MousePointer() == 0);
    QCOMPARE(b.wrongMoments, QString());
    if (!s.focus.isEmpty())
        QCOMPARE(b.focus(), s.focus);
}

QTEST_MAIN(tst_Window)
#include "tst_window.moc"
