#include "windowbench.h"
#include "looppasses.h"

#include <QAbstractButton>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QTest>

// The frames and buttons, in the order WindowBench::state() names them.
static const char *const ControlNames[] = { "fmeSerial", "btnConnect", "fmeParams",
                                            "btnGet",    "btnSet",     "btnShutter" };

// Timer 1 is the one that misbehaves, takes other rows or answers late. A
// verb takes its argument's words.
void WindowBench::addVerbs()
{
    const auto addVerb = [this](const char *name, const Verb &verb) {
        m_verbs.insert(QLatin1String(name), verb);
    };
    addVerb("connect", [this](const QString &) { press("btnConnect"); });
    addVerb("get", [this](const QString &) { press("btnGet"); });
    addVerb("set", [this](const QString &) { press("btnSet"); });
    addVerb("shutter", [this](const QString &) { press("btnShutter"); });
    addVerb("com2", [this](const QString &) { press("optCom(1)"); });
    addVerb("key", [this](const QString &name) { // "Tab", "Return", "Num+Enter"
        const QKeyCombination key = QKeySequence(name)[0];
        QTest::keyClick(m_window->windowHandle(), key.key(), key.keyboardModifiers());
    });
    for (const char *arrow : { "up", "down" })
        addVerb(arrow, [this, arrow](const QString &row) {
            QTest::mouseClick(spinner(row.toInt())->findChild<QWidget *>(arrow), Qt::LeftButton);
        });
    addVerb("fault", [this](const QString &name) {
        bool known = false;
        sim().setFault(PerloSim::faultFromName(name, &known));
        QVERIFY2(known, qPrintable(name));
    });
    addVerb("row", [this](const QString &rowValue) {
        const int row = rowValue.section(' ', 0, 0).toInt(),
                  value = rowValue.section(' ', 1).toInt();
        sim().setBlock(sim().block().replace(row, 1, QByteArray(1, char(value))));
    });
    addVerb("gen", [this](const QString &firmware) { sim().setGeneration(firmware.toInt()); });
    addVerb("slow", [this](const QString &) { // answers "/V" after 30 s
        sim().setScript('V', { { 30000, "V2.10\r\nOK" } });
    });
    addVerb("idle", [](const QString &) { QTest::qWait(1000); });
    addVerb("replug", [this](const QString &) { // timer 2 appears where COM1 was
        QVERIFY(sim(2).makeLink(cable(1)));
    });
    addVerb("absent", [this](const QString &) { // and the system lists no serial port
        qputenv("RURUZIDURA_COM1", QFile::encodeName(cable(1) + ".absent"));
        link().comPERLO.setPortLister([] { return QList<PresentPort>(); });
    });
    // COM1 to COM3 are cables 1 to 3, USB adapters of one make, serial
    // numbers 1 to 3; no variable overrides them.
    const auto adapter = [this](int n, int serial) {
        return PresentPort{ cable(n), "USB Serial",           "FTDI", true, 0x0403,
                            0x6001,   QString::number(serial) };
    };
    addVerb("adapters", [this, adapter](const QString &) {
        m_adapters = { adapter(1, 1), adapter(2, 2), adapter(3, 3) };
        qunsetenv("RURUZIDURA_COM1");
        qunsetenv("RURUZIDURA_COM2");
        link().comPERLO.setPortLister([this] { return m_adapters; });
    });
    addVerb("pull", [this](const QString &) { // timer 1's adapter, once the program sees it
        sim().hangUp();
        m_adapters.removeFirst();
        QTRY_VERIFY(!link().comPERLO.PortOpen());
    });
    addVerb("back", [this, adapter](const QString &) { // timer 1's adapter, as cable 4
        QVERIFY(sim().start() && sim().makeLink(cable(4)));
        m_adapters.append(adapter(4, 1));
    });
    addVerb("drop", [this](const QString &command) { // timer 1's line, back 100 ms later
        m_dropAt = command.at(0).toLatin1();
    });
    addVerb("close", [this](const QString &ms) { // during the next step, `ms` into it
        QTimer::singleShot(ms.toInt(), m_window.get(), &QWidget::close);
    });
}

WindowBench::WindowBench()
{
    for (PerloSim &sim : m_sims)
        sim.setLinePaced(false);
    // Watching for boxes as they come wakes the window's thread for nothing else.
    qApp->installEventFilter(this);
    for (int port : { 1, 2 })
        QObject::connect(&sim(port), &PerloSim::commandReceived, [this, port](char command) {
            // Both frames off: an exchange under way takes no input.
            const bool readAtConnect = m_verb == QLatin1String("connect") && command == 'D';
            if (m_window->MousePointer() != (readAtConnect ? 0 : 11)
                || find("fmeSerial")->isEnabled() || find("fmeParams")->isEnabled())
                wrongMoments += QStringLiteral("%1/%2 ").arg(port).arg(command);
            // Nor may a screen reader step a row: Set would send it half-way.
            QAccessible::queryAccessibleInterface(spinner(0))->valueInterface()->setCurrentValue(0);
            if (port == 1 && command == m_dropAt) {
                m_dropAt = 0;
                sim().hangUp();
                QTimer::singleShot(100, &sim(),
                                   [this] { QVERIFY(sim().start() && sim().makeLink(cable(1))); });
            }
        });
    addVerbs();
}

WindowBench::~WindowBench()
{
    qApp->removeEventFilter(this);
    m_window.reset();
    qunsetenv("RURUZIDURA_COM1");
    qunsetenv("RURUZIDURA_COM2");
}

bool WindowBench::start(int ports)
{
    // Each sim is reached through a link of its own, which goes when the sim
    // hangs up: a freed pseudo-terminal number may soon be another's.
    for (int port = 1; port <= 2; ++port) {
        if (port <= ports && (!sim(port).start() || !sim(port).makeLink(cable(port))))
            return false;
        qputenv(("RURUZIDURA_COM" + QByteArray::number(port)).constData(),
                QFile::encodeName(cable(port)));
    }
    m_window = std::make_unique<frmMain>();
    m_window->show();
    return QTest::qWaitForWindowExposed(m_window.get());
}

void WindowBench::perform(const QString &steps)
{
    const QStringList all = steps.split(QStringLiteral("; "));
    for (qsizetype i = 0; i < all.size(); ++i) {
        m_verb = all[i].section(' ', 0, 0);
        const auto verb = m_verbs.constFind(m_verb);
        if (verb == m_verbs.cend())
            QFAIL(qPrintable("unknown step " + all[i]));
        const qint64 startNs = PerloSim::nowNs();
        const LoopPasses passes;
        {
            const HangGuard guard(all[i]);
            (*verb)(all[i].section(' ', 1));
        }
        if (QTest::currentTestFailed())
            return;
        const qint64 wallMs = (PerloSim::nowNs() - startNs) / 1000000;
        QVERIFY2(passes.slept(wallMs),
                 qPrintable(QStringLiteral("%1: %2 ms, %3 passes of the event loop")
                                    .arg(all[i])
                                    .arg(wallMs)
                                    .arg(passes.count())));
        // As a window manager does once a box has gone.
        if (m_window->isVisible() && !m_window->isActiveWindow()) {
            m_window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        }
    }
}

bool WindowBench::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QMessageBox *>(watched);
    if (event->type() != QEvent::Show || !box)
        return false;
    QString wrong;
    if (QGuiApplication::overrideCursor())
        wrong += QStringLiteral("[the busy pointer is up] ");
    boxes.append(wrong + box->text());
    // Once the box's own loop runs.
    QMetaObject::invokeMethod(box->button(QMessageBox::Ok), &QAbstractButton::click,
                              Qt::QueuedConnection);
    return false;
}

void WindowBench::press(const QString &name)
{
    // A click may open a port: only one of the bench's own. Were the
    // variables not read, a fault would reach the machine's real ports.
    for (int port : { 1, 2 }) {
        const QString device = link().comPERLO.deviceName(port);
        QVERIFY2(device.startsWith(m_dir.path()), qPrintable(device + " is not the bench's"));
    }
    QTest::mouseClick(find(name), Qt::LeftButton);
}

QString WindowBench::texts() const
{
    QStringList all;
    for (int row = 0; row < FlightParams::RowCount; ++row)
        all.append(box(row)->text().isEmpty() ? QStringLiteral("-") : box(row)->text());
    return all.join(' ');
}

QString WindowBench::state() const
{
    QStringList enabled;
    for (const char *name : ControlNames) {
        QWidget *w = find(name);
        if (w->isEnabledTo(w->parentWidget()))
            enabled << QString::fromLatin1(name + 3).toLower();
    }
    QWidget *params = find("fmeParams");
    const QPalette system = QGuiApplication::palette();
    QString rows;
    for (int row = 0; row < FlightParams::RowCount; ++row) {
        const bool boxOn = box(row)->isEnabledTo(params),
                   spinnerOn = spinner(row)->isEnabledTo(params);
        const QColor background = box(row)->palette().color(QPalette::Base);
        rows += boxOn && spinnerOn && background == system.color(QPalette::Base)       ? 'x'
                : !boxOn && !spinnerOn && background == system.color(QPalette::Button) ? '.'
                                                                                       : '?';
    }
    QLineEdit *version = find<QLineEdit>("txtVersion");
    const QImage drawn = version->grab().toImage();
    bool inked = false; // in the normal text colour somewhere
    for (int y = 0; y < drawn.height() && !inked; ++y)
        for (int x = 0; x < drawn.width() && !inked; ++x)
            inked = drawn.pixel(x, y) == system.color(QPalette::Active, QPalette::Text).rgb();
    return QStringLiteral("COM%1 %2; %3; %4; %5%6")
            .arg(find<QAbstractButton>("optCom(0)")->isChecked() ? 1 : 2)
            .arg(link().comPERLO.PortOpen() ? "open" : "closed", enabled.join(' '), rows,
                 version->text(), inked || version->text().isEmpty() ? "" : " greyed");
}

QString WindowBench::focus() const
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return QStringLiteral("nothing");
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(focused);
    const QAccessibleValueInterface *value = reader->valueInterface();
    if (!value)
        return focused->objectName();
    return QStringLiteral("%1 %2 %3 %4 [%5 %6]")
            .arg(focused->objectName(), QVariant::fromValue(reader->role()).toString(),
                 reader->text(QAccessible::Name), reader->text(QAccessible::Value),
                 value->minimumValue().toString(), value->maximumValue().toString());
}
